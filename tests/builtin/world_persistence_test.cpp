// Nodes, metadata and the static data of dropped items and falling nodes outlive a save and a
// restart on the same world folder.
#include <gtest/gtest.h>

#include "builtin/game/falling.hpp"
#include "builtin/game/item_entity.hpp"
#include "tests/support/test_world.hpp"
#include "tests/support/world_nodes.hpp"

namespace {

using builtin::game::FallingNodeEntity;
using builtin::game::ItemEntity;
using kel::Node;
using kel::Object;
using kel::Vec3;
using kel::test::put;
using kel::test::TestWorld;
namespace nodes = kel::test::nodes;

// Returns the first object of the given entity type, or null if there is none. The pointer belongs
// to the world and must not be used after a restart.
Object* first_of(kel::EngineApi& api, const std::string& type) {
  for (Object* o : api.objects.all())
    if (o->entity_name() == type) return o;
  return nullptr;
}

TEST(WorldPersistence, NodesMetadataAndStaticDataSurviveARestart) {
  TestWorld w;
  w.init();
  // A pointer rather than a reference, since the restart brings a new API object and this has to
  // be set again.
  kel::EngineApi* api = &w.api();
  kel::test::register_world_nodes(*api);
  // The area has to be loaded before nodes can be placed in it.
  api->map.emerge_area({-8, -8, -8}, {8, 8, 8});
  kel::test::fill(*api, {-4, -1, -4}, {4, -1, 4}, nodes::stone);
  put(*api, {1, 0, 1}, nodes::torch, 1);
  put(*api, {2, 0, 2}, nodes::snow);
  // The level is kept apart from the node's name, so it needs its own check after the restart.
  api->map.set_node_level({2, 0, 2}, 20);
  put(*api, {3, 0, 3}, nodes::stone);
  kel::MetaRef meta = api->map.meta({3, 0, 3});
  meta.set_string("infotext", "a \"quoted\" text");
  meta.inventory().set_size("main", 4);
  meta.inventory().set_stack("main", 1, kel::ItemStack("test:flint", 5));

  Object* item = builtin::game::spawn_item(*api, {0, 1, 0}, "test:flint 7");
  // Two seconds of game time let the item land and come to rest, which the next check requires.
  for (int i = 0; i < 20; ++i) api->step(0.1);
  ASSERT_FALSE(item->entity_as<ItemEntity>()->physical_state);
  // Unusual values set by hand, so that defaults after the restart cannot pass for restored data.
  item->entity_as<ItemEntity>()->dropped_by = "bob";
  item->entity_as<ItemEntity>()->ttl = 500;
  // Copied out now because the object does not outlive the restart.
  const double age = item->entity_as<ItemEntity>()->age;
  const Vec3 item_pos = item->get_pos();
  // Spawned last and saved without another step, so it is stored in mid-air at exactly this
  // position.
  builtin::game::spawn_falling_node(*api, {-2, 5, -2},
                                    builtin::game::FallingNode{Node{nodes::snow, 0, 12}, 12});
  api->save_world();

  w.restart();
  api = &w.api();
  // Definitions are not part of the saved world, so they must be registered again before its nodes
  // are loaded.
  kel::test::register_world_nodes(*api);
  // Stored objects come back with their map area, so there are none before it is loaded.
  EXPECT_TRUE(api->objects.all().empty());
  api->map.emerge_area({-8, -8, -8}, {8, 8, 8});
  EXPECT_EQ(api->map.get_node({1, 0, 1}), (Node{nodes::torch, 0, 1}));
  EXPECT_EQ(api->map.get_node_level({2, 0, 2}), 20);
  // A far corner of the stone floor, to show that the whole filled area was saved.
  EXPECT_EQ(api->map.get_node({-4, -1, 4}).name, nodes::stone);
  const kel::MetaTable t = api->map.meta({3, 0, 3}).to_table();
  EXPECT_EQ(t.fields, (std::map<std::string, std::string>{{"infotext", "a \"quoted\" text"}}));
  // Slots count from zero, so the flint stored at 1 is the second of four, and the empty slots are
  // kept as well.
  EXPECT_EQ(t.inventory.at("main"),
            (std::vector<kel::ItemStack>{{}, kel::ItemStack("test:flint", 5), {}, {}}));

  Object* back = first_of(*api, builtin::game::kItemEntityName);
  ASSERT_TRUE(back);
  const ItemEntity& e = *back->entity_as<ItemEntity>();
  EXPECT_EQ(e.itemstring, "test:flint 7");
  EXPECT_EQ(e.dropped_by, "bob");
  EXPECT_EQ(e.ttl, 500);
  // No step has run since the restart, so the age must be the saved one.
  EXPECT_DOUBLE_EQ(e.age, age);
  EXPECT_EQ(back->get_pos(), item_pos);
  EXPECT_TRUE(e.physical_state);  // a stored resting item starts by moving

  Object* falling = first_of(*api, builtin::game::kFallingNodeEntityName);
  ASSERT_TRUE(falling);
  const auto& node = falling->entity_as<FallingNodeEntity>()->node;
  // The stored node is optional, so it is tested before its contents are read.
  ASSERT_TRUE(node);
  EXPECT_EQ(node->node, (Node{nodes::snow, 0, 12}));
  // The level is held beside the node and must survive along with the equal value in param2.
  EXPECT_EQ(node->level, 12);
  EXPECT_EQ(falling->get_pos(), (Vec3{-2, 5, -2}));
}

}  // namespace
