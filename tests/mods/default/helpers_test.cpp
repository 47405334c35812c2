// The shared helpers: container drops, fences, column digging, the leaves' placed mark, lava
// cooling, cactus and papyrus growth and the box protection test.
#include "tests/mods/default/base_world.hpp"

namespace kel::test {
namespace {

class HelpersTest : public BaseWorld {
 protected:
  // The protection query refuses everything inside the box (for everyone).
  void protect(Vec3 lo, Vec3 hi) {
    api().is_protected.set([lo, hi](Vec3 p, const std::string&) {
      return p.x >= lo.x && p.x <= hi.x && p.y >= lo.y && p.y <= hi.y && p.z >= lo.z && p.z <= hi.z;
    });
  }
};

TEST_F(HelpersTest, InventoryDropsAppendTheFilledSlotsInOrder) {
  Inventory& chest = api().map.meta({0, 0, 0}).inventory();
  chest.set_size("main", 6);
  chest.set_stack("main", 1, ItemStack("default:cobble", 3));
  chest.set_stack("main", 4, ItemStack("default:dirt", 1));
  std::vector<ItemStack> drops = {ItemStack("default:stone", 1)};
  table().get_inventory_drops({0, 0, 0}, "main", drops);
  EXPECT_EQ(drops,
            (std::vector<ItemStack>{ItemStack("default:stone", 1), ItemStack("default:cobble", 3),
                                    ItemStack("default:dirt", 1)}));
  EXPECT_EQ(api().map.meta({0, 0, 0}).inventory().get_stack("main", 1).count, 3);  // untouched
  // A position without metadata gets none made.
  table().get_inventory_drops({5, 5, 5}, "main", drops);
  EXPECT_EQ(drops.size(), 3u);
  EXPECT_FALSE(api().map.meta({5, 5, 5}).exists());
}

TEST_F(HelpersTest, RegisterFenceAddsItsGroupShapeAndRecipe) {
  const size_t recipes = api().crafts.recipes().size();
  mods::default_::FenceDef fence;
  fence.def.description = "Test Fence";
  fence.def.groups = {{"choppy", 2}, {"flammable", 2}};
  fence.def.inventory_image = "own.png";
  fence.texture = "default_fence_test.png";
  fence.material = "default:wood";
  table().register_fence("default:fence_test", fence);

  const ItemDef& d = def("default:fence_test");
  EXPECT_EQ(d.groups, (Groups{{"choppy", 2}, {"flammable", 2}, {"fence", 1}}));
  EXPECT_EQ(d.inventory_image, "own.png");  // the caller's image wins
  EXPECT_EQ(d.wield_image,
            "default_fence_overlay.png^default_fence_test.png^default_fence_overlay.png^"
            "[makealpha:255,126,126");
  EXPECT_EQ(d.node.tiles, (std::vector<std::string>{"default_fence_test.png"}));
  EXPECT_EQ(d.node.drawtype, "nodebox");
  EXPECT_EQ(d.node.paramtype, "light");
  EXPECT_TRUE(d.node.sunlight_propagates);
  EXPECT_FALSE(d.node.is_ground_content);
  EXPECT_EQ(d.extra.at("node_box").at("type"), "connected");
  EXPECT_EQ(d.extra.at("node_box").at("connect_left").size(), 2u);
  EXPECT_EQ(d.extra.at("connects_to"),
            nlohmann::json::array({"group:fence", "group:wood", "group:tree"}));

  ASSERT_EQ(api().crafts.recipes().size(), recipes + 1);
  const CraftRecipe& r = api().crafts.recipes().back();
  EXPECT_EQ(r.output, "default:fence_test 4");
  const std::vector<std::string> row = {"default:wood", "group:stick", "default:wood"};
  EXPECT_EQ(std::get<std::vector<std::vector<std::string>>>(*r.recipe),
            (std::vector<std::vector<std::string>>{row, row}));
}

TEST_F(HelpersTest, TallPapyrusColumnIsDugBottomUpWithoutRecursion) {
  constexpr int kHeight = 2000;
  set({0, 0, 0}, "default:dirt");
  for (int y = 1; y <= kHeight; ++y) set({0, y, 0}, "default:papyrus");
  w.logs().clear();
  wield("default:sword_diamond");
  ASSERT_TRUE(dig({0, 1, 0}).ok);
  for (int y : {1, 2, kHeight / 2, kHeight}) EXPECT_EQ(node({0, y, 0}).name, "air") << y;
  EXPECT_EQ(count_in_main("default:papyrus"), kHeight);
  // One dig line per node, from the bottom up.
  std::vector<int> dug;
  for (const auto& l : w.logs())
    if (l.level == LogLevel::action &&
        l.text.find(" digs default:papyrus at ") != std::string::npos)
      dug.push_back(std::stoi(l.text.substr(l.text.find(",") + 1)));
  ASSERT_EQ(dug.size(), size_t(kHeight));
  for (int i = 0; i < kHeight; ++i) ASSERT_EQ(dug[size_t(i)], i + 1);
  // Papyrus digs at once (dig_immediate): the sword never wears.
  EXPECT_EQ(player->get_wielded_item().wear, 0);
}

TEST_F(HelpersTest, DigUpNeedsADiggerAndTheSameNodeAbove) {
  set({0, 1, 0}, "default:papyrus");
  set({0, 2, 0}, "default:papyrus");
  set({0, 3, 0}, "default:cactus");
  table().dig_up({0, 1, 0}, {"default:papyrus"}, nullptr);
  EXPECT_EQ(node({0, 2, 0}).name, "default:papyrus");  // no digger: the column stands
  table().dig_up({0, 1, 0}, {"default:papyrus"}, player);
  EXPECT_EQ(node({0, 2, 0}).name, "air");
  EXPECT_EQ(node({0, 3, 0}).name, "default:cactus");  // a different node ends the column
}

TEST_F(HelpersTest, PlacedLeavesAreMarkedUnlessTheirPlacerSneaks) {
  set({0, 0, 0}, "default:dirt");
  set({2, 0, 0}, "default:dirt");
  wield("default:pine_needles 2");
  ASSERT_TRUE(place({0, 0, 0}, {0, 1, 0}).ok);
  sneak(true);
  ASSERT_TRUE(place({2, 0, 0}, {2, 1, 0}).ok);
  EXPECT_EQ(node({0, 1, 0}).param2, 1);
  EXPECT_EQ(node({2, 1, 0}).param2, 0);
  EXPECT_TRUE(player->get_wielded_item().empty());  // both used up as usual
}

TEST_F(HelpersTest, CoolLavaWritesTheFreezeTargetAndPlaysItsSound) {
  set({0, 0, 0}, "default:lava_source", 128);  // a spring cools like any lava
  set({1, 0, 0}, "default:lava_flowing", 3);
  table().cool_lava({0, 0, 0}, node({0, 0, 0}));
  table().cool_lava({1, 0, 0}, node({1, 0, 0}));
  EXPECT_EQ(node({0, 0, 0}), (Node{"default:obsidian", 0, 0}));
  EXPECT_EQ(node({1, 0, 0}), (Node{"default:stone", 0, 0}));
  ASSERT_EQ(w.out().sounds.size(), 2u);
  const SoundEvent& e = w.out().sounds[0];
  EXPECT_EQ(e.name, "default_cool_lava");
  EXPECT_EQ(e.gain, 0.25);
  EXPECT_EQ(e.max_hear_distance, 16);
  EXPECT_EQ(e.pos, (Vec3{0, 0, 0}));
  EXPECT_EQ(e.to_player, "");
}

TEST_F(HelpersTest, CactusGrowth) {
  struct Case {
    std::string soil;
    int height;       // cactus nodes standing on the soil
    std::string cap;  // what stands on top of them
    uint8_t param2;   // of the bottom cactus
    bool weather;     // the weather flag
    double heat;      // at the soil
    bool grows;
  };
  const std::vector<Case> cases = {
      {"default:sand", 1, "air", 0, false, 50, true},
      {"default:desert_sand", 3, "air", 0, false, 50, true},
      {"default:sand", 4, "air", 0, false, 50, false},  // full height
      {"default:sand", 3, "default:stone", 0, false, 50, false},
      {"default:dirt_dry", 1, "air", 0, false, 50, false},  // not sand
      {"default:sand", 1, "air", 4, false, 50, false},      // on its side
      {"default:sand", 1, "air", 0, true, 2, false},        // too cold
      {"default:sand", 1, "air", 0, true, 3, true},
      {"default:sand", 1, "air", 0, false, -20, true},  // heat only counts with the weather
  };
  int x = 0;
  for (const Case& c : cases) {
    x += 3;
    set({x, 0, 0}, c.soil);
    for (int y = 1; y <= c.height; ++y) set({x, y, 0}, "default:cactus", y == 1 ? c.param2 : 0);
    set({x, c.height + 1, 0}, c.cap);
    table().weather = c.weather;
    api().climate.heat_override = [h = c.heat](NodePos) { return h; };
    EXPECT_EQ(table().grow_cactus({x, 1, 0}, node({x, 1, 0})), c.grows) << c.soil << c.height;
    EXPECT_EQ(node({x, c.height + 1, 0}).name, c.grows ? "default:cactus" : c.cap);
  }
}

TEST_F(HelpersTest, PapyrusGrowsNearWaterOnDirt) {
  struct Case {
    std::string soil;
    int water_dx;  // water this far from the soil along x; 0 for none
    bool grows;
  };
  const std::vector<Case> cases = {{"default:dirt", 3, true},
                                   {"default:dirt_with_grass", 1, true},
                                   {"default:dirt", 4, false},
                                   {"default:dirt", 0, false},
                                   {"default:sand", 1, false}};
  int z = 0;
  for (const Case& c : cases) {
    z += 10;
    set({0, 0, z}, c.soil);
    set({0, 1, z}, "default:papyrus");
    if (c.water_dx) set({c.water_dx, 0, z}, "default:water_source");
    EXPECT_EQ(table().grow_papyrus({0, 1, z}, node({0, 1, z})), c.grows) << c.soil << c.water_dx;
    EXPECT_EQ(node({0, 2, z}).name, c.grows ? "default:papyrus" : "air");
  }
}

TEST_F(HelpersTest, IntersectsProtectionWalksALattice) {
  protect({2, 2, 2}, {2, 2, 2});
  const auto& test = table().intersects_protection;
  EXPECT_TRUE(test({0, 0, 0}, {4, 4, 4}, "p1", 1));
  EXPECT_TRUE(test({0, 0, 0}, {4, 4, 4}, "p1", 2));   // 0, 2, 4 on each axis
  EXPECT_FALSE(test({0, 0, 0}, {4, 4, 4}, "p1", 4));  // only the corners
  EXPECT_FALSE(test({0, 0, 0}, {1, 1, 1}, "p1", 1));
  EXPECT_TRUE(test({2, 2, 2}, {2, 2, 2}, "p1", 4));  // a single point
  // A step below one node counts as one: no endless walk.
  for (double interval : {0.0, -3.0, 0.25, std::nan("")})
    EXPECT_TRUE(test({0, 0, 0}, {4, 4, 4}, "p1", interval)) << interval;
  // Corners the wrong way round: an error, and protected.
  w.logs().clear();
  EXPECT_TRUE(test({1, 0, 0}, {0, 4, 4}, "p1", 1));
  EXPECT_TRUE(w.logged(LogLevel::error, "maxp < minp in 'default.intersects_protection()'"));
}

}  // namespace
}  // namespace kel::test
