// The hand and the tools: what they dig, how fast, and how they wear.
#include "platform/items/tool.hpp"
#include "tests/mods/default/base_world.hpp"

namespace kel::test {
namespace {

// Checks digging against figures written out by hand. The helper combines a node's groups with an
// item's capabilities and gives whether the node can be dug, the time and the wear, without
// touching the world. One test digs through the player instead, so that the wear on the wielded
// stack and the drop in the inventory are seen as well. In the case tables a missing time means
// that the node must not be diggable.
class ToolsTest : public BaseWorld {
 protected:
  // `tool` has to name an item with capabilities, since they are dereferenced at once. The empty
  // name selects the hand.
  DigParams params(const std::string& tool, const std::string& node) {
    return get_dig_params(def(node).groups, *def(tool).tool_capabilities);
  }
};

TEST_F(ToolsTest, TheHand) {
  const ItemDef& hand = def("");
  EXPECT_EQ(hand.type, ItemType::none);
  EXPECT_EQ(hand.wield_image, "wieldhand.png");
  EXPECT_EQ(hand.wield_scale, (Vec3{1, 1, 2.5}));
  EXPECT_EQ(hand.tool_capabilities->full_punch_interval, 0.9);
  EXPECT_EQ(hand.tool_capabilities->damage_groups.at("fleshy"), 1);
  struct Case {
    std::string node;
    std::optional<double> time;  // nothing: the hand cannot dig it
  };
  const std::vector<Case> cases = {
      {"default:dirt", 0.7},         // crumbly 3
      {"default:gravel", 3.0},       // crumbly 2
      {"default:sandstone", {}},     // crumbly 1, cracky 3
      {"default:leaves", 0.4},       // snappy 3
      {"default:tree", 3.5},         // oddly_breakable_by_hand 1
      {"default:wood", 2.0},         // oddly_breakable_by_hand 2
      {"default:stone", {}},         // cracky
      {"default:torch", 0},          // dig_immediate 3: anything digs it
      {"default:rail", 0.5},         // dig_immediate 2
      {"default:cloud", {}},         // no dig group at all
      {"default:water_source", {}},  // liquids are not dug
  };
  for (const Case& c : cases) {
    const DigParams p = params("", c.node);
    EXPECT_EQ(p.diggable, c.time.has_value()) << c.node;
    // Time and wear are compared only where digging is expected; for the other nodes the check on
    // `diggable` says everything.
    if (c.time) {
      EXPECT_DOUBLE_EQ(p.time, *c.time) << c.node;
      EXPECT_EQ(p.wear, 0) << c.node;  // the hand never wears
    }
  }
}

TEST_F(ToolsTest, PicksReachTheirLevels) {
  struct Case {
    std::string pick, node;
    std::optional<double> time;
  };
  // Levels to spare divide the time. The steel pick has level 2: diamond ore has no level, so 4.0
  // / 2 = 2.0 seconds, while obsidian at level 2 leaves nothing to spare and takes the full 4.0.
  // The diamond pick has three levels to spare on the gold block, hence 2.0 / 3.
  const std::vector<Case> cases = {
      {"default:pick_wood", "default:stone", 1.6},
      {"default:pick_wood", "default:stone_with_iron", {}},  // cracky 2
      {"default:pick_stone", "default:stone_with_iron", 2.0},
      {"default:pick_stone", "default:stone_with_diamond", {}},  // cracky 1
      {"default:pick_steel", "default:stone_with_diamond", 4.0 / 2},
      {"default:pick_steel", "default:obsidian", 4.0},  // level 2: no level to spare
      {"default:pick_steel", "default:diamondblock", {}},
      {"default:pick_bronze", "default:diamondblock", {}},
      {"default:pick_mese", "default:diamondblock", 2.4},
      {"default:pick_diamond", "default:diamondblock", 2.0},
      {"default:pick_diamond", "default:goldblock", 2.0 / 3},  // no level group
  };
  for (const Case& c : cases) {
    const DigParams p = params(c.pick, c.node);
    EXPECT_EQ(p.diggable, c.time.has_value()) << c.pick << " " << c.node;
    if (c.time) {
      EXPECT_DOUBLE_EQ(p.time, *c.time) << c.pick << " " << c.node;
    }
  }
}

TEST_F(ToolsTest, BronzeDigsLikeSteelAndOnlyLastsLonger) {
  for (const char* kind : {"pick", "shovel", "axe", "sword"}) {
    const ToolCapabilities steel =
        *def(std::string("default:") + kind + "_steel").tool_capabilities;
    // A copy, because it is altered below. The single group checked next is what makes `begin()`
    // pick matching entries in both tools.
    ToolCapabilities bronze = *def(std::string("default:") + kind + "_bronze").tool_capabilities;
    ASSERT_EQ(bronze.groupcaps.size(), 1u);
    auto& cap = bronze.groupcaps.begin()->second;
    EXPECT_EQ(cap.uses, steel.groupcaps.begin()->second.uses + 10) << kind;
    // With the ten extra uses taken off, comparing the whole structures covers everything else at
    // once, so any other difference between the two metals fails.
    cap.uses -= 10;
    EXPECT_EQ(bronze, steel) << kind;
  }
}

TEST_F(ToolsTest, TheIrregularValuesStand) {
  // These values follow no common progression, so each is checked by itself: the mese shovel has
  // drop level 3, yet the diamond shovel and the mese sword have 1. Evening them out would change
  // play.
  EXPECT_EQ(def("default:axe_diamond").tool_capabilities->groupcaps.at("choppy").maxlevel, 2);
  EXPECT_EQ(def("default:shovel_diamond").tool_capabilities->max_drop_level, 1);
  EXPECT_EQ(def("default:shovel_mese").tool_capabilities->max_drop_level, 3);
  EXPECT_EQ(def("default:sword_mese").tool_capabilities->max_drop_level, 1);
  EXPECT_EQ(def("default:sword_diamond").tool_capabilities->damage_groups.at("fleshy"), 8);
}

TEST_F(ToolsTest, NamesImagesAndGroups) {
  size_t tools = 0;
  for (const ItemDef* d : api().items.all())
    if (d->type == ItemType::tool && d->name.starts_with("default:")) ++tools;
  // Four kinds, pick, shovel, axe and sword, in six materials: wood, stone, steel, bronze, mese
  // and diamond.
  EXPECT_EQ(tools, 24u);
  const ItemDef& pick = def("default:pick_wood");
  EXPECT_EQ(pick.description, "Wooden Pickaxe");
  EXPECT_EQ(pick.inventory_image, "default_tool_woodpick.png");
  EXPECT_EQ(pick.groups, (Groups{{"flammable", 2}}));
  EXPECT_EQ(pick.stack_max, 1);
  EXPECT_EQ(def("default:sword_diamond").inventory_image, "default_tool_diamondsword.png");
  // The shovel's held image is its inventory image turned by a quarter, whereas the axe leaves the
  // field empty.
  EXPECT_EQ(def("default:shovel_stone").wield_image, "default_tool_stoneshovel.png^[transformR90");
  EXPECT_EQ(def("default:axe_mese").groups, (Groups{{"wield_light", 5}}));
  EXPECT_EQ(def("default:axe_steel").wield_image, "");
}

TEST_F(ToolsTest, DiggingWearsTheToolByItsUses) {
  set({0, 0, 0}, "default:stone");
  wield("default:pick_wood");
  const ActionResult r = dig({0, 0, 0});
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.dig_time, 1.6);
  // 10 uses, one level to spare: 65535 / 10 / 3.
  EXPECT_EQ(player->get_wielded_item().wear, 2184);
  EXPECT_EQ(count_in_main("default:cobble"), 1);
  // The hand cannot dig stone: refused, nothing changes.
  set({0, 0, 0}, "default:stone");
  wield("");
  EXPECT_FALSE(dig({0, 0, 0}).ok);
  EXPECT_EQ(node({0, 0, 0}).name, "default:stone");
}

}  // namespace
}  // namespace kel::test
