/*
 * Tests a settings store that layers explicitly set values over built-in defaults and, once a file
 * has been loaded, writes each change back to it. The first group works in memory on key rules,
 * fallback and typed reading. The SettingsFile group compares the exact bytes on disk after
 * changes, including comments, key order, failed saves and values meant for one run. There
 * load_file comes first, because it also names the file that later calls save to.
 */
#include "platform/script/settings.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace kel {
namespace {

namespace fs = std::filesystem;

class SettingsFile : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "kel-settings-XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    conf_ = dir_ / "kelvane.conf";
  }
  void TearDown() override { fs::remove_all(dir_); }

  // The temporary stream closes at the end of the statement, so the text is on disk before a test
  // loads it. Binary mode keeps "\r\n" as given.
  void write(const std::string& text) const { std::ofstream(conf_, std::ios::binary) << text; }
  std::string read() const {
    std::ostringstream s;
    s << std::ifstream(conf_, std::ios::binary).rdbuf();
    return s.str();
  }

  fs::path dir_, conf_;
};

TEST(Settings, DefaultsFillUnsetKeysOnly) {
  Settings s;
  EXPECT_EQ(s.get("default_privs"), "interact, shout");
  EXPECT_EQ(s.get("default_password"), "");  // set to the empty text, not unset
  EXPECT_FALSE(s.get("name").has_value());
  // values() lists only what was set, so the defaults read above do not appear.
  EXPECT_TRUE(s.values().empty());
  ASSERT_TRUE(s.set("default_privs", ""));
  // A set empty text hides the default; removing the key uncovers it again.
  EXPECT_EQ(s.get("default_privs"), "");
  EXPECT_TRUE(s.remove("default_privs"));
  EXPECT_EQ(s.get("default_privs"), "interact, shout");
  EXPECT_FALSE(s.remove("default_privs"));
}

TEST(Settings, RefusesWhatTheFileCouldNotHold) {
  Settings s;
  ASSERT_TRUE(s.set("a.b-c_9", "x"));
  // Each key is empty or has a character outside the letters, digits, dots, hyphens and
  // underscores of the accepted "a.b-c_9".
  for (const char* key : {"", "a b", "a=b", "#x", "a[1]", "k\n", "\xc3\xbc"})
    EXPECT_FALSE(s.set(key, "v")) << key;
  for (const char* value : {"a\nb", "a\rb", "\n", "a\tb", "\x1b[31m", "a\x7f"})
    EXPECT_FALSE(s.set("a.b-c_9", value));
  // Refused calls neither add a key nor disturb the earlier value "x".
  EXPECT_EQ(s.values().size(), 1u);
  EXPECT_EQ(s.get("a.b-c_9"), "x");
  EXPECT_TRUE(s.set("k", " = # [x] "));  // anything on one line is fine
}

TEST(Settings, TypedReaders) {
  Settings s;
  // Besides the words, whole numbers count: 0 is false and the others here are true, even 1e300,
  // which no integer type could hold. 0.5 gives no answer.
  const std::pair<const char*, std::optional<bool>> bools[] = {
      {"true", true},
      {"1", true},
      {"yes", true},
      {"on", true},
      {"TRUE", true},
      {"false", false},
      {"0", false},
      {"no", false},
      {"off", false},
      {"", std::nullopt},
      {"maybe", std::nullopt},
      {"3", true},
      {"-1", true},
      {"1e300", true},
      {"0.5", std::nullopt},
  };
  for (const auto& [text, want] : bools) {
    ASSERT_TRUE(s.set("b", text));
    EXPECT_EQ(s.get_bool("b"), want) << text;
  }
  EXPECT_FALSE(s.get_bool("unset").has_value());
  EXPECT_TRUE(s.get_bool_or("unset", true));
  // "b" still holds "0.5" from the last pass of the loop, which is no boolean, so the fallback is
  // returned.
  EXPECT_FALSE(s.get_bool_or("b", false));

  // "nan" and "inf" are refused although common number parsers accept them.
  const std::pair<const char*, std::optional<double>> numbers[] = {
      {"1.5e3", 1500},       {" 7 ", 7},          {"-2", -2},         {"nan", std::nullopt},
      {"inf", std::nullopt}, {"x", std::nullopt}, {"", std::nullopt},
  };
  for (const auto& [text, want] : numbers) {
    ASSERT_TRUE(s.set("n", text));
    EXPECT_EQ(s.get_number("n"), want) << text;
  }
  EXPECT_FALSE(s.get_number("unset").has_value());

  // Parentheses and spaces are optional, but one bad coordinate rejects the whole position.
  const std::pair<const char*, std::optional<Vec3>> positions[] = {
      {"(1,2.5,-3)", Vec3{1, 2.5, -3}}, {" 4, 5 ,6 ", Vec3{4, 5, 6}}, {"1,2", std::nullopt},
      {"(1,nan,3)", std::nullopt},      {"x", std::nullopt},
  };
  for (const auto& [text, want] : positions) {
    ASSERT_TRUE(s.set("p", text));
    EXPECT_EQ(s.get_pos("p"), want) << text;
  }
  EXPECT_FALSE(s.get_pos("unset").has_value());
}

TEST_F(SettingsFile, LoadsKeyValueLines) {
  // The first equals sign splits a line, so "k = a = b" gives "a = b". Trimming takes the "\r"
  // after "bob" too, and lines with a bad or empty key are passed over.
  write(
      "# comment\n\n  name = bob  \r\nk = a = b\nno equals sign\nbad key = 1\n= 2\n"
      "enable_damage=true\n   # indented comment\nempty =\n");
  Settings s;
  s.load_file(conf_);
  const std::map<std::string, std::string, std::less<>> want = {
      {"name", "bob"}, {"k", "a = b"}, {"enable_damage", "true"}, {"empty", ""}};
  EXPECT_EQ(s.values(), want);
}

TEST_F(SettingsFile, MissingFileIsNoErrorAndSetCreatesIt) {
  Settings s;
  s.load_file(conf_);
  EXPECT_TRUE(s.values().empty());
  ASSERT_TRUE(s.set("name", "alice"));
  // There is no call to save() here: set() writes the file itself.
  EXPECT_EQ(read(), "name = alice\n");
}

TEST_F(SettingsFile, SaveRoundTripsAndLeavesNoTemporaryFile) {
  write("old = 1\n");
  Settings s;
  s.load_file(conf_);
  ASSERT_TRUE(s.set("name", "bob"));
  ASSERT_TRUE(s.set("motd", "a # not a comment"));
  ASSERT_TRUE(s.remove("old"));
  Settings again;
  again.load_file(conf_);
  EXPECT_EQ(again.values(), s.values());
  // New keys follow in the order they were set; defaults are not written.
  EXPECT_EQ(read(), "name = bob\nmotd = a # not a comment\n");
  // Counts the folder's entries; a leftover temporary file would make it 2.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

TEST_F(SettingsFile, SaveKeepsCommentsBlankLinesAndTheOrderOfKeys) {
  write("# my server\r\nzeta = 1\n\n  # about alpha\nalpha=2\nnot a setting line\nbeta = 3\n");
  Settings s;
  s.load_file(conf_);
  ASSERT_TRUE(s.set("alpha", "20"));
  ASSERT_TRUE(s.set("gamma", "4"));
  ASSERT_TRUE(s.remove("beta"));
  ASSERT_TRUE(s.set("zeta", "1"));  // unchanged: the line stays as written
  // Only the touched lines differ: "alpha=2" is rewritten in place with spaces, beta's line is
  // gone and gamma comes last. The "\r" of the first comment survives.
  EXPECT_EQ(read(),
            "# my server\r\nzeta = 1\n\n  # about alpha\nalpha = 20\nnot a setting line\n"
            "gamma = 4\n");
  ASSERT_TRUE(s.set("gamma", "5"));  // once written, a new key keeps its place
  ASSERT_TRUE(s.set("delta", "6"));
  EXPECT_EQ(read(),
            "# my server\r\nzeta = 1\n\n  # about alpha\nalpha = 20\nnot a setting line\n"
            "gamma = 5\ndelta = 6\n");
}

TEST_F(SettingsFile, FailedSaveChangesNothing) {
  Settings s;
  // Setting values works without a file, as the in-memory tests show, but an explicit save then
  // has nowhere to write.
  EXPECT_FALSE(s.save());  // no file named
  s.load_file(dir_ / "missing-folder" / "kelvane.conf");
  EXPECT_FALSE(s.set("name", "bob"));
  // The value is taken back when its save fails, so memory never runs ahead of the file.
  EXPECT_FALSE(s.get("name").has_value());
  EXPECT_FALSE(s.save());
}

TEST_F(SettingsFile, TransientValuesAreReadButNeverSaved) {
  Settings s;
  s.load_file(conf_);
  ASSERT_TRUE(s.set_transient("name", "admin"));
  // Setting another key rewrites the file while "name" is transient, which is the moment it could
  // leak into it.
  ASSERT_TRUE(s.set("motd", "hi"));
  EXPECT_EQ(s.get("name"), "admin");
  EXPECT_EQ(read(), "motd = hi\n");
  EXPECT_FALSE(s.set_transient("bad key", "x"));
  ASSERT_TRUE(s.set("name", "bob"));  // an explicit write replaces the run-only value
  EXPECT_EQ(s.get("name"), "bob");
  // "name" follows "motd" because it first reaches the file with this later write.
  EXPECT_EQ(read(), "motd = hi\nname = bob\n");
}

}  // namespace
}  // namespace kel
