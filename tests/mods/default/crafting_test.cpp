// The base world's recipes as players meet them, and crafting from the player's grid.
#include "platform/api/crafting.hpp"

#include <set>

#include "tests/mods/default/base_world.hpp"

namespace kel::test {

namespace {

// Exercises the registered recipes in two ways. The Recipes fixture turns grid text into CraftGrid
// queries and reads the result, touching no inventory; it also walks the whole registry for
// dangling names. The Crafting fixture writes stacks into p1's craft list, refreshes the preview
// and runs client_craft, then checks what left the grid, what reached main, and which callbacks or
// refusals came up. Stacks are compared as text, "name count wear", with count 1 and wear 0 left
// out and an empty stack as "".
class Recipes : public BaseWorld {
 protected:
  // The 3 by 3 grid, rows separated by "/", cells by blanks ("." empty), as a craft query.
  CraftResult craft(const std::string& grid) {
    // Starts with nine empty stacks, so cells and rows the text leaves out stay empty. The text
    // may hold at most three rows of three cells, as the index below is not checked.
    CraftGrid g{CraftMethod::normal, 3, std::vector<ItemStack>(9)};
    const auto rows = split(grid, "/");
    for (size_t y = 0; y < rows.size(); ++y) {
      size_t x = 0;
      for (const auto& cell : split(rows[y], " ")) {
        // The blanks around "/" produce empty pieces, which must not advance x. In ".
        // default:coal_lump / . default:stick" the lump lands in cell 1 and the stick in cell 4.
        if (cell.empty()) continue;
        if (cell != ".") g.items[y * 3 + x] = ItemStack::parse(cell, &api().items);
        ++x;
      }
    }
    return api().get_craft_result(g);
  }
  // One string per cell, so a cell can carry count and wear, which craft() cannot express because
  // it splits at blanks.
  CraftResult craft_items(const std::vector<std::string>& cells) {
    CraftGrid g{CraftMethod::normal, 3, {}};
    for (const auto& c : cells) g.items.push_back(ItemStack::parse(c, &api().items));
    return api().get_craft_result(g);
  }
  // Burning time in seconds, 0 for an item that is no fuel.
  double burns(const std::string& item) {
    return api().get_craft_result({CraftMethod::fuel, 1, {ItemStack(item)}}).time;
  }
  CraftResult cook(const std::string& item) {
    return api().get_craft_result({CraftMethod::cooking, 1, {ItemStack(item)}});
  }
};

TEST_F(Recipes, RegisteredKindsAndNames) {
  std::map<CraftType, int> kinds;
  std::set<std::string> names;
  for (const CraftRecipe& r : api().crafts.recipes()) {
    ++kinds[r.type];
    // Parsing strips the count: "default:wood 8" is looked up as default:wood. Recipes without an
    // output, such as fuels, add only their inputs.
    if (r.output) names.insert(ItemStack::parse(*r.output).name);
    if (!r.recipe) continue;
    // A recipe is stored in one of three shapes: a single name, a flat list or rows of cells. Only
    // the matching branch adds names.
    if (const auto* one = std::get_if<std::string>(&*r.recipe)) names.insert(*one);
    if (const auto* list = std::get_if<std::vector<std::string>>(&*r.recipe))
      names.insert(list->begin(), list->end());
    if (const auto* rows = std::get_if<std::vector<std::vector<std::string>>>(&*r.recipe))
      for (const auto& row : *rows) names.insert(row.begin(), row.end());
  }
  // 85 shaped of the recipe table and the five fences' own.
  EXPECT_EQ(kinds, (std::map<CraftType, int>{{CraftType::shaped, 90},
                                             {CraftType::shapeless, 2},
                                             {CraftType::toolrepair, 1},
                                             {CraftType::cooking, 9},
                                             {CraftType::fuel, 41}}));
  // Every item a recipe names exists, and every group has a member.
  for (const std::string& name : names) {
    // Empty strings are the blank cells of shaped recipes.
    if (name.empty()) continue;
    SCOPED_TRACE(name);
    // rfind with position 0 tests the prefix only. "group:" has six characters, so "group:stick"
    // leaves "stick".
    if (name.rfind("group:", 0) == 0) {
      const std::string group = name.substr(6);
      const auto all = api().items.all();
      EXPECT_TRUE(std::any_of(all.begin(), all.end(),
                              [&](const ItemDef* d) { return d->group(group) > 0; }));
    } else {
      EXPECT_TRUE(api().items.is_known(name));
    }
  }
}

TEST_F(Recipes, ShapedAndShapeless) {
  struct Case {
    std::string grid, want;
  };
  // An empty want means that no recipe may match. Several grids sit away from the top left corner
  // or mix members of a group, to show that position and exact item do not matter there.
  const Case cases[] = {
      {". . . / . default:tree . / . . .", "default:wood 8"},
      {"default:aspen_wood", "default:stick 8"},
      {". . default:junglewood", "default:stick 8"},
      {"default:bush_stem", "default:wood"},
      {"default:acacia_bush_stem", "default:acacia_wood"},
      // Both axe shapes; a pick of two woods.
      {"default:wood default:wood / default:wood default:stick / . default:stick",
       "default:axe_wood"},
      {". default:wood default:wood / . default:stick default:wood / . default:stick .",
       "default:axe_wood"},
      {"default:wood default:pine_wood default:wood / . default:stick . / . default:stick .",
       "default:pick_wood"},
      {"default:cobble default:desert_cobble default:cobble / . default:stick . / . default:stick "
       ".",
       "default:pick_stone"},
      {"default:diamond / default:diamond / default:stick", "default:sword_diamond"},
      {". default:coal_lump / . default:stick", "default:torch 4"},
      {"default:mese_crystal_fragment default:mese_crystal_fragment default:mese_crystal_fragment"
       " / default:mese_crystal_fragment default:mese_crystal_fragment "
       "default:mese_crystal_fragment"
       " / default:mese_crystal_fragment default:mese_crystal_fragment "
       "default:mese_crystal_fragment",
       "default:mese_crystal"},
      {"default:mese_crystal", "default:mese_crystal_fragment 9"},
      {"default:mese", "default:mese_crystal 9"},
      {"default:sandstone default:sandstone / default:sandstone default:sandstone",
       "default:sandstonebrick 4"},
      {"default:sand default:desert_sand / default:silver_sand default:sand",
       "default:sandstone 2"},
      {"default:sandstone", "default:sand 2"},
      {"default:papyrus default:papyrus default:papyrus", "default:paper"},
      {". default:mese_crystal . / default:mese_crystal default:glass default:mese_crystal",
       "default:meselamp"},
      {"default:chest . default:steel_ingot", "default:chest_locked"},
      {". . . / default:steel_ingot . . / . . default:copper_ingot", "default:bronze_ingot"},
      {"default:wood default:stick default:wood / default:wood default:stick default:wood",
       "default:fence_wood 4"},
      {"default:tree default:tree", ""},
      {"default:iron_lump", ""},  // cooked, not crafted
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.grid);
    EXPECT_EQ(craft(c.grid).item.to_string(), c.want);
  }
  // The blank at the end of each string separates the cells once joined. The grid is eight planks
  // around one ingot, the second way to a locked chest.
  const std::string wd = "default:wood ", i = "default:steel_ingot ";
  EXPECT_EQ(craft(wd + wd + wd + "/" + wd + i + wd + "/" + wd + wd + wd).item.to_string(),
            "default:chest_locked");
}

// The repair, with 65536 as full wear: the picks have 25536 and 15536 left, together 41072, which
// is a wear of 24464. The bonus of 2%, about 1311, brings it to 23153. The empty cell between them
// plays no part.
TEST_F(Recipes, RepairCookingAndFuel) {
  // Two worn picks: their uses together, with a bonus of 2% of a tool's wear.
  EXPECT_EQ(craft_items({"default:pick_steel 1 40000", "", "default:pick_steel 1 50000"})
                .item.to_string(),
            "default:pick_steel 1 23153");
  EXPECT_EQ(craft_items({"default:pick_steel 1 100", "default:pick_steel 1 100"}).item.to_string(),
            "default:pick_steel");  // never below no wear
  // Two different tools do not repair each other, even with equal wear.
  EXPECT_TRUE(craft_items({"default:pick_steel 1 100", "default:pick_wood 1 100"}).item.empty());

  EXPECT_EQ(cook("default:iron_lump").item.to_string(), "default:steel_ingot");
  EXPECT_EQ(cook("default:iron_lump").time, 3);
  // No recipe names desert sand itself: glass is cooked from group:sand, as the craft guide test
  // shows.
  EXPECT_EQ(cook("default:desert_sand").item.to_string(), "default:glass");
  EXPECT_EQ(cook("default:mossycobble").item.to_string(), "default:stone");
  EXPECT_TRUE(cook("default:stone").item.empty());

  // Zero marks items that must not burn. Only default:grass_1 is a fuel, so default:grass_2 gives
  // 0.
  const std::pair<const char*, double> fuel[] = {
      {"default:aspen_tree", 22},  {"default:tree", 30},        {"default:jungletree", 38},
      {"default:aspen_wood", 5},   {"default:junglewood", 9},   {"default:sapling", 10},
      {"default:fence_wood", 15},  {"default:coal_lump", 40},   {"default:coalblock", 370},
      {"default:lava_source", 60}, {"default:jungleleaves", 1}, {"default:grass_1", 2},
      {"default:stone", 0},        {"default:grass_2", 0},
  };
  for (const auto& [item, seconds] : fuel) {
    SCOPED_TRACE(item);
    EXPECT_EQ(burns(item), seconds);
  }
  // A block is worth more than its nine lumps: 370 against 9 * 40 = 360.
  EXPECT_GT(burns("default:coalblock"), 9 * burns("default:coal_lump"));
}

TEST_F(Recipes, TheCraftGuideFindsRecipesByOutput) {
  const auto wood = api().get_all_craft_recipes("default:wood");
  // Fatal, because the next lines index both entries. The search goes by item name, so the recipe
  // for eight planks and the one for a single plank are both found.
  ASSERT_EQ(wood.size(), 2u);
  EXPECT_EQ(wood[0].items, std::vector<std::string>{"default:tree"});
  EXPECT_EQ(wood[1].items, std::vector<std::string>{"default:bush_stem"});
  EXPECT_EQ(api().get_all_craft_recipes("default:axe_steel").size(), 2u);
  EXPECT_EQ(api().get_all_craft_recipes("default:chest_locked").size(), 2u);
  const auto glass = api().get_craft_recipe("default:glass");
  ASSERT_TRUE(glass);
  EXPECT_EQ(glass->method, CraftMethod::cooking);
  // The group is reported as the recipe has it, not resolved to one of its members.
  EXPECT_EQ(glass->items, std::vector<std::string>{"group:sand"});
  EXPECT_EQ(api().get_craft_recipe("default:rail")->width, 3);
  EXPECT_FALSE(api().get_craft_recipe("default:dirt"));
}

class Crafting : public BaseWorld {
 protected:
  // Takes up to nine cells and replaces the whole craft list, so leftovers of an earlier grid
  // disappear. The list is written directly, so the preview has to be refreshed by hand.
  void grid(std::vector<std::string> cells) {
    std::vector<ItemStack> list(9);
    for (size_t i = 0; i < cells.size(); ++i) list[i] = ItemStack::parse(cells[i], &api().items);
    inv().set_list("craft", list);
    update_craft_preview(api(), "p1");
  }
  std::vector<std::string> grid_now() {
    std::vector<std::string> out;
    for (const auto& s : inv().get_list("craft")) out.push_back(s.to_string());
    return out;
  }
};

TEST_F(Crafting, TakesTheInputsAndGivesTheOutput) {
  grid({"", "default:tree 2"});
  EXPECT_EQ(inv().get_stack("craftpreview", 0).to_string(), "default:wood 8");
  // Asks for five crafts with two trees in the grid: it makes two and still succeeds, giving 2 * 8
  // = 16 planks.
  const auto r = client_craft(api(), "p1", 5);
  ASSERT_TRUE(r.ok) << r.refusal;
  EXPECT_EQ(r.crafted.size(), 2u);  // the grid ran out
  EXPECT_EQ(count_in_main("default:wood"), 16);
  EXPECT_EQ(grid_now(), std::vector<std::string>(9));
  EXPECT_TRUE(inv().get_stack("craftpreview", 0).empty());
  // Counts crafts, not items: 2, not 16.
  EXPECT_EQ(api().stats.get("player|craft|p1"), 2);

  const auto none = client_craft(api(), "p1");
  EXPECT_FALSE(none.ok);
  EXPECT_EQ(none.refusal, "nothing to craft: the craft grid matches no recipe");
}

TEST_F(Crafting, ReplacementsStayWhereTheirInputWas) {
  api().register_craft({.type = CraftType::shapeless,
                        .output = "default:paper 2",
                        .recipe = std::vector<std::string>{"default:papyrus", "default:book"},
                        .replacements = {{"default:book", "default:stick"}}});
  // The cells are in the opposite order to the recipe, which a shapeless recipe allows.
  grid({"default:book", "default:papyrus 2"});
  ASSERT_TRUE(client_craft(api(), "p1").ok);
  EXPECT_EQ(grid_now()[0], "default:stick");  // the book's cell emptied
  EXPECT_EQ(grid_now()[1], "default:papyrus");
  grid({"default:book 2", "default:papyrus"});
  ASSERT_TRUE(client_craft(api(), "p1").ok);
  EXPECT_EQ(grid_now()[0], "default:book");  // still taken: the stick goes to main
  // Only the second craft's stick is counted. The first one stayed in the grid and was overwritten
  // by the next grid() call.
  EXPECT_EQ(count_in_main("default:stick"), 1);
}

TEST_F(Crafting, CallbacksAndRefusals) {
  std::vector<std::string> seen;
  // Returning no stack leaves the predicted output as it is.
  api().register_craft_predict([&](ItemStack s, const std::string& name, std::vector<ItemStack>) {
    seen.push_back("predict " + name + " " + s.to_string());
    return std::optional<ItemStack>();
  });
  // Returning a stack replaces the output: p1 gets three sticks and no wood. old is the grid
  // before anything was taken, so old[0] is still the tree.
  api().register_on_craft([&](ItemStack s, const std::string&, std::vector<ItemStack> old) {
    seen.push_back("craft " + s.to_string() + " from " + old[0].to_string());
    return std::optional<ItemStack>(ItemStack("default:stick", 3));
  });
  grid({"default:tree"});
  const auto r = client_craft(api(), "p1");
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.crafted, std::vector<ItemStack>{ItemStack("default:stick", 3)});
  EXPECT_EQ(count_in_main("default:stick"), 3);
  EXPECT_EQ(seen, (std::vector<std::string>{"predict p1 default:wood 8",
                                            "craft default:wood 8 from default:tree"}));

  // A full main list: nothing is taken.
  inv().set_list("main", std::vector<ItemStack>(32, ItemStack("default:dirt", 99)));
  grid({"default:tree"});
  const auto full = client_craft(api(), "p1");
  EXPECT_FALSE(full.ok);
  // The refusal names the wood, not the sticks the callback would give, so room is checked for the
  // recipe's own output.
  EXPECT_EQ(full.refusal, "no room in main for default:wood 8");
  EXPECT_EQ(grid_now()[0], "default:tree");

  // Main is still full and the tree still in the grid, so this refusal also shows that the
  // privilege is checked before the room.
  api().get_auth_handler()->set_privileges("p1", {});
  EXPECT_EQ(client_craft(api(), "p1").refusal, "p1 lacks the privilege interact");
}

}  // namespace

}  // namespace kel::test
