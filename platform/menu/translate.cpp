/*
 * Fills numbered placeholders in one scan from left to right; the form variant escapes the
 * finished text, arguments included.
 */
#include "platform/menu/translate.hpp"

#include <vector>

#include "platform/forms/escape.hpp"

namespace kel::menu {

std::string translate(std::string_view text, std::initializer_list<std::string_view> args) {
  const std::vector<std::string_view> a(args);
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // With two arguments "$3" stays as written, and "$12" reads as "$1" followed by a plain 2.
    if (text[i] == '$' && i + 1 < text.size() && text[i + 1] >= '1' && text[i + 1] <= '9' &&
        size_t(text[i + 1] - '1') < a.size()) {
      out += a[size_t(text[i + 1] - '1')];
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string fgettext(std::string_view text, std::initializer_list<std::string_view> args) {
  return forms::escape(translate(text, args));
}

}  // namespace kel::menu
