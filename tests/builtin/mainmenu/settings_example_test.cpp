/*
 * Checks the example settings file and the translation source written from the setting types. One
 * test compares the two written files byte for byte with stored golden copies. Another builds
 * single entries by hand to pin the text for an empty comment, quotes and blank lines. The last
 * makes the write fail and checks that the earlier file is still whole.
 */
#include "builtin/mainmenu/settings_example.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

namespace builtin::mainmenu {
namespace {

// Built from the path of this source file, so the source tree must still be in place when the test
// runs.
const std::filesystem::path kGolden =
    std::filesystem::path(__FILE__).parent_path() / ".." / ".." / "data" / "settings_example";

std::string read(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::filesystem::path temp_dir() {
  // mkdtemp replaces the six X characters inside this buffer, so the same string then holds the
  // real folder name that is returned.
  std::string tmpl = (std::filesystem::temp_directory_path() / "kel-example-XXXXXX").string();
  if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  return tmpl;
}

// To refresh the golden files after a deliberate change: kelvane --settings-example
// settingtypes.txt in tests/data/settings_example, then read them through.
TEST(SettingsExample, MatchesTheGoldenFiles) {
  const auto entries = kel::menu::read_setting_types(kGolden / "settingtypes.txt");
  const auto dir = temp_dir();
  write_settings_example(entries, dir);
  EXPECT_EQ(read(dir / kExampleFile), read(kGolden / kExampleFile));
  EXPECT_EQ(read(dir / kTranslationFile), read(kGolden / kTranslationFile));
  // No temporary file may be left once the write has succeeded.
  EXPECT_FALSE(std::filesystem::exists(dir / (std::string(kExampleFile) + ".tmp")));
  std::filesystem::remove_all(dir);
}

TEST(SettingsExample, EdgeCasesOfOneSetting) {
  SettingEntry e;
  e.type = "string";
  e.name = "k";
  // An empty list gives just the header, which serves as the prefix of the later expectations.
  const std::string header = create_quarrow_conf_example({});
  EXPECT_EQ(create_quarrow_conf_example({e}), header + "#    type: string\n# k =\n\n");
  e.comment = "a \"q\"\n\nb";
  EXPECT_EQ(create_quarrow_conf_example({e}),
            header + "#    a \"q\"\n#    \n#    b\n#    type: string\n# k =\n\n");
  EXPECT_NE(create_translation_file({e}).find("\tgettext(\"a \\\"q\\\"\\n\\nb\");\n"),
            std::string::npos);
  SettingEntry silent;
  silent.type = "int";
  silent.name = "n";
  // An entry without a comment has nothing to translate and adds no line.
  EXPECT_EQ(create_translation_file({silent}), create_translation_file({}));
}

TEST(SettingsExample, AFailedWriteKeepsTheOldFileAndSaysWhy) {
  const auto dir = temp_dir();
  std::ofstream(dir / kExampleFile) << "old";
  ::chmod(dir.c_str(), 0500);
  if (::access((dir / "probe").c_str(), F_OK) == 0 || ::geteuid() == 0) {
    // Root writes anyway: make the temporary file's name a folder instead.
    ::chmod(dir.c_str(), 0700);
    std::filesystem::create_directory(dir / (std::string(kExampleFile) + ".tmp"));
  }
  EXPECT_THROW(write_settings_example({}, dir), std::system_error);
  ::chmod(dir.c_str(), 0700);
  // The failed write must not have cut short or replaced the existing file.
  EXPECT_EQ(read(dir / kExampleFile), "old");
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace builtin::mainmenu
