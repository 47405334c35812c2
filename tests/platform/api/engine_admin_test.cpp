#include <gtest/gtest.h>

#include "tests/support/test_world.hpp"

namespace kel {
namespace {

using test::TestWorld;

TEST(EngineAdmin, StringToArea) {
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
  api.map.set_node({2, 0, 0}, {"t:stone"});  // nobody's action
  {
    const ActorScope scope(api, "player:bob");
    api.map.remove_node({0, 0, 0});
    api.map.swap_node({1, 0, 0}, {"t:stone", 0, 3});
    api.map.set_node({1, 0, 0}, {"t:stone", 0, 3});  // no change
    {
      const ActorScope inner(api, "player:ann");
      api.map.set_node({3, 0, 0}, {"t:stone"});
    }
    api.map.set_node({4, 0, 0}, {"t:stone"});  // bob's again
  }
  api.map.set_node({5, 0, 0}, {"t:stone"});  // nobody's action
  EXPECT_FALSE(api.map.reports_node_changes());  // so such writes cost no call
  const auto actions = journal();
  ASSERT_EQ(actions.size(), 4u);
  EXPECT_EQ(actions[0], (RollbackAction{{0, 0, 0}, "player:bob", {"t:stone"}, {"air"}, w.now}));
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

TEST(EngineAdmin, EmergeTellsWhereEachBlockCameFrom) {
  TestWorld w;
  auto& api = w.api();
  api.map.emerge_block({0, 0, 0});
  api.map.emerge_block({0, 0, 1});
  api.map.unload_block({0, 0, 1});  // stored
  std::vector<std::tuple<NodePos, EmergeAction, int64_t>> calls;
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
  EXPECT_FALSE(w.api().get_player_radius_area("bob"));
  ASSERT_TRUE(w.join("bob").ok);
  w.api().get_player_by_name("bob")->set_pos({1, 2, 3});
  const auto area = w.api().get_player_radius_area("bob");
  ASSERT_TRUE(area);
  EXPECT_EQ(area->pos1, (Vec3{-3, -2, -1}));
  EXPECT_EQ(area->pos2, (Vec3{5, 6, 7}));
  EXPECT_EQ(w.api().get_player_radius_area("bob", -1)->pos1, (Vec3{0, 1, 2}));
}

}  // namespace
}  // namespace kel
