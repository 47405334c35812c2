// The base world's periodic rules: the table, lava cooling, leaf decay, grass spread and
// covering, moss and coral. Passes run once with the chance forced (run_abm_once) unless a
// test is about the running itself.
#include "builtin/game/item_entity.hpp"
#include "tests/mods/default/base_world.hpp"

namespace kel::test {
namespace {

// Checks what the world's timed node rules do to small scenes of hand-placed nodes. A test places
// nodes, usually makes one rule pass over a position or a box, then reads the nodes back or counts
// the visits. Rules are addressed by index in the registered list: the labelled ones through a
// lookup, the two unlabelled ones by their place, which is right only while the order checked in
// the first test holds. Cases of one table often share the world, so their spacing has to keep one
// from acting on the next.
class RulesTest : public BaseWorld {
 protected:
  // Throws when the label is not found, so a renamed rule stops the test instead of letting some
  // other index run.
  size_t rule(const std::string& label) {
    const auto r = api().node_actions.find_abm(label);
    if (!r) throw std::runtime_error("no rule " + label);
    return *r;
  }
  // The unlabelled rules, by their place after a labelled one.
  size_t sky_cooling() { return rule("Lava cooling") + 1; }
  // Takes the last rule registered, so a rule added after this one would be run in its place.
  size_t coral_death() { return api().node_actions.abms().size() - 1; }
  // Both corners are `p`, so the pass covers this single node and the count of visits returned is
  // 0 or 1.
  size_t run(size_t r, NodePos p) { return api().run_abm_once(r, p, p); }
  std::vector<std::string> items_near(NodePos p) {
    std::vector<std::string> out;
    // The radius of 1 keeps drops from other cases out. Objects that are not dropped items give a
    // null cast and are skipped.
    for (Object* o : api().objects.get_objects_inside_radius(p.to_vec(), 1))
      if (auto* e = o->entity_as<builtin::game::ItemEntity>()) out.push_back(e->itemstring);
    return out;
  }
  // A closed room of stone around the box, at midnight, so only torches light it.
  void dark_room(NodePos lo, NodePos hi) {
    api().set_timeofday(0);
    for (int x = lo.x - 1; x <= hi.x + 1; ++x)
      for (int y = lo.y - 1; y <= hi.y + 1; ++y)
        for (int z = lo.z - 1; z <= hi.z + 1; ++z) {
          // Only the shell, one node thick, is filled; nodes within the box stay as they are. For
          // a box from (0, 0, 0) to (32, 3, 0) the stone lies at x -1 and 33, y -1 and 4, z -1 and
          // 1.
          const bool inside =
              x >= lo.x && x <= hi.x && y >= lo.y && y <= hi.y && z >= lo.z && z <= hi.z;
          if (!inside) set({x, y, z}, "default:stone");
        }
  }
};

TEST_F(RulesTest, TheNineRulesInTheirOrder) {
  struct Row {
    std::string label;
    double interval;
    int chance;
    std::optional<int> range;
    // An empty `range` or `catch_up` in a row is itself checked: the rule must leave the field
    // unset. No value and an explicit false compare as different, which sets the last rule apart
    // from the others.
    std::optional<bool> catch_up;
  };
  const std::vector<Row> expected = {
      {"Lava cooling", 1, 1, {}, {}},   {"", 100, 10, {}, {}},
      {"Grow cactus", 12, 83, {}, {}},  {"Grow papyrus", 14, 71, {}, {}},
      {"Leaf decay", 2, 10, {}, {}},    {"Grass spread", 6, 50, {}, {}},
      {"Grass covered", 8, 50, {}, {}}, {"Moss growth", 16, 200, 2, {}},
      {"", 17, 5, {}, false},
  };
  const auto& abms = api().node_actions.abms();
  // Has to end the test on a mismatch, because the loop below indexes `expected` by the number of
  // registered rules.
  ASSERT_EQ(abms.size(), expected.size());
  for (size_t i = 0; i < abms.size(); ++i) {
    EXPECT_EQ(abms[i].label, expected[i].label) << i;
    EXPECT_EQ(abms[i].interval, expected[i].interval) << i;
    EXPECT_EQ(abms[i].chance, expected[i].chance) << i;
    EXPECT_EQ(abms[i].neighbor_range, expected[i].range) << i;
    EXPECT_EQ(abms[i].catch_up, expected[i].catch_up) << i;
    EXPECT_EQ(abms[i].mod_origin, "default") << i;
  }
  // The loop has just shown that index 4 is Leaf decay and index 5 is Grass spread.
  EXPECT_EQ(abms[4].nodenames, (std::vector<std::string>{"group:leafdecay"}));
  EXPECT_EQ(abms[5].neighbors,
            (std::vector<std::string>{"air", "group:grass", "group:dry_grass", "default:snow"}));
}

TEST_F(RulesTest, WithTheWeatherFlagTheGrassRulesAreLeftOut) {
  TestWorld other;
  // Must be set before the mod loads, since the flag decides which rules get registered at all.
  // That is why this test builds a second world and leaves the fixture's alone.
  other.set("weather", "true");
  other.init();
  mods::register_catalogue(other.api().mods);
  other.api().mods.load_all(other.api(), std::vector<std::string>{"default"});
  std::vector<std::string> labels;
  for (const AbmDef& d : other.api().node_actions.abms()) labels.push_back(d.label);
  EXPECT_EQ(labels, (std::vector<std::string>{"Lava cooling", "", "Grow cactus", "Grow papyrus",
                                              "Leaf decay", "Moss growth", ""}));
}

TEST_F(RulesTest, LavaNextToWaterCoolsWithinASecondSpringsToo) {
  set({2, 0, 0}, "default:lava_source");
  set({3, 0, 0}, "default:water_source");
  set({5, 0, 0}, "default:lava_source", 128);  // a spring
  set({5, 1, 0}, "default:water_flowing");
  set({7, 0, 0}, "default:lava_flowing");
  set({7, 0, 1}, "default:water_source");
  set({9, 0, 0}, "default:lava_source");  // no water near
  // No forced pass is needed: Lava cooling has interval 1 and chance 1, so one second of stepping
  // reaches every lava node here that has water beside it.
  step(1);
  EXPECT_EQ(node({2, 0, 0}).name, "default:obsidian");
  // The spring's `param2` of 128 gives no protection from water, whereas the open-sky rule in the
  // next test spares such a node.
  EXPECT_EQ(node({5, 0, 0}).name, "default:obsidian");
  EXPECT_EQ(node({7, 0, 0}).name, "default:stone");
  EXPECT_EQ(node({9, 0, 0}).name, "default:lava_source");
}

TEST_F(RulesTest, LavaUnderTheOpenSkyCoolsAboveTheDeepCaves) {
  // Loads y -112 to -97, which takes in the lava at -100 and -101 and the roofs at -98.
  api().map.emerge_area({0, -112, 0}, {15, -97, 15});  // the blocks above stay unloaded: sky
  // The first two cases fix the depth limit: lava at y -100 still cools, at -101 it stays. A glass
  // roof counts as open sky, a stone one does not.
  const struct {
    NodePos pos;
    uint8_t param2;
    std::string roof;  // 3 by 3 nodes, two above, when given
    std::string becomes;
  } cases[] = {
      {{1, -100, 1}, 0, "", "default:obsidian"},
      {{4, -101, 1}, 0, "", "default:lava_source"},
      {{7, -100, 1}, 128, "", "default:lava_source"},  // a spring
      {{10, -100, 1}, 0, "default:glass", "default:obsidian"},
      {{13, -100, 1}, 0, "default:stone", "default:lava_source"},
  };
  for (const auto& c : cases) {
    set(c.pos, "default:lava_source", c.param2);
    if (c.roof.empty()) continue;
    // Cases stand 3 apart in x, so the roofs over 10 and 13 cover x 9 to 11 and 12 to 14, without
    // overlapping or shading the open cases at 1, 4 and 7.
    for (int dx = -1; dx <= 1; ++dx)
      for (int dz = -1; dz <= 1; ++dz) set(c.pos + NodePos{dx, 2, dz}, c.roof);
  }
  for (const auto& c : cases) {
    run(sky_cooling(), c.pos);
    EXPECT_EQ(node(c.pos).name, c.becomes) << pos_to_string(c.pos);
  }
}

TEST_F(RulesTest, LeavesDecayOnlyFarFromTrunksAndUnloadedPlaces) {
  // The first two cases fix the reach of a trunk: 3 nodes hold the leaves, 4 do not. The leaves of
  // different cases are at least 10 nodes apart, so no trunk holds another case's leaves. In the
  // last case x 45 plus 3 reaches 48, which is not loaded, and the leaves stay because a trunk
  // there cannot be ruled out.
  const struct {
    std::string what;
    NodePos leaves;
    std::optional<NodePos> trunk;
    uint8_t param2;
    bool decays;
  } cases[] = {
      {"trunk 4 away", {0, 10, 0}, NodePos{4, 10, 0}, 0, true},
      {"trunk 3 away", {0, 20, 0}, NodePos{0, 20, 3}, 0, false},
      {"no trunk", {0, 30, 0}, {}, 0, true},
      {"placed by a player", {10, 30, 0}, {}, 1, false},
      // (100, 0, 0) and beyond are not loaded.
      {"3 from an unloaded place", {45, 30, 0}, {}, 0, false},
  };
  for (const auto& c : cases) {
    set(c.leaves, "default:leaves", c.param2);
    if (c.trunk) set(*c.trunk, "default:tree");
  }
  for (const auto& c : cases) {
    run(rule("Leaf decay"), c.leaves);
    EXPECT_EQ(node(c.leaves).name, c.decays ? "air" : "default:leaves") << c.what;
  }
}

TEST_F(RulesTest, DecayingLeavesDropWhatDiffersFromThemAndAnAppleDropsItself) {
  // Replaces the drop function for the whole world: leaves yield themselves and a sapling, other
  // nodes their own name. Decay must then let only the sapling fall from leaves, while the apple
  // falls although its drop bears its own name.
  api().get_node_drops.set([](const std::string& name, std::optional<std::string>) {
    if (name == "default:leaves")
      return std::vector<std::string>{"default:leaves", "default:sapling"};
    return std::vector<std::string>{name};
  });
  set({0, 10, 0}, "default:leaves");
  set({10, 10, 0}, "default:apple");
  run(rule("Leaf decay"), {0, 10, 0});
  run(rule("Leaf decay"), {10, 10, 0});
  EXPECT_EQ(items_near({0, 10, 0}), (std::vector<std::string>{"default:sapling"}));
  EXPECT_EQ(items_near({10, 10, 0}), (std::vector<std::string>{"default:apple"}));
  EXPECT_EQ(node({10, 10, 0}).name, "air");
}

TEST_F(RulesTest, LeavesWithoutAirAroundAreNotVisited) {
  // Builds a cube of 27 leaves, of which only the centre (1, 11, 1) is fully enclosed. The one at
  // (1, 12, 1) has the trunk right above it and still counts as beside air, through diagonal
  // places such as (0, 13, 0).
  for (int x = 0; x < 3; ++x)
    for (int y = 10; y < 13; ++y)
      for (int z = 0; z < 3; ++z) set({x, y, z}, "default:leaves");
  set({1, 13, 1}, "default:tree");  // holds them all
  // Only the 26 outer ones have air beside them.
  EXPECT_EQ(api().run_abm_once(rule("Leaf decay"), {0, 10, 0}, {2, 12, 2}), 26u);
  // All 27 remain, though the far corner (0, 10, 0) is 1, 3 and 1 nodes from the trunk along the
  // axes. The reach of 3 is thus counted per axis; in a straight line that corner would be about
  // 3.3 away.
  EXPECT_EQ(
      api().map.find_nodes_in_area({0, 10, 0}, {2, 12, 2}, {"default:leaves"}).positions.size(),
      27u);
}

TEST_F(RulesTest, BareDirtTakesTheCoverOfItsNeighboursInTheLight) {
  // Light 13 on top is enough for dirt to take a cover, 12 is not. When two covers are offered,
  // snow beside the dirt wins over grass on top of it.
  const struct {
    std::string what;
    std::string neighbour;  // beside the dirt
    std::string on_top;     // on the dirt
    int light;              // on top of the dirt: 13 from a lamp above, 12 from a torch
    std::string becomes;
  } cases[] = {
      {"grass beside at 13", "default:dirt_with_grass", "air", 13, "default:dirt_with_grass"},
      {"grass beside at 12", "default:dirt_with_grass", "air", 12, "default:dirt"},
      {"snow on top", "default:stone", "default:snow", 13, "default:dirt_with_snow"},
      {"snow beside, grass on top", "default:dirt_with_snow", "default:grass_1", 13,
       "default:dirt_with_snow"},
      {"grass on top", "default:stone", "default:grass_3", 13, "default:dirt_with_grass"},
      {"dry grass on top", "default:stone", "default:dry_grass_1", 13,
       "default:dirt_with_dry_grass"},
      {"grass on top at 12", "default:stone", "default:grass_3", 12, "default:dirt"},
      {"nothing", "default:stone", "air", 13, "default:dirt"},
  };
  // Four nodes per case keep a lamp from brightening the next one. Light falls by one per node, so
  // a lamp of 14 gives 14 - 5 = 9 on top of the neighbouring dirt, below the 12 its torch gives.
  const auto dirt_of = [](size_t i) { return NodePos{int(i) * 4 + 1, 0, 0}; };
  // Eight cases make the room run from x 0 to 32, with the last dirt at 29. It is one node deep in
  // z, so only stone touches the dirt from the sides that a case does not fill.
  dark_room({0, 0, 0}, {int(std::size(cases)) * 4, 3, 0});
  for (size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    const NodePos dirt = dirt_of(i);
    set(dirt, "default:dirt");
    set(dirt + NodePos{-1, 0, 0}, c.neighbour);
    if (c.on_top != "air") set(dirt + NodePos{0, 1, 0}, c.on_top);
    set(dirt + NodePos{0, 2, 0}, c.light == 13 ? "default:meselamp" : "default:torch");
  }
  for (size_t i = 0; i < std::size(cases); ++i) {
    const NodePos dirt = dirt_of(i);
    // Stops the test when the scene is not lit as the case says, for the rule's result would then
    // prove nothing about the threshold.
    ASSERT_EQ(api().map.get_node_light(dirt + NodePos{0, 1, 0}), cases[i].light) << cases[i].what;
    run(rule("Grass spread"), dirt);
    EXPECT_EQ(node(dirt).name, cases[i].becomes) << cases[i].what;
  }
}

TEST_F(RulesTest, CoveredGrassTurnsBackIntoDirt) {
  const struct {
    std::string on_top;
    std::string becomes;
  } cases[] = {
      {"default:glass", "default:dirt_with_grass"},
      {"air", "default:dirt_with_grass"},
      {"default:water_source", "default:dirt"},
      {"default:stone", "default:dirt"},
      {"default:tree", "default:dirt"},
      {"t:unknown", "default:dirt_with_grass"},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const NodePos p{int(i) * 2, 0, 0};
    set(p, "default:dirt_with_grass");
    if (cases[i].on_top != "air") set(p + NodePos{0, 1, 0}, cases[i].on_top);
    run(rule("Grass covered"), p);
    EXPECT_EQ(node(p).name, cases[i].becomes) << cases[i].on_top;
  }
  // Under an unloaded place: (0, 47, 0) is the top of the loaded area.
  set({0, 47, 0}, "default:dirt_with_snow");
  // The rule would have to look at (0, 48, 0), which is not loaded. A place it cannot see does not
  // count as a cover, so the snow stays.
  run(rule("Grass covered"), {0, 47, 0});
  EXPECT_EQ(node({0, 47, 0}).name, "default:dirt_with_snow");
}

TEST_F(RulesTest, CobbleNearWaterGrowsMossSlabsKeepTheirFacing) {
  // The slabs of the building sets, as a later mod registers them.
  for (const char* name : {"stairs:slab_cobble", "stairs:slab_mossycobble", "stairs:stair_cobble",
                           "stairs:stair_mossycobble"}) {
    // These nodes are registered after the moss rule, so the rule has to match them when it runs.
    // With `facedir` their `param2` is a facing, which must survive the change to the mossy node.
    ItemDef d;
    d.node.paramtype2 = "facedir";
    api().register_node(name, d);
  }
  set({0, 0, 0}, "default:water_source");
  set({2, 0, 0}, "default:cobble");  // two away: within the range
  set({0, 0, 2}, "stairs:slab_cobble", 3);
  set({-2, 0, 0}, "stairs:stair_cobble", 21);
  set({5, 0, 0}, "default:cobble");  // too far
  // The three visits are the cobble, the slab and the stair. The cobble at x 5 lies in the box but
  // beyond the range of 2 from the water, so it is not counted.
  EXPECT_EQ(api().run_abm_once(rule("Moss growth"), {-5, -5, -5}, {5, 5, 5}), 3u);
  EXPECT_EQ(node({2, 0, 0}), (Node{"default:mossycobble", 0, 0}));
  EXPECT_EQ(node({0, 0, 2}), (Node{"stairs:slab_mossycobble", 0, 3}));
  EXPECT_EQ(node({-2, 0, 0}), (Node{"stairs:stair_mossycobble", 0, 21}));
  EXPECT_EQ(node({5, 0, 0}).name, "default:cobble");
}

TEST_F(RulesTest, CoralInTheAirDies) {
  set({0, 0, 0}, "default:coral_brown");
  set({3, 0, 0}, "default:coral_orange");
  // The water goes in first and the coral then replaces its centre; the other way round the water
  // would overwrite the coral. The water begins at x 5, two nodes from the orange coral, which is
  // too far to save it.
  for (int x = 5; x <= 7; ++x)
    for (int y = -1; y <= 1; ++y)
      for (int z = -1; z <= 1; ++z) set({x, y, z}, "default:water_source");
  set({6, 0, 0}, "default:coral_brown");  // under water
  EXPECT_EQ(api().run_abm_once(coral_death(), {0, 0, 0}, {6, 0, 0}), 2u);
  EXPECT_EQ(node({0, 0, 0}).name, "default:coral_skeleton");
  EXPECT_EQ(node({3, 0, 0}).name, "default:coral_skeleton");
  EXPECT_EQ(node({6, 0, 0}).name, "default:coral_brown");
}

}  // namespace
}  // namespace kel::test
