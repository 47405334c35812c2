/*
 * Checks Map from the outside: node reads and writes, hooks, metadata, timers, levels, searches,
 * light, storage and generation. The fixture builds a new Map over a small registry; several tests
 * add definitions to that registry afterwards and rely on the map seeing them. The test:hooked
 * callbacks append to a shared log, which a test clears before the step whose order it compares.
 * Saving goes from one map through a MapStore into SQLite and back into a second map with another
 * registry, and a store is detached from its map before it is destroyed.
 */
#include "platform/world/map.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/core/text.hpp"
#include "platform/world/block_serialize.hpp"
#include "platform/world/map_store.hpp"

namespace kel {
namespace {

// Members are destroyed in reverse order, so the map goes before the registry it was built from
// and before the log its hooks write to. googletest makes a new fixture object for each test, so
// no nodes or log lines carry over.
struct MapTest : ::testing::Test {
  ItemRegistry reg;
  std::vector<std::string> log;
  std::unique_ptr<Map> map;

  static ItemDef def(const std::string& name, Groups groups = {}) {
    ItemDef d;
    d.name = name;
    d.groups = std::move(groups);
    return d;
  }
  void SetUp() override {
    reg.register_node(def("default:stone", {{"cracky", 3}, {"stone", 1}}));
    reg.register_node(def("default:dirt", {{"crumbly", 3}, {"soil", 1}}));
    ItemDef glass = def("default:glass");
    glass.node.sunlight_propagates = true;
    glass.node.paramtype = "light";
    reg.register_node(glass);
    ItemDef torch = def("default:torch");
    torch.node.paramtype = "light";
    torch.node.sunlight_propagates = true;
    torch.node.light_source = 13;
    reg.register_node(torch);
    // Leveled node with a default of 7: a param2 of 0 reads as level 7, which NodeLevels depends
    // on.
    ItemDef snow = def("default:snow");
    snow.node.leveled = 7;
    snow.node.paramtype2 = "leveled";
    reg.register_node(snow);
    ItemDef hooked = def("test:hooked");
    // The hooks capture the fixture, not the map, so they can be registered before the map is
    // built.
    hooked.on_construct = [this](NodePos p) { log.push_back("construct " + pos_to_string(p)); };
    hooked.on_destruct = [this](NodePos p) { log.push_back("destruct " + pos_to_string(p)); };
    hooked.after_destruct = [this](NodePos p, Node old) {
      log.push_back("after_destruct " + pos_to_string(p) + " " + old.name + " " +
                    std::to_string(old.param2));
    };
    reg.register_node(hooked);
    reg.register_alias("stone", "default:stone");
    map = std::make_unique<Map>(reg);
  }
};

TEST_F(MapTest, UnloadedReadsAndBlockCreation) {
  // Lies in block (0, -2, 6), as blocks are 16 nodes wide and negative coordinates round down: -20
  // / 16 gives -2.
  const NodePos p{5, -20, 100};
  EXPECT_FALSE(map->is_loaded(p));
  EXPECT_EQ(map->get_node(p).name, "ignore");
  EXPECT_FALSE(map->get_node_or_nil(p).has_value());
  EXPECT_EQ(map->node_def_at(p), nullptr);
  EXPECT_FALSE(map->swap_node(p, {"default:stone"}));  // swap does not bring blocks in
  // Unlike swap_node, set_node creates the missing block, so the same position reads as loaded
  // from here on.
  EXPECT_TRUE(map->set_node(p, {"default:stone", 0, 3}));
  EXPECT_TRUE(map->is_loaded(p));
  EXPECT_EQ(map->get_node(p), (Node{"default:stone", 0, 3}));
  EXPECT_EQ(map->get_node(p + NodePos{1, 0, 0}).name, "air");  // the rest of the block is air
  // A coordinate outside the map's range is refused, and so are the names "ignore" and "" below;
  // the earlier stone must survive these refusals.
  EXPECT_FALSE(map->set_node({0, 0, 40000}, {"default:stone"}));
  EXPECT_FALSE(map->set_node(p, {"ignore"}));
  EXPECT_FALSE(map->set_node(p, {""}));
  EXPECT_EQ(map->get_node(p).name, "default:stone");
  // Takes block coordinates, not node coordinates: block 10 covers nodes 160 to 175 on an axis,
  // which is why the next check reads at those numbers.
  map->emerge_block({10, 10, 10});
  EXPECT_TRUE(map->is_loaded({160, 175, 161}));
  // One block from the set_node at p and one from emerge_block; the refused writes have added
  // none.
  EXPECT_EQ(map->block_count(), 2u);
}

TEST_F(MapTest, AliasesOnWritesAndReads) {
  map->set_node({0, 0, 0}, {"stone"});
  EXPECT_EQ(map->get_node({0, 0, 0}).name, "default:stone");
  // The alias is resolved in the search list as well, and the count is filed under the real name,
  // not the one asked for.
  const auto r = map->find_nodes_in_area({0, 0, 0}, {1, 1, 1}, {"stone"});
  ASSERT_EQ(r.positions.size(), 1u);
  EXPECT_EQ(r.counts.at("default:stone"), 1);
  // Unknown names are stored as they are.
  map->set_node({1, 0, 0}, {"gone:node"});
  EXPECT_EQ(map->get_node({1, 0, 0}).name, "gone:node");
  // A null definition therefore does not prove that a position is unloaded; a loaded node with an
  // unregistered name gives null too.
  EXPECT_EQ(map->node_def_at({1, 0, 0}), nullptr);
}

TEST_F(MapTest, HooksRunInEveryWriteMode) {
  const NodePos p{3, 4, 5};
  // Each round leaves air at p, so the second mode also begins with a position that has no
  // destruct hooks to run, and both modes can be held to the same log.
  for (const WriteMode mode : {WriteMode::normal, WriteMode::fast}) {
    log.clear();
    // The param2 of 9 must come back in the after_destruct line, which shows that the hook is
    // given the replaced node with its params.
    map->set_node(p, {"test:hooked", 0, 9}, mode);
    map->set_node(p, {"default:stone"}, mode);
    EXPECT_EQ(log, (std::vector<std::string>{"construct (3,4,5)", "destruct (3,4,5)",
                                             "after_destruct (3,4,5) test:hooked 9"}));
    log.clear();
    map->add_node(p, {"test:hooked"}, mode);
    map->remove_node(p, mode);
    EXPECT_EQ(log, (std::vector<std::string>{"construct (3,4,5)", "destruct (3,4,5)",
                                             "after_destruct (3,4,5) test:hooked 0"}));
    EXPECT_EQ(map->get_node(p).name, "air");
  }
  // Replacing a hooked node by itself runs destruct then construct.
  map->set_node(p, {"test:hooked"});
  // Drops the construct line of the write above, so that the log holds just the replacement.
  log.clear();
  map->set_node(p, {"test:hooked"});
  EXPECT_EQ(log,
            (std::vector<std::string>{"destruct (3,4,5)", "after_destruct (3,4,5) test:hooked 0",
                                      "construct (3,4,5)"}));
  // Swap runs none.
  log.clear();
  map->swap_node(p, {"default:dirt"});
  EXPECT_TRUE(log.empty());
}

TEST_F(MapTest, NestedWritesFromHooks) {
  // on_construct builds a column upwards until y = 20, across a block border; on_destruct
  // removes the node above (a chain of nested removals).
  ItemDef col;
  col.name = "test:column";
  col.on_construct = [this](NodePos p) {
    // Metadata written inside on_construct has to last, so set_node must clear the old metadata
    // before it runs this hook, not after.
    map->meta(p).set_string("made", "yes");
    // Nests eleven writes, y = 10 to 20. The step from y = 15 to y = 16 creates a new block while
    // the outer set_node calls are still running, so they must cope with the block table changing
    // under them.
    if (p.y < 20) map->set_node(p + NodePos{0, 1, 0}, {"test:column"});
  };
  col.on_destruct = [this](NodePos p) {
    const NodePos up = p + NodePos{0, 1, 0};
    // The hook runs before its own node is replaced, so the chain unwinds from the top: the call
    // for y = 10 removes 11, which removes 12, and so on up to 20, where the node above is air and
    // the recursion ends.
    if (map->get_node(up).name == "test:column") map->remove_node(up);
  };
  reg.register_node(col);
  map->set_node({0, 10, 0}, {"test:column"});
  for (int y = 10; y <= 20; ++y) {
    EXPECT_EQ(map->get_node({0, y, 0}).name, "test:column") << y;
    EXPECT_EQ(map->meta({0, y, 0}).get_string("made"), "yes");
  }
  EXPECT_EQ(map->get_node({0, 21, 0}).name, "air");
  map->remove_node({0, 10, 0});
  for (int y = 10; y <= 20; ++y) EXPECT_EQ(map->get_node({0, y, 0}).name, "air") << y;

  // A destruct hook that writes its own position: the outer write still wins.
  ItemDef self;
  self.name = "test:self";
  self.on_destruct = [this](NodePos p) {
    // swap_node runs no hooks, so this write does not enter on_destruct again for the same node.
    map->swap_node(p, {"default:dirt"});
    // A side write to a neighbour is kept, in contrast to the write at p itself, which the outer
    // set_node overwrites.
    map->set_node(p + NodePos{1, 0, 0}, {"default:dirt"});
  };
  reg.register_node(self);
  map->set_node({5, 5, 5}, {"test:self"});
  map->set_node({5, 5, 5}, {"default:stone"});
  EXPECT_EQ(map->get_node({5, 5, 5}).name, "default:stone");
  EXPECT_EQ(map->get_node({6, 5, 5}).name, "default:dirt");
}

TEST_F(MapTest, WritesClearMetadataAndTimersSwapKeepsThem) {
  // The last node of block (-1, -1, -1): a wrong rounding of negative coordinates would attach the
  // metadata or timer to another place.
  const NodePos p{-1, -1, -1};
  map->set_node(p, {"default:stone"});
  map->meta(p).set_string("owner", "sam");
  map->timer(p).start(5);
  map->swap_node(p, {"default:dirt", 0, 2});
  EXPECT_EQ(map->get_node(p), (Node{"default:dirt", 0, 2}));
  EXPECT_EQ(map->meta(p).get_string("owner"), "sam");
  EXPECT_TRUE(map->timer(p).is_started());
  map->set_node(p, {"default:stone"});
  EXPECT_FALSE(map->meta(p).exists());
  EXPECT_FALSE(map->timer(p).is_started());
}

TEST_F(MapTest, Metadata) {
  const NodePos p{7, 8, 9};
  // The reference may be taken before any metadata exists; reading through it creates nothing, and
  // the first non-empty write does.
  MetaRef m = map->meta(p);
  EXPECT_EQ(m.get_string("x"), "");
  EXPECT_FALSE(m.exists());
  m.set_string("x", "");
  EXPECT_FALSE(m.exists());  // setting "" on missing metadata creates none
  // Numbers are kept as text, so -42 is read back from the table below as "-42" and 0.25 as
  // "0.25".
  m.set_int("n", -42);
  m.set_float("f", 0.25);
  m.set_string("s", "12abc");
  EXPECT_EQ(m.get_int("n"), -42);
  EXPECT_EQ(m.get_string("f"), "0.25");
  EXPECT_DOUBLE_EQ(m.get_float("f"), 0.25);
  // Reading text as an integer takes the leading digits, "12abc" to 12, and a missing key gives 0
  // instead of an error.
  EXPECT_EQ(m.get_int("s"), 12);
  EXPECT_EQ(m.get_int("missing"), 0);
  m.inventory().set_size("main", 4);
  m.inventory().set_stack("main", 2, ItemStack("default:stone", 5));
  // The table is a copy: it still holds "s" after the field is erased from m below, and that
  // fuller state is what the other position receives.
  const MetaTable t = m.to_table();
  EXPECT_EQ(t.fields.at("n"), "-42");
  EXPECT_EQ(t.inventory.at("main").size(), 4u);
  EXPECT_EQ(t.inventory.at("main")[2].to_string(), "default:stone 5");
  // Setting "" removes the field, so an empty value and a missing one cannot be told apart.
  m.set_string("s", "");
  EXPECT_EQ(m.to_table().fields.count("s"), 0u);
  MetaRef other = map->meta({7, 8, 10});
  other.from_table(t);
  EXPECT_EQ(other.to_table(), t);
  // An empty table removes the metadata altogether, so (7,8,10) must not turn up in the area
  // search at the end.
  other.from_table({});
  EXPECT_FALSE(other.exists());
  map->set_node({0, 0, 0}, {"default:stone"});
  map->meta({0, 0, 0}).set_string("a", "1");
  // (0,0,0) was written last but is listed first, since the result is ordered by position and not
  // by creation.
  EXPECT_EQ(map->find_nodes_with_meta({-20, -20, -20}, {20, 20, 20}),
            (std::vector<NodePos>{{0, 0, 0}, {7, 8, 9}}));
}

TEST_F(MapTest, Timers) {
  std::vector<std::string> fired;
  ItemDef t;
  t.name = "test:timer";
  // Returning true restarts the timer with the same timeout and elapsed back at 0; returning false
  // lets it stop.
  t.on_timer = [&](NodePos p, double elapsed) {
    fired.push_back(pos_to_string(p) + " " + fmt_num(elapsed));
    return p.x == 0;  // the one at x = 0 restarts
  };
  reg.register_node(t);
  map->set_node({1, 0, 0}, {"test:timer"});
  map->set_node({0, 0, 0}, {"test:timer"});
  // Started in the opposite order to their positions, so the later check on firing order cannot
  // pass by start order alone.
  map->timer({1, 0, 0}).start(1.0);
  // Half of the timeout has already run, so a step of 0.5 brings this timer to 1.0 and fires it,
  // while the one at x = 1 stands at 0.5 and waits.
  map->timer({0, 0, 0}).set(1.0, 0.5);
  EXPECT_DOUBLE_EQ(map->timer({0, 0, 0}).get_timeout(), 1.0);
  EXPECT_DOUBLE_EQ(map->timer({0, 0, 0}).get_elapsed(), 0.5);
  EXPECT_EQ(map->step_timers(0.5), 1u);
  EXPECT_EQ(fired, (std::vector<std::string>{"(0,0,0) 1"}));
  EXPECT_TRUE(map->timer({0, 0, 0}).is_started());
  EXPECT_DOUBLE_EQ(map->timer({0, 0, 0}).get_elapsed(), 0);
  fired.clear();
  EXPECT_EQ(map->step_timers(1.5), 2u);  // both, in (x, y, z) order; overshoot in elapsed
  // The restarted timer went from 0 to 1.5, the other from 0.5 to 2. A timer fires once per step
  // however far it overshoots, and the callback learns the real time from elapsed.
  EXPECT_EQ(fired, (std::vector<std::string>{"(0,0,0) 1.5", "(1,0,0) 2"}));
  EXPECT_FALSE(map->timer({1, 0, 0}).is_started());
  map->timer({0, 0, 0}).stop();
  EXPECT_EQ(map->step_timers(10), 0u);
  // A callback that starts a new timer from inside keeps it; one without a hook stops.
  map->timer({1, 0, 0}).start(1);
  // This callback is used in place of the node's on_timer. It returns false, which would normally
  // end the timer, but the one it started with timeout 3 must not be wiped out after the call.
  map->step_timers(1, [&](NodePos p, double) {
    map->timer(p).start(3);
    return false;
  });
  EXPECT_DOUBLE_EQ(map->timer({1, 0, 0}).get_timeout(), 3);
  map->set_node({2, 0, 0}, {"default:stone"});
  // default:stone has no on_timer, so on expiry there is nothing to ask for a restart and the
  // timer ends.
  map->timer({2, 0, 0}).start(0.1);
  map->step_timers(1);
  EXPECT_FALSE(map->timer({2, 0, 0}).is_started());
}

TEST_F(MapTest, NodeLevels) {
  const NodePos p{0, 0, 0};
  map->set_node(p, {"default:snow"});
  EXPECT_EQ(map->get_node_level(p), 7);  // the definition's level while param2 holds none
  EXPECT_EQ(map->get_node_max_level(p), LEVELED_MAX);
  map->meta(p).set_string("keep", "1");
  // The return value is the part that did not fit. The default 7 counts as real height, so adding
  // 1 gives 8 and leaves 0.
  EXPECT_EQ(map->add_node_level(p, 1), 0);
  EXPECT_EQ(map->get_node_level(p), 8);
  EXPECT_EQ(map->meta(p).get_string("keep"), "1");  // level changes keep metadata
  // 8 + 200 = 208; the node keeps 127 and 81 is handed back.
  EXPECT_EQ(map->add_node_level(p, 200), 8 + 200 - 127);
  EXPECT_EQ(map->get_node_level(p), 127);
  // A level below zero is stored as 0 and the unmet -5 is returned.
  EXPECT_EQ(map->set_node_level(p, -5), -5);
  EXPECT_EQ(map->get_node_level(p), 7);  // level 0 in param2 means the default again
  // The high bit of param2 is kept.
  map->swap_node(p, {"default:snow", 0, 0x80 | 3});
  // The level sits in the low seven bits: 3 + 2 = 5, and the flag 0x80 stays, giving 0x85.
  map->add_node_level(p, 2);
  EXPECT_EQ(map->get_node(p).param2, 0x80 | 5);
  map->set_node({1, 0, 0}, {"default:stone"});
  // A node that is neither leveled nor liquid has level 0 and a maximum of 0, not an error.
  EXPECT_EQ(map->get_node_level({1, 0, 0}), 0);
  EXPECT_EQ(map->get_node_max_level({1, 0, 0}), 0);
  EXPECT_EQ(map->add_node_level({100, 100, 100}, 3), 3);  // not loaded: nothing added
}

TEST_F(MapTest, LiquidLevels) {
  ItemDef src;
  src.name = "default:water_source";
  src.node.liquidtype = "source";
  src.node.liquid_alternative_source = "default:water_source";
  src.node.liquid_alternative_flowing = "default:water_flowing";
  reg.register_node(src);
  // Copied from the source so that both definitions carry the two alternative names, which the
  // level code needs to turn one liquid into the other.
  ItemDef fl = src;
  fl.name = "default:water_flowing";
  fl.node.liquidtype = "flowing";
  fl.node.paramtype2 = "flowingliquid";
  reg.register_node(fl);
  const NodePos p{0, 0, 0};
  map->set_node(p, {"default:water_flowing", 0, 3});
  EXPECT_EQ(map->get_node_level(p), 3);
  EXPECT_EQ(map->get_node_max_level(p), 7);
  // 3 + 6 = 9. A flowing node holds at most 7, so at 8 the node becomes the source, and the
  // remaining 1 is returned.
  EXPECT_EQ(map->add_node_level(p, 6), 1);
  EXPECT_EQ(map->get_node(p).name, "default:water_source");
  EXPECT_EQ(map->get_node_level(p), 8);
  // Level 0 on a liquid removes the node, whereas on snow it brings back the default level.
  map->set_node_level(p, 0);
  EXPECT_EQ(map->get_node(p).name, "air");
}

TEST_F(MapTest, AreaSearchOrderAndCounts) {
  // Written in scrambled order; found in (x, y, z) order.
  const std::vector<NodePos> at = {{2, 0, 0},   {0, 1, 0}, {0, 0, 1},
                                   {-17, 0, 0}, {0, 0, 0}, {1, -1, 5}};
  // The spots lie in several blocks, for example x = -17 in block -2, so the order has to hold for
  // the whole result and not just inside a block.
  for (const auto& p : at) map->set_node(p, {"default:stone"});
  map->set_node({0, 2, 0}, {"default:dirt"});
  // The corners are given the wrong way round on each axis; the search sorts them itself and
  // includes both ends.
  const auto r = map->find_nodes_in_area({2, 2, 5}, {-20, -1, 0},
                                         {"group:cracky", "default:dirt", "default:glass"});
  EXPECT_EQ(r.positions,
            (std::vector<NodePos>{
                {-17, 0, 0}, {0, 0, 0}, {0, 0, 1}, {0, 1, 0}, {0, 2, 0}, {1, -1, 5}, {2, 0, 0}}));
  EXPECT_EQ(r.counts.at("default:stone"), 6);
  EXPECT_EQ(r.counts.at("default:dirt"), 1);
  // A name that was asked for but not found has an entry of 0, so at() does not throw. The group
  // instead adds entries for the nodes it matched.
  EXPECT_EQ(r.counts.at("default:glass"), 0);
  // Under air: (0,0,0) has stone above, (0,1,0) has dirt above.
  const auto u = map->find_nodes_in_area_under_air({-20, -1, 0}, {2, 2, 5}, {"default:stone"});
  // For (1,-1,5) the node above is at y = 0, in the next block up, so this check must look across
  // block borders.
  EXPECT_EQ(u.positions, (std::vector<NodePos>{{-17, 0, 0}, {0, 0, 1}, {1, -1, 5}, {2, 0, 0}}));
  // Ends are included, so this is 1001 nodes a side, about a billion positions; the search refuses
  // such a volume with an exception.
  EXPECT_THROW(map->find_nodes_in_area({0, 0, 0}, {1000, 1000, 1000}, {"air"}),
               std::invalid_argument);
  // "ignore" finds unloaded positions.
  const auto ig = map->find_nodes_in_area({16, 0, 0}, {17, 0, 0}, {"ignore"});
  EXPECT_EQ(ig.positions.size(), 2u);
}

TEST_F(MapTest, NearestSearch) {
  // Loads two blocks per axis around the origin, so searches from the centre cross block borders
  // in all directions.
  map->emerge_area({-16, -16, -16}, {15, 15, 15});
  const NodePos c{0, 0, 0};
  map->set_node(c, {"default:stone"});
  EXPECT_FALSE(map->find_node_near(c, 3, {"default:stone"}).has_value());  // centre left out
  EXPECT_EQ(map->find_node_near(c, 3, {"default:stone"}, true), c);
  map->set_node({2, 2, 0}, {"default:stone"});   // d2 = 8, Chebyshev 2
  map->set_node({0, 0, -3}, {"default:stone"});  // d2 = 9, Chebyshev 3
  // Distance is compared squared: 2*2 + 2*2 = 8 beats 3*3 = 9.
  EXPECT_EQ(map->find_node_near(c, 5, {"default:stone"}), (NodePos{2, 2, 0}));
  map->set_node({3, 0, 0}, {"default:stone"});   // d2 = 9
  map->set_node({0, 0, 3}, {"default:stone"});   // d2 = 9
  map->set_node({0, -3, 0}, {"default:stone"});  // d2 = 9
  // Has to go before the tie check, since its 8 would win against the four nodes at 9.
  map->remove_node({2, 2, 0});
  // Ties broken by (x, y, z): (0,-3,0) < (0,0,-3) < (0,0,3) < (3,0,0).
  EXPECT_EQ(map->find_node_near(c, 5, {"group:stone"}), (NodePos{0, -3, 0}));
  // A nearer one by Euclidean distance in a farther cube shell wins: (2,2,2) d2=12 vs (3,0,0) 9.
  EXPECT_FALSE(map->find_node_near(c, 2, {"default:dirt"}).has_value());
  map->set_node({2, 2, 2}, {"default:dirt"});
  map->set_node({3, 0, 1}, {"default:dirt"});  // d2 = 10, shell 3
  // (2,2,2) is met in shell 2 at 4 + 4 + 4 = 12, but (3,0,1) in shell 3 is closer at 9 + 1 = 10. A
  // search by shells must therefore not stop at its first hit.
  EXPECT_EQ(map->find_node_near(c, 4, {"default:dirt"}), (NodePos{3, 0, 1}));
  // The radius counts from the centre, which is itself stone but left out; the other stones are 3
  // away, so nothing is found.
  EXPECT_FALSE(map->find_node_near(c, 2, {"default:stone"}).has_value());
}

TEST_F(MapTest, Light) {
  // A floor of stone at y = 0 and a roof of stone over x in [0, 4] at y = 5.
  map->emerge_area({-16, 0, -16}, {31, 31, 15});
  for (int x = -10; x <= 10; ++x) {
    for (int z = -10; z <= 10; ++z) {
      map->set_node({x, 0, z}, {"default:stone"});
      if (x >= 0 && x <= 4 && z >= -10 && z <= 10) map->set_node({x, 5, z}, {"default:stone"});
    }
  }
  // Sunlight falls straight down an open column at 15 and loses 1 per step sideways. Under the
  // roof the nearest open columns are x = -1 and x = 5, so x = 0 gets 14 and x = 2, three steps
  // from either, gets 12.
  EXPECT_EQ(map->get_node_light_noon({-3, 1, 0}), 15);  // open sky
  EXPECT_EQ(map->get_node_light_noon({0, 1, 0}), 14);   // under the roof edge
  EXPECT_EQ(map->get_node_light_noon({2, 1, 0}), 12);
  EXPECT_EQ(map->get_node_light_noon({2, 0, 0}), 0);                // inside stone
  // At time 0.0 the day ratio is 150 of 1000 (checked at the end), and 15 * 150 / 1000 = 2.25 is
  // cut to 2.
  EXPECT_EQ(map->get_node_light({-3, 1, 0}, 0.0), 2);               // night: the sun gives little
  EXPECT_FALSE(map->get_node_light({0, 100, 0}, 0.5).has_value());  // not loaded
  // Glass lets sunlight through; a torch gives 13 at its node and falls off by 1.
  map->set_node({-3, 5, 0}, {"default:glass"});
  EXPECT_EQ(map->get_node_light_noon({-3, 1, 0}), 15);
  // The torch is read at time 0.0 so that the weak sunlight cannot hide its falloff: (2,2,2) is
  // one step up and two along z, so 13 - 3 = 10.
  map->set_node({2, 1, 0}, {"default:torch"});
  EXPECT_EQ(map->get_node_light({2, 1, 0}, 0.0), 13);
  EXPECT_EQ(map->get_node_light({2, 2, 0}, 0.0), 12);
  EXPECT_EQ(map->get_node_light({2, 2, 2}, 0.0), 10);
  // Gives the two light values before any time of day is applied. The torch one step away sets
  // night to 12, and day takes the stronger of 13 from the sky and 12 from the torch.
  const auto banks = map->get_light_banks({3, 1, 0});
  ASSERT_TRUE(banks.has_value());
  EXPECT_EQ(banks->night, 12);
  EXPECT_EQ(banks->day, 13);  // open sky at x = 5, two steps away
  // Closing the roof hole changes the cached sunlight below it.
  map->set_node({-3, 5, 0}, {"default:stone"});
  // The node below loses its direct sunlight but gets 15 - 1 = 14 from the open columns beside it;
  // removing the stone must bring back 15, so both writes have to refresh the cached light.
  map->set_node({-3, 20, 0}, {"default:stone"});
  EXPECT_EQ(map->get_node_light_noon({-3, 19, 0}), 14);
  map->remove_node({-3, 20, 0});
  EXPECT_EQ(map->get_node_light_noon({-3, 19, 0}), 15);
  EXPECT_EQ(Map::day_night_ratio(0.5), 1000);
  EXPECT_EQ(Map::day_night_ratio(0.0), 150);
}

// Directory path of its own for a test, removed at both ends. Process id and test name keep
// parallel runs apart. Declare it before a store that uses it, so that the store is closed before
// the directory is deleted.
struct TempDir {
  std::filesystem::path path;
  TempDir() {
    path = std::filesystem::temp_directory_path() /
           ("kel_map_test_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears leftovers from a run that ended before its destructor and happened to have the same
    // process id.
    std::filesystem::remove_all(path);
  }
  ~TempDir() { std::filesystem::remove_all(path); }
};

TEST_F(MapTest, SaveAndReloadThroughSqlite) {
  TempDir dir;
  {
    MapStore store(dir.path / "world");
    // The map keeps a plain pointer and outlives this scope, so it must be set back to null before
    // the store is destroyed.
    map->set_store(&store);
    map->set_node({1, 2, 3}, {"default:stone", 4, 5});
    // Falls in block (-2, 2, 0): -20 / 16 rounds down to -2 and 40 / 16 to 2. The two positions
    // near the origin share block (0, 0, 0), hence the two saved blocks below.
    map->set_node({-20, 40, 7}, {"gone:node"});
    map->set_node({1, 2, 4}, {"test:hooked"});
    NodeMetadata* m = map->get_or_create_meta({1, 2, 3});
    // Quotes and a line break in the value check that the stored form keeps them intact.
    m->set_string("owner", "sam \"the\" builder\nline");
    m->inventory().set_size("main", 2);
    m->inventory().set_width("main", 1);
    m->inventory().set_stack("main", 1, ItemStack("default:dirt", 3, 0, "md"));
    map->timer({1, 2, 3}).set(5, 1.5);
    MapBlock* b = map->get_block({0, 0, 0});
    b->static_objects().push_back(
        {"__builtin:item", "return {itemstring = \"x\"}", {1.5, 2, 3.25}});
    b->lbms_done().insert("mod:lbm");
    // Must come before the save: this time is the timestamp the reloaded block is expected to
    // carry.
    map->set_game_time(123);
    EXPECT_EQ(map->save_modified(), 2u);
    // Saving clears the modified mark, so a second call finds nothing to write.
    EXPECT_EQ(map->save_modified(), 0u);
    EXPECT_EQ(store.list_blocks(), (std::vector<NodePos>{{-2, 2, 0}, {0, 0, 0}}));
    map->set_store(nullptr);
  }
  ASSERT_TRUE(std::filesystem::exists(dir.path / "world" / "map.sqlite"));

  // A second registry where ids differ (other nodes registered first) and an alias exists.
  ItemRegistry reg2;
  // Ids are given to nodes per registry, so the stored block has to identify its nodes by name to
  // be read correctly here.
  for (const char* n : {"other:a", "other:b", "test:hooked", "default:dirt", "new:stone"}) {
    ItemDef d;
    d.name = n;
    reg2.register_node(d);
  }
  reg2.register_alias("default:stone", "new:stone");
  Map map2(reg2);
  MapStore store(dir.path / "world");
  map2.set_store(&store);
  std::vector<NodePos> loaded;
  // Runs for blocks that come from the store, by load_block as well as by emerge_block; the list
  // is compared in load order further down.
  map2.on_block_loaded = [&](MapBlock& blk) { loaded.push_back(blk.pos()); };
  EXPECT_EQ(map2.get_node({1, 2, 3}).name, "ignore");  // reads do not load
  ASSERT_TRUE(map2.load_block({0, 0, 0}));
  EXPECT_EQ(map2.get_node({1, 2, 3}), (Node{"new:stone", 4, 5}));  // alias applied on load
  EXPECT_EQ(map2.get_node({1, 2, 4}).name, "test:hooked");
  EXPECT_EQ(map2.get_node({0, 0, 0}).name, "air");
  const NodeMetadata* m = map2.get_meta({1, 2, 3});
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->get_string("owner"), "sam \"the\" builder\nline");
  EXPECT_EQ(m->inventory().get_size("main"), 2u);
  EXPECT_EQ(m->inventory().get_width("main"), 1);
  EXPECT_EQ(m->inventory().get_stack("main", 1), ItemStack("default:dirt", 3, 0, "md"));
  const auto t = map2.timer_get({1, 2, 3});
  ASSERT_TRUE(t.has_value());
  EXPECT_EQ(*t, (NodeTimer{5, 1.5}));
  const MapBlock* b = map2.get_block({0, 0, 0});
  ASSERT_EQ(b->static_objects().size(), 1u);
  EXPECT_EQ(b->static_objects()[0],
            (StaticObject{"__builtin:item", "return {itemstring = \"x\"}", {1.5, 2, 3.25}}));
  EXPECT_TRUE(b->lbms_done().count("mod:lbm"));
  EXPECT_DOUBLE_EQ(b->timestamp, 123);
  // Loading, even with an alias replaced on the way, does not count as a change, so the block
  // would not be written back for that alone.
  EXPECT_FALSE(b->is_modified());
  // emerge_block loads from the store too.
  ASSERT_NE(map2.emerge_block({-2, 2, 0}), nullptr);
  EXPECT_EQ(map2.get_node({-20, 40, 7}).name, "gone:node");
  EXPECT_EQ(loaded, (std::vector<NodePos>{{0, 0, 0}, {-2, 2, 0}}));
  // Unload saves, delete removes from the store.
  map2.set_node({-20, 40, 8}, {"default:dirt"});
  EXPECT_TRUE(map2.unload_block({-2, 2, 0}));
  EXPECT_FALSE(map2.is_block_loaded({-2, 2, 0}));
  map2.emerge_block({-2, 2, 0});
  EXPECT_EQ(map2.get_node({-20, 40, 8}).name, "default:dirt");
  EXPECT_TRUE(map2.delete_block({-2, 2, 0}));
  EXPECT_EQ(store.list_blocks(), (std::vector<NodePos>{{0, 0, 0}}));
  // The store is declared after map2 and so destroyed first; without this, map2 would be left with
  // a dangling pointer.
  map2.set_store(nullptr);
}

TEST_F(MapTest, BlockBlobRejectsGarbage) {
  map->set_node({0, 0, 0}, {"default:stone"});
  // A block has 16 * 16 * 16 = 4096 nodes, so staying under 100 bytes is possible just because
  // equal neighbours are stored as runs.
  const std::string blob = serialize_block(*map->get_block({0, 0, 0}), reg);
  EXPECT_LT(blob.size(), 100u);  // runs keep a mostly uniform block small
  EXPECT_NO_THROW(deserialize_block(blob, {0, 0, 0}, reg));
  // One byte short and one byte over must both fail: the reader has to use up exactly the whole
  // blob.
  EXPECT_THROW(deserialize_block(blob.substr(0, blob.size() - 1), {0, 0, 0}, reg),
               BlockFormatError);
  EXPECT_THROW(deserialize_block(blob + "x", {0, 0, 0}, reg), BlockFormatError);
  EXPECT_THROW(deserialize_block("\x07", {0, 0, 0}, reg), BlockFormatError);
}

TEST_F(MapTest, GeneratorAndContentsIndex) {
  const content_t stone = reg.get_content_id("default:stone");
  // Runs while a block is first created. Blocks below y = 0 are filled with stone and the others
  // keep their initial air.
  map->set_generator([&](MapBlock& b) {
    if (b.pos().y < 0) b.fill(MapNode{stone, 0, 0});
  });
  EXPECT_EQ(map->emerge_block({0, -1, 0})->contents(), (std::vector<content_t>{stone}));
  EXPECT_EQ(map->get_node({3, -3, 3}).name, "default:stone");
  map->set_node({3, -3, 3}, {"default:dirt"});
  const content_t dirt = reg.get_content_id("default:dirt");
  // Node -3 lies in block -1, the one filled above. The list of contents must follow later single
  // writes too, not just the fill.
  EXPECT_TRUE(map->get_block({0, -1, 0})->contains_any({dirt}));
  EXPECT_FALSE(map->get_block({0, -1, 0})->contains_any({CONTENT_AIR}));
  // Block y = 0 is not below 0, so the generator leaves it alone and air is its one content.
  EXPECT_EQ(map->emerge_block({0, 0, 0})->contents(), (std::vector<content_t>{CONTENT_AIR}));
}

}  // namespace
}  // namespace kel
