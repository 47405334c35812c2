/*
 * Converts numbers, positions and raw text to printable text, and reads numbers and positions
 * back. The parsing side is layered: parse_pos trims and splits, then hands each field to
 * parse_number, and both answer bad input with nullopt. On the printing side, quote_q leans on
 * escape_control, which in turn uses format. No function keeps state between calls.
 */
#include "platform/core/text.hpp"

#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdio>

namespace kel {

// %g drops trailing zeros and turns to exponent form for large values: 0.1 + 0.2 gives "0.3", 1e15
// gives "1e+15". The longest result is about twenty characters, well inside the buffer.
std::string fmt_num(double v) {
  if (v == 0) v = 0;  // no "-0"
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.14g", v);
  return buf;
}

std::string pos_to_string(const Vec3& p, std::optional<int> decimals) {
  if (!decimals) return "(" + fmt_num(p.x) + "," + fmt_num(p.y) + "," + fmt_num(p.z) + ")";
  return format("(%.*f,%.*f,%.*f)", *decimals, p.x, *decimals, p.y, *decimals, p.z);
}

std::string pos_to_string(const NodePos& p) {
  return "(" + std::to_string(p.x) + "," + std::to_string(p.y) + "," + std::to_string(p.z) + ")";
}

std::string format(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  // The measuring pass uses up its va_list, so it gets a copy and args stays fresh for the writing
  // pass.
  va_list copy;
  va_copy(copy, args);
  const int n = std::vsnprintf(nullptr, 0, fmt, copy);
  va_end(copy);
  std::string out(n > 0 ? size_t(n) : 0, '\0');
  // n leaves out the terminator; the extra byte lets vsnprintf put its '\0' on the one the string
  // already holds. A formatting error (n below 0) gives an empty string.
  if (n > 0) std::vsnprintf(out.data(), out.size() + 1, fmt, args);
  va_end(args);
  return out;
}

std::vector<std::string> split(std::string_view text, std::string_view delim) {
  std::vector<std::string> out;
  // An empty delimiter is found at every position without moving start, so the loop below would
  // never end.
  if (delim.empty()) {
    out.emplace_back(text);
    return out;
  }
  size_t start = 0;
  while (true) {
    const size_t at = text.find(delim, start);
    if (at == std::string_view::npos) {
      out.emplace_back(text.substr(start));
      return out;
    }
    out.emplace_back(text.substr(start, at - start));
    // "a,,b" gives "a", "", "b"; an empty text gives one empty field, so the result is never
    // empty.
    start = at + delim.size();
  }
}

static bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

std::string trim(std::string_view text) {
  size_t b = 0, e = text.size();
  while (b < e && is_space(text[b])) ++b;
  while (e > b && is_space(text[e - 1])) --e;
  // For an all-blank text b has reached e, and the result is empty.
  return std::string(text.substr(b, e - b));
}

std::string to_lower_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return out;
}

std::string join(const std::vector<std::string>& parts, std::string_view delim) {
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i) out += delim;
    out += parts[i];
  }
  return out;
}

std::optional<double> parse_number(std::string_view text) {
  const std::string t = trim(text);
  if (t.empty()) return std::nullopt;
  const char* b = t.data();
  const char* e = b + t.size();
  // from_chars takes no leading plus; skip one, but "+-1" stays no number.
  if (*b == '+') {
    ++b;
    if (b == e || *b == '-') return std::nullopt;
  }
  double v = 0;
  // Stops at the first character that does not fit, so "12abc" leaves ptr short of e and is
  // refused; "1e999" fails through ec.
  const auto [ptr, ec] = std::from_chars(b, e, v, std::chars_format::general);
  if (ec != std::errc{} || ptr != e || !std::isfinite(v)) return std::nullopt;
  // from_chars accepts "inf"/"nan" spellings; isfinite already refused them.
  return v;
}

std::optional<Vec3> parse_pos(std::string_view text) {
  std::string t = trim(text);
  // Brackets go only as a pair: "(1,2,3" keeps its "(", and parse_number then refuses "(1".
  if (t.size() >= 2 && t.front() == '(' && t.back() == ')') t = t.substr(1, t.size() - 2);
  const auto parts = split(t, ",");
  if (parts.size() != 3) return std::nullopt;
  const auto x = parse_number(parts[0]), y = parse_number(parts[1]), z = parse_number(parts[2]);
  if (!x || !y || !z) return std::nullopt;
  return Vec3{*x, *y, *z};
}

std::string escape_control(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    // A plain char may be signed; without the cast, UTF-8 bytes above 127 could count as below 32
    // and be escaped.
    const auto u = static_cast<unsigned char>(c);
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (u < 32 || u == 127) {
      // Decimal and padded to three digits, so a digit that follows cannot be read as part of the
      // code: tab gives "\009".
      out += format("\\%03u", unsigned(u));
    } else {
      out += c;
    }
  }
  return out;
}

std::string quote_q(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else {
      // One character at a time, so the backslashes escape_control adds are not doubled by the
      // branch above.
      out += escape_control(std::string_view(&c, 1));
    }
  }
  out += '"';
  return out;
}

}  // namespace kel
