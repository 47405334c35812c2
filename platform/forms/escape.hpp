#pragma once
// Escaping of texts put into a form description: a backslash before every character the
// language gives a meaning to, so a text never ends or splits an element.
#include <string>
#include <string_view>
#include <vector>

namespace kel::forms {

// A backslash before '\', '[', ']', ';' and ','.
std::string escape(std::string_view text);
// Drops each escaping backslash and keeps the character after it.
std::string unescape(std::string_view text);
// Splits at every `sep` that is not escaped; the parts keep their escapes.
std::vector<std::string> split_unescaped(std::string_view text, char sep);

}  // namespace kel::forms
