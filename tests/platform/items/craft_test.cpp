#include "platform/items/craft.hpp"

#include <gtest/gtest.h>

#include "platform/items/item_def.hpp"
#include "platform/items/registry.hpp"

namespace {

using kel::CraftGrid;
using kel::CraftMethod;
using kel::CraftRecipe;
using kel::CraftType;
using kel::ItemStack;
using Rows = std::vector<std::vector<std::string>>;

class Crafting : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::pair<std::string, kel::Groups> items[] = {
        {"t:wood", {{"wood", 1}, {"flammable", 2}}},
        {"t:pine", {{"wood", 1}}},
        {"t:stick", {{"stick", 1}}},
        {"t:coal", {}},
        {"t:bucket", {}},
        {"t:ore", {}}};
    for (const auto& [name, groups] : items) {
      kel::ItemDef d;
      d.name = name;
      d.groups = groups;
      reg.register_craftitem(d);
    }
    kel::ItemDef pick;
    pick.name = "t:pick";
    reg.register_tool(pick);
  }
  kel::CraftResult craft(std::vector<std::string> items, int width = 3,
                         CraftMethod method = CraftMethod::normal) {
    CraftGrid g{method, width, {}};
    for (const auto& s : items) g.items.push_back(ItemStack::parse(s, &reg));
    return crafts.get_craft_result(g, reg);
  }
  kel::ItemRegistry reg;
  kel::CraftRegistry crafts;
};

TEST_F(Crafting, ShapedMatchesAnywhereAndUnmirrored) {
  crafts.add({.output = "t:pick", .recipe = Rows{{"group:wood", "group:wood"}, {"", "t:stick"}}});
  const auto r = craft({"", "", "", "t:wood", "t:pine 3", "", "", "t:stick", ""});
  EXPECT_EQ(r.item, ItemStack("t:pick"));
  EXPECT_EQ(r.decremented_input,
            (std::vector<ItemStack>{{}, {}, {}, {}, ItemStack("t:pine", 2), {}, {}, {}, {}}));
  EXPECT_TRUE(craft({"t:wood", "t:wood", "", "t:stick", "", "", "", "", ""}).item.empty());
  EXPECT_TRUE(craft({"t:wood", "t:wood", "", "", "t:stick", "", "", "", "t:coal"}).item.empty());
  EXPECT_TRUE(craft({"t:wood", "t:stick", "", "", "t:stick", "", "", "", ""}).item.empty());
}

TEST_F(Crafting, ShapelessToolRepairCookingFuel) {
  crafts.add({.type = CraftType::shapeless,
              .output = "t:coal 2",
              .recipe = std::vector<std::string>{"group:wood", "t:wood"},
              .replacements = {{"t:pine", "t:bucket"}}});
  crafts.add({.type = CraftType::toolrepair, .additional_wear = -0.5});
  crafts.add({.type = CraftType::cooking, .output = "t:coal", .recipe = std::string("t:ore")});
  crafts.add({.type = CraftType::fuel, .recipe = std::string("group:wood"), .burntime = 7});
  crafts.add({.type = CraftType::fuel, .recipe = std::string("t:pine"), .burntime = 30});

  // The group cell must not take the only wood the plain cell needs.
  const auto r = craft({"t:pine", "", "t:wood"});
  EXPECT_EQ(r.item, ItemStack("t:coal", 2));
  EXPECT_EQ(r.decremented_input, (std::vector<ItemStack>{ItemStack("t:bucket"), {}, {}}));
  EXPECT_TRUE(craft({"t:pine", "t:pine"}).item.empty());

  // Two worn picks give one; a bonus cannot take the wear below 0.
  // Uses left 5536 + 15536, less the bonus of half a tool's wear: 65536 - 21072 - 32768.
  EXPECT_EQ(craft({"t:pick 1 60000", "t:pick 1 50000"}).item, ItemStack("t:pick", 1, 11696));
  EXPECT_EQ(craft({"t:pick 1 1000", "t:pick 1 1000"}).item, ItemStack("t:pick", 1, 0));
  EXPECT_TRUE(craft({"t:pick", "t:wood"}).item.empty());

  const auto cooked = craft({"t:ore"}, 1, CraftMethod::cooking);
  EXPECT_EQ(cooked.item, ItemStack("t:coal"));
  EXPECT_EQ(cooked.time, 3);
  EXPECT_TRUE(craft({"t:ore"}).item.empty());                   // not by hand
  EXPECT_EQ(craft({"t:pine"}, 1, CraftMethod::fuel).time, 30);  // the item beats its group
  EXPECT_EQ(craft({"t:wood"}, 1, CraftMethod::fuel).time, 7);
  EXPECT_EQ(craft({"t:coal"}, 1, CraftMethod::fuel).time, 0);
}

}  // namespace
