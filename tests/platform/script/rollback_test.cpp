#include "platform/script/rollback.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <limits>
#include <map>
#include <ostream>
#include <random>

namespace kel {

// Readable failures: gtest finds this through the argument's namespace.
void PrintTo(const RollbackAction& a, std::ostream* os) {
  *os << "{(" << a.pos.x << "," << a.pos.y << "," << a.pos.z << ") " << a.actor << " "
      << a.oldnode.name << " -> " << a.newnode.name << " @" << a.time << "}";
}

namespace {

namespace fs = std::filesystem;

class RollbackJournalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "kel-rollback-XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    file_ = dir_ / "world" / "rollback.sqlite";
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path dir_, file_;
};

RollbackAction make_action(NodePos pos, int64_t time, std::string actor = "player:bob") {
  return {pos, std::move(actor), {"air", 15, 0}, {"default:stone", 0, 3}, time};
}

void record(RollbackJournal& j, const RollbackAction& a) {
  ASSERT_TRUE(j.record(a.actor, a.pos, a.oldnode, a.newnode, a.time));
}

TEST_F(RollbackJournalTest, NodeActionsKeepsRangeSecondsAndLimitAndOrder) {
  const std::vector<RollbackAction> recorded = {
      make_action({0, 0, 0}, 100),  make_action({1, 0, 0}, 200, "raw actor"),
      make_action({0, 0, 0}, 300),  make_action({2, 2, 2}, 400),
      make_action({0, -1, 0}, 500), make_action({0, 0, 3}, 600),
      make_action({0, 0, 0}, 600),  // same time as the one before, recorded later
  };
  struct Case {
    NodePos pos;
    int64_t range, seconds;
    size_t limit;
    std::vector<size_t> expected;  // indices into recorded, in the order returned
  };
  const int64_t now = 1000;
  const Case cases[] = {
      {{0, 0, 0}, 0, 10000, 5, {0, 2, 6}},
      {{0, 0, 0}, 0, 700, 5, {2, 6}},  // an action exactly `seconds` old is inside
      {{0, 0, 0}, 0, 699, 5, {6}},
      {{0, 0, 0}, 0, 10000, 2, {2, 6}},  // the newest two, oldest first
      {{0, 0, 0}, 1, 10000, 5, {0, 1, 2, 4, 6}},
      {{0, 0, 0}, 2, 10000, 10, {0, 1, 2, 3, 4, 6}},
      {{0, 0, 0}, 3, 10000, 10, {0, 1, 2, 3, 4, 5, 6}},
      {{0, 0, 0}, 3, 10000, 1, {6}},
      {{0, 0, 0}, 3, 10000, 0, {}},
      {{0, 0, 0}, 1, 0, 5, {}},
      {{2, 2, 2}, 0, 10000, 5, {3}},
      {{1, 1, 1}, 1, 10000, 5, {0, 1, 2, 3, 6}},
      {{9, 9, 9}, 1, 10000, 5, {}},
      // A wide cube is read by another query: same answers.
      {{0, 0, 0}, 10, 10000, 10, {0, 1, 2, 3, 4, 5, 6}},
      {{0, 0, 0}, 10, 10000, 2, {5, 6}},
      {{0, 0, 0}, 10, 500, 10, {4, 5, 6}},
      {{0, 0, 0}, -1, 10000, 10, {}},
  };
  RollbackJournal journal(file_, 3);  // some records written by batch, the rest by the query
  for (const RollbackAction& a : recorded) record(journal, a);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "range " << c.range << " seconds " << c.seconds << " limit " << c.limit
                 << " at " << c.pos.x << "," << c.pos.y << "," << c.pos.z);
    std::vector<RollbackAction> expected;
    for (const size_t i : c.expected) expected.push_back(recorded[i]);
    EXPECT_EQ(journal.node_actions(c.pos, c.range, c.seconds, c.limit, now), expected);
  }
}

TEST_F(RollbackJournalTest, OpensLazilyAndPersistsAcrossAReopen) {
  {
    RollbackJournal journal(file_);
    EXPECT_EQ(journal.node_actions({0, 0, 0}, 5, 100, 5, 1000), std::vector<RollbackAction>{});
  }
  EXPECT_FALSE(fs::exists(file_));
  const RollbackAction a = make_action({-5, 7, 31000}, 990);
  {
    RollbackJournal journal(file_);  // the default batch is not reached: destruction writes
    record(journal, a);
  }
  RollbackJournal reopened(file_);
  EXPECT_EQ(reopened.node_actions(a.pos, 0, 100, 5, 1000), std::vector<RollbackAction>{a});
}

TEST_F(RollbackJournalTest, StoresHostileTextsVerbatim) {
  const std::vector<RollbackAction> recorded = {
      {{1, 2, 3},
       "'; DROP TABLE action; --",
       {"a\"b'c", 0, 0},
       {"x); DELETE FROM action;", 1, 2},
       10},
      {{1, 2, 3}, "", {"", 0, 0}, {"\\ \n %s ?1", 255, 255}, 11},
  };
  {
    RollbackJournal journal(file_);
    for (const RollbackAction& a : recorded) record(journal, a);
  }
  RollbackJournal reopened(file_);
  EXPECT_EQ(reopened.node_actions({1, 2, 3}, 0, 100, 5, 20), recorded);
}

// The answer read straight off the recorded list: in the cube, recent enough, the newest
// `limit` by time and then recording order, returned oldest first.
std::vector<RollbackAction> plain_filter(const std::vector<RollbackAction>& recorded, NodePos pos,
                                         int64_t range, int64_t seconds, size_t limit,
                                         int64_t now) {
  std::vector<size_t> hits;
  for (size_t i = 0; i < recorded.size(); ++i) {
    const RollbackAction& a = recorded[i];
    const auto near = [range](int32_t v, int32_t c) {
      return std::abs(int64_t(v) - int64_t(c)) <= range;
    };
    if (range >= 0 && near(a.pos.x, pos.x) && near(a.pos.y, pos.y) && near(a.pos.z, pos.z) &&
        a.time >= now - seconds)
      hits.push_back(i);
  }
  std::sort(hits.begin(), hits.end(), [&](size_t a, size_t b) {
    return std::pair(recorded[a].time, a) > std::pair(recorded[b].time, b);
  });
  hits.resize(std::min(limit, hits.size()));
  std::vector<RollbackAction> out;
  for (auto it = hits.rbegin(); it != hits.rend(); ++it) out.push_back(recorded[*it]);
  return out;
}

// Small cubes are merged from map blocks, wide ones read otherwise: both give the plain answer,
// across block edges, on both sides of zero, with times out of order and many equal.
TEST_F(RollbackJournalTest, NodeActionsMatchAPlainFilterForEveryRange) {
  std::mt19937 gen(11);
  std::uniform_int_distribution<int32_t> coord(-40, 40), when(0, 400), who(0, 3);
  std::vector<RollbackAction> recorded;
  RollbackJournal journal(file_, 500);
  for (int i = 0; i < 3000; ++i) {
    recorded.push_back(make_action({coord(gen), coord(gen) / 4, coord(gen)}, when(gen),
                                   "player:p" + std::to_string(who(gen))));
    record(journal, recorded.back());
  }
  // Some at the ends of the coordinates.
  constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
  constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
  for (const NodePos p : {NodePos{kMax, 0, kMax}, NodePos{kMin, kMin, 0}, NodePos{kMax, kMax, kMax},
                          NodePos{kMin + 3, -1, 15}}) {
    recorded.push_back(make_action(p, 300));
    record(journal, recorded.back());
  }
  const int64_t now = 400;
  const int64_t ranges[] = {-5,
                            -1,
                            0,
                            1,
                            3,
                            7,
                            8,
                            15,
                            16,
                            17,
                            24,
                            40,
                            1000,
                            int64_t(1) << 40,
                            std::numeric_limits<int64_t>::max()};
  const int64_t seconds[] = {0, 50, 399, 400, std::numeric_limits<int64_t>::max()};
  const size_t limits[] = {0, 1, 7, 100, std::numeric_limits<size_t>::max()};
  std::uniform_int_distribution<size_t> pick(0, 4);
  std::vector<NodePos> centres = {{0, 0, 0},       {-16, -1, 15},   {15, 0, -16},
                                  {kMax, 0, kMax}, {kMin, kMin, 0}, {kMin + 3, -1, 15}};
  for (int i = 0; i < 20; ++i) centres.push_back({coord(gen), coord(gen) / 4, coord(gen)});
  for (const NodePos& c : centres)
    for (const int64_t range : ranges) {
      const int64_t s = seconds[pick(gen)];
      const size_t limit = limits[pick(gen)];
      SCOPED_TRACE(testing::Message() << "range " << range << " seconds " << s << " limit " << limit
                                      << " at " << c.x << "," << c.y << "," << c.z);
      EXPECT_EQ(journal.node_actions(c, range, s, limit, now),
                plain_filter(recorded, c, range, s, limit, now));
    }
}

// Runs SQL on a file the way another program would.
void sql(const fs::path& file, const std::string& text) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  char* error = nullptr;
  const int rc = sqlite3_exec(db, text.c_str(), nullptr, nullptr, &error);
  EXPECT_EQ(rc, SQLITE_OK) << (error ? error : "");
  sqlite3_free(error);
  sqlite3_close(db);
}

std::string insert_sql(const RollbackAction& a) {
  const auto q = [](const std::string& t) { return "'" + t + "'"; };
  const auto n = [](int64_t v) { return std::to_string(v); };
  return "INSERT INTO action (actor, x, y, z, time, old_name, old_param1, old_param2, new_name,"
         " new_param1, new_param2) VALUES (" +
         q(a.actor) + "," + n(a.pos.x) + "," + n(a.pos.y) + "," + n(a.pos.z) + "," + n(a.time) +
         "," + q(a.oldnode.name) + "," + n(a.oldnode.param1) + "," + n(a.oldnode.param2) + "," +
         q(a.newnode.name) + "," + n(a.newnode.param1) + "," + n(a.newnode.param2) + ");";
}

// A journal from before the block index (the action table and its two indexes alone) gets the
// index at open and answers as before; actions added later by a program that does not know the
// index are caught up at the next open.
TEST_F(RollbackJournalTest, FileWithoutTheBlockIndexIsUpgradedAtOpen) {
  fs::create_directories(file_.parent_path());
  std::vector<RollbackAction> recorded;
  std::string text =
      "CREATE TABLE action (id INTEGER PRIMARY KEY, actor TEXT NOT NULL,"
      " x INTEGER NOT NULL, y INTEGER NOT NULL, z INTEGER NOT NULL, time INTEGER NOT NULL,"
      " old_name TEXT NOT NULL, old_param1 INTEGER NOT NULL, old_param2 INTEGER NOT NULL,"
      " new_name TEXT NOT NULL, new_param1 INTEGER NOT NULL, new_param2 INTEGER NOT NULL);"
      "CREATE INDEX action_pos_time ON action (x, y, z, time);"
      "CREATE INDEX action_actor_time ON action (actor, time);";
  for (int i = 0; i < 40; ++i) {
    recorded.push_back(make_action({i % 7 - 17, i % 3 - 1, 16 - i % 5}, 100 + i % 6));
    text += insert_sql(recorded.back());
  }
  sql(file_, text);
  struct Case {
    NodePos pos;
    int64_t range;
    size_t limit;
  };
  const Case cases[] = {{{-17, 0, 16}, 0, 10},
                        {{-14, 0, 14}, 3, 100},
                        {{-14, 0, 14}, 3, 5},
                        {{-20, 0, 12}, 30, 100},
                        {{0, 0, 0}, 1, 10}};
  const auto check = [&](RollbackJournal& journal) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << "range " << c.range << " limit " << c.limit);
      EXPECT_EQ(journal.node_actions(c.pos, c.range, 1000, c.limit, 200),
                plain_filter(recorded, c.pos, c.range, 1000, c.limit, 200));
    }
  };
  {
    RollbackJournal journal(file_);
    check(journal);
    recorded.push_back(make_action({-15, 0, 15}, 150));
    record(journal, recorded.back());
    check(journal);
  }
  recorded.push_back(make_action({-16, 1, 13}, 160));
  sql(file_, insert_sql(recorded.back()));
  RollbackJournal reopened(file_);
  check(reopened);
}

// Far more records than the writer's backlog holds, with queries in between and more actor
// names than the name table keeps before it starts again: nothing is lost or misnamed.
TEST_F(RollbackJournalTest, KeepsEveryRecordWhenTheWriterFallsBehind) {
  RollbackJournal journal(file_, 64);
  std::vector<RollbackAction> recorded;
  constexpr int kRecords = 70'000;
  for (int i = 0; i < kRecords; ++i) {
    RollbackAction a = make_action({i % 50, 0, i % 7}, i, "player:p" + std::to_string(i));
    if (i % 3 == 0) a.newnode.name = "default:dirt";
    recorded.push_back(std::move(a));
    record(journal, recorded.back());
    if (i % 20'000 == 19'999) {
      const NodePos p = recorded.back().pos;
      EXPECT_EQ(journal.node_actions(p, 0, kRecords, 3, kRecords),
                plain_filter(recorded, p, 0, kRecords, 3, kRecords));
    }
  }
  EXPECT_TRUE(journal.flush());
  for (const NodePos p : {NodePos{0, 0, 0}, NodePos{49, 0, 6}, NodePos{21, 0, 3}}) {
    SCOPED_TRACE(testing::Message() << p.x << "," << p.y << "," << p.z);
    EXPECT_EQ(journal.node_actions(p, 0, kRecords, kRecords, kRecords),
              plain_filter(recorded, p, 0, kRecords, kRecords, kRecords));
  }
  // A name from before the table started again, and one from after.
  for (const int i : {5, kRecords - 5}) {
    std::map<NodePos, RollbackNode> map;
    map[recorded[i].pos] = recorded[i].newnode;
    int reverted = 0;
    const RevertResult r = journal.revert(
        recorded[i].actor, kRecords, kRecords,
        [&](NodePos p) -> std::optional<RollbackNode> { return map[p]; },
        [&](NodePos, const RollbackNode&) { return ++reverted, true; });
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(reverted, 1) << recorded[i].actor;
  }
}

// Changes handed by node id store the same rows as names given as text, interleaved with
// them, across batches and after the name table started again. A change that changed nothing
// is left out, and each id is named once, when first handed.
TEST_F(RollbackJournalTest, RecordsChangesGivenByNodeIds) {
  RollbackJournal journal(file_, 64);
  const std::vector<std::string> node_names = {"air", "default:stone", "", "default:dirt"};
  std::vector<uint16_t> asked;
  journal.set_content_names([&](uint16_t id) -> std::string_view {
    asked.push_back(id);
    return node_names.at(id);
  });
  std::vector<RollbackAction> recorded;
  using Raw = RollbackJournal::RawChange;
  // `ids`: how many node ids there are so far.
  const auto by_ids = [&](const std::string& actor, int64_t time, const std::vector<Raw>& changes,
                          size_t ids) {
    EXPECT_TRUE(journal.record_changes(actor, time, changes.data(), changes.size(), ids));
    for (const Raw& c : changes) {
      const RollbackNode from{node_names[c.old_id], c.old_param1, c.old_param2};
      const RollbackNode to{node_names[c.new_id], c.new_param1, c.new_param2};
      if (from != to) recorded.push_back({{c.x, c.y, c.z}, actor, from, to, time});
    }
  };
  const auto by_text = [&](const RollbackAction& a) {
    record(journal, a);
    recorded.push_back(a);
  };
  by_ids("player:bob", 7,
         {{3, -1, 40, 0, 15, 0, 1, 0, 3},
          {3, -1, 40, 1, 0, 3, 1, 0, 3},
          {3, -1, 40, 1, 0, 3, 2, 0, 0}},
         3);
  by_text(make_action({3, -1, 40}, 7));  // same actor and time, names as text
  by_ids("player:bob", 7, {{3, -1, 40, 2, 0, 0, 1, 0, 1}}, 3);
  EXPECT_EQ(asked, (std::vector<uint16_t>{0, 1, 2}));
  // Three new names a record: the table starts again part way.
  for (int i = 0; i < 22'000; ++i) {
    const std::string n = std::to_string(i);
    by_text({{i % 10, 5, 5}, "player:p" + n, {"old" + n, 1, 2}, {"new" + n, 3, 4}, 10});
  }
  std::vector<Raw> run;  // longer than a batch
  for (int i = 0; i < 150; ++i)
    run.push_back({i % 10, 5, 5, uint16_t(i % 4), uint8_t(i), 0, uint16_t((i + 1) % 4), 0, 0});
  by_ids("player:after", 11, run, 4);
  by_ids("player:bob", 11, {{9, 9, 9, 3, 0, 0, 3, 0, 0}}, 4);  // nothing changed: no row
  EXPECT_EQ(asked, (std::vector<uint16_t>{0, 1, 2, 3}));
  EXPECT_TRUE(journal.flush());
  for (const NodePos p : {NodePos{3, -1, 40}, NodePos{0, 5, 5}, NodePos{7, 5, 5}, NodePos{9, 9, 9}})
    EXPECT_EQ(journal.node_actions(p, 0, 100, 100'000, 20),
              plain_filter(recorded, p, 0, 100, 100'000, 20));
}

// Changes written in the journal's room are recorded as handed: the part committed, and only
// that, also when the batch fills and when the name table is full at the commit.
TEST_F(RollbackJournalTest, RecordsChangesWrittenInItsRoom) {
  RollbackJournal journal(file_, 64);
  const std::vector<std::string> node_names = {"air", "default:stone"};
  journal.set_content_names([&](uint16_t id) { return std::string_view(node_names.at(id)); });
  using Raw = RollbackJournal::RawChange;
  std::vector<RollbackAction> recorded;
  // Writes `count` changes at x = from.. into the room, records the first `commit` of them.
  const auto in_room = [&](const std::string& actor, int32_t from, size_t count, size_t commit,
                           size_t expected_room) {  // 0: any
    size_t size = 0;
    void* room = journal.room(size);
    if (expected_room != 0) {
      EXPECT_EQ(size, expected_room);
    }
    for (size_t k = 0; k < count; ++k) {
      const Raw c{from + int32_t(k), 1, 2, 0, 0, 0, 1, 0, uint8_t(k)};
      std::memcpy(static_cast<std::byte*>(room) + k * sizeof(Raw), &c, sizeof(c));
      if (k < commit)
        recorded.push_back({{c.x, 1, 2}, actor, {"air"}, {"default:stone", 0, c.new_param2}, 7});
    }
    EXPECT_TRUE(journal.commit_room(actor, 7, commit, node_names.size()));
  };
  in_room("player:bob", 0, 3, 3, 64);
  in_room("player:bob", 100, 2, 0, 61);  // left unused
  const RollbackAction a{{0, 1, 2}, "player:bob", {"air"}, {"default:dirt"}, 7};
  record(journal, a);
  recorded.push_back(a);
  in_room("player:bob", 3, 60, 60, 60);  // fills the batch
  in_room("player:bob", 63, 1, 1, 64);
  // New names until the table is full (the last record brings three): the commit's new actor
  // starts it again.
  for (int i = 3; i < 65'534; ++i) {
    RollbackAction b{{i, 9, 9}, "player:bob", {"air"}, {"n" + std::to_string(i)}, 8};
    if (i == 65'533) b = {{i, 9, 9}, "player:x", {"o"}, {"nn"}, 8};
    record(journal, b);
    recorded.push_back(b);
  }
  in_room("player:new", 200, 2, 2, 0);
  EXPECT_TRUE(journal.flush());
  for (const NodePos p : {NodePos{0, 1, 2}, NodePos{63, 1, 2}, NodePos{100, 1, 2},
                          NodePos{201, 1, 2}, NodePos{65'533, 9, 9}})
    EXPECT_EQ(journal.node_actions(p, 0, 100, 100, 20), plain_filter(recorded, p, 0, 100, 100, 20));
}

// A store that cannot be written: the refused batch is reported once, by the record or the
// query or flush after it (whichever comes after the writer gave up).
TEST_F(RollbackJournalTest, ReportsARefusedBatchOnce) {
  fs::create_directories(dir_);
  { std::ofstream(dir_ / "not_a_folder") << "x"; }
  RollbackJournal journal(dir_ / "not_a_folder" / "rollback.sqlite", 1);
  EXPECT_TRUE(journal.flush());  // nothing recorded yet
  const RollbackAction a = make_action({1, 2, 3}, 10);
  bool by_record = !journal.record(a.actor, a.pos, a.oldnode, a.newnode, a.time);
  EXPECT_NE(by_record, !journal.flush());
  EXPECT_TRUE(journal.flush());
  EXPECT_EQ(journal.node_actions(a.pos, 0, 100, 5, 20), std::vector<RollbackAction>{});
  by_record = !journal.record(a.actor, a.pos, a.oldnode, a.newnode, a.time);
  const auto got = journal.node_actions(a.pos, 0, 100, 5, 20);
  EXPECT_NE(by_record, !got.has_value());
  if (got) {
    EXPECT_TRUE(got->empty());
  }
  EXPECT_TRUE(journal.flush());
}

class RevertTest : public RollbackJournalTest {
 protected:
  // Records a change and makes it in the map.
  void change(RollbackJournal& j, const std::string& actor, NodePos pos, RollbackNode to,
              int64_t time) {
    const RollbackNode from = map_.contains(pos) ? map_[pos] : RollbackNode{"air", 0, 0};
    ASSERT_TRUE(j.record(actor, pos, from, to, time));
    map_[pos] = std::move(to);
  }

  RollbackGetNode get_node() {
    return [this](NodePos p) -> std::optional<RollbackNode> {
      const auto it = map_.find(p);
      if (it == map_.end()) return std::nullopt;
      return it->second;
    };
  }
  RollbackSetNode set_node() {
    return [this](NodePos p, const RollbackNode& n) {
      map_[p] = n;
      return true;
    };
  }

  std::string name_at(int32_t x, int32_t y, int32_t z) { return map_[NodePos{x, y, z}].name; }

  std::map<NodePos, RollbackNode> map_;
};

TEST_F(RevertTest, PutsOldNodesBackNewestFirstAndSkipsChangedPositions) {
  RollbackJournal journal(file_);
  change(journal, "player:bob", {3, 0, 0}, {"default:torch", 0, 1}, 100);  // too old
  change(journal, "player:bob", {0, 0, 0}, {"default:stone", 0, 0}, 900);
  change(journal, "player:bob", {0, 0, 0}, {"default:dirt", 0, 0}, 950);
  change(journal, "player:alice", {1, 0, 0}, {"default:wood", 0, 0}, 960);
  change(journal, "player:bob", {2, 0, 0}, {"default:glass", 0, 0}, 970);
  map_[{2, 0, 0}] = {"default:sand", 0, 0};  // changed since, without a record

  const RevertResult r = journal.revert("player:bob", 200, 1000, get_node(), set_node());
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.lines, (std::vector<std::string>{
                         "Skipped (2,0,0): changed since to default:sand (was default:glass).",
                         "Reverted (0,0,0) from default:dirt to default:stone.",
                         "Reverted (0,0,0) from default:stone to air.",
                     }));
  EXPECT_EQ(name_at(0, 0, 0), "air");
  EXPECT_EQ(name_at(1, 0, 0), "default:wood");
  EXPECT_EQ(name_at(2, 0, 0), "default:sand");
  EXPECT_EQ(name_at(3, 0, 0), "default:torch");
}

TEST_F(RevertTest, ComparesNameAndParam2AndReportsFailedReadsAndWrites) {
  RollbackJournal journal(file_);
  change(journal, "raw", {0, 0, 0}, {"default:chest", 0, 2}, 10);
  change(journal, "raw", {1, 0, 0}, {"default:chest", 0, 2}, 11);
  change(journal, "raw", {2, 0, 0}, {"default:chest", 0, 2}, 12);
  change(journal, "raw", {3, 0, 0}, {"default:chest", 0, 2}, 13);
  map_[{0, 0, 0}].param1 = 9;  // light changed: still the same node
  map_[{1, 0, 0}].param2 = 3;  // turned since
  map_.erase({2, 0, 0});       // not loaded
  const auto refuse_at_3 = [this](NodePos p, const RollbackNode& n) {
    if (p == NodePos{3, 0, 0}) return false;
    map_[p] = n;
    return true;
  };

  const RevertResult r = journal.revert("raw", 60, 20, get_node(), refuse_at_3);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.lines, (std::vector<std::string>{
                         "Failed to revert (3,0,0) from default:chest to air.",
                         "Skipped (2,0,0): the node cannot be read.",
                         "Skipped (1,0,0): changed since to default:chest, param2 3 (was "
                         "default:chest, param2 2).",
                         "Reverted (0,0,0) from default:chest to air.",
                     }));
  EXPECT_EQ(name_at(0, 0, 0), "air");
}

TEST_F(RevertTest, SucceedsWhileTheWritesRecordIntoTheSameJournal) {
  RollbackJournal journal(file_, 1);  // every record is written at once
  change(journal, "player:bob", {0, 0, 0}, {"default:stone", 0, 0}, 10);
  change(journal, "player:bob", {0, 1, 0}, {"default:stone", 0, 0}, 11);
  const auto recording_set = [&](NodePos p, const RollbackNode& n) {
    if (!journal.record("player:admin", p, map_[p], n, 20)) return false;
    map_[p] = n;
    return true;
  };

  const RevertResult r = journal.revert("player:bob", 60, 20, get_node(), recording_set);
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.lines.size(), 2u);
  EXPECT_EQ(journal.node_actions({0, 0, 0}, 1, 60, 10, 20)->size(), 4u);
  EXPECT_EQ(journal.revert("nobody", 60, 20, get_node(), set_node()).lines.size(), 0u);
  EXPECT_TRUE(journal.revert("nobody", 60, 20, get_node(), set_node()).ok);
}

}  // namespace
}  // namespace kel
