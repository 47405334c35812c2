// Damaged stored data is an error that names the file, never silent emptiness and never an
// overwrite: a start stops, a join is refused, a damaged block reads as "ignore".
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/core/sqlite_util.hpp"
#include "tests/support/test_world.hpp"
#include "tests/support/world_nodes.hpp"

namespace kel {
namespace {

using test::TestWorld;

// Binary mode keeps line ends exactly as given, which the byte comparisons after a failed start
// depend on. An existing file is emptied first, and the stream closes on return, so the next
// reader finds the whole text.
void write_file(const std::filesystem::path& p, const std::string& text) {
  std::ofstream out(p, std::ios::binary);
  out << text;
}

// Reads the bytes without translating line ends. A file that cannot be opened gives an empty
// string, so a vanished file also fails a comparison with its expected text.
std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The text of the error a restart on the world gives ("" when it starts).
std::string start_error(TestWorld& w, const std::function<void()>& offline = {}) {
  // The offline step is handed to the restart so that files can be changed before the world reads
  // them again. Only standard exceptions become text; anything else would escape to the test.
  try {
    w.restart(offline);
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

TEST(DamagedData, GarbledFilesStopTheStartNamingEachBadLineAndStayAsTheyAre) {
  struct Case {
    const char* file;
    std::string text;
    std::vector<std::string> expected;  // parts of the error
  };
  // The first case has one good line and four bad ones, and all four must appear in the same
  // error, so reading has to go on past the first bad line. 1e300 is a valid number, yet it is
  // refused as a day count.
  const Case cases[] = {
      {"env_meta.txt",
       "game_time = 12\nday_count = 1e300\nnonsense\ntime_of_day = 2\nweather = 3\n",
       {"env_meta.txt line 2: cannot read \"day_count = 1e300\" (day_count is a whole number",
        "env_meta.txt line 3: cannot read \"nonsense\"",
        "env_meta.txt line 4: cannot read \"time_of_day = 2\"",
        "env_meta.txt line 5: cannot read \"weather = 3\" (unknown key)"}},
      {"env_meta.txt", "day_count = -1\n", {"line 1: cannot read \"day_count = -1\""}},
      {"env_meta.txt", "day_count = 2.5\n", {"line 1: cannot read \"day_count = 2.5\""}},
      {"stats.txt", "total|dig 4\ngarbage\n", {"stats.txt line 2: cannot read \"garbage\""}},
      {"ipban.txt", "10.0.0.1|bob\n10.0.0.2\n", {"ipban.txt line 2: cannot read \"10.0.0.2\""}},
  };
  for (const Case& c : cases) {
    TestWorld w;
    w.init();
    const std::string error = start_error(w, [&] { write_file(w.file(c.file), c.text); });
    for (const std::string& part : c.expected)
      EXPECT_NE(error.find(part), std::string::npos) << c.file << ": " << error;
    // The file must still hold the damaged text, so neither the failed start nor the shutdown may
    // write fresh values over it.
    EXPECT_EQ(read_file(w.file(c.file)), c.text);
  }
}

TEST(DamagedData, GoodStoredNumbersReadBack) {
  TestWorld w;
  w.init();
  // Windows line ends and an empty line are accepted between good entries. The day count is 2 to
  // the power 53, the end of the range in which a double holds every whole number, so it must come
  // back exactly.
  ASSERT_EQ(start_error(w,
                        [&] {
                          write_file(w.file("env_meta.txt"),
                                     "game_time = 12.5\r\n\ntime_of_day = 0.5\n"
                                     "day_count = 9007199254740992\n");
                        }),
            "");
  EXPECT_DOUBLE_EQ(w.api().get_gametime(), 12.5);
  EXPECT_EQ(w.api().get_day_count(), 9007199254740992);
}

TEST(DamagedData, StoresThatAreNotDatabasesStopTheStartAndStayAsTheyAre) {
  for (const char* file : {"map.sqlite", "players.sqlite"}) {
    TestWorld w;
    w.init();
    ASSERT_TRUE(w.join("bob").ok);
    ASSERT_TRUE(w.api().save_world());
    // A page's worth of the letter x lacks the header that SQLite looks for at the start of a
    // file.
    const std::string garbage(4096, 'x');
    const std::string error = start_error(w, [&] {
      // The write-ahead log and its index go together with the main file; a log left over could
      // bring back pages of the old database and hide the damage. Removing a file that does not
      // exist is no error here.
      for (const char* end : {"", "-wal", "-shm"})
        std::filesystem::remove(w.file(std::string(file) + end));
      write_file(w.file(file), garbage);
    });
    EXPECT_NE(error.find(w.file(file).string()), std::string::npos) << error;
    EXPECT_NE(error.find("not a database"), std::string::npos) << error;
    EXPECT_EQ(read_file(w.file(file)), garbage);
  }
}

// Node kinds are registered in the running engine, not in the stored world, so a test that
// restarts and needs them has to register them again.
struct DamagedWorld : ::testing::Test {
  TestWorld w;
  void SetUp() override {
    w.init();
    test::register_world_nodes(w.api());
  }
};

TEST_F(DamagedWorld, ADamagedBlockIsReportedOnceReadsAsIgnoreAndIsNeverOverwritten) {
  EngineApi& api = w.api();
  api.map.set_node({1, 1, 1}, {test::nodes::stone});
  // Blocks are 16 nodes wide, so x = 17 falls into the block next to that of x = 1. It serves as
  // the undamaged neighbour.
  api.map.set_node({17, 1, 1}, {test::nodes::stone});
  ASSERT_TRUE(api.save_world());
  const std::string damaged = "\x01\x00\x00";  // ends early
  w.restart([&] {
    MapStore store(w.dir());
    store.save_block({0, 0, 0}, damaged);
  });
  test::register_world_nodes(w.api());
  ASSERT_TRUE(w.join("bob").ok);  // brings the blocks around in
  // The engine is fetched anew after the restart; the earlier reference belongs to the time before
  // it.
  EngineApi& again = w.api();
  EXPECT_EQ(again.map.get_node({1, 1, 1}).name, "ignore");
  EXPECT_EQ(again.map.get_node({17, 1, 1}).name, test::nodes::stone);  // the rest runs
  // Writing into the damaged block is refused too, since a changed block would later be saved over
  // the stored bytes.
  EXPECT_FALSE(again.map.set_node({1, 1, 1}, {"air"}));
  int reports = 0;
  for (const auto& l : w.logs())
    if (l.level == LogLevel::error &&
        l.text.find("Block (0,0,0) in " + w.file("map.sqlite").string() +
                    " is damaged (block: data ends early)") == 0)
      ++reports;
  // The first count was taken before these steps. The second one goes over the complete log
  // afterwards, so a repeated report in any step would raise it above 1.
  for (int i = 0; i < 5; ++i) again.step(0.1);  // the step goes on, nothing more is reported
  again.after(0, [] {});
  again.step(0.1);
  EXPECT_EQ(reports, 1);
  int after = 0;
  for (const auto& l : w.logs()) after += l.text.find("is damaged") != std::string::npos;
  EXPECT_EQ(after, 1);
  ASSERT_TRUE(again.save_world());
  // Even a full save leaves the stored bytes of the damaged block as they were.
  EXPECT_EQ(again.map.store()->load_block({0, 0, 0}), damaged);
}

TEST_F(DamagedWorld, AnUnreadablePlayerRecordRefusesThatJoinAndKeepsTheRecord) {
  // Each record has one fault and comes with the reason expected in the log. The cases cover text
  // that does not parse, a wrong outer type, numbers out of range and fields of the wrong type.
  const std::vector<std::pair<std::string, std::string>> records = {
      {"not json", "it is not JSON"},
      {"[1, 2]", "it is not a JSON object"},
      {R"({"hp": "ten"})", "hp is not a whole number from 0 to 65535"},
      {R"({"hp": 1e300})", "hp is not a whole number from 0 to 65535"},
      {R"({"breath": -3})", "breath is not a whole number from 0 to 65535"},
      {R"({"wield": 99999999999})", "wield is not a whole number from 0 to 65535"},
      {R"({"pos": [1, "x", 3]})", "pos is not a list of three numbers"},
      {R"({"pos": [1, 2]})", "pos is not a list of three numbers"},
      {R"({"yaw": "north"})", "yaw is not a number"},
      {R"({"inventory": []})", "inventory is not a JSON object"},
  };
  for (const auto& [record, why] : records) {
    w.restart([&] {
      sqlite::DbPtr db = sqlite::open_wal(w.file("players.sqlite"));
      ASSERT_TRUE(db);
      // The table may not exist yet when the first record is written, as no player has joined this
      // world by then.
      sqlite3_exec(db.get(),
                   "CREATE TABLE IF NOT EXISTS players (name TEXT PRIMARY KEY, data TEXT NOT "
                   "NULL)",
                   nullptr, nullptr, nullptr);
      // The record goes straight into a quoted SQL text, so a record added to the list must not
      // contain a single quote.
      const std::string sql = "INSERT OR REPLACE INTO players VALUES ('bob', '" + record + "')";
      ASSERT_EQ(sqlite3_exec(db.get(), sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    });
    // The second attempt shows that the first refusal neither replaced the record nor left the
    // player half connected.
    for (int attempt = 0; attempt < 2; ++attempt) {
      const JoinResult r = w.join("bob");
      EXPECT_FALSE(r.ok) << record;
      EXPECT_EQ(r.message,
                "Your stored player data cannot be read, so you cannot join; it is kept "
                "unchanged for the server's operator to mend.");
      EXPECT_FALSE(w.api().is_connected("bob"));
    }
    EXPECT_TRUE(
        w.logged(LogLevel::error, w.file("players.sqlite").string() +
                                      ": the record of player bob cannot be read: " + why +
                                      "; the player is refused and the record kept as it is"))
        << record;
    // Another player can still join, and the save that follows gives the server an occasion to
    // write player data, which must leave bob's record alone.
    EXPECT_TRUE(w.join("carol").ok);
    ASSERT_TRUE(w.api().save_world());
    EXPECT_EQ(w.api().map.store() != nullptr, true);
    sqlite::DbPtr db = sqlite::open_wal(w.file("players.sqlite"));
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db.get(), "SELECT data FROM players WHERE name = 'bob'", -1, &st, nullptr);
    // Declared after the connection and so destroyed before it: the statement has to be finalised
    // before its database closes.
    const sqlite::StmtPtr owned(st);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))), record);
  }
}

TEST_F(DamagedWorld, StoredHitPointsComeBackWithoutDamageOrADeath) {
  int deaths = 0;
  const auto count_deaths = [&] {
    w.api().on_dieplayer.add("test", [&](const std::string&) { ++deaths; });
  };
  count_deaths();
  ASSERT_TRUE(w.join("bob").ok);
  w.api().get_player_by_name("bob")->set_hp(5);
  ASSERT_TRUE(w.api().leave_player("bob"));
  // Three rounds of joining and leaving would show any damage booked while the stored 5 hit points
  // are loaded.
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(w.join("bob").ok);
    EXPECT_EQ(w.api().get_player_by_name("bob")->get_hp(), 5);
    ASSERT_TRUE(w.api().leave_player("bob"));
  }
  // Only the original fall from 20 to 5 counts, 15 points. The later death adds the last 5, which
  // gives the 20 checked at the end.
  EXPECT_EQ(w.api().stats.get("player|damage|bob"), 15);
  // A player stored dead is dead when back, without dying again.
  ASSERT_TRUE(w.join("bob").ok);
  w.api().get_player_by_name("bob")->set_hp(0);
  EXPECT_EQ(deaths, 1);
  ASSERT_TRUE(w.api().leave_player("bob"));
  ASSERT_TRUE(w.api().save_world());
  w.restart();
  // The handler is added again after the restart; otherwise an unchanged death count could merely
  // mean that nobody was listening.
  count_deaths();
  ASSERT_TRUE(w.join("bob").ok);
  EXPECT_TRUE(w.api().get_player_by_name("bob")->is_dead());
  EXPECT_EQ(deaths, 1);
  EXPECT_EQ(w.api().stats.get("player|die|bob"), 1);
  EXPECT_EQ(w.api().stats.get("player|damage|bob"), 20);
}

}  // namespace
}  // namespace kel
