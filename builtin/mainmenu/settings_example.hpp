#pragma once
// The settings-example generator: from the list of every setting, the commented example
// settings file and the translation-string source file that lists every text of it for the
// string extraction tool.
#include <filesystem>
#include <string>
#include <vector>

#include "platform/menu/setting_types.hpp"

namespace builtin::mainmenu {

using kel::menu::SettingEntry;

inline constexpr const char* kExampleFile = "kelvane.conf.example";
inline constexpr const char* kTranslationFile = "settings_translation_file.cpp";

std::string create_quarrow_conf_example(const std::vector<SettingEntry>& settings);
std::string create_translation_file(const std::vector<SettingEntry>& settings);

// Writes both files into `dir`, the example file complete before the translation file is
// begun; each goes to a temporary file renamed over the old one, so a failure leaves the
// old file whole. Throws std::system_error with the file system's message.
void write_settings_example(const std::vector<SettingEntry>& settings,
                            const std::filesystem::path& dir);

}  // namespace builtin::mainmenu
