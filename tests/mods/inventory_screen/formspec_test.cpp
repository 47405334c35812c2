// The form builder, the encoded names, the layouts, the item filter and sorting.
#include <gtest/gtest.h>

#include "tests/mods/inventory_screen/screen_world.hpp"

namespace kel::test {
namespace {

using mods::inventory_screen::demangle_for_formspec;
using mods::inventory_screen::mangle_for_formspec;

// A character that is neither a letter nor a digit becomes its code between two underscores. The
// underscore is encoded too, as _95_, so that a plain name containing one cannot be mistaken for a
// code when decoded.
TEST(InventoryScreenNames, EncodedNamesDecodeBackAndBadCodesFail) {
  const struct {
    std::string plain, encoded;
  } cases[] = {
      {"default:stone", "default_58_stone"},
      {"a_b", "a_95_b"},
      {"group:wood,tree", "group_58_wood_44_tree"},
      {"Ab9", "Ab9"},
      {"\xff", "_255_"},
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(mangle_for_formspec(c.plain), c.encoded);
    // Decoding returns an optional; a failed decode would be unequal to the plain text, so this
    // also checks success.
    EXPECT_EQ(demangle_for_formspec(c.encoded), c.plain) << c.encoded;
  }
  // Text that is no code stays as it is; a code above 255 fails.
  EXPECT_EQ(demangle_for_formspec("a_b_c"), "a_b_c");
  EXPECT_EQ(demangle_for_formspec("x_"), "x_");
  EXPECT_EQ(demangle_for_formspec("_256_"), std::nullopt);
  // A number with this many digits has to fail like 256 does, not wrap round to some valid code.
  EXPECT_EQ(demangle_for_formspec("_99999999999_"), std::nullopt);
}

using InventoryScreenForm = ScreenWorld;

// Joining alone must leave a complete form and state. Without creative the list holds items that
// have a recipe, sorted by name; stone is among them because cooking counts as a recipe.
TEST_F(InventoryScreenForm, JoinInstallsTheCraftPageWithTheItemsThatHaveRecipes) {
  EXPECT_EQ(state().current_page, "craft");
  EXPECT_EQ(state().filtered_items_list,
            (std::vector<std::string>{"test:pick", "test:stick", "test:stone", "test:wood"}));
  EXPECT_EQ(state().current_index, 1);
  EXPECT_EQ(state().current_craft_direction, "recipe");
  EXPECT_TRUE(form().starts_with("size[14,10]background[-0.19,-0.25;14.4,10.75;ui_form_bg.png]"));
  EXPECT_TRUE(has("list[current_player;craft;2,0.6;3,3;]"));
  EXPECT_TRUE(has("list[detached:trash;main;7,2.6;1,1;]"));
  // The player is not creative yet, so the form must not mention the refill slot.
  EXPECT_FALSE(has("refill"));
  EXPECT_TRUE(
      has("item_image_button[8.2,0.75;0.81,0.81;test:pick;item_button_nochange_test_58_pick;]"));
  EXPECT_TRUE(has("label[8.2,0.1;Page: 1 of 1]"));
  EXPECT_TRUE(has("field[9.5,8.325;3,1;searchbox;;]"));
  // The page buttons in registration order, each with its tooltip.
  EXPECT_TRUE(
      has("image_button[0.4,9;0.8,0.8;ui_craft_icon.png;craft;]tooltip[craft;Crafting Grid]"
          "image_button[1.05,9;0.8,0.8;ui_craftguide_icon.png;craftguide;]"));
  EXPECT_TRUE(has("image_button[4.3,9;0.8,0.8;ui_trash_icon.png;clear_inv;]"));
  // The text parses: nothing unknown to the form language.
  const forms::Form parsed = forms::parse_form(form());
  for (const auto& e : parsed.elements) EXPECT_FALSE(std::holds_alternative<forms::Unknown>(e));
}

TEST_F(InventoryScreenForm, CreativePlayersSeeTheRefillSlotOnItsFrameAndEveryItem) {
  grant("p1", {"creative"});
  // The filtered list is stored in the state, so a new privilege shows in it after the filter has
  // run again.
  screen().apply_filter(player, "", "nochange");
  screen().set_inventory_formspec(player, "craft");
  EXPECT_TRUE(has("background[0,2.6;1,1;ui_single_slot.png]"));
  EXPECT_TRUE(has("label[0,2.1;Refill:]list[detached:p1refill;main;0,2.6;1,1;]"));
  // Items without a recipe too, but never hidden ones or those without a description.
  EXPECT_EQ(state().filtered_items_list,
            (std::vector<std::string>{"test:cobble", "test:pick", "test:pinewood", "test:stick",
                                      "test:stone", "test:tree", "test:wood"}));
}

// The text is looked for in names and descriptions: "wood" finds the pick through "Wooden
// Pickaxe". The active filter keeps the case as typed, although matching ignores it.
TEST_F(InventoryScreenForm, FilterIgnoresCaseMatchesDescriptionsAndGroups) {
  grant("p1", {"creative"});
  EXPECT_EQ(filter("WOOD"), filter("wood"));
  EXPECT_EQ(filter("wood"), (std::vector<std::string>{"test:pick", "test:pinewood", "test:wood"}));
  // The two calls inside the first comparison may run in either order, so the stored filter is
  // checked after the separate call.
  EXPECT_EQ(state().activefilter, "wood");
  EXPECT_EQ(filter("Planks"), (std::vector<std::string>{"test:pinewood", "test:wood"}));
  EXPECT_EQ(state().activefilter, "Planks");
  EXPECT_TRUE(has("label[8.2,0.5;Filter:]label[9.1,0.5;Planks]"));
  // Several groups after "group:" must all be present: stone has cracky and level, whereas cobble
  // has just cracky and is left out.
  EXPECT_EQ(filter("group:cracky,level"), (std::vector<std::string>{"test:stone"}));
  EXPECT_EQ(filter("group:wood"), (std::vector<std::string>{"test:pinewood", "test:wood"}));
  // Pattern characters are plain text.
  EXPECT_TRUE(filter("wo.d").empty());
  EXPECT_TRUE(has("label[8.2,0.1;No matching items]"));
  EXPECT_FALSE(screen().apply_filter(nullptr, "x", "nochange"));
}

TEST_F(InventoryScreenForm, PageCounterAndCellsFollowTheIndex) {
  grant("p1", {"creative"});
  // The number is padded to two digits so that the names sort in numeric order. With the seven
  // visible fixture items this makes 50.
  for (int i = 0; i < 43; ++i) item("many:item" + format("%02d", i), "Many " + std::to_string(i));
  EXPECT_EQ(filter("").size(), 50u);
  api().settings.set("inventory_screen_lite_mode", "true");
  screen().set_inventory_formspec(player, "craft");
  EXPECT_TRUE(has("label[8.2,-0.1;Page: 1 of 3]"));
  // The index counts items from 1, and a page starts at a multiple of 24 plus one: 2 * 24 + 1 = 49
  // is the first item of page 3, leaving items 49 and 50.
  state().current_index = 49;
  screen().set_inventory_formspec(player, "craft");
  EXPECT_TRUE(has("label[8.2,-0.1;Page: 3 of 3]"));
  // Only two cells on the last page.
  size_t cells = 0;
  // Counts the prefix of the field names, which occurs once per cell; the element name
  // item_image_button does not contain it.
  for (size_t at = form().find("item_button_"); at != std::string::npos;
       at = form().find("item_button_", at + 1))
    ++cells;
  EXPECT_EQ(cells, 2u);
  EXPECT_TRUE(has("item_image_button[8.2,0.72;0.81,0.81;test:tree;"));
}

// The layout is worked out on each call from the setting and the player's privileges, so ui_full
// brings back the full one while the setting stays on.
TEST_F(InventoryScreenForm, LiteLayoutUnlessThePlayerHoldsUiFull) {
  api().settings.set("inventory_screen_lite_mode", "true");
  const auto [lite, is_lite] = screen().get_per_player_formspec("p1");
  EXPECT_TRUE(is_lite);
  EXPECT_EQ(lite.items_per_page, 24);
  EXPECT_EQ(lite.pagecols, 4);
  screen().set_inventory_formspec(player, "craft");
  EXPECT_TRUE(form().starts_with("size[11,7.7]background[-0.19,-0.2;11.4,8.4;ui_form_bg.png]"));
  // craft, craftguide, clear_inv: the home and time buttons are left out.
  EXPECT_TRUE(has("image_button[8.2,6.5;0.8,0.8;ui_craft_icon.png;craft;]"));
  // Buttons are 0.65 apart from 8.2, so the third place is 9.5; the left-out buttons leave no gap
  // before it.
  EXPECT_TRUE(has("image_button[9.5,6.5;0.8,0.8;ui_trash_icon.png;clear_inv;]"));
  EXPECT_FALSE(has("misc_set_day"));
  EXPECT_FALSE(has("rewind3"));
  EXPECT_TRUE(has("image_button[10.15,5.8;0.8,0.8;ui_skip_forward_icon.png;end_list;]"));
  filter("nothing such");
  EXPECT_TRUE(has("No matches."));

  grant("p1", {"ui_full"});
  EXPECT_FALSE(screen().get_per_player_formspec("p1").second);
  EXPECT_EQ(screen().get_per_player_formspec("p1").first.items_per_page, 80);
}

// Four buttons fit a row: the fourth is at 8.2 + 3 * 0.65 = 10.15, and the fifth returns to 8.2,
// one row of 0.7 lower. A button without a tooltip text still gets an empty tooltip element.
TEST_F(InventoryScreenForm, LiteButtonsFromTheFifthFormASecondRow) {
  api().settings.set("inventory_screen_lite_mode", "true");
  for (const char* b : {"x1", "x2"}) {
    packages::inventory_toolkit::ButtonDef def;
    def.image = std::string(b) + ".png";
    screen().register_button(b, def);
  }
  screen().set_inventory_formspec(player, "craft");
  // Buttons 4 and 5 (x1, x2) after craft, craftguide, clear_inv.
  EXPECT_TRUE(has("image_button[10.15,6.5;0.8,0.8;x1.png;x1;]tooltip[x1;]"));
  EXPECT_TRUE(has("image_button[8.2,7.2;0.8,0.8;x2.png;x2;]"));
}

TEST_F(InventoryScreenForm, UnknownPageGivesAnEmptyFormAndHonoursPageFlags) {
  // The unknown name is stored as the current page even though there is nothing to draw for it.
  screen().set_inventory_formspec(player, "nosuchpage");
  EXPECT_EQ(form(), "");
  EXPECT_EQ(state().current_page, "nosuchpage");
  EXPECT_EQ(screen().get_formspec(nullptr, "craft"), "");

  // The two false flags of the result leave out the player's main list and the search box; the
  // page buttons are drawn regardless.
  screen().register_page(
      "bare", {[](Player&, const packages::inventory_toolkit::Layout&) {
        return packages::inventory_toolkit::PageResult{"label[0,0;Bare]", false, false};
      }});
  screen().set_inventory_formspec(player, "bare");
  EXPECT_TRUE(has("label[0,0;Bare]"));
  EXPECT_FALSE(has("list[current_player;main"));
  EXPECT_FALSE(has("searchbox"));
  EXPECT_TRUE(has("tooltip[clear_inv;Clear inventory]"));
}

// Here a comma means either group, unlike in the filter, where an item needs all of them. A rating
// of 0 still counts as membership.
TEST_F(InventoryScreenForm, ItemsInGroupListsEveryRatingOncePerGroup) {
  item("test:zero", "Zero", {{"wood", 0}});
  auto items = screen().items_in_group("wood,tree");
  // Sorted by the test, so no order of the returned names is promised.
  std::sort(items.begin(), items.end());
  EXPECT_EQ(items,
            (std::vector<std::string>{"test:pinewood", "test:tree", "test:wood", "test:zero"}));
}

// Stacks are ordered by name and then by wear. The two stacks of 50 stone merge to 100, which
// splits into 99 and 1; the two picks stay apart because a tool stacks to one.
TEST_F(InventoryScreenForm, SortInventoryMergesAndNeverLosesItems) {
  item("test:dirt", "Dirt");
  clear_main();
  put("main", 0, "test:stone 50");
  put("main", 3, "test:stone 50");
  put("main", 5, "test:dirt");
  put("main", 6, "test:pick 1 500");
  put("main", 7, "test:pick 1 20");
  screen().sort_inventory(player->inventory());
  const auto list = player->inventory().get_list("main");
  ASSERT_EQ(list.size(), 32u);
  EXPECT_EQ(list[0].to_string(), "test:dirt");
  EXPECT_EQ(list[1].to_string(), "test:pick 1 20");
  EXPECT_EQ(list[2].to_string(), "test:pick 1 500");
  EXPECT_EQ(list[3].to_string(), "test:stone 99");
  EXPECT_EQ(list[4].to_string(), "test:stone");
  EXPECT_TRUE(list[5].empty());

  // An oversized stack that would need more slots than the list has: left as it was.
  Inventory small(&api().items);
  // 150 stones need two stacks of at most 99 but the list has one slot, so sorting must give up
  // without changing it instead of dropping 51.
  small.set_list("main", {ItemStack("test:stone", 150)});
  screen().sort_inventory(small);
  EXPECT_EQ(small.get_list("main"), (std::vector<ItemStack>{ItemStack("test:stone", 150)}));
}

}  // namespace
}  // namespace kel::test
