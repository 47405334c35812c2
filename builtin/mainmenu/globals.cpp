// The functions the main-menu packages call, and the menu's number reading.
#include <stdlib.h>

#include <cerrno>
#include <charconv>
#include <system_error>

#include "builtin/mainmenu/menu.hpp"
#include "platform/core/text.hpp"
#include "platform/forms/escape.hpp"

namespace builtin::mainmenu {

// Reads integers strictly from text, turns wrapped text into a form's text list and makes a
// temporary folder; the functions share no state. The number reader drops one leading plus, which
// std::from_chars does not accept, and gives nullopt unless the digits reach the end of the
// trimmed text and fit an int.
std::optional<int> whole_number(std::string_view text) {
  const std::string t = kel::trim(text);
  std::string_view digits = t;
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  int v = 0;
  const auto [p, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
  if (digits.empty() || ec != std::errc() || p != digits.data() + digits.size())
    return std::nullopt;
  return v;
}

std::string text2textlist(kel::menu::MenuHost& host, double xpos, double ypos, double width,
                          double height, std::string_view tl_name, size_t textlen,
                          std::string_view text, bool transparency) {
  std::string out = "textlist[" + kel::fmt_num(xpos) + "," + kel::fmt_num(ypos) + ";" +
                    kel::fmt_num(width) + "," + kel::fmt_num(height) + ";" + std::string(tl_name) +
                    ";";
  for (auto line : kel::split(host.wrap_text(text, textlen), "\n")) {
    std::erase(line, '\r');
    // Every line gets a comma after it, so lines a and b give "a,b,;0;" and the list closes with
    // an empty item.
    out += kel::forms::escape(line) + ",";
  }
  out += ";0;";
  if (transparency) out += "true";
  return out + "]";
}

std::filesystem::path temp_folder(std::string_view dir_sep) {
  std::filesystem::path base;
  if (dir_sep == "\\") {
    const char* temp = ::getenv("TEMP");
    if (temp && *temp) base = temp;
  }
  std::error_code ec;
  if (base.empty()) base = std::filesystem::temp_directory_path(ec);
  if (ec) throw std::system_error(ec, "no folder for temporary files");
  std::string tmpl = (base / "QWTempModFolder_XXXXXX").string();
  // mkdtemp writes the final name over the six X characters in place, so tmpl must be writable and
  // holds the real path afterwards.
  if (!::mkdtemp(tmpl.data()))
    throw std::system_error(errno, std::generic_category(), "cannot make a temporary folder");
  return tmpl;
}

}  // namespace builtin::mainmenu
