// The climate of places, the freeze-melt step and the rail connection groups.
#include <gtest/gtest.h>

#include "platform/items/registry.hpp"
#include "platform/world/climate.hpp"
#include "platform/world/map.hpp"

namespace kel {
namespace {

// Climates with the same seed must agree everywhere sampled, and heat and humidity must stay
// within 0 to 100.
TEST(Climate, SmoothSeededAndReplaceable) {
  const Climate a(7), b(7), c(8);
  // Both start beyond the allowed range on the wrong side, so the first sample replaces them.
  double min = 1e9, max = -1e9;
  for (int x = -2000; x <= 2000; x += 50) {
    const NodePos p{x, 0, x / 3};
    EXPECT_EQ(a.get_heat(p), b.get_heat(p));
    min = std::min(min, a.get_heat(p));
    max = std::max(max, a.get_heat(p));
    // Neighbouring places have nearly the same climate.
    EXPECT_NEAR(a.get_heat(p), a.get_heat(p + NodePos{1, 0, 0}), 1.0);
    EXPECT_GE(a.get_humidity(p), 0);
    EXPECT_LE(a.get_humidity(p), 100);
  }
  EXPECT_GE(min, 0);
  EXPECT_LE(max, 100);
  // A constant heat would pass every check above, so the spread is tested too.
  EXPECT_GT(max - min, 10);  // it does vary
  bool differs = false;
  // Two seeds may agree at some place by chance, so one difference among the sampled places is
  // enough.
  for (int x = 0; x < 5000 && !differs; x += 97)
    differs = a.get_heat({x, 0, 0}) != c.get_heat({x, 0, 0});
  EXPECT_TRUE(differs);
  Climate d;
  d.heat_override = [](NodePos p) { return double(p.y); };
  // The override's result comes back as it is: -7 lies below the usual range and is not clamped to
  // 0.
  EXPECT_EQ(d.get_heat({0, -7, 0}), -7);
}

// The sign of the last argument picks the target: negative takes freeze, positive takes melt, and
// 0 changes nothing and returns false. An empty target also returns false.
TEST(FreezeMelt, WritesTheTargetOfTheDirection) {
  ItemRegistry reg;
  const auto node = [&reg](const std::string& name, const std::string& p2, std::string freeze,
                           std::string melt) {
    ItemDef d;
    d.name = name;
    d.node.paramtype2 = p2;
    d.node.freeze = std::move(freeze);
    d.node.melt = std::move(melt);
    reg.register_node(d);
  };
  // t:water names t:ice before that node exists, so targets can't be resolved at the moment of
  // registration.
  node("t:water", "leveled", "t:ice", "air");
  node("t:ice", "none", "", "t:water");
  node("t:snow", "leveled", "", "t:water");
  node("t:flowing", "leveled", "t:snow", "");
  Map map(reg);
  map.set_node({0, 0, 0}, {"t:water", 0, 5});
  EXPECT_TRUE(map.freeze_melt({0, 0, 0}, -1));
  EXPECT_EQ(map.get_node({0, 0, 0}), (Node{"t:ice", 0, 0}));  // param2 read another way: 0
  EXPECT_FALSE(map.freeze_melt({0, 0, 0}, -1));               // no freeze target
  EXPECT_FALSE(map.freeze_melt({0, 0, 0}, 0));
  EXPECT_TRUE(map.freeze_melt({0, 0, 0}, 1));
  EXPECT_EQ(map.get_node({0, 0, 0}).name, "t:water");
  // Unlike water to ice, both nodes here are leveled, so param2 means the same before and after
  // and the 3 is kept.
  map.set_node({1, 0, 0}, {"t:flowing", 0, 3});
  EXPECT_TRUE(map.freeze_melt({1, 0, 0}, -1));
  EXPECT_EQ(map.get_node({1, 0, 0}), (Node{"t:snow", 0, 3}));  // both leveled: the level stays
  EXPECT_FALSE(map.freeze_melt({500, 0, 0}, -1));              // not loaded
}

TEST(Registry, RaillikeGroupsAreStablePerName) {
  ItemRegistry reg;
  const int rail = reg.raillike_group("rail");
  EXPECT_GT(rail, 0);
  EXPECT_NE(reg.raillike_group("powerrail"), rail);
  // Asked again after another name has taken its own id, "rail" must still give the first one.
  EXPECT_EQ(reg.raillike_group("rail"), rail);
}

TEST(MapLevels, GranularNodesAreFullAtTheirOwnLevel) {
  ItemRegistry reg;
  ItemDef sand;
  sand.name = "t:sand";
  sand.node.liquidtype = "source";  // granular flow: no flowing form
  sand.node.paramtype2 = "leveled";
  sand.node.leveled = 1;
  reg.register_node(sand);
  ItemDef water;
  water.name = "t:water";
  water.node.liquidtype = "source";
  // Naming its liquid alternatives is what sets water apart from sand, which is also a leveled
  // "source". t:water_flowing itself is never registered here.
  water.node.liquid_alternative_flowing = "t:water_flowing";
  water.node.liquid_alternative_source = "t:water";
  water.node.paramtype2 = "leveled";
  water.node.leveled = 8;
  reg.register_node(water);
  Map map(reg);
  map.set_node({0, 0, 0}, {"t:sand"});
  // The node is written with param2 left at 0, yet its level reads as 1, the node's own leveled
  // value.
  EXPECT_EQ(map.get_node_level({0, 0, 0}), 1);
  EXPECT_EQ(map.get_node_max_level({0, 0, 0}), 1);
  // The result is the amount that did not fit: level 1 of at most 1 leaves the whole 1 over. The
  // call still stores the level, so param2 is 1 on the next line.
  EXPECT_EQ(map.add_node_level({0, 0, 0}, 1), 1);  // nothing more fits
  EXPECT_EQ(map.get_node({0, 0, 0}), (Node{"t:sand", 0, 1}));
  map.set_node({1, 0, 0}, {"t:water"});
  // Water has leveled = 8, but its level is read as that of a liquid source and not from that
  // field.
  EXPECT_EQ(map.get_node_level({1, 0, 0}), LIQUID_LEVEL_SOURCE);  // a real liquid source
}

}  // namespace
}  // namespace kel
