// The node catalogue: a sample of rows checked field by field, and the nodes that behave.
#include "platform/items/tool.hpp"
#include "tests/mods/default/base_world.hpp"

namespace kel::test {
namespace {

// Fixture for the node rows. Its two helpers are read-only queries on the loaded item table, so a
// test that needs different settings builds its own TestWorld instead.
class NodesTest : public BaseWorld {
 protected:
  // Names come out in the order items.all() yields them, not sorted, because the catalogue test
  // checks positions. Non-node items and nodes under another prefix are skipped, so registrations
  // outside default do not shift the indexes.
  std::vector<std::string> node_names() {
    std::vector<std::string> out;
    for (const ItemDef* d : api().items.all())
      if (d->is_node() && d->name.starts_with("default:")) out.push_back(d->name);
    return out;
  }
  // An empty tool name is passed on as it is when a test does not care about the tool. A node that
  // drops nothing shows up as a list holding one empty string, not as an empty list.
  std::vector<std::string> drops_of(const std::string& node, const std::string& tool = "") {
    return api().get_node_drops(node, tool);
  }
};

TEST_F(NodesTest, CatalogueOrderAndCount) {
  const auto names = node_names();
  // 29 stone-to-ice, 34 trees and ores, 25 plants, corals and liquids, 5 containers and signs,
  // 14 made things; then the furnace package's two.
  EXPECT_EQ(names.size(), 109u);
  // A name that is not in the list gives names.size(), one past the last index, so a missing
  // left-hand name fails its comparison below.
  const auto at = [&names](const std::string& n) {
    return std::find(names.begin(), names.end(), n) - names.begin();
  };
  EXPECT_EQ(names.front(), "default:stone");
  // The first five groups add up to 29 + 34 + 25 + 5 + 14 = 107 nodes, so index 106 is the last of
  // them and the furnace pair sits at 107 and 108.
  EXPECT_EQ(names[106], "default:cloud");
  EXPECT_EQ(names.back(), "default:furnace_active");
  EXPECT_LT(at("default:sapling"), at("default:leaves"));  // the apple tree's sapling first
  EXPECT_LT(at("default:apple"), at("default:jungletree"));
  // The jungle tree registers its leaves before its sapling, the reverse of the apple tree above,
  // so the tree kinds do not share one inner order.
  EXPECT_LT(at("default:jungleleaves"), at("default:junglesapling"));
  EXPECT_LT(at("default:water_flowing"), at("default:lava_source"));
  EXPECT_LT(at("default:torch"), at("default:chest"));
  EXPECT_LT(at("default:chest"), at("default:chest_locked"));
  EXPECT_LT(at("default:chest_locked"), at("default:bookshelf"));
  EXPECT_LT(at("default:bookshelf"), at("default:sign_wall_wood"));
  EXPECT_LT(at("default:sign_wall_wood"), at("default:sign_wall_steel"));
  EXPECT_LT(at("default:sign_wall_steel"), at("default:ladder_wood"));
  EXPECT_EQ(api().items.resolve_alias("default:river_water_source"), "default:water_source");
  EXPECT_EQ(api().items.resolve_alias("default:river_water_flowing"), "default:water_flowing");
}

// Rows are picked for what sets them apart. Groups and tile lists are compared whole, so an added
// entry fails as surely as a changed one; single group() lookups check just that one value.
TEST_F(NodesTest, SampleRows) {
  const ItemDef& stone = def("default:stone");
  EXPECT_EQ(stone.description, "Stone");
  // The melt group holds a number, while node.melt below names the node that stone turns into. The
  // two are separate fields and both have to be registered.
  EXPECT_EQ(stone.groups, (Groups{{"cracky", 3}, {"stone", 1}, {"melt", 3000}}));
  EXPECT_EQ(stone.node.melt, "default:lava_source");
  EXPECT_EQ(stone.node.tiles, (std::vector<std::string>{"default_stone.png"}));
  // extra is looked up by key, and at() throws when the key is absent, so a field that was dropped
  // on registration fails here too.
  EXPECT_EQ(stone.extra.at("legacy_mineral"), true);
  EXPECT_EQ(stone.node.sounds.at("footstep"), (SimpleSound{"default_hard_footstep", 0.5}));
  // A sound that was not given stays out of the map; it is not stored as an empty entry.
  EXPECT_EQ(stone.node.sounds.count("dig"), 0u);

  const ItemDef& brick = def("default:desert_stonebrick");
  EXPECT_EQ(brick.node.paramtype2, "facedir");
  EXPECT_EQ(brick.node.place_param2, 0);
  EXPECT_FALSE(brick.node.is_ground_content);
  EXPECT_EQ(brick.node.tiles, (std::vector<std::string>{"default_desert_stone_brick.png"}));

  const ItemDef& grass = def("default:dirt_with_grass");
  // Three tiles serve top, bottom and sides. In the side entry, ^ lays the grass edge over the
  // plain dirt picture, so the order of the two names matters.
  EXPECT_EQ(grass.node.tiles,
            (std::vector<std::string>{"default_grass.png", "default_dirt.png",
                                      "default_dirt.png^default_grass_side.png"}));
  EXPECT_EQ(grass.node.sounds.at("footstep"), (SimpleSound{"default_grass_footstep", 0.25}));
  EXPECT_EQ(grass.node.sounds.at("dug"), (SimpleSound{"default_dirt_footstep", 1.5}));
  EXPECT_EQ(grass.node.freeze, "default:dirt_with_snow");
  EXPECT_EQ(grass.node.drowning, 1);
  EXPECT_EQ(grass.group("freeze"), -5);
  // The footsteps variant looks like grass but does not take part in spreading; a group that a
  // node lacks reads as 0.
  EXPECT_EQ(def("default:dirt_with_grass_footsteps").group("spreading_dirt_type"), 0);
  // Snow-covered dirt is where the freezing of grass ends: its own target is the empty string,
  // meaning no further node.
  EXPECT_EQ(def("default:dirt_with_snow").node.freeze, "");

  const ItemDef& snow = def("default:snow");
  // This level is the starting point for stacking snow: the snow test further down adds one to it
  // and expects 8.
  EXPECT_EQ(snow.node.leveled, 7);
  EXPECT_EQ(snow.node.paramtype2, "leveled");
  EXPECT_TRUE(snow.node.buildable_to && snow.node.floodable && !snow.node.walkable);
  EXPECT_EQ(snow.inventory_image, "default_snowball.png");
  EXPECT_EQ(snow.node.sounds.at("dig"), (SimpleSound{"default_snow_footstep", 0.2}));
  EXPECT_EQ(snow.node.sounds.at("place"), (SimpleSound{"default_place_node", 1.0}));

  const ItemDef& lava = def("default:lava_source");
  EXPECT_EQ(lava.node.light_source, 13);
  EXPECT_EQ(lava.node.damage_per_second, 8);
  EXPECT_EQ(lava.node.liquid_viscosity, 7);
  EXPECT_FALSE(lava.node.liquid_renewable);
  // The || inside EXPECT_FALSE demands that all three flags are false; one true flag is enough to
  // fail.
  EXPECT_FALSE(lava.node.pointable || lava.node.diggable || lava.node.walkable);
  EXPECT_TRUE(lava.node.sounds.empty());
  EXPECT_EQ(lava.node.freeze, "default:obsidian");
  EXPECT_EQ(lava.group("pressure"), 32);
  // Source and flowing lava are separate rows, and the pressure group belongs to the source alone.
  EXPECT_EQ(def("default:lava_flowing").group("pressure"), 0);
  EXPECT_EQ(def("default:water_source").extra.at("alpha"), 160);
  EXPECT_EQ(def("default:water_flowing").extra.at("special_tile_options")[1].at("backface_culling"),
            true);

  const ItemDef& torch = def("default:torch");
  EXPECT_EQ(torch.node.light_source, 13);
  EXPECT_EQ(torch.node.paramtype2, "wallmounted");
  EXPECT_EQ(torch.node.tiles[2], "default_torch_animated.png");
  EXPECT_EQ(torch.node.sounds.at("dug"), (SimpleSound{"default_dug_node", 0.25}));

  const ItemDef& fence = def("default:fence_pine_wood");
  EXPECT_EQ(
      fence.groups,
      (Groups{{"choppy", 3}, {"oddly_breakable_by_hand", 2}, {"flammable", 3}, {"fence", 1}}));
  // Modifiers apply from left to right: the wood is laid over the overlay, the overlay goes on
  // again, and makealpha then turns the colour 255,126,126 transparent. Reordering the parts would
  // change the picture.
  EXPECT_EQ(fence.inventory_image,
            "default_fence_overlay.png^default_pine_wood.png^default_fence_overlay.png^"
            "[makealpha:255,126,126");
  EXPECT_EQ(fence.node.tiles, (std::vector<std::string>{"default_fence_pine_wood.png"}));

  const ItemDef& rail = def("default:rail");
  EXPECT_EQ(rail.node.tiles.size(), 6u);
  // The group value is a number handed out for the name "rail", so the test asks for it instead of
  // fixing a constant. The check for more than 0 matters because 0 is how a missing group reads.
  EXPECT_EQ(rail.group("connect_to_raillike"), api().items.raillike_group("rail"));
  EXPECT_GT(rail.group("connect_to_raillike"), 0);
  EXPECT_EQ(def("default:meselamp").node.light_source, 14);
  EXPECT_EQ(def("default:mese").node.light_source, 5);
  EXPECT_TRUE(def("default:mese").node.is_ground_content);
  // The key must be present even though its value is false, hence the count before the value. The
  // wooden ladder below sets the same key to true.
  EXPECT_EQ(def("default:ladder_steel").extra.count("legacy_wallmounted"), 1u);  // the default
  EXPECT_EQ(def("default:ladder_steel").extra.at("legacy_wallmounted"), false);
  EXPECT_EQ(def("default:ladder_wood").extra.at("legacy_wallmounted"), true);
}

// The tree kinds follow one naming pattern but differ in details. Pine wood is choppy 3, which
// also shows in its fence, and pine needles have no simplified special tile where jungle leaves
// do.
TEST_F(NodesTest, TreePattern) {
  const ItemDef& trunk = def("default:pine_tree");
  // The top picture is listed twice, for top and bottom, and the bark comes third for the sides.
  EXPECT_EQ(trunk.node.tiles,
            (std::vector<std::string>{"default_pine_tree_top.png", "default_pine_tree_top.png",
                                      "default_pine_tree.png"}));
  EXPECT_EQ(trunk.groups,
            (Groups{{"tree", 1}, {"choppy", 3}, {"oddly_breakable_by_hand", 1}, {"flammable", 3}}));
  EXPECT_EQ(def("default:wood").groups,
            (Groups{{"choppy", 2}, {"oddly_breakable_by_hand", 2}, {"flammable", 2}, {"wood", 1}}));
  EXPECT_EQ(def("default:acacia_sapling").description, "Acacia Tree Sapling");
  EXPECT_EQ(def("default:aspen_sapling").group("flammable"), 3);
  EXPECT_EQ(def("default:jungleleaves").node.special_tiles,
            (std::vector<std::string>{"default_jungleleaves_simple.png"}));
  EXPECT_TRUE(def("default:pine_needles").node.special_tiles.empty());
  EXPECT_EQ(def("default:leaves").group("leafdecay"), 3);
  EXPECT_EQ(def("default:apple").wield_image, "");
  EXPECT_EQ(def("default:apple").inventory_image, "default_apple.png");
}

// Nodes with a fixed drop, asked for without a tool. Clay, the gold block and jungle grass give
// themselves; the later grass stages give stage one, so what is gathered stacks as a single item.
// Leaves and gravel are random and have their own test.
TEST_F(NodesTest, Drops) {
  struct Case {
    std::string node;
    std::vector<std::string> drops;
  };
  const std::vector<Case> cases = {
      {"default:stone", {"default:cobble"}},
      {"default:desert_stone", {"default:desert_cobble"}},
      {"default:dirt_with_snow", {"default:dirt"}},
      {"default:dirt_with_dry_grass", {"default:dirt"}},
      {"default:clay", {"default:clay"}},
      {"default:stone_with_mese", {"default:mese_crystal"}},
      {"default:stone_with_diamond", {"default:diamond"}},
      {"default:goldblock", {"default:goldblock"}},
      {"default:grass_4", {"default:grass_1"}},
      {"default:dry_grass_2", {"default:dry_grass_1"}},
      {"default:junglegrass", {"default:junglegrass"}},
      {"default:coral_orange", {"default:coral_skeleton"}},
      {"default:water_source", {""}},  // the empty item: nothing
  };
  for (const Case& c : cases) EXPECT_EQ(drops_of(c.node), c.drops) << c.node;
}

// The tolerance is half the expected rate. For leaves that is 0.05 ± 0.025, or 100 to 300 saplings
// in 4000 tries around a mean of 200; for gravel it is 125 to 375 flints around 250. Both bands
// are more than seven standard deviations wide on either side, so chance alone practically cannot
// fail the test.
TEST_F(NodesTest, RareDropsFollowTheirRarity) {
  // Exactly one item each time: the rare one about one time in n, else the other.
  struct Case {
    std::string node, rare, otherwise;
    int rarity;
  };
  const std::vector<Case> cases = {{"default:leaves", "default:sapling", "default:leaves", 20},
                                   {"default:gravel", "default:flint", "default:gravel", 16}};
  for (const Case& c : cases) {
    int rare = 0;
    constexpr int kTries = 4000;
    for (int i = 0; i < kTries; ++i) {
      const auto d = drops_of(c.node);
      // This has to be an ASSERT: the next line reads d[0], which an empty list does not have.
      ASSERT_EQ(d.size(), 1u);
      if (d[0] == c.rare) {
        ++rare;
      } else {
        ASSERT_EQ(d[0], c.otherwise);
      }
    }
    EXPECT_NEAR(double(rare) / kTries, 1.0 / c.rarity, 0.5 / c.rarity) << c.node;
  }
}

// The setting acts through two separate conditions. Exactly 1 turns the flowing off: no liquid
// type, no level. The liquid_drop group is 1 below 1 and 0 from 1 upwards, so "1.5" still flows
// but loses the group. Text that is no number, and "nan", behave like an unset value.
TEST_F(NodesTest, FlowingSandSetting) {
  struct Case {
    std::optional<std::string> value;
    std::string liquidtype;
    // Empty means the node is not leveled at all; its paramtype2 is then expected to be "none"
    // instead of "leveled".
    std::optional<int> leveled;
    int liquid_drop;
  };
  const std::vector<Case> cases = {
      {std::nullopt, "source", 1, 1},   {"0", "source", 1, 1},   {"0.5", "source", 1, 1},
      {"abc", "source", 1, 1},          {"nan", "source", 1, 1}, {"1", "none", std::nullopt, 0},
      {"1.0", "none", std::nullopt, 0}, {"1.5", "source", 1, 0}, {"10", "source", 1, 0},
  };
  for (const Case& c : cases) {
    // The setting shapes the node definitions while the mod loads, so each case needs a new world
    // with the value in place before load_all. Changing it in the fixture's loaded world would
    // come too late.
    TestWorld fresh;
    if (c.value) fresh.set("flowing_sand_disable", *c.value);
    fresh.init();
    mods::register_catalogue(fresh.api().mods);
    fresh.api().mods.load_all(fresh.api(), std::vector<std::string>{"default"});
    const std::string label = c.value.value_or("<unset>");
    for (const char* name :
         {"default:dirt", "default:sand", "default:desert_sand", "default:gravel"}) {
      const ItemDef& d = *fresh.api().items.get(name);
      EXPECT_EQ(d.node.liquidtype, c.liquidtype) << label << " " << name;
      EXPECT_EQ(d.node.leveled, c.leveled) << label << " " << name;
      EXPECT_EQ(d.node.paramtype2, c.leveled ? "leveled" : "none") << label << " " << name;
      EXPECT_EQ(d.group("liquid_drop"), c.liquid_drop) << label << " " << name;
    }
    // Controls: silver sand and dry dirt stay ordinary solid nodes whatever the setting says.
    for (const char* name : {"default:silver_sand", "default:dirt_dry"})
      EXPECT_EQ(fresh.api().items.get(name)->node.liquidtype, "none") << label << " " << name;
  }
}

TEST_F(NodesTest, StackedSandStaysStacked) {
  // Flowing sand is a leveled node that is full at its own level: sand on sand does not fall
  // into it.
  set({0, 0, 0}, "default:stone");
  set({0, 1, 0}, "default:sand");
  // Two sands placed by the player on the one already set make a column from y = 1 to y = 3. The
  // three seconds that follow give a wrongly falling node time to move.
  wield("default:sand 2");
  ASSERT_TRUE(place({0, 1, 0}, {0, 2, 0}).ok);
  ASSERT_TRUE(place({0, 2, 0}, {0, 3, 0}).ok);
  step(3);
  for (int y = 1; y <= 3; ++y) EXPECT_EQ(node({0, y, 0}).name, "default:sand") << y;
  EXPECT_TRUE(api().objects.all().size() == 1);  // only the player: nothing keeps falling
  // Level and maximum are both 1, so the node has no room to take in more sand from above.
  EXPECT_EQ(api().map.get_node_level({0, 1, 0}), 1);
  EXPECT_EQ(api().map.get_node_max_level({0, 1, 0}), 1);
  // Sand dropped from above lands on top.
  set({0, 6, 0}, "default:sand");
  // Removing the node below and then punching the sand prompt it to check whether it still has
  // support.
  api().map.remove_node({0, 5, 0});
  api().node_punch({0, 6, 0}, node({0, 6, 0}), player, std::nullopt);
  step(3);
  // The column ends at y = 3, so the falling sand must come to rest at 4 and not merge into the
  // node under it.
  EXPECT_EQ(node({0, 4, 0}).name, "default:sand");
  EXPECT_EQ(node({0, 6, 0}).name, "air");
}

// Placing the snow is enough to change the ground; no time has to pass. The last two cases are
// controls whose ground must stay as it was.
TEST_F(NodesTest, SnowTurnsGrassToSnowCoveredDirt) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"default:dirt_with_grass", "default:dirt_with_snow"},
      {"default:dirt_with_grass_footsteps", "default:dirt_with_grass_footsteps"},
      {"default:dirt_with_dry_grass", "default:dirt_with_dry_grass"},
  };
  int x = 0;
  for (const auto& [below, after] : cases) {
    // Steps of two leave an empty column between cases. After the loop x is 6, so the stacking
    // check below reuses the snow of the last case.
    x += 2;
    set({x, 0, 0}, below);
    set({x, 1, 0}, "default:snow");
    EXPECT_EQ(node({x, 0, 0}).name, after) << below;
  }
  // Snow placed onto snow adds a level.
  wield("default:snow");
  ASSERT_TRUE(place({x, 0, 0}, {x, 1, 0}).ok);
  // The snow stood at level 7, and one more makes 8. The space above stays air because the placing
  // raised the level instead of starting a second node.
  EXPECT_EQ(api().map.get_node_level({x, 1, 0}), 8);
  EXPECT_EQ(node({x, 2, 0}).name, "air");
}

// Five saplings on dirt and one on stone get their timers shortened to one second, and a single
// step then fires them together. The second loop walks over the same positions to inspect the
// trees.
TEST_F(NodesTest, SaplingsStartTheirTimerAndGrowIntoTheirKind) {
  const std::vector<std::pair<std::string, std::string>> kinds = {
      {"default:sapling", "default:tree"},
      {"default:junglesapling", "default:jungletree"},
      {"default:pine_sapling", "default:pine_tree"},
      {"default:acacia_sapling", "default:acacia_tree"},
      {"default:aspen_sapling", "default:aspen_tree"}};
  // x is raised before use, so the bases lie at -10, 0, 10, 20 and 30. The second loop restarts
  // from the same -20 to find them again.
  int x = -20;
  for (const auto& [sapling, trunk] : kinds) {
    x += 10;
    set({x, 0, 0}, "default:dirt");
    set({x, 1, 0}, sapling);
    const auto timer = api().map.timer_get({x, 1, 0});
    ASSERT_TRUE(timer) << sapling;
    // The random wait is a whole number of seconds from 2400 to 4800; the floor comparison rules
    // out fractions.
    EXPECT_GE(timer->timeout, 2400);
    EXPECT_LE(timer->timeout, 4800);
    EXPECT_EQ(timer->timeout, std::floor(timer->timeout));
    // Run it out.
    api().map.timer({x, 1, 0}).set(1, 0);
  }
  // On stone a sapling waits.
  set({40, 0, 0}, "default:stone");
  set({40, 1, 0}, "default:sapling");
  api().map.timer({40, 1, 0}).set(1, 0);
  // One and a half seconds is past the one-second timers but far short of the usual wait, so a
  // sapling that starts over does not run out again here.
  step(1.5);
  x = -20;
  // Lowest and highest corners relative to the sapling, in the same order as kinds. They start at
  // y = 1, because the trunk's foot takes the sapling's own place. Acacia is the widest at 4 to
  // each side, the jungle tree the tallest at 15.
  const auto boxes = std::vector<std::pair<NodePos, NodePos>>{{{-2, 1, -2}, {2, 6, 2}},
                                                              {{-2, 1, -2}, {2, 15, 2}},
                                                              {{-2, 1, -2}, {2, 12, 2}},
                                                              {{-4, 1, -4}, {4, 6, 4}},
                                                              {{-2, 1, -2}, {2, 12, 2}}};
  for (size_t k = 0; k < kinds.size(); ++k) {
    x += 10;
    const NodePos base{x, 1, 0};
    EXPECT_EQ(node(base).name, kinds[k].second);
    EXPECT_EQ(node(base + NodePos{0, 1, 0}).name, kinds[k].second);
    // Everything the tree wrote lies in its sapling's box (or is the trunk's foot).
    const auto [lo, hi] = boxes[k];
    // The search reaches 6 sideways and 20 up, beyond the largest box, so that a leaf outside its
    // box is found and reported.
    const auto found =
        api().map.find_nodes_in_area(base + NodePos{-6, 0, -6}, base + NodePos{6, 20, 6},
                                     {"group:tree", "group:leaves", "default:apple"});
    // Without a minimum, a tree that wrote nothing would pass the loop below untested.
    EXPECT_GT(found.positions.size(), 10u);
    for (const NodePos& p : found.positions) {
      const NodePos r = p - base;
      if (r == NodePos{0, 0, 0}) continue;
      EXPECT_TRUE(r.x >= lo.x && r.x <= hi.x && r.y >= lo.y && r.y <= hi.y && r.z >= lo.z &&
                  r.z <= hi.z)
          << kinds[k].first << " at " << pos_to_string(r);
    }
  }
  EXPECT_EQ(node({40, 1, 0}).name, "default:sapling");
  // The timer that ran out is running again, so a sapling on unsuitable ground gets another chance
  // later instead of being stuck.
  EXPECT_TRUE(api().map.timer_is_started({40, 1, 0}));
}

// The sapling would stand at y = 1, which is free, but the apple tree's box reaches 6 higher, to y
// = 7, and so crosses the protected part from y = 4 up.
TEST_F(NodesTest, SaplingPlacingRefusesAProtectedTreeBox) {
  // Protected only well above where the sapling stands.
  api().is_protected.set([](Vec3 p, const std::string&) { return p.y >= 4; });
  set({0, 0, 0}, "default:dirt");
  wield("default:sapling 2");
  // The result is ok even though the sapling is refused, so it says nothing about success; the
  // node, the message and the untouched stack have to be checked.
  ASSERT_TRUE(place({0, 0, 0}, {0, 1, 0}).ok);
  EXPECT_EQ(node({0, 1, 0}).name, "air");
  EXPECT_EQ(w.received("p1").back(), "This sapling would grow into a protected area.");
  EXPECT_EQ(wielded(), "default:sapling 2");
  api().is_protected.set([](Vec3, const std::string&) { return false; });
  ASSERT_TRUE(place({0, 0, 0}, {0, 1, 0}).ok);
  EXPECT_EQ(node({0, 1, 0}).name, "default:sapling");
  EXPECT_EQ(wielded(), "default:sapling");
}

TEST_F(NodesTest, ApplesPlacedByPlayersNeverDecayAndAreEaten) {
  set({0, 0, 0}, "default:dirt");
  wield("default:apple 3");
  ASSERT_TRUE(place({0, 0, 0}, {0, 1, 0}).ok);
  // param2 is 1 on an apple put down by a player; that mark is what tells it from one that grew.
  EXPECT_EQ(node({0, 1, 0}), (Node{"default:apple", 0, 1}));
  player->set_hp(10);
  // Pointing at nothing makes this a use of the item in hand. Of three apples one was placed and
  // one is eaten, for 2 hit points, which leaves a single apple written without a count.
  ASSERT_TRUE(client_use(api(), "p1", PointedThing{}).ok);
  EXPECT_EQ(player->get_hp(), 12);
  EXPECT_EQ(wielded(), "default:apple");
}

// The node that appears is a random stage, but the cost is taken from the stage-one stack in hand,
// which must not change its name along the way.
TEST_F(NodesTest, GrassPlacesARandomStageAndKeepsStageOne) {
  set({0, 0, 0}, "default:dirt");
  for (int x = 0; x < 8; ++x) set({x, 0, 0}, "default:dirt");
  wield("default:grass_1 8");
  std::set<std::string> stages;
  for (int x = 0; x < 8; ++x) {
    ASSERT_TRUE(place({x, 0, 0}, {x, 1, 0}).ok);
    stages.insert(node({x, 1, 0}).name);
    // After the first placing 7 are left, written "default:grass_1 7". At x = 6 one is left and
    // the count is omitted; at x = 7 the hand is empty.
    const int left = 7 - x;
    EXPECT_EQ(wielded(), left == 0   ? std::string()
                         : left == 1 ? std::string("default:grass_1")
                                     : "default:grass_1 " + std::to_string(left));
  }
  EXPECT_GT(stages.size(), 1u);
  for (const auto& s : stages) EXPECT_TRUE(s.starts_with("default:grass_")) << s;
  // A refused placing (no room: the stone above cannot be built into) costs nothing.
  set({9, 0, 0}, "default:stone");
  set({9, 1, 0}, "default:stone");
  wield("default:dry_grass_1 2");
  // A refused placing also reports ok here; the full stack afterwards is the proof that nothing
  // was used.
  ASSERT_TRUE(place({9, 0, 0}, {9, 1, 0}).ok);
  EXPECT_EQ(wielded(), "default:dry_grass_1 2");
}

TEST_F(NodesTest, GrassPlacedOnARightClickNodeNeverMultiplies) {
  // A node whose right-click hands back more than it was given.
  ItemDef giver;
  giver.groups = {{"cracky", 3}};
  // The hook answers with 50 of whatever item name it was handed. Taking that stack over unchecked
  // would turn 3 grass into 50.
  giver.on_rightclick = [](NodePos, Node, Object*, ItemStack& s,
                           PointedThing) -> std::optional<ItemStack> {
    return ItemStack(s.name, 50);
  };
  // The leading colon allows a name outside the registering mod's prefix and is not part of it:
  // the node is test:giver.
  api().register_node(":test:giver", giver);
  set({0, 0, 0}, "test:giver");
  wield("default:grass_1 3");
  ASSERT_TRUE(place({0, 0, 0}, {0, 1, 0}).ok);
  EXPECT_EQ(wielded(), "default:grass_1 3");  // the stage item came back: nothing used
  EXPECT_EQ(node({0, 1, 0}).name, "air");
}

// For facedir nodes, param2 is the axis times 4 plus a turn from 0 to 3 about that axis. Axis 0
// points up, 2 to -z, 3 to +x and 5 down.
TEST_F(NodesTest, TrunksAndCactusTurnToTheFaceTheyArePutAgainst) {
  set({0, 0, 0}, "default:stone");
  wield("default:tree 3");
  ASSERT_TRUE(place({0, 0, 0}, {0, 1, 0}).ok);  // on top: upright
  // Dividing by 4 leaves the axis, so an upright trunk passes with any turn.
  EXPECT_EQ(node({0, 1, 0}).param2 / 4, 0);
  ASSERT_TRUE(place({0, 0, 0}, {1, 0, 0}).ok);  // against +x: lying along x
  // 12 is 3 * 4 + 0, axis +x without a turn; the 8 below is 2 * 4 + 0, axis -z.
  EXPECT_EQ(node({1, 0, 0}).param2, 12);
  ASSERT_TRUE(place({0, 0, 0}, {0, 0, -1}).ok);  // against -z
  EXPECT_EQ(node({0, 0, -1}).param2, 8);
  wield("default:cactus");
  set({5, 3, 0}, "default:stone");
  ASSERT_TRUE(place({5, 3, 0}, {5, 2, 0}).ok);  // under a ceiling: upside down
  // Axis 5 covers 20 to 23, so any turn of the upside-down cactus is accepted.
  EXPECT_GE(node({5, 2, 0}).param2, 20);
}

TEST_F(NodesTest, TorchHangsOnWhatItIsPutAgainstAndDropsWithoutIt) {
  set({0, 0, 0}, "default:stone");
  set({0, 3, 0}, "default:stone");
  wield("default:torch 3");
  ASSERT_TRUE(place({0, 0, 0}, {0, 1, 0}).ok);  // floor
  ASSERT_TRUE(place({0, 3, 0}, {0, 2, 0}).ok);  // ceiling
  ASSERT_TRUE(place({0, 0, 0}, {1, 0, 0}).ok);  // wall
  // In wallmounted nodes, param2 gives the direction towards the support: 1 is down to a floor, 0
  // up to a ceiling. The wall torch at x = 1 has its stone on the -x side, which is 3.
  EXPECT_EQ(node({0, 1, 0}), (Node{"default:torch", 0, 1}));
  EXPECT_EQ(node({0, 2, 0}), (Node{"default:torch", 0, 0}));
  EXPECT_EQ(node({1, 0, 0}).param2, 3);
  // The ceiling goes: its torch falls off as an item.
  wield("default:pick_stone");
  // The support is dug by the player instead of being overwritten, so that its neighbours are
  // checked and the hanging torch comes loose.
  ASSERT_TRUE(dig({0, 3, 0}).ok);
  EXPECT_EQ(node({0, 2, 0}).name, "air");
  // A ladder stays when the wall behind it goes.
  set({5, 0, 0}, "default:stone");
  wield("default:ladder_wood");
  ASSERT_TRUE(place({5, 0, 0}, {6, 0, 0}).ok);
  wield("default:pick_stone");
  ASSERT_TRUE(dig({5, 0, 0}).ok);
  EXPECT_EQ(node({6, 0, 0}).name, "default:ladder_wood");
}

TEST_F(NodesTest, WhatNothingCanDig) {
  // The empty name stands for a bare hand. The nodes are set again in every round so that one
  // tool's result cannot affect the next.
  for (const char* tool : {"", "default:pick_diamond", "default:shovel_diamond",
                           "default:axe_diamond", "default:sword_diamond"}) {
    set({0, 0, 0}, "default:cloud");
    set({1, 0, 0}, "default:water_source");
    wield(tool);
    EXPECT_FALSE(dig({0, 0, 0}).ok) << tool;
    EXPECT_FALSE(dig({1, 0, 0}).ok) << tool;
    EXPECT_EQ(node({0, 0, 0}).name, "default:cloud");
    EXPECT_EQ(node({1, 0, 0}).name, "default:water_source");
  }
  // Any node placed into a liquid replaces it.
  set({3, 0, 0}, "default:stone");
  set({3, 1, 0}, "default:lava_source");
  wield("default:cobble");
  ASSERT_TRUE(place({3, 0, 0}, {3, 1, 0}).ok);
  EXPECT_EQ(node({3, 1, 0}).name, "default:cobble");
}

// Both liquids go from the hand into the world like ordinary nodes. No time passes before the
// checks, so they read the node that was placed and not one that flowed there.
TEST_F(NodesTest, LiquidsCanBePlaced) {
  set({0, 0, 0}, "default:stone");
  wield("default:water_source");
  ASSERT_TRUE(place({0, 0, 0}, {0, 1, 0}).ok);
  EXPECT_EQ(node({0, 1, 0}).name, "default:water_source");
  wield("default:lava_flowing");
  ASSERT_TRUE(place({0, 0, 0}, {1, 0, 0}).ok);
  EXPECT_EQ(node({1, 0, 0}).name, "default:lava_flowing");
}

TEST_F(NodesTest, LightOfTheBaseWorld) {
  // Noon is the time used by light queries that give none; a second argument of 0.0 asks about
  // midnight without changing the clock.
  api().set_timeofday(0.5);
  // A room of stone with a glass window in its roof, lit by a torch.
  for (int x = -1; x <= 5; ++x)
    for (int z = -1; z <= 1; ++z) {
      set({x, 10, z}, "default:stone");
      set({x, 14, z}, "default:stone");
      // Walls close both ends and both sides, leaving a tunnel one node wide from x = 0 to 4 and y
      // = 11 to 13, so daylight can enter just through the window.
      for (int y = 11; y <= 13; ++y)
        if (x == -1 || x == 5 || z != 0) set({x, y, z}, "default:stone");
    }
  set({0, 14, 0}, "default:glass");
  EXPECT_EQ(api().map.get_node_light({0, 13, 0}), 15);  // sunlight straight through glass
  EXPECT_EQ(api().map.get_node_light({1, 13, 0}), 14);  // spreading loses one per node
  // Three nodes from the lit column: 15 - 3 = 12.
  EXPECT_EQ(api().map.get_node_light({3, 13, 0}), 12);
  EXPECT_EQ(api().map.get_node_light({3, 13, 0}, 0.0), 1);  // the sun gives little at midnight
  set({4, 11, 0}, "default:torch", 1);
  EXPECT_EQ(api().map.get_node_light({4, 11, 0}, 0.0), 13);
  // Midnight keeps daylight out of the sum: the torch gives 13 at its own place and 12 beside it.
  // The mese lamp that replaces it gives 14, hence 13 beside it.
  EXPECT_EQ(api().map.get_node_light({3, 11, 0}, 0.0), 12);
  set({4, 11, 0}, "default:meselamp");
  EXPECT_EQ(api().map.get_node_light({3, 11, 0}, 0.0), 13);
  // Leaves let light spread but not sunlight straight down.
  set({0, 14, 0}, "default:leaves");
  // Full sunlight of 15 ends above the leaves. Spreading costs one step into them, 14, and one
  // more to the node below, 13.
  EXPECT_EQ(api().map.get_node_light({0, 13, 0}), 13);
}

TEST_F(NodesTest, DamageAndDrowningEachSecond) {
  // With y at 0.5 the player stands on top of the node at y = 0, so the feet are in the node at y
  // = 1 and the head in the one at y = 2.
  player->set_pos({0, 0.5, 0});
  set({0, 1, 0}, "default:lava_source");  // the feet in lava
  step(1);
  // Lava takes 8 each second: 20 to 12, then 12 to 4. A third second would kill the player, so the
  // lava is removed and the health refilled before the water part.
  EXPECT_EQ(player->get_hp(), 12);
  step(1);
  EXPECT_EQ(player->get_hp(), 4);
  api().map.remove_node({0, 1, 0});
  player->set_hp(20);
  // The head in water: breath first, then hit points.
  set({0, 2, 0}, "default:water_source");
  // Eleven seconds use up the breath without costing health; after that each second takes one hit
  // point, so two more lead to 18.
  step(11);
  EXPECT_EQ(player->get_breath(), 0);
  EXPECT_EQ(player->get_hp(), 20);
  step(2);
  EXPECT_EQ(player->get_hp(), 18);
  // Out of the water the breath comes back.
  api().map.remove_node({0, 2, 0});
  step(3);
  // Breath returns at one per second, while the lost hit points stay lost.
  EXPECT_EQ(player->get_breath(), 3);
  EXPECT_EQ(player->get_hp(), 18);
}

}  // namespace
}  // namespace kel::test

namespace kel::test {
namespace {

// Adds nothing to the base fixture; it gives tests that alter registered nodes a suite of their
// own.
class LaterModsTest : public BaseWorld {};

TEST_F(LaterModsTest, OtherModsChangeBaseNodes) {
  // The cart set registers the rail again from outside the namespace: the later one holds.
  ItemDef rail = def("default:rail");
  rail.node.tiles.resize(4);
  rail.groups = {{"dig_immediate", 2}, {"rail", 1}};
  api().register_node(":default:rail", rail);
  EXPECT_EQ(def("default:rail").node.tiles.size(), 4u);
  // The new definition replaces the old one whole. Groups are not merged, so the rail connection,
  // absent from the new list, is gone.
  EXPECT_EQ(def("default:rail").group("connect_to_raillike"), 0);

  // The fire set adds an after-destruct hook to the coal block.
  ASSERT_TRUE(api().items.override_item("default:coalblock", [this](ItemDef& d) {
    // The hook runs when the block is already gone and looks at the node above it. It captures the
    // fixture, so it must not outlive the test.
    d.after_destruct = [this](NodePos pos, Node) {
      if (node(pos + NodePos{0, 1, 0}).name == "default:torch")
        api().map.remove_node(pos + NodePos{0, 1, 0});
    };
  }));
  set({0, 0, 0}, "default:coalblock");
  set({0, 1, 0}, "default:torch", 1);
  // Taking the node away directly, with no player digging, is enough to run the hook.
  api().map.remove_node({0, 0, 0});
  EXPECT_EQ(node({0, 1, 0}).name, "air");

  // Worn fire protection takes the lava's damage away.
  for (const char* lava : {"default:lava_source", "default:lava_flowing"})
    api().items.override_item(lava, [](ItemDef& d) { d.node.damage_per_second = 0; });
  player->set_pos({0, 0.5, 5});
  set({0, 1, 5}, "default:lava_flowing");
  step(2);
  // Two seconds in lava would cost 2 * 8 = 16 hit points with the original damage; with it
  // overridden to 0 the health stays full.
  EXPECT_EQ(player->get_hp(), 20);
}

}  // namespace
}  // namespace kel::test
