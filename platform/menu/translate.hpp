#pragma once
// The menu translation. There is one language; what the translation still does is put the
// arguments in for "$1" to "$9", in one pass (an argument that itself holds "$1" stays as it
// is), and, for texts going into a form, escape the result.
#include <initializer_list>
#include <string>
#include <string_view>

namespace kel::menu {

std::string translate(std::string_view text, std::initializer_list<std::string_view> args = {});
// translate, then form text escaping: the text to put into a form description.
std::string fgettext(std::string_view text, std::initializer_list<std::string_view> args = {});

}  // namespace kel::menu
