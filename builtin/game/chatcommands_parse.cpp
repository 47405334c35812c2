/*
 * Splits command parameters into names, rests and numbers for the built-in commands. The functions
 * share no state and return copies, so results do not depend on the text passed in. Input that
 * does not match gives an empty optional, and the caller chooses the error message.
 */
#include "builtin/game/chatcommands_parse.hpp"

#include <limits>

#include "platform/core/text.hpp"

namespace builtin::game {

namespace {

// Decides only where a run ends. A run such as "1-2" passes here and is left to kel::parse_number.
bool is_number_char(char c) { return (c >= '0' && c <= '9') || c == '.' || c == '-'; }

}  // namespace

std::optional<NameRest> name_blanks_rest(std::string_view param) {
  const size_t end = param.find(' ');
  if (end == 0 || end == std::string_view::npos) return std::nullopt;
  const size_t rest = param.find_first_not_of(' ', end);
  if (rest == std::string_view::npos) return std::nullopt;
  return NameRest{std::string(param.substr(0, end)), std::string(param.substr(rest))};
}

std::optional<NameRest> first_name_rest(std::string_view param) {
  const size_t start = param.find_first_not_of(' ');
  if (start == std::string_view::npos) return std::nullopt;
  const size_t blank = param.find(' ', start);
  if (blank == std::string_view::npos || blank + 1 >= param.size()) return std::nullopt;
  return NameRest{std::string(param.substr(start, blank - start)),
                  std::string(param.substr(blank + 1))};
}

std::optional<std::string> first_run(std::string_view param) {
  const size_t start = param.find_first_not_of(' ');
  if (start == std::string_view::npos) return std::nullopt;
  // Without a later blank the count is huge, and substr cuts it at the end of the text.
  return std::string(param.substr(start, param.find(' ', start) - start));
}

std::optional<kel::Vec3> three_numbers(std::string_view text) {
  double v[3] = {0, 0, 0};
  size_t i = 0;
  for (int k = 0; k < 3; ++k) {
    const size_t start = i;
    while (i < text.size() && is_number_char(text[i])) ++i;
    if (i == start) return std::nullopt;
    const auto n = kel::parse_number(text.substr(start, i - start));
    if (!n) return std::nullopt;
    v[k] = *n;
    if (k == 2) break;
    // Only one comma is taken, and before any blanks: "1, 2,3" is read, but "1 ,2,3" fails because
    // the comma then starts the second run.
    if (i >= text.size() || (text[i] != ',' && text[i] != ' ')) return std::nullopt;
    ++i;
    while (i < text.size() && text[i] == ' ') ++i;
  }
  if (i != text.size()) return std::nullopt;
  return kel::Vec3{v[0], v[1], v[2]};
}

// Expects digits only, since any text that does not parse also reads as the largest double.
std::optional<double> digits_value(std::string_view digits) {
  if (digits.empty()) return std::nullopt;
  if (const auto n = kel::parse_number(digits)) return n;
  return std::numeric_limits<double>::max();
}

}  // namespace builtin::game
