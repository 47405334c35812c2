/*
 * Runs BanList against a real file in a temporary directory made afresh for each test. A test
 * opens a list on that path, changes it with ban and unban, then checks the list's answers, the
 * bytes on disk or a second list opened on the same path. A missing file counts as an empty list,
 * while a garbled or unreadable one makes the constructor throw WorldError. On disk a ban is one
 * ADDRESS|NAME line, and list_text joins the same pairs with commas.
 */
#include "platform/script/bans.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/core/stored_data.hpp"

namespace kel {
namespace {

namespace fs = std::filesystem;

class BanListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "kel-bans-XXXXXX").string();
    // mkdtemp overwrites the X's in the buffer it is given, so the string must be mutable and is
    // copied to dir_ only afterwards.
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    file_ = dir_ / "ipban.txt";
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string file_text() const {
    // Binary mode keeps \r\n as written, so the tests can compare exact bytes.
    std::ifstream in(file_, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

  fs::path dir_, file_;
};

TEST_F(BanListTest, BanDescribesListsAndMatchesNameOrAddress) {
  BanList bans(file_);
  EXPECT_EQ(bans.list_text(), "");
  ASSERT_TRUE(bans.ban("bob", "10.0.0.2"));
  ASSERT_TRUE(bans.ban("alice", "::1"));
  EXPECT_EQ(bans.description("bob"), "10.0.0.2|bob");
  EXPECT_EQ(bans.description("nobody"), "");
  EXPECT_EQ(bans.list_text(), "10.0.0.2|bob, ::1|alice");
  // Name or address alone is enough: bob is caught from a new address, and carol is caught at
  // bob's.
  EXPECT_TRUE(bans.is_banned("bob", "192.168.1.1"));
  EXPECT_TRUE(bans.is_banned("carol", "10.0.0.2"));
  EXPECT_FALSE(bans.is_banned("carol", "10.0.0.3"));
  EXPECT_FALSE(bans.is_banned("", ""));
  // One ban per address: banning it again records the new name.
  ASSERT_TRUE(bans.ban("bobby", "10.0.0.2"));
  EXPECT_EQ(bans.description("bob"), "");
  EXPECT_EQ(bans.description("bobby"), "10.0.0.2|bobby");
}

TEST_F(BanListTest, RefusesInvalidNamesAndAddresses) {
  struct Case {
    const char* name;
    const char* address;
  };
  // An empty field, a separator or line break inside a field, or an address that does not parse
  // (256 exceeds an IPv4 octet) is refused.
  const Case cases[] = {{"", "10.0.0.1"},           {"bob", ""},          {"a|b", "10.0.0.1"},
                        {"a\nb", "10.0.0.1"},       {"a\rb", "10.0.0.1"}, {"bob", "10.0.0.1|x"},
                        {"bob", "10.0.0.1\nx"},     {"bob", "not an ip"}, {"bob", "10.0.0.256"},
                        {"bob", "../../etc/passwd"}};
  BanList bans(file_);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << '"' << c.name << "\" \"" << c.address << '"');
    EXPECT_FALSE(bans.ban(c.name, c.address));
  }
  EXPECT_EQ(bans.list_text(), "");
  EXPECT_FALSE(fs::exists(file_));
}

TEST_F(BanListTest, UnbanMatchesExactlyAndNeverTheEmptyText) {
  struct Case {
    const char* text;
    bool lifted;
  };
  const Case cases[] = {{"", false},       {"bo", false},        {"bob ", false},    {"BOB", false},
                        {"10.0.0", false}, {"10.0.0.2 ", false}, {"10.0.0.2", true}, {"bob", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << '"' << c.text << '"');
    // Bans outlive the BanList object, so without this a case would start with what the previous
    // one left.
    fs::remove(file_);
    BanList bans(file_);
    ASSERT_TRUE(bans.ban("bob", "10.0.0.2"));
    ASSERT_TRUE(bans.ban("bob", "10.0.0.3"));
    ASSERT_TRUE(bans.ban("alice", "10.0.0.4"));
    EXPECT_EQ(bans.unban(c.text), c.lifted);
    EXPECT_EQ(bans.is_banned("alice", "10.0.0.4"), true);
    // With an empty name only the address can match; unbanning "bob" frees it too.
    EXPECT_EQ(bans.is_banned("", "10.0.0.2"), !c.lifted);
  }
}

TEST_F(BanListTest, UnbanByNameLiftsEveryAddressOfIt) {
  BanList bans(file_);
  ASSERT_TRUE(bans.ban("bob", "10.0.0.2"));
  ASSERT_TRUE(bans.ban("bob", "10.0.0.3"));
  EXPECT_EQ(bans.description("bob"), "10.0.0.2|bob, 10.0.0.3|bob");
  EXPECT_TRUE(bans.unban("bob"));
  EXPECT_EQ(bans.list_text(), "");
  EXPECT_FALSE(bans.unban("bob"));
}

TEST_F(BanListTest, PersistsEveryChangeAndKeepsHostileNamesVerbatim) {
  const std::string hostile = "'; DROP TABLE x; -- \"quoted\" \\";
  {
    BanList bans(file_);
    ASSERT_TRUE(bans.ban(hostile, "10.0.0.9"));
    ASSERT_TRUE(bans.ban("bob", "10.0.0.2"));
    ASSERT_TRUE(bans.ban("carol", "2001:db8::7"));
    ASSERT_TRUE(bans.unban("carol"));
  }
  EXPECT_EQ(file_text(), "10.0.0.2|bob\n10.0.0.9|" + hostile + "\n");
  EXPECT_FALSE(fs::exists(dir_ / "ipban.txt.tmp"));
  const BanList reopened(file_);
  EXPECT_EQ(reopened.description(hostile), "10.0.0.9|" + hostile);
  EXPECT_TRUE(reopened.is_banned("bob", ""));
  EXPECT_FALSE(reopened.is_banned("carol", "2001:db8::7"));
}

TEST_F(BanListTest, LoadNamesEveryMalformedLineAndLeavesTheFile) {
  const std::string text =
      "10.0.0.2|bob\r\n\nno bar here\nnonsense|eve\n10.0.0.3|\n10.0.0.4|alice\n";
  {
    std::ofstream out(file_, std::ios::binary);
    out << text;
  }
  try {
    const BanList bans(file_);
    FAIL() << "a garbled ban list must not load as a shorter one";
  } catch (const WorldError& e) {
    const std::string f = file_.string();
    EXPECT_EQ(std::string(e.what()),
              f + " line 3: cannot read \"no bar here\" (not ADDRESS|NAME)\n" + f +
                  " line 4: cannot read \"nonsense|eve\" (not ADDRESS|NAME)\n" + f +
                  " line 5: cannot read \"10.0.0.3|\" (not ADDRESS|NAME)\n"
                  "The file is left as it is; mend or remove those lines.");
  }
  EXPECT_EQ(file_text(), text);
  // Blank lines and another system's line ends are no fault.
  {
    std::ofstream out(file_, std::ios::binary);
    // The last line has no newline and must still load.
    out << "10.0.0.2|bob\r\n\n10.0.0.4|alice";
  }
  EXPECT_EQ(BanList(file_).list_text(), "10.0.0.2|bob, 10.0.0.4|alice");
}

TEST_F(BanListTest, UnreadableFileIsAnError) {
  // A directory at the path exists but cannot be read as a list, unlike a missing file.
  fs::create_directory(file_);
  // Braces matter: BanList(file_) as a statement would declare a variable named file_.
  EXPECT_THROW(BanList{file_}, WorldError);
}

}  // namespace
}  // namespace kel
