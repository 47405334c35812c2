#include "builtin/mainmenu/settings_example.hpp"

#include <system_error>

#include "platform/core/file_util.hpp"
#include "platform/core/text.hpp"

namespace builtin::mainmenu {

namespace {

constexpr const char* kHeader =
    "#    This file contains a list of all available settings and their default value for "
    "kelvane.conf\n"
    "\n"
    "#    By default, all the settings are commented and not functional.\n"
    "#    Uncomment settings by removing the preceding #.\n"
    "\n"
    "#    kelvane.conf is read by default from:\n"
    "#    ../kelvane.conf\n"
    "#    ../../kelvane.conf\n"
    "#    Any other path can be chosen by passing the path as a parameter\n"
    "#    to the program, eg. \"kelvane.exe --config ../kelvane.conf.example\".\n"
    "\n"
    "#    Further documentation:\n"
    "#    https://kelvane.example.org/wiki/\n"
    "\n";

// Category and setting names: a backslash before every '"', '\' and line feed.
std::string quote_name(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (c == '"' || c == '\\' || c == '\n') out += '\\';
    out += c;
  }
  return out;
}

// Descriptions: a line feed as "\n"; backslashes doubled too, so the literal says the text.
std::string quote_comment(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (c == '\n') {
      out += "\\n";
    } else {
      if (c == '"' || c == '\\') out += '\\';
      out += c;
    }
  }
  return out;
}

std::string replace_commas(std::string_view text) {
  std::string out;
  for (const char c : text) out += c == ',' ? std::string(", ") : std::string(1, c);
  return out;
}

void write_or_throw(const std::filesystem::path& file, const std::string& text) {
  if (const auto ec = kel::write_file_atomically(file, text))
    throw std::system_error(ec, "cannot write " + file.string());
}

}  // namespace

std::string create_quarrow_conf_example(const std::vector<SettingEntry>& settings) {
  std::string out = kHeader;
  for (const auto& e : settings) {
    if (e.type == "category") {
      const int level = e.level.value_or(0);
      if (level == 0) {
        out += "#\n# " + e.name + "\n#\n\n";
      } else {
        out += std::string(size_t(level), '#') + "# " + e.name + "\n\n";
      }
      continue;
    }
    if (!e.comment.empty())
      for (const auto& line : kel::split(e.comment, "\n")) out += "#    " + line + "\n";
    out += "#    type: " + e.type;
    if (e.min) out += " min: " + *e.min;
    if (e.max) out += " max: " + *e.max;
    if (e.values) out += " values: " + kel::join(*e.values, ", ");
    if (e.possible) out += " possible values: " + replace_commas(*e.possible);
    out += "\n# " + e.name + " =";
    if (!e.default_value.empty()) out += " " + e.default_value;
    out += "\n\n";
  }
  return out;
}

std::string create_translation_file(const std::vector<SettingEntry>& settings) {
  std::vector<std::string> lines{
      "// Generated automatically: do not edit.",
      "// Dummy gettext calls, so that the string extraction tool learns every text of the "
      "settings files.",
      "// Refreshed by the settings-example generator (builtin/mainmenu/settings_example.cpp).",
      "",
      "fake_function() {",
  };
  for (const auto& e : settings) {
    if (e.type == "category") {
      lines.push_back("\tgettext(\"" + quote_name(e.name) + "\");");
      continue;
    }
    if (e.readable_name) lines.push_back("\tgettext(\"" + quote_name(*e.readable_name) + "\");");
    if (!e.comment.empty()) lines.push_back("\tgettext(\"" + quote_comment(e.comment) + "\");");
  }
  lines.push_back("}");
  return kel::join(lines, "\n") + "\n";
}

void write_settings_example(const std::vector<SettingEntry>& settings,
                            const std::filesystem::path& dir) {
  write_or_throw(dir / kExampleFile, create_quarrow_conf_example(settings));
  write_or_throw(dir / kTranslationFile, create_translation_file(settings));
}

}  // namespace builtin::mainmenu
