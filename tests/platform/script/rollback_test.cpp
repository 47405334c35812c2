#include "platform/script/rollback.hpp"

#include <gtest/gtest.h>

#include <map>
#include <ostream>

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
