/*
 * Runs StatCounters against a real file in a temporary directory made anew for each test. One add
 * feeds two keys, "player|counter|name" and "total|counter", and get reads either by its full
 * text, giving 0 for a key with no count. Since the pipe separates the parts of a key, add must
 * refuse it inside a counter or a name. Values reach a second StatCounters through save and a new
 * construction on the same path, and a malformed file makes that construction throw.
 */
#include "platform/script/stats.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>

#include "platform/core/stored_data.hpp"

namespace kel {
namespace {

namespace fs = std::filesystem;

class StatCountersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "kel-stats-XXXXXX").string();
    // mkdtemp replaces the X's in the buffer it is given, so tmpl must be writable and holds the
    // real directory name afterwards.
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    file_ = dir_ / "stats.txt";
  }
  void TearDown() override { fs::remove_all(dir_); }

  // SetUp only names file_ and never creates it, so a StatCounters on it starts from a missing
  // file.
  fs::path dir_, file_;
};

TEST_F(StatCountersTest, AddCountsThePlayerAndTheTotal) {
  StatCounters stats(file_);
  EXPECT_EQ(stats.get("player|dig|bob"), 0);
  EXPECT_EQ(stats.get("total|dig"), 0);
  ASSERT_TRUE(stats.add("dig", "bob"));
  ASSERT_TRUE(stats.add("dig", "bob"));
  ASSERT_TRUE(stats.add("dig", "Alice-2_x", 3));
  ASSERT_TRUE(stats.add("move", "bob", 1.25));
  EXPECT_EQ(stats.get("player|dig|bob"), 2);
  EXPECT_EQ(stats.get("player|dig|Alice-2_x"), 3);
  // The total runs over all players: 1 + 1 from bob and 3 from Alice-2_x.
  EXPECT_EQ(stats.get("total|dig"), 5);
  EXPECT_EQ(stats.get("player|move|bob"), 1.25);
  EXPECT_EQ(stats.get("player|dig|carol"), 0);
}

TEST_F(StatCountersTest, RefusesBadCountersNamesAndAmounts) {
  struct Case {
    std::string counter, player;
    double amount;
  };
  const double inf = std::numeric_limits<double>::infinity();
  const Case cases[] = {
      {"dig", "", 1},
      {"", "bob", 1},
      {"dig", "a b", 1},
      {"dig", "a|b", 1},
      {"dig", "bob\n", 1},
      {"dig", "'; DROP TABLE x; --", 1},
      {"dig", "\"bob\"", 1},
      {"Dig", "bob", 1},
      {"dig|x", "bob", 1},
      {"dig", "bob", inf},
      {"dig", "bob", std::nan("")},
  };
  StatCounters stats(file_);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << '"' << c.counter << "\" \"" << c.player << '"');
    EXPECT_FALSE(stats.add(c.counter, c.player, c.amount));
  }
  // Most cases pair the valid counter "dig" with a bad name or amount, so a total above 0 would
  // mean a refused add had still counted halfway.
  EXPECT_EQ(stats.get("total|dig"), 0);
  EXPECT_EQ(stats.get("player|dig|'; DROP TABLE x; --"), 0);
}

TEST_F(StatCountersTest, SaveKeepsExactValuesAcrossAReopen) {
  {
    StatCounters stats(file_);
    ASSERT_TRUE(stats.add("move", "bob", 0.1));
    ASSERT_TRUE(stats.add("move", "bob", 0.2));
    ASSERT_TRUE(stats.add("join", "alice"));
    ASSERT_TRUE(stats.add("damage", "alice", 1e15));
    ASSERT_TRUE(stats.save());
  }
  EXPECT_FALSE(fs::exists(dir_ / "stats.txt.tmp"));
  const StatCounters reopened(file_);
  // In doubles 0.1 + 0.2 is 0.30000000000000004, so a file written with too few digits would read
  // back as 0.3 and fail here.
  EXPECT_EQ(reopened.get("player|move|bob"), 0.1 + 0.2);
  EXPECT_EQ(reopened.get("total|join"), 1);
  EXPECT_EQ(reopened.get("player|damage|alice"), 1e15);
}

TEST_F(StatCountersTest, LoadNamesEveryMalformedLine) {
  {
    std::ofstream out(file_, std::ios::binary);
    out << "player|dig|bob 4\r\n"
           "total|dig 4\n"
           "player|dig|bob|x 9\n"
           "player|dig 9\n"
           "other|dig 9\n"
           "total|dig2 nan\n"
           "total|dig3 9x\n"
           "total|dig4\n"
           "\n";
  }
  try {
    const StatCounters stats(file_);
    FAIL() << "garbled statistics must not load as zeros";
  } catch (const WorldError& e) {
    const std::string what = e.what();
    for (const int line : {3, 4, 5, 6, 7, 8})
      EXPECT_NE(what.find(file_.string() + " line " + std::to_string(line) + ": "),
                std::string::npos)
          << line;
    EXPECT_EQ(what.find(" line 1: "), std::string::npos);
    EXPECT_EQ(what.find(" line 9: "), std::string::npos);
  }
  {
    std::ofstream out(file_, std::ios::binary);
    // Opening the file again truncates the garbled text. The last line now has no newline and must
    // still be read.
    out << "player|dig|bob 4\r\ntotal|dig 4";
  }
  const StatCounters stats(file_);
  EXPECT_EQ(stats.get("player|dig|bob"), 4);
  EXPECT_EQ(stats.get("total|dig"), 4);
  EXPECT_FALSE(stats.is_dirty());
}

}  // namespace
}  // namespace kel
