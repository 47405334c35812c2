/*
 * Checks engine calls that serve administration: reading an area from text, journalling who
 * changed which node, emerging blocks with a report of their origin, and the box around a player.
 * The journal tests share one pattern: recording is switched on by a setting, an ActorScope names
 * who acts, node writes happen inside it, and a query then shows actor, order and time. A write is
 * recorded only if recording is on, an actor is set and the node really changes. Time comes from
 * the test world's own clock, so stamps can be compared exactly.
 */
#include <gtest/gtest.h>

#include "tests/support/test_world.hpp"

namespace kel {
namespace {

using test::TestWorld;

TEST(EngineAdmin, StringToArea) {
  // The corners keep the order in which they are written, so "(4,5,6)(1,2,3)" is not sorted.
  // Spaces are optional, but missing brackets, a single position, an infinite coordinate or
  // trailing text give no area.
  const std::pair<std::string, std::optional<std::pair<Vec3, Vec3>>> cases[] = {
      {"(1,2,3) (4,5,6)", std::pair{Vec3{1, 2, 3}, Vec3{4, 5, 6}}},
      {" ( 1, -2 ,3.5 )   (4,5,6) ", std::pair{Vec3{1, -2, 3.5}, Vec3{4, 5, 6}}},
      {"(4,5,6)(1,2,3)", std::pair{Vec3{4, 5, 6}, Vec3{1, 2, 3}}},
      {"(1,2,3)", std::nullopt},
      {"1,2,3 4,5,6", std::nullopt},
      {"(1,2,3) (4,5,inf)", std::nullopt},
      {"(1,2,3) (4,5,6) x", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [text, want] : cases) {
    const auto got = EngineApi::string_to_area(text);
    // A mismatch must end the test here, because the comparison below dereferences the expected
    // value whenever a result was found.
    ASSERT_EQ(got.has_value(), want.has_value()) << text;
    if (got) {
      EXPECT_EQ(std::pair(got->pos1, got->pos2), *want) << text;
    }
  }
}

TEST(EngineAdmin, RecordsNodeChangesOfPlayerActions) {
  TestWorld w;
  auto& api = w.api();
  api.register_node("t:stone", {});
  const auto journal = [&] { return *api.rollback.node_actions({0, 0, 0}, 5, 1000, 100, w.now); };
  api.map.set_node({0, 0, 0}, {"t:stone"});
  {
    const ActorScope scope(api, "player:bob");
    api.map.set_node({1, 0, 0}, {"t:stone"});  // recording is off
  }
  EXPECT_TRUE(journal().empty());

  w.set("enable_rollback_recording", "true");
  // Recording is on now, but no scope names an actor, so this write stays out of the journal.
  api.map.set_node({2, 0, 0}, {"t:stone"});  // nobody's action
  {
    const ActorScope scope(api, "player:bob");
    api.map.remove_node({0, 0, 0});
    api.map.swap_node({1, 0, 0}, {"t:stone", 0, 3});
    api.map.set_node({1, 0, 0}, {"t:stone", 0, 3});  // no change
    {
      // The inner scope takes over for its own lifetime only. When it ends, bob is the actor
      // again, which the write at x = 4 proves.
      const ActorScope inner(api, "player:ann");
      api.map.set_node({3, 0, 0}, {"t:stone"});
    }
    api.map.set_node({4, 0, 0}, {"t:stone"});  // bob's again
  }
  api.map.set_node({5, 0, 0}, {"t:stone"});      // nobody's action
  EXPECT_FALSE(api.map.reports_node_changes());  // so such writes cost no call
  const auto actions = journal();
  // The four are the removal at x = 0, the swap at x = 1, ann's write at x = 3 and bob's at x = 4.
  // Setting the same node again at x = 1 adds nothing.
  ASSERT_EQ(actions.size(), 4u);
  EXPECT_EQ(actions[0], (RollbackAction{{0, 0, 0}, "player:bob", {"t:stone"}, {"air"}, w.now}));
  // The swap changed only param2, from 0 to 3, under the same node name, and that is enough for an
  // entry.
  EXPECT_EQ(actions[1].newnode, (RollbackNode{"t:stone", 0, 3}));
  EXPECT_EQ(actions[2].pos, (NodePos{3, 0, 0}));
  EXPECT_EQ(actions[2].actor, "player:ann");
  EXPECT_EQ(actions[3].pos, (NodePos{4, 0, 0}));
  EXPECT_EQ(actions[3].actor, "player:bob");

  w.set("enable_rollback_recording", "false");  // off again: the next change is not recorded
  {
    const ActorScope scope(api, "player:bob");
    api.map.set_node({6, 0, 0}, {"t:stone"});
  }
  EXPECT_EQ(journal().size(), 4u);
}

// A record made while the map holds changes in the journal's room comes after them.
TEST(EngineAdmin, ARecordMadeWhileChangesAreHeldComesAfterThem) {
  TestWorld w;
  auto& api = w.api();
  api.register_node("t:stone", {});
  w.set("enable_rollback_recording", "true");
  api.map.emerge_area({0, 0, 0}, {15, 0, 0});
  {
    const ActorScope scope(api, "player:bob");
    api.map.set_node({0, 0, 0}, {"t:stone"});
    api.map.set_node({1, 0, 0}, {"t:stone"});
    // This record goes directly to the journal while bob's two writes may still be held by the
    // map, so those have to be handed over first.
    ASSERT_TRUE(api.rollback.record("player:ann", {9, 0, 0}, {"air"}, {"t:stone"}, w.now));
    api.map.set_node({2, 0, 0}, {"t:stone"});
  }
  const auto actions = *api.rollback.node_actions({0, 0, 0}, 10, 100, 10, w.now);
  ASSERT_EQ(actions.size(), 4u);
  // The expected order is that of the events, x = 0, 1, 9, 2, sorted neither by position nor by
  // actor.
  const std::pair<int32_t, std::string> want[] = {
      {0, "player:bob"}, {1, "player:bob"}, {9, "player:ann"}, {2, "player:bob"}};
  for (size_t k = 0; k < 4; ++k) {
    EXPECT_EQ(actions[k].pos.x, want[k].first) << k;
    EXPECT_EQ(actions[k].actor, want[k].second) << k;
    EXPECT_EQ(actions[k].newnode.name, "t:stone") << k;
  }
}

// The map holds an action's plain writes back and hands them to the journal together; each
// still gets its own actor and second, and whoever looks sees them all.
TEST(EngineAdmin, HeldNodeChangesKeepTheirActorAndSecond) {
  TestWorld w;
  auto& api = w.api();
  api.register_node("t:stone", {});
  w.set("enable_rollback_recording", "true");
  api.map.emerge_area({0, 0, 0}, {319, 0, 0});
  const auto journal = [&] {
    return *api.rollback.node_actions({160, 0, 0}, 200, 100000, 1000, w.now);
  };
  // The starting second is kept because the clock is moved several times below and every expected
  // stamp is counted from it.
  const int64_t t0 = w.now;
  std::vector<size_t> seen;
  {
    const ActorScope scope(api, "player:bob");
    api.map.set_node({0, 0, 0}, {"t:stone"});
    api.map.set_node({1, 0, 0}, {"t:stone"});
    // Two writes have been made and the action is still open, so the query itself has to bring out
    // what is held.
    seen.push_back(journal().size());  // a query between writes
    ++w.now;                           // the clock moves between writes of one action
    api.map.set_node({2, 0, 0}, {"t:stone"});
    // A callback: what was written before it is stamped before it.
    api.run_callback("??", [&] { api.time_now = [&] { return t0 + 100; }; });
    api.map.set_node({3, 0, 0}, {"t:stone"});
    {
      const ActorScope inner(api, "player:ann");
      for (int x = 10; x < 310; ++x)
        api.map.set_node({x, 0, 0}, {"t:stone"});  // more than held at once
    }
    api.map.set_node({4, 0, 0}, {"t:stone"});
  }
  // The end of the action handed everything over: a clock set afterwards changes nothing.
  api.time_now = [&] { return t0 + 500; };
  const auto actions = journal();
  EXPECT_EQ(seen, std::vector<size_t>{2});
  // Bob's five writes, x = 0 to 4, and ann's 300, x = 10 to 309.
  ASSERT_EQ(actions.size(), 305u);
  struct Want {
    NodePos pos;
    std::string actor;
    int64_t time;
  };
  const Want want[] = {{{0, 0, 0}, "player:bob", t0},        {{1, 0, 0}, "player:bob", t0},
                       {{2, 0, 0}, "player:bob", t0 + 1},    {{3, 0, 0}, "player:bob", t0 + 100},
                       {{10, 0, 0}, "player:ann", t0 + 100}, {{4, 0, 0}, "player:bob", t0 + 100}};
  // Indexes into the journal: bob's first four, then ann's first at 4. Her 300 entries fill 4 to
  // 303, so bob's last write sits at 304.
  const size_t at[] = {0, 1, 2, 3, 4, 304};
  for (size_t k = 0; k < std::size(want); ++k) {
    EXPECT_EQ(actions[at[k]].pos, want[k].pos) << k;
    EXPECT_EQ(actions[at[k]].actor, want[k].actor) << k;
    EXPECT_EQ(actions[at[k]].time, want[k].time) << k;
  }
  for (int x = 10; x < 310; ++x) {
    // Ann's run starts at index 4 with x = 10, hence the offset of 6; her last write, x = 309, is
    // at index 303. A batch handed over out of order or twice would break this.
    EXPECT_EQ(actions[size_t(x - 6)].pos, (NodePos{x, 0, 0})) << x;
    EXPECT_EQ(actions[size_t(x - 6)].actor, "player:ann") << x;
  }
}

TEST(EngineAdmin, EmergeTellsWhereEachBlockCameFrom) {
  TestWorld w;
  auto& api = w.api();
  // This block stays loaded, the next one is unloaded to storage and the third is never touched,
  // which prepares one block for each of the three origins.
  api.map.emerge_block({0, 0, 0});
  api.map.emerge_block({0, 0, 1});
  api.map.unload_block({0, 0, 1});  // stored
  std::vector<std::tuple<NodePos, EmergeAction, int64_t>> calls;
  // From z = 0 to 47 there are three blocks of 16 nodes. The last argument counts the blocks still
  // to come, so it runs 2, 1, 0.
  api.emerge_area({0, 0, 0}, {0, 0, 47}, [&](NodePos bp, EmergeAction a, int64_t remaining) {
    calls.emplace_back(bp, a, remaining);
  });
  EXPECT_TRUE(calls.empty());  // from the next step on
  api.step(0.1);
  EXPECT_EQ(calls, (std::vector<std::tuple<NodePos, EmergeAction, int64_t>>{
                       {{0, 0, 0}, EmergeAction::from_memory, 2},
                       {{0, 0, 1}, EmergeAction::from_disk, 1},
                       {{0, 0, 2}, EmergeAction::generated, 0}}));
}

TEST(EngineAdmin, PlayerRadiusArea) {
  TestWorld w;
  w.init();
  // Without a connected player of that name there is no area to return.
  EXPECT_FALSE(w.api().get_player_radius_area("bob"));
  ASSERT_TRUE(w.join("bob").ok);
  w.api().get_player_by_name("bob")->set_pos({1, 2, 3});
  const auto area = w.api().get_player_radius_area("bob");
  ASSERT_TRUE(area);
  // The default radius is 4 on each axis: 1 - 4 = -3 for the low corner and 1 + 4 = 5 for the high
  // one.
  EXPECT_EQ(area->pos1, (Vec3{-3, -2, -1}));
  EXPECT_EQ(area->pos2, (Vec3{5, 6, 7}));
  // A negative radius works by its size: -1 gives the low corner 1 - 1 = 0, so the corners are not
  // swapped.
  EXPECT_EQ(w.api().get_player_radius_area("bob", -1)->pos1, (Vec3{0, 1, 2}));
}

}  // namespace
}  // namespace kel
