// The craft guide page, the grid filler and the give-me buttons.
#include <gtest/gtest.h>

#include "tests/mods/inventory_screen/screen_world.hpp"

namespace kel::test {
namespace {

using InventoryScreenGuide = ScreenWorld;

// The cobble is made by no recipe but is the input of the cooking recipe for stone, so one item
// covers both the empty recipe view and a usage view.
TEST_F(InventoryScreenGuide, AnItemWithoutRecipesShowsTheNoRecipeView) {
  grant("p1", {"creative"});
  // The guide has to be open before the click: on the craft page a creative player would be given
  // a stack instead of seeing the item.
  screen().set_inventory_formspec(player, "craftguide");
  EXPECT_TRUE(has("label[0,0.1;Crafting Guide]listcolors[#00000000;#00000000]image_button["));
  // The field name holds the direction, here nochange, followed by the encoded item name, in which
  // _58_ stands for the colon.
  submit({{"item_button_nochange_test_58_cobble", ""}});
  EXPECT_EQ(state().current_item, "test:cobble");
  EXPECT_TRUE(has("textarea[0.3,3.5;10,1;;Result: test:cobble;]"));
  EXPECT_TRUE(
      has("label[5.5,2.95;No recipes]image[4.5,0.6;1.1,1.1;ui_no.png]"
          "item_image_button[6.500000,0.600000;1.100000,1.100000;test:cobble 1;"
          "item_button_usage_test_58_cobble;]"));
  EXPECT_FALSE(has("Give me:"));
  // The new set must repeat creative because it replaces the old one. The form text does not
  // follow a privilege change by itself, so the page is built again before it is searched.
  grant("p1", {"creative", "give"});
  screen().set_inventory_formspec(player, "craftguide");
  EXPECT_TRUE(has("label[0,2.7;Give me:]button[0,3.3;0.6,0.5;craftguide_giveme_1;1]"));
  // Its usages: the cooking recipe, one cell, no fill row.
  submit({{"item_button_usage_test_58_cobble", ""}});
  EXPECT_TRUE(has("textarea[0.3,3.5;10,1;;Ingredient: test:cobble;]"));
  EXPECT_TRUE(
      has(" image[5.700000,0.650000;0.500000,0.500000;default_furnace_front.png]"
          "label[5.5,1.6;Cooking]"));
  EXPECT_TRUE(
      has("item_image_button[4.500000,0.600000;1.100000,1.100000;test:cobble 1;"
          "item_button_recipe_test_58_cobble;]"));
  EXPECT_FALSE(has("To craft grid:"));
}

// The fixture already gives the pick one recipe, so this second one makes the "1 of 2" counter and
// the alternate buttons appear. The fixture's recipe was registered first and is the one shown
// first.
TEST_F(InventoryScreenGuide, AThreeByThreeRecipeWithAlternatesAndGroupCells) {
  shaped("test:pick", Rows{{"test:stick", "test:stick", "test:stick"}, {"", "", ""}, {"", "", ""}});
  submit({{"item_button_nochange_test_58_pick", ""}});
  EXPECT_TRUE(
      has("label[5.5,2.2;Recipe 1 of 2]"
          "image_button[5.5,2.6;1,1;ui_left_icon.png;alternate_prev;]"
          "image_button[6.5,2.6;1,1;ui_right_icon.png;alternate;]"
          "tooltip[alternate_prev;Show previous recipe]tooltip[alternate;Show next recipe]"));
  EXPECT_TRUE(
      has("label[0,1.5;To craft grid:]button[0,2.1;0.6,0.5;craftguide_craft_1;1]"
          "button[0.6,2.1;0.7,0.5;craftguide_craft_10;10]"
          "button[1.3,2.1;0.8,0.5;craftguide_craft_max;All]"));
  // Columns at 2.5, 3.5, 4.5; the group of two planks shows its representative with "G".
  EXPECT_TRUE(
      has("item_image_button[2.500000,0.600000;1.100000,1.100000;test:pinewood;"
          "item_button_recipe_group_58_wood;G]"
          "tooltip[item_button_recipe_group_58_wood;Any item belonging to the wood group]"));
  // Column and row steps are one unit from 2.5 and 0.6, so the stick in the middle of the second
  // row lands at 3.5 and 1.6.
  EXPECT_TRUE(
      has("item_image_button[3.500000,1.600000;1.100000,1.100000;test:stick 1;"
          "item_button_recipe_test_58_stick;]"));
  // An empty recipe cell is still drawn, as a blank image button without a name, to keep the
  // grid's shape.
  EXPECT_TRUE(has("image_button[2.5,1.6;1.1,1.1;ui_blank_image.png;;]"));
  EXPECT_TRUE(
      has("item_image_button[6.500000,0.600000;1.100000,1.100000;test:pick 1;"
          "item_button_usage_test_58_pick;]"));
  submit({{"alternate", ""}});
  EXPECT_TRUE(has("label[5.5,2.2;Recipe 2 of 2]"));
}

// Checks the first cell's size as recipes outgrow three cells a side, and the text shown when
// either the width (17) or the height (10) is too much.
TEST_F(InventoryScreenGuide, LargeRecipesScaleDownOrShowTheTooLargeText) {
  const struct {
    int w, h;
    const char* cell;  // the first cell's button, or the text
  } cases[] = {
      {4, 4, "item_image_button[2.500000,0.600000;0.866250,0.866250;test:stick 1;"},
      {6, 6, "item_image_button[2.400000,0.600000;0.734375,0.687500;test:stick 1;"},
      {17, 1, "label[2,0.6;This recipe is too\nlarge to be displayed.]"},
      {3, 10, "label[2,0.6;This recipe is too\nlarge to be displayed.]"},
  };
  for (const auto& c : cases) {
    // The widths in the table differ, so every case gets an item of its own with a single recipe.
    item("big:x" + std::to_string(c.w), "Big");
    shaped("big:x" + std::to_string(c.w),
           Rows(static_cast<size_t>(c.h), std::vector<std::string>(c.w, "test:stick")));
    submit({{"item_button_nochange_big_58_x" + std::to_string(c.w), ""}});
    EXPECT_TRUE(has(c.cell)) << c.w << "x" << c.h << ": " << form();
    // The 3 by 10 case is left out of this check, so nothing is claimed here about its fill row.
    if (c.w > 3) {
      EXPECT_FALSE(has("To craft grid:")) << c.w;
    }
  }
}

// Five planks for four cells: the first click puts one in each cell and leaves one over, and the
// "All" click can then add just that last plank to the first cell.
TEST_F(InventoryScreenGuide, FillingTakesOneItemPerCellAndPass) {
  clear_main();
  shaped("test:tree", Rows{{"test:wood", "test:wood"}, {"test:wood", "test:wood"}});
  put("main", 3, "test:wood 5");
  submit({{"item_button_nochange_test_58_tree", ""}});
  submit({{"craftguide_craft_1", ""}});
  EXPECT_EQ(state().current_page, "craft");
  // The recipe is two wide but the grid is three wide, so its second row starts at cell 3 and cell
  // 2 stays empty.
  for (size_t cell : {0, 1, 3, 4}) EXPECT_EQ(slot("craft", cell).to_string(), "test:wood");
  EXPECT_EQ(slot("main", 3).to_string(), "test:wood");
  EXPECT_TRUE(slot("craft", 2).empty());
  // The first fill has switched to the craft page, yet the chosen item is still kept in the
  // player's state, so a second fill works without another click on it.
  submit({{"craftguide_craft_max", ""}});
  EXPECT_EQ(slot("craft", 0).to_string(), "test:wood 2");
  EXPECT_TRUE(slot("main", 3).empty());
  EXPECT_TRUE(has("list[current_player;craft;2,0.6;3,3;]"));
}

// Up to ten passes over cells 0, 1, 2, 4 and 7. Pass one adds one item to each cell; pass two
// gives cell 1 the last pinewood and cell 4 the last stick; pass three adds the last planks to
// cell 0. Cell 2 stays at one pinewood, although other planks were left in pass two, because it
// does not mix items.
TEST_F(InventoryScreenGuide, GroupCellsTakeAnyMemberButThenOnlyThatItem) {
  clear_main();
  put("main", 0, "test:pinewood 3");
  put("main", 1, "test:wood 3");
  put("main", 2, "test:stick 3");
  put("craft", 0, "test:wood");
  submit({{"item_button_nochange_test_58_pick", ""}});
  submit({{"craftguide_craft_10", ""}});
  // Cell 1 held planks: it gets only planks; the other group cells take the first member
  // and then only more of it.
  EXPECT_EQ(slot("craft", 0).to_string(), "test:wood 4");
  EXPECT_EQ(slot("craft", 1).to_string(), "test:pinewood 2");
  EXPECT_EQ(slot("craft", 2).to_string(), "test:pinewood");
  EXPECT_EQ(slot("craft", 4).to_string(), "test:stick 2");
  EXPECT_EQ(slot("craft", 7).to_string(), "test:stick");
}

TEST_F(InventoryScreenGuide, ShapelessRecipesFillThreeToARow) {
  clear_main();
  item("test:mix", "Mix");
  shapeless("test:mix", {"test:stick", "test:stick", "test:stick", "test:stick", "test:stick"});
  put("main", 0, "test:stick 20");
  submit({{"item_button_nochange_test_58_mix", ""}});
  // The fraction is dropped, so 2.7 means two passes: five cells take two sticks each, and 20 - 10
  // = 10 remain.
  submit({{"craftguide_craft_2.7", ""}});
  for (size_t cell : {0, 1, 2, 3, 4}) EXPECT_EQ(slot("craft", cell).to_string(), "test:stick 2");
  EXPECT_TRUE(slot("craft", 5).empty());
  EXPECT_EQ(slot("main", 0).to_string(), "test:stick 10");
}

// The first request comes without the give privilege and must leave the inventory empty. Later
// ones accept a whole number in any notation, so 1e3 gives 1000, while zero, negative, fractional,
// non-numeric and too large counts give nothing.
TEST_F(InventoryScreenGuide, GiveMeNeedsGiveAndTakesWholeCounts) {
  clear_main();
  submit({{"item_button_nochange_test_58_wood", ""}});
  submit({{"craftguide_giveme_99", ""}});
  EXPECT_TRUE(player->inventory().is_empty("main"));
  grant("p1", {"give"});
  const struct {
    const char* count;
    int given;
  } cases[] = {
      {"10", 10}, {"1", 1}, {"0", 0}, {"-5", 0}, {"1.5", 0}, {"x", 0}, {"70000", 0}, {"1e3", 1000},
  };
  for (const auto& c : cases) {
    clear_main();
    submit({{std::string("craftguide_giveme_") + c.count, ""}});
    int n = 0;
    // Sums over the whole list, since 1000 items do not fit one stack of 99 and are spread over
    // several slots.
    for (const auto& s : player->inventory().get_list("main")) n += s.count;
    EXPECT_EQ(n, c.given) << c.count;
  }
  // What does not fit is not given.
  for (size_t i = 0; i < 31; ++i) put("main", i, "test:stone 99");
  submit({{"craftguide_giveme_65535", ""}});
  EXPECT_EQ(slot("main", 31).to_string(), "test:wood 99");
}

}  // namespace
}  // namespace kel::test
