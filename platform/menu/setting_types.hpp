#pragma once
// The settings type file: the list of every setting with its description, type and default,
// from which the commented example settings file is generated. Our own format, one entry
// after another; '#' lines and blank lines are skipped:
//
//   category: Client                 a category heading, at level 0 unless "level" says
//     level: 1                       its nesting depth
//   setting: enable_damage           a setting, by its key
//     readable: Enable damage        its human-readable title (optional)
//     type: bool                     required; written out as it stands
//     default: true                  (optional)
//     min: 0                         (optional)
//     max: 10                        (optional)
//     values: a, b, c                the allowed values (optional)
//     possible: x,y                  the possible values as one text (optional)
//     comment: First line            one line each; "comment:" alone is an empty line
//
// Field lines are indented; the text after "key:" and one blank is taken as it stands.
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace kel::menu {

struct SettingEntry {
  std::string type;  // "category" for a heading
  std::string name;
  std::optional<std::string> readable_name;
  std::string comment;  // lines joined by "\n"; "" when none
  std::string default_value;
  std::optional<std::string> min, max;
  std::optional<std::vector<std::string>> values;
  std::optional<std::string> possible;
  std::optional<int> level;  // categories
};

class SettingTypesError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Throws SettingTypesError naming the line ("FILE:LINE: ...").
std::vector<SettingEntry> parse_setting_types(std::string_view text, std::string_view file_name);
std::vector<SettingEntry> read_setting_types(const std::filesystem::path& file);

}  // namespace kel::menu
