/*
 * Protects text with backslashes, removes them again, and splits at bare separators; callers split
 * first and unescape the parts afterwards.
 */
#include "platform/forms/escape.hpp"

namespace kel::forms {

std::string escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    if (c == '\\' || c == '[' || c == ']' || c == ';' || c == ',') out += '\\';
    out += c;
  }
  return out;
}

std::string unescape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size()) ++i;
    out += text[i];
  }
  return out;
}

std::vector<std::string> split_unescaped(std::string_view text, char sep) {
  // Starts with one part, so callers may read parts[0] even for an empty text.
  std::vector<std::string> parts(1);
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\\' && i + 1 < text.size()) {
      // The pair is copied whole: "a\;b;c" split at ';' gives "a\;b" and "c".
      parts.back() += c;
      parts.back() += text[++i];
    } else if (c == sep) {
      parts.emplace_back();
    } else {
      parts.back() += c;
    }
  }
  return parts;
}

}  // namespace kel::forms
