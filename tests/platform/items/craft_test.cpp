/*
 * Checks which recipe a crafting grid matches, what it yields and what stays behind in the input
 * cells. The base fixture fills an item registry, and its helper turns item strings into a grid
 * and puts it to the recipe registry. The derived fixture adds a fixed set of recipes and asks for
 * each grid twice, by the indexed lookup and by a scan of the recipes, so that the two must agree.
 * Group cells match through the groups held in the item registry, so the items are registered
 * before the recipes are tried.
 */
#include "platform/items/craft.hpp"

#include <gtest/gtest.h>

#include "platform/core/text.hpp"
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
    // Both woods are in group wood, but t:wood alone is also flammable; the cases that tell an
    // item from its group, or one group from two, rest on this difference.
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
    // Cells run row by row, so with width 3 index 4 is the middle of the second row. The list may
    // stop early, as in the grids of two cells.
    CraftGrid g{method, width, {}};
    for (const auto& s : items) g.items.push_back(ItemStack::parse(s, &reg));
    return crafts.get_craft_result(g, reg);
  }
  kel::ItemRegistry reg;
  kel::CraftRegistry crafts;
};

TEST_F(Crafting, ShapedMatchesAnywhereAndUnmirrored) {
  crafts.add({.output = "t:pick", .recipe = Rows{{"group:wood", "group:wood"}, {"", "t:stick"}}});
  // The 2x2 pattern sits one row down: cells 3 and 4 hold the wood, and cell 7, below cell 4, the
  // stick.
  const auto r = craft({"", "", "", "t:wood", "t:pine 3", "", "", "t:stick", ""});
  EXPECT_EQ(r.item, ItemStack("t:pick"));
  // Each matched cell gives up one item: the pine goes from 3 to 2, the single items become empty
  // stacks.
  EXPECT_EQ(r.decremented_input,
            (std::vector<ItemStack>{{}, {}, {}, {}, ItemStack("t:pine", 2), {}, {}, {}, {}}));
  // The stick lies under the left wood, the mirror image of the recipe.
  EXPECT_TRUE(craft({"t:wood", "t:wood", "", "t:stick", "", "", "", "", ""}).item.empty());
  // The pattern is there, but an extra item outside it spoils the match.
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
  // The replacement goes by the item used, t:pine, though the recipe cell that took it names the
  // group. The bucket lands in the pine's own cell.
  EXPECT_EQ(r.decremented_input, (std::vector<ItemStack>{ItemStack("t:bucket"), {}, {}}));
  EXPECT_TRUE(craft({"t:pine", "t:pine"}).item.empty());

  // Two worn picks give one; a bonus cannot take the wear below 0.
  // Uses left 5536 + 15536, less the bonus of half a tool's wear: 65536 - 21072 - 32768.
  EXPECT_EQ(craft({"t:pick 1 60000", "t:pick 1 50000"}).item, ItemStack("t:pick", 1, 11696));
  // 65536 - 2 * 64536 - 32768 is -96304, which is clamped to 0.
  EXPECT_EQ(craft({"t:pick 1 1000", "t:pick 1 1000"}).item, ItemStack("t:pick", 1, 0));
  EXPECT_TRUE(craft({"t:pick", "t:wood"}).item.empty());

  const auto cooked = craft({"t:ore"}, 1, CraftMethod::cooking);
  EXPECT_EQ(cooked.item, ItemStack("t:coal"));
  // The recipe sets no cooktime, so this is the default.
  EXPECT_EQ(cooked.time, 3);
  EXPECT_TRUE(craft({"t:ore"}).item.empty());                   // not by hand
  // The group recipe was added first, so registration order does not decide here.
  EXPECT_EQ(craft({"t:pine"}, 1, CraftMethod::fuel).time, 30);  // the item beats its group
  EXPECT_EQ(craft({"t:wood"}, 1, CraftMethod::fuel).time, 7);
  EXPECT_EQ(craft({"t:coal"}, 1, CraftMethod::fuel).time, 0);
}

}  // namespace

namespace {

class CraftIndex : public Crafting {
 protected:
  void SetUp() override {
    // This override replaces the base SetUp, so without the call no items would be registered.
    Crafting::SetUp();
    crafts.add({.output = "t:stick 4", .recipe = Rows{{"group:wood"}, {"group:wood"}}});
    crafts.add({.output = "t:coal", .recipe = Rows{{"", "", ""}, {"", "t:ore", ""}, {"", "", ""}}});
    // The comma joins groups that one item must have together.
    crafts.add({.output = "t:bucket", .recipe = Rows{{"group:wood,flammable"}}});
    crafts.add({.output = "t:ore 9", .recipe = Rows{{"t:coal", "t:coal"}, {"t:coal", "t:coal"}}});
    crafts.add({.type = CraftType::shapeless,
                .output = "t:pick",
                .recipe = std::vector<std::string>{"t:stick", "t:coal", "group:wood"}});
    crafts.add({.type = CraftType::cooking,
                .output = "t:coal",
                .recipe = std::string("group:wood"),
                .cooktime = 5});
    // A positive value costs wear: two picks at 30000 have 71072 uses left, and 65536 - 71072 +
    // 6553.6 = 1017.6 gives the 1018 expected below.
    crafts.add({.type = CraftType::toolrepair, .additional_wear = 0.1});
  }
  // The indexed answer must be the one every recipe tried in order gives.
  kel::CraftResult both(std::vector<std::string> items, int width = 3,
                        CraftMethod method = CraftMethod::normal) {
    CraftGrid g{method, width, {}};
    for (const auto& s : items) g.items.push_back(ItemStack::parse(s, &reg));
    const auto indexed = crafts.get_craft_result(g, reg);
    const auto scanned = crafts.scan_craft_result(g, reg);
    EXPECT_EQ(indexed.item, scanned.item);
    EXPECT_EQ(indexed.time, scanned.time);
    EXPECT_EQ(indexed.decremented_input, scanned.decremented_input);
    // Callers check this against a known answer too, since two lookups that agree could still both
    // be wrong.
    return indexed;
  }
};

TEST_F(CraftIndex, IndexedQueriesAnswerAsTheFullScan) {
  struct Case {
    std::vector<std::string> grid;
    std::string want;  // item string; "" for nothing
  };
  // With width 3, coal in cells 0, 1, 4 and 5 is a skewed shape and not a square, so that grid
  // yields nothing.
  const Case cases[] = {
      {{"t:wood", "", "", "t:pine", "", "", "", "", ""}, "t:stick 4"},
      {{"", "", "t:pine", "", "", "t:wood", "", "", ""}, "t:stick 4"},  // any offset
      {{"t:wood", "t:pine", "", "", "", "", "", "", ""}, ""},           // not a column
      {{"t:ore", "", "", "", "", "", "", "", ""}, "t:coal"},            // empty rows trimmed
      {{"", "", "", "", "", "", "", "", "t:ore"}, "t:coal"},
      {{"t:wood", "", "", "", "", "", "", "", ""}, "t:bucket"},  // wood is in both groups
      {{"t:pine", "", "", "", "", "", "", "", ""}, ""},          // pine is not flammable
      {{"", "t:coal", "t:coal", "", "t:coal", "t:coal", "", "", ""}, "t:ore 9"},
      {{"t:coal", "t:coal", "", "", "t:coal", "t:coal", "", "", ""}, ""},
      {{"t:coal", "", "t:stick", "", "", "", "t:pine", "", ""}, "t:pick"},
      {{"t:coal", "", "t:stick", "", "", "", "t:coal", "", ""}, ""},
      {{"t:pick 1 30000", "t:pick 1 30000"}, "t:pick 1 1018"},
      {{"t:pick 1 3000", "t:wood"}, ""},
      {{}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(kel::join(c.grid, "|"));
    EXPECT_EQ(both(c.grid).item.to_string(), c.want);
  }
  EXPECT_EQ(both({"t:pine"}, 1, CraftMethod::cooking).time, 5);
  // Ore has a shaped recipe that gives coal, but none for cooking; the method keeps them apart.
  EXPECT_TRUE(both({"t:ore"}, 1, CraftMethod::cooking).item.empty());
}

TEST_F(CraftIndex, LaterRegistrationsAndAliasesReachTheIndex) {
  // Asked before the changes below, so that a lookup prepared by now has to take them in.
  EXPECT_TRUE(craft({"t:gem"}).item.empty());
  crafts.add({.output = "t:coal 2", .recipe = Rows{{"old:gem"}}});
  kel::ItemDef gem;
  gem.name = "t:gem";
  reg.register_craftitem(gem);
  EXPECT_TRUE(craft({"t:gem"}).item.empty());  // the cell names another item
  // The recipe keeps its cell as old:gem; the alias makes that cell accept t:gem without adding
  // the recipe again.
  reg.register_alias("old:gem", "t:gem");
  EXPECT_EQ(craft({"t:gem"}).item, ItemStack("t:coal", 2));
}

TEST_F(CraftIndex, RecipesByOutput) {
  using kel::CraftRecipeInfo;
  // The lookup goes by the output's name, so the count of 4 does not get in the way.
  EXPECT_EQ(
      crafts.get_craft_recipe("t:stick", reg),
      (CraftRecipeInfo{
          CraftMethod::normal, CraftType::shaped, 1, {"group:wood", "group:wood"}, "t:stick 4"}));
  const auto coal = crafts.get_all_craft_recipes("t:coal", reg);
  ASSERT_EQ(coal.size(), 2u);
  // The empty border is reported as registered, although matching trims it.
  EXPECT_EQ(coal[0].width, 3);
  EXPECT_EQ(coal[0].items, (std::vector<std::string>{"", "", "", "", "t:ore", "", "", "", ""}));
  EXPECT_EQ(coal[1], (CraftRecipeInfo{
                         CraftMethod::cooking, CraftType::cooking, 1, {"group:wood"}, "t:coal"}));
  const auto pick = crafts.get_craft_recipe("t:pick", reg);
  ASSERT_TRUE(pick);
  EXPECT_EQ(pick->width, 0);  // shapeless
  reg.register_alias("old:stick", "t:stick");
  EXPECT_TRUE(crafts.get_craft_recipe("old:stick", reg));
  EXPECT_FALSE(crafts.get_craft_recipe("t:wood", reg));
  EXPECT_TRUE(crafts.get_all_craft_recipes("t:nothing", reg).empty());
}

}  // namespace
