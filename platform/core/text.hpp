#pragma once
// Text helpers shared by every layer: number texts, splitting, trimming, quoting.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/vector.hpp"

namespace kel {

// Shortest number text with at most 14 significant digits ("5", "0.22", "-1000").
std::string fmt_num(double v);
// "(x,y,z)" with each coordinate in the shortest form, or with a fixed number of decimals.
std::string pos_to_string(const Vec3& p, std::optional<int> decimals = std::nullopt);
std::string pos_to_string(const NodePos& p);
// printf-style formatting into a std::string.
std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// Splits at every occurrence of the delimiter, keeping empty fields.
std::vector<std::string> split(std::string_view text, std::string_view delim);
// Trims white space (space, tab, CR, LF, FF, VT) at both ends.
std::string trim(std::string_view text);
std::string to_lower_ascii(std::string_view text);
std::string join(const std::vector<std::string>& parts, std::string_view delim);

// Reads a number written in decimal or exponent form, blanks around it allowed; the whole
// text must be the number. NaN and infinity are not numbers.
std::optional<double> parse_number(std::string_view text);
// Reads "x,y,z" or "(x,y,z)" (blanks allowed around each number).
std::optional<Vec3> parse_pos(std::string_view text);

// Double-quoted text with a backslash before '"' and '\'; control characters are escaped
// too ("\n", "\r", others as "\ddd") so a quoted text never spans or forges a line.
std::string quote_q(std::string_view text);
// Control characters escaped as in quote_q, without the quotes: for user text in log lines.
std::string escape_control(std::string_view text);

}  // namespace kel
