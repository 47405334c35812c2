// Periodic node actions and load-time block modifiers: which nodes a pass visits, the
// neighbour test, the chance, the interval, the active area, catch-up and the LBM record.
#include <gtest/gtest.h>

#include "tests/support/test_world.hpp"

namespace kel {
namespace {

using test::TestWorld;

class NodeActionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    w.init();
    for (const char* name : {"t:lava", "t:water", "t:stone", "t:moss"}) {
      ItemDef d;
      if (std::string(name) == "t:water") d.groups = {{"wet", 1}};
      api().register_node(name, d);
    }
    ASSERT_TRUE(w.join("p1").ok);
    player = api().get_player_by_name("p1");
    player->set_pos({8, 8, 8});
    api().map.emerge_area({-64, -64, -64}, {79, 79, 79});
  }
  EngineApi& api() { return w.api(); }
  void set(NodePos p, const std::string& name) { api().map.set_node(p, {name, 0, 0}); }
  // A rule that records the positions it acted on.
  size_t rule(AbmDef def) {
    if (!def.action) def.action = [this](NodePos p, const Node&) { acted.push_back(p); };
    return api().register_abm(std::move(def));
  }
  void step(double seconds) {
    for (int i = 0; i < int(seconds * 10 + 0.5); ++i) api().step(0.1);
  }

  TestWorld w;
  Player* player = nullptr;
  std::vector<NodePos> acted;
};

TEST_F(NodeActionsTest, RegistrationRefusesRulesThatCannotRun) {
  const auto with = [](auto change) {
    AbmDef d;
    d.nodenames = {"t:lava"};
    d.action = [](NodePos, const Node&) {};
    change(d);
    return d;
  };
  const std::vector<AbmDef> bad = {
      with([](AbmDef& d) { d.action = nullptr; }),    with([](AbmDef& d) { d.nodenames.clear(); }),
      with([](AbmDef& d) { d.interval = 0; }),        with([](AbmDef& d) { d.interval = -1; }),
      with([](AbmDef& d) { d.chance = 0; }),          with([](AbmDef& d) { d.neighbor_range = 0; }),
      with([](AbmDef& d) { d.neighbor_range = 17; }),
  };
  for (const AbmDef& d : bad) EXPECT_THROW(api().register_abm(d), std::invalid_argument);
  EXPECT_TRUE(api().node_actions.abms().empty());
  LbmDef l;
  l.name = "t:convert";
  l.nodenames = {"t:lava"};
  l.action = [](NodePos, const Node&) {};
  api().register_lbm(l);
  EXPECT_THROW(api().register_lbm(l), std::invalid_argument);  // the same name twice
}

TEST_F(NodeActionsTest, APassVisitsTheMatchingNodesInOrderWithTheirRecords) {
  set({3, 2, 1}, "t:lava");
  set({1, 2, 3}, "t:moss");
  set({2, 2, 3}, "t:lava");
  std::vector<Node> seen;
  AbmDef d;
  d.nodenames = {"t:lava", "t:moss"};
  d.action = [&](NodePos p, const Node& n) {
    acted.push_back(p);
    seen.push_back(n);
  };
  const size_t r = rule(d);
  EXPECT_EQ(api().run_abm_once(r, {0, 0, 0}, {15, 15, 15}), 3u);
  // z, then y, then x, whatever the contents.
  EXPECT_EQ(acted, (std::vector<NodePos>{{3, 2, 1}, {1, 2, 3}, {2, 2, 3}}));
  EXPECT_EQ(seen[1], (Node{"t:moss", 0, 0}));
  // Only the box.
  acted.clear();
  EXPECT_EQ(api().run_abm_once(r, {2, 2, 2}, {2, 2, 3}), 1u);
  EXPECT_EQ(acted, (std::vector<NodePos>{{2, 2, 3}}));
}

TEST_F(NodeActionsTest, NeighboursWithinTheRangeAndAcrossBlocks) {
  // (15,5,5) is at the edge of block (0,0,0); the water is in the next block.
  set({15, 5, 5}, "t:lava");
  set({16, 6, 5}, "t:water");
  set({5, 5, 5}, "t:lava");
  set({7, 5, 5}, "t:water");  // two nodes away
  set({5, 20, 5}, "t:lava");  // no water near
  const struct {
    std::optional<int> range;
    std::vector<NodePos> acting;
  } cases[] = {
      {{}, {{15, 5, 5}}},
      {2, {{5, 5, 5}, {15, 5, 5}}},
  };
  for (const auto& c : cases) {
    AbmDef d;
    d.nodenames = {"t:lava"};
    d.neighbors = {"group:wet"};
    d.neighbor_range = c.range;
    const size_t r = rule(d);
    acted.clear();
    api().run_abm_once(r, {0, 0, 0}, {31, 31, 31});
    EXPECT_EQ(acted, c.acting) << c.range.value_or(1);
  }
}

TEST_F(NodeActionsTest, TheNeighbourTestComesBeforeTheChance) {
  set({1, 1, 1}, "t:lava");
  set({2, 1, 1}, "t:water");
  set({5, 5, 5}, "t:lava");  // no water near: never draws
  int draws = 0;
  api().node_actions.hooks.draw = [&](int chance) {
    EXPECT_EQ(chance, 7);
    ++draws;
    return true;
  };
  AbmDef d;
  d.nodenames = {"t:lava"};
  d.neighbors = {"t:water"};
  d.chance = 7;
  d.interval = 1;
  rule(d);
  step(1);
  EXPECT_EQ(draws, 1);
  EXPECT_EQ(acted, (std::vector<NodePos>{{1, 1, 1}}));
}

TEST_F(NodeActionsTest, ARuleRunsOncePerIntervalOverTheBlocksNearPlayers) {
  // The player's block is (0,0,0): blocks three away act, four away do not.
  set({3 * 16 + 1, 0, 0}, "t:lava");
  set({4 * 16 + 1, 0, 0}, "t:lava");
  set({-3 * 16 + 1, -3 * 16, 0}, "t:lava");
  AbmDef d;
  d.nodenames = {"t:lava"};
  d.interval = 2;
  d.chance = 1;
  rule(d);
  step(1.9);
  EXPECT_TRUE(acted.empty());
  step(0.1);
  EXPECT_EQ(acted, (std::vector<NodePos>{{-47, -48, 0}, {49, 0, 0}}));
  step(2);
  EXPECT_EQ(acted.size(), 4u);
  // Without players nothing runs.
  api().leave_player("p1");
  step(2);
  EXPECT_EQ(acted.size(), 4u);
}

TEST_F(NodeActionsTest, ChangedNodesAreLeftOutAndAFailingActionIsLogged) {
  for (int x = 0; x < 4; ++x) set({x, 0, 0}, "t:lava");
  AbmDef d;
  d.nodenames = {"t:lava"};
  d.action = [&](NodePos p, const Node&) {
    acted.push_back(p);
    if (p.x == 0) set({1, 0, 0}, "t:stone");  // the next one is gone before its turn
    if (p.x == 2) throw std::runtime_error("bad\nrule");
  };
  const size_t r = rule(d);
  EXPECT_EQ(api().run_abm_once(r, {0, 0, 0}, {15, 15, 15}), 3u);
  EXPECT_EQ(acted, (std::vector<NodePos>{{0, 0, 0}, {2, 0, 0}, {3, 0, 0}}));
  EXPECT_TRUE(w.logged(LogLevel::error,
                       "Runtime error from mod '?"
                       "?' in callback: bad\\nrule"));
}

TEST_F(NodeActionsTest, GroupsNamedBeforeTheirNodesAreRegistered) {
  AbmDef d;
  d.nodenames = {"group:late"};
  const size_t r = rule(d);
  EXPECT_EQ(api().run_abm_once(r, {0, 0, 0}, {15, 15, 15}), 0u);
  ItemDef late;
  late.groups = {{"late", 1}};
  api().register_node("t:late", late);
  set({4, 4, 4}, "t:late");
  EXPECT_EQ(api().run_abm_once(r, {0, 0, 0}, {15, 15, 15}), 1u);
}

TEST_F(NodeActionsTest, CatchUpOnBlocksThatWereStoredForAWhile) {
  // Far from the player, the block is stored and leaves memory.
  const NodePos far{200, 0, 0};
  const NodePos bp = block_of(far);
  set(far, "t:lava");
  set(far + NodePos{0, 1, 0}, "t:moss");
  int lava = 0, moss = 0;
  AbmDef catching;
  catching.nodenames = {"t:lava"};
  catching.interval = 10;
  catching.chance = 100;
  catching.action = [&](NodePos, const Node&) { ++lava; };
  rule(catching);
  AbmDef not_catching = catching;
  not_catching.nodenames = {"t:moss"};
  not_catching.catch_up = false;
  not_catching.action = [&](NodePos, const Node&) { ++moss; };
  rule(not_catching);
  api().node_actions.hooks.draw = [](int chance) { return chance == 1; };
  ASSERT_TRUE(api().save_world());
  ASSERT_TRUE(api().map.unload_block(bp));
  step(1000);  // a hundred intervals: the chance becomes 1 in 1
  player->set_pos(far.to_vec());
  api().activate_blocks_around_players();
  ASSERT_TRUE(api().map.is_block_loaded(bp));
  api().step(0.01);
  EXPECT_EQ(lava, 1);
  EXPECT_EQ(moss, 0);
}

TEST_F(NodeActionsTest, LoadTimeModifiersRunOnceOnStoredBlocks) {
  const NodePos far{200, 0, 0};
  const NodePos bp = block_of(far);
  set(far, "t:lava");
  std::vector<std::string> ran;
  const auto lbm = [&](std::string name, bool every) {
    LbmDef l;
    l.name = name;
    l.nodenames = {"t:lava"};
    l.run_at_every_load = every;
    l.action = [&ran, name](NodePos, const Node& n) { ran.push_back(name + " " + n.name); };
    api().register_lbm(l);
  };
  lbm("t:once", false);
  lbm("t:every", true);
  // The block was made now: only the one for every load runs.
  step(0.1);
  EXPECT_EQ(ran, (std::vector<std::string>{"t:every t:lava"}));
  ran.clear();
  // Nothing else came in: nothing runs.
  step(0.1);
  EXPECT_TRUE(ran.empty());
  ASSERT_TRUE(api().save_world());
  ASSERT_TRUE(api().map.unload_block(bp));
  api().map.emerge_block(bp);
  step(0.1);
  EXPECT_EQ(ran, (std::vector<std::string>{"t:every t:lava"}));  // "once" counted as done

  // A block stored before the modifier existed gets it once, and remembers it in the store.
  ran.clear();
  lbm("t:late", false);
  ASSERT_TRUE(api().map.unload_block(bp));
  api().map.emerge_block(bp);
  step(0.1);
  EXPECT_EQ(ran, (std::vector<std::string>{"t:every t:lava", "t:late t:lava"}));
  ran.clear();
  ASSERT_TRUE(api().map.unload_block(bp));
  api().map.emerge_block(bp);
  step(0.1);
  EXPECT_EQ(ran, (std::vector<std::string>{"t:every t:lava"}));
}

}  // namespace
}  // namespace kel
