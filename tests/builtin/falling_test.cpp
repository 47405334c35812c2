/*
 * Exercises nodes that fall or lose their support: the walk that finds them, the entity that
 * carries a falling node, and its landing back in the map. A node that falls leaves the map at
 * once and becomes an entity; the entity moves as the world is stepped, and on landing it writes a
 * node, adds to a level or replaces what is in the cell. Nodes attached to a neighbour turn into
 * dropped items instead. Most tests set up cells, start the walk or spawn an entity, step until
 * nothing is falling, and then read the map and the items.
 */
#include "builtin/game/falling.hpp"

#include <gtest/gtest.h>

#include "builtin/game/item_entity.hpp"
#include "tests/support/test_world.hpp"
#include "tests/support/world_nodes.hpp"

namespace {

using builtin::game::FallingNode;
using builtin::game::FallingNodeEntity;
using builtin::game::ItemEntity;
using kel::Node;
using kel::NodePos;
using kel::Object;
using kel::Vec3;
using kel::test::name_at;
using kel::test::put;
using kel::test::TestWorld;
namespace nodes = kel::test::nodes;

// Short enough to keep removals in their normal mode; the test of slow steps shows 0.3 switching
// them to the fast one.
constexpr double kStep = 0.1;

class Falling : public ::testing::Test {
 protected:
  // The node types come first, since the floor is made of one of them, and the area is loaded
  // before the floor is written into it.
  void SetUp() override {
    w.init();
    kel::test::register_world_nodes(api());
    // Air from y 0 up, the floor of stone at y -1.
    api().map.emerge_area({-8, -8, -8}, {8, 8, 8});
    kel::test::fill(api(), {-4, -1, -4}, {4, -1, 4}, nodes::stone);
  }
  kel::EngineApi& api() { return w.api(); }

  // Removes the node and runs the walk from it, as the dig callback does.
  void dig(NodePos p) {
    // The node goes first: the walk judges the map as it then stands, and with the support still
    // in place nothing above it would fall.
    api().map.remove_node(p);
    builtin::game::nodeupdate(api(), p.to_vec());
  }
  // Steps until no falling node is left. The bound keeps a node that never lands from hanging the
  // test, and one more step runs in any case, even when nothing was falling to begin with.
  void step_until_still(int max_steps = 100) {
    for (int i = 0; i < max_steps && !falling().empty(); ++i) api().step(kStep);
    api().step(kStep);
  }
  // Returns plain pointers to objects that the world owns. Stepping can remove those objects, so
  // read what is needed before the next step.
  std::vector<Object*> of_type(const std::string& name) {
    std::vector<Object*> out;
    for (Object* o : api().objects.all())
      if (o->entity_name() == name) out.push_back(o);
    return out;
  }
  std::vector<Object*> falling() { return of_type("__builtin:falling_node"); }
  // Lists the item strings in the order of the object list. Drops from earlier in a test appear
  // again until the objects are cleared.
  std::vector<std::string> items() {
    std::vector<std::string> out;
    for (Object* o : of_type("__builtin:item"))
      out.push_back(o->entity_as<ItemEntity>()->itemstring);
    return out;
  }
  // Makes the entity directly, without a node in the map or a walk. When no level is given,
  // landing uses the level of the node type.
  Object* spawn_falling(NodePos p, const std::string& name, std::optional<int> level = {}) {
    return builtin::game::spawn_falling_node(api(), p, FallingNode{Node{name}, level});
  }

  TestWorld w;
};

TEST_F(Falling, ColumnFallsLowestFirstAndLandsAsSand) {
  put(api(), {0, 0, 0}, nodes::stone);
  for (int y = 1; y <= 5; ++y) put(api(), {0, y, 0}, nodes::sand);
  dig({0, 0, 0});
  const auto entities = falling();
  ASSERT_EQ(entities.size(), 5u);
  // Entity i starts at y = i + 1, so the list runs from the lowest node to the highest. The cells
  // are air already, before any step has run.
  for (size_t i = 0; i < entities.size(); ++i) {
    EXPECT_EQ(entities[i]->get_pos(), (Vec3{0, double(i) + 1, 0}));
    EXPECT_EQ(entities[i]->entity_as<FallingNodeEntity>()->node->node.name, nodes::sand);
    EXPECT_EQ(name_at(api(), {0, int(i) + 1, 0}), "air");
  }
  step_until_still();
  // With the stone at y 0 gone, the five sand nodes from y 1 to 5 come down by one and fill y 0 to
  // 4.
  for (int y = 0; y <= 4; ++y) EXPECT_EQ(name_at(api(), {0, y, 0}), nodes::sand) << y;
  EXPECT_EQ(name_at(api(), {0, 5, 0}), "air");
  EXPECT_TRUE(items().empty());
}

TEST_F(Falling, PlaceDigAndPunchCallbacksRunTheWalk) {
  // As placing, digging and punching call them: every callback of the list.
  put(api(), {2, 1, 2}, nodes::sand);
  // The dug cell is already air here, and the sand above it has to fall. No step runs in this
  // test, so earlier entities stay and the count grows by one with each part.
  for (const auto& cb : api().on_dignode.snapshot()) cb.fn({2, 0, 2}, Node{nodes::stone}, nullptr);
  EXPECT_EQ(falling().size(), 1u);
  put(api(), {3, 1, 3}, nodes::sand);
  for (const auto& cb : api().on_placenode.snapshot())
    EXPECT_FALSE(cb.fn({3, 0, 3}, Node{"air"}, nullptr, Node{"air"}, {}, {}));
  EXPECT_EQ(falling().size(), 2u);
  put(api(), {1, 1, 3}, nodes::sand);
  // This walk is started with the position of the loose node itself, while the two before were
  // started from the cell below it.
  for (const auto& cb : api().on_punchnode.snapshot())
    cb.fn({1, 1, 3}, Node{nodes::sand}, nullptr, std::nullopt);
  EXPECT_EQ(falling().size(), 3u);
}

TEST_F(Falling, WalkStartsFromTheRoundedPosition) {
  put(api(), {1, 2, 1}, nodes::sand);
  // 0.4 rounds to 0, so the walk starts at (0,2,0), which meets the sand's cell just along an
  // edge. 0.6 rounds to 1 and starts at the sand itself.
  builtin::game::nodeupdate(api(), {0.4, 2.4, 0.4});
  EXPECT_EQ(name_at(api(), {1, 2, 1}), nodes::sand);  // (0,2,0) does not reach it
  builtin::game::nodeupdate(api(), {0.6, 2.4, 0.6});
  EXPECT_EQ(name_at(api(), {1, 2, 1}), "air");
}

TEST_F(Falling, AttachedNodesDropWhenTheirSupportGoes) {
  // A wall torch fixed to the node at +x, and a plant on the node below.
  put(api(), {1, 0, 0}, nodes::stone);
  put(api(), {0, 0, 0}, nodes::torch, 2);
  put(api(), {3, 0, 3}, nodes::stone);
  put(api(), {3, 1, 3}, nodes::grass);
  dig({1, 0, 0});
  EXPECT_EQ(name_at(api(), {0, 0, 0}), "air");
  const auto dropped = of_type("__builtin:item");
  ASSERT_EQ(dropped.size(), 1u);
  EXPECT_EQ(dropped[0]->entity_as<ItemEntity>()->itemstring, nodes::torch);
  // The drop may lie a little off the centre of the cell, so the test allows a quarter of a node
  // to each side instead of asking for an exact place.
  const Vec3 p = dropped[0]->get_pos();
  EXPECT_LE(std::abs(p.x), 0.25);
  EXPECT_LE(std::abs(p.y), 0.25);
  EXPECT_LE(std::abs(p.z), 0.25);
  dig({3, 0, 3});
  EXPECT_EQ(name_at(api(), {3, 1, 3}), "air");
  // The torch from the first half is still lying there, since nothing has cleared the objects, so
  // it comes before the grass.
  EXPECT_EQ(items(), (std::vector<std::string>{nodes::torch, nodes::grass}));
}

TEST_F(Falling, SupportTest) {
  struct Case {
    uint8_t param2;
    NodePos support;  // relative to the torch
    const char* holder;
    bool supported;
  };
  // For a wallmounted node param2 names the side that has to hold it: 1 is below, 0 above, 4
  // towards +z. The value 9 names no side of its own and is treated like 0. Water does not hold a
  // torch, whereas a node without a definition does.
  const Case cases[] = {
      {1, {0, -1, 0}, nodes::stone, true},  {1, {0, -1, 0}, "air", false},
      {0, {0, 1, 0}, nodes::stone, true},   {9, {0, 1, 0}, nodes::stone, true},
      {9, {0, 1, 0}, "air", false},         {4, {0, 0, 1}, nodes::stone, true},
      {5, {0, 0, -1}, nodes::water, false}, {3, {-1, 0, 0}, "test:unknown", true},
  };
  const NodePos at{0, 4, 0};
  for (const auto& c : cases) {
    put(api(), at + c.support, c.holder);
    EXPECT_EQ(builtin::game::check_attached_node(api(), at, Node{nodes::torch, 0, c.param2}),
              c.supported)
        << int(c.param2) << " " << c.holder;
    // Cleared again so that the holder of one row cannot support the torch in the next.
    put(api(), at + c.support, "air");
  }
  // Not wallmounted: the node below holds it.
  put(api(), at - NodePos{0, 1, 0}, nodes::stone);
  // For the torch, a param2 of 2 would mean the node at +x. That cell is empty, so a true result
  // shows that the value is not read as a direction here.
  EXPECT_TRUE(builtin::game::check_attached_node(api(), at, Node{nodes::grass, 0, 2}));
}

TEST_F(Falling, FloatingNodesRestOnLiquids) {
  put(api(), {0, 0, 0}, nodes::water);
  put(api(), {0, 1, 0}, nodes::snow);
  // Water counts as ground for snow, so the node stays where it is and the call reports that
  // nothing fell.
  EXPECT_FALSE(builtin::game::nodeupdate_single(api(), {0, 1, 0}));
  // Snow from higher up comes to rest on the water.
  put(api(), {2, 0, 2}, nodes::water);
  spawn_falling({2, 4, 2}, nodes::snow, 8);
  // Sand sinks through the water and takes its cell.
  put(api(), {-2, 0, -2}, nodes::water);
  put(api(), {-2, 1, -2}, nodes::sand);
  // The same arrangement with sand gives true, because water does not hold it.
  EXPECT_TRUE(builtin::game::nodeupdate_single(api(), {-2, 1, -2}));
  step_until_still();
  EXPECT_EQ(name_at(api(), {2, 0, 2}), nodes::water);
  EXPECT_EQ(name_at(api(), {2, 1, 2}), nodes::snow);
  EXPECT_EQ(name_at(api(), {-2, 0, -2}), nodes::sand);
  EXPECT_EQ(name_at(api(), {-2, 1, -2}), "air");
  EXPECT_TRUE(items().empty());
}

TEST_F(Falling, LeveledLandingAddsItsLevel) {
  put(api(), {0, 0, 0}, nodes::snow);
  api().map.set_node_level({0, 0, 0}, 16);
  spawn_falling({0, 3, 0}, nodes::snow, 10);
  step_until_still();
  // The 16 already in the cell plus the 10 that fell; nothing is left over for a node above.
  EXPECT_EQ(api().map.get_node_level({0, 0, 0}), 26);
  EXPECT_EQ(name_at(api(), {0, 1, 0}), "air");
  // Without a level the type's level is added.
  spawn_falling({0, 3, 0}, nodes::snow);
  step_until_still();
  // 26 plus 8, the level that the snow type brings when the entity carries none.
  EXPECT_EQ(api().map.get_node_level({0, 0, 0}), 34);
}

TEST_F(Falling, LeveledOverflowWritesOnlyWhatDidNotFit) {
  put(api(), {0, 0, 0}, nodes::snow);
  api().map.set_node_level({0, 0, 0}, 120);
  spawn_falling({0, 3, 0}, nodes::snow, 16);
  step_until_still();
  // 120 + 16 makes 136. The cell takes 7 more and is full at 127, and the other 9 go into a new
  // node above it.
  EXPECT_EQ(api().map.get_node_level({0, 0, 0}), kel::LEVELED_MAX);
  EXPECT_EQ(name_at(api(), {0, 1, 0}), nodes::snow);
  EXPECT_EQ(api().map.get_node_level({0, 1, 0}), 9);
}

TEST_F(Falling, BuildableNodeBelowGivesWay) {
  put(api(), {0, 0, 0}, nodes::turf);
  put(api(), {0, 1, 0}, nodes::sand);
  // The cell below is not empty, yet turf does not stop the fall. Landing overwrites it, and no
  // item is made from it.
  EXPECT_TRUE(builtin::game::nodeupdate_single(api(), {0, 1, 0}));
  step_until_still();
  EXPECT_EQ(name_at(api(), {0, 0, 0}), nodes::sand);
  EXPECT_EQ(name_at(api(), {0, 1, 0}), "air");
  EXPECT_TRUE(items().empty());
}

TEST_F(Falling, LandingInATorchCellDropsTheTorch) {
  std::vector<std::pair<NodePos, bool>> digs;
  // Notes for each dig callback the cell, and whether it was told of a torch with no digger, which
  // is what a removal without a player should look like.
  api().on_dignode.add("probe", [&digs](NodePos p, Node n, Object* digger) {
    digs.emplace_back(p, digger == nullptr && n.name == nodes::torch);
  });
  put(api(), {0, 0, 0}, nodes::torch, 1);
  // The torch does not hold the sand up. It gives way when the sand comes down into its cell, and
  // becomes an item.
  spawn_falling({0, 3, 0}, nodes::sand);
  step_until_still();
  EXPECT_EQ(name_at(api(), {0, 0, 0}), nodes::sand);
  const auto dropped = of_type("__builtin:item");
  ASSERT_EQ(dropped.size(), 1u);
  EXPECT_EQ(dropped[0]->entity_as<ItemEntity>()->itemstring, nodes::torch);
  // One entry for one torch: the callbacks must not run twice for the same removal.
  EXPECT_EQ(digs, (std::vector<std::pair<NodePos, bool>>{{{0, 0, 0}, true}}));
}

TEST_F(Falling, NodeDropClearsTheCell) {
  struct Case {
    const char* name;
    const char* left;                // the node after
    std::vector<std::string> drops;  // item strings spawned
    bool callbacks;
  };
  // Air and water are left alone and no callback runs. The others are removed and the callbacks
  // run even where no item results, as for the unknown node. Gravel shows that the drop need not
  // be the node itself.
  const Case cases[] = {
      {"air", "air", {}, false},
      {nodes::water, nodes::water, {}, false},
      {nodes::torch, "air", {nodes::torch}, true},
      {nodes::gravel, "air", {"test:flint"}, true},
      {nodes::grass, "air", {}, true},  // buildable_to: no drops
      {"test:unknown", "air", {}, true},
  };
  int calls = 0;
  api().on_dignode.add("probe", [&calls](NodePos, Node, Object*) { ++calls; });
  for (const auto& c : cases) {
    // Without this, the items of the previous row would be listed again for this one.
    api().objects.clear_objects();
    calls = 0;
    put(api(), {5, 5, 5}, c.name);
    builtin::game::node_drop(api(), {5, 5, 5}, kel::WriteMode::normal);
    EXPECT_EQ(name_at(api(), {5, 5, 5}), c.left) << c.name;
    EXPECT_EQ(items(), c.drops) << c.name;
    // Dropping a node directly puts its items exactly at the cell's position, with no offset to
    // allow for.
    for (Object* o : of_type("__builtin:item")) EXPECT_EQ(o->get_pos(), (Vec3{5, 5, 5}));
    EXPECT_EQ(calls, c.callbacks ? 1 : 0) << c.name;
  }
}

TEST_F(Falling, NodesWithoutDefinitionOrRecordLeaveNothing) {
  // An entity can be made for a name without a definition, but it must go away without writing a
  // node.
  spawn_falling({0, 3, 0}, "test:unknown");
  Object* empty = api().objects.spawn_entity("__builtin:falling_node", {1, 3, 1}, "");
  Object* number = api().objects.spawn_entity("__builtin:falling_node", {2, 3, 2}, "return 5");
  ASSERT_TRUE(empty && number);
  // Neither an empty text nor one that yields a plain number gives the entity a node. Both are
  // still created, and disappear once the world is stepped.
  EXPECT_FALSE(empty->entity_as<FallingNodeEntity>()->node);
  EXPECT_FALSE(number->entity_as<FallingNodeEntity>()->node);
  step_until_still();
  EXPECT_TRUE(api().objects.all().empty());
  for (int i = 0; i <= 3; ++i) EXPECT_EQ(name_at(api(), {i, 0, i}), "air");
  // Vanishing is the expected end for all three, so it must not be logged as an error.
  for (const auto& line : w.logs()) EXPECT_NE(line.level, kel::LogLevel::error) << line.text;
}

TEST_F(Falling, StaticDataForms) {
  Object* o = spawn_falling({0, 5, 0}, nodes::snow, 12);
  // This text is fed back in as the first case below, so writing and reading are checked against
  // each other, level included.
  const std::string data = o->entity_as<FallingNodeEntity>()->get_staticdata();
  ASSERT_TRUE(data.starts_with("return"));
  // A text that begins with return is evaluated, and fields missing from its table keep their
  // defaults: the torch row has no level. A bare text such as test:sand is taken as the node's
  // name. A nil gives an entity without a node.
  const std::pair<std::string, std::optional<FallingNode>> cases[] = {
      {data, FallingNode{Node{nodes::snow}, 12}},
      {"test:sand", FallingNode{Node{nodes::sand}, std::nullopt}},
      {"return {name = \"test:torch\", param2 = 3}", FallingNode{Node{nodes::torch, 0, 3}, {}}},
      {"return nil", std::nullopt},
  };
  for (const auto& [text, expected] : cases) {
    Object* back = api().objects.spawn_entity("__builtin:falling_node", {0, 5, 0}, text);
    ASSERT_TRUE(back) << text;
    const auto& node = back->entity_as<FallingNodeEntity>()->node;
    ASSERT_EQ(node.has_value(), expected.has_value()) << text;
    // When neither side has a node, nothing is left to compare, and reading through it below would
    // be invalid.
    if (!node) continue;
    EXPECT_EQ(node->node, expected->node) << text;
    EXPECT_EQ(node->level, expected->level) << text;
    EXPECT_TRUE(back->properties().is_visible);
    EXPECT_EQ(back->properties().textures, (std::vector<std::string>{node->node.name}));
    EXPECT_TRUE(back->is_immortal());
  }
}

TEST_F(Falling, SlowStepsMakeRemovalsFast) {
  // The state is shared by the whole world and held by reference, so the checks below see what
  // each step left in it. The mode is decided anew from the length of the step: 0.3 makes removals
  // fast, and 0.2 brings them back to normal.
  auto& state = api().table<builtin::game::FallingState>();
  EXPECT_EQ(state.remove_fast, kel::WriteMode::normal);
  spawn_falling({0, 6, 0}, nodes::sand);
  api().step(0.3);
  EXPECT_EQ(state.remove_fast, kel::WriteMode::fast);
  api().step(0.2);
  EXPECT_EQ(state.remove_fast, kel::WriteMode::normal);
}

TEST_F(Falling, FailedSpawnsKeepTheNode) {
  // A falling-node type that makes nothing, and a dropped-item type that makes nothing.
  api().objects.entity_types().register_entity("__builtin:falling_node", {},
                                               [] { return nullptr; });
  put(api(), {0, 1, 0}, nodes::sand);
  // No entity came into being, so the sand has to stay in the map; taking it out would lose the
  // node. False tells the caller that nothing fell.
  EXPECT_FALSE(builtin::game::nodeupdate_single(api(), {0, 1, 0}));
  EXPECT_EQ(name_at(api(), {0, 1, 0}), nodes::sand);
  api().objects.entity_types().register_entity("__builtin:item", {}, [] { return nullptr; });
  // The torch needs the cell below it, which is air, so the walk finds it unsupported. As its item
  // cannot be made, it is kept in place.
  put(api(), {2, 1, 2}, nodes::torch, 1);
  builtin::game::nodeupdate(api(), {2, 1, 2});
  EXPECT_EQ(name_at(api(), {2, 1, 2}), nodes::torch);
  // Dropping the node directly has to keep the torch for the same reason, so it is checked apart
  // from the walk.
  builtin::game::node_drop(api(), {2, 1, 2}, kel::WriteMode::normal);
  EXPECT_EQ(name_at(api(), {2, 1, 2}), nodes::torch);
  EXPECT_TRUE(w.logged(kel::LogLevel::warning,
                       "Kept test:torch at (2,1,2): its drops could not be spawned"));
}

}  // namespace
