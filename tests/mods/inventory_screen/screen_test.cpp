// The handling of the inventory form: search text, page buttons, paging, item clicks,
// search buttons and recipe alternates; the refill slot's hooks.
#include <gtest/gtest.h>

#include "tests/mods/inventory_screen/screen_world.hpp"

namespace kel::test {
namespace {

using InventoryScreenFields = ScreenWorld;

// The form name reaches just the inventory handler; the craft guide handler is given the same
// fields and finds nothing to act on among them.
TEST_F(InventoryScreenFields, OtherFormNamesChangeNothing) {
  submit({{"searchbox", "x"}, {"craftguide", ""}, {"forward1", ""}}, "nodemeta:0,0,0");
  EXPECT_EQ(state().current_searchbox, "");
  EXPECT_EQ(state().current_page, "craft");
  EXPECT_TRUE(sounds().empty());
}

TEST_F(InventoryScreenFields, TypingIsKeptAndAPageButtonEndsTheHandling) {
  // The text is stored before the buttons are looked at, and the page button then ends the
  // handling, so the search button in the same submission has no effect.
  submit({{"searchbox", "WOOD"}, {"craftguide", ""}, {"searchbutton", ""}});
  EXPECT_EQ(state().current_searchbox, "WOOD");
  EXPECT_EQ(state().activefilter, "");  // the filter runs only on the search button
  EXPECT_EQ(state().current_page, "craftguide");
  EXPECT_EQ(sounds(), (std::vector<std::string>{"click@0.1"}));

  submit({{"searchbox", "WOOD"}, {"searchbutton", ""}});
  EXPECT_EQ(state().activefilter, "WOOD");
  // Pinewood matches the text as well but has no recipe, so a player without creative does not see
  // it.
  EXPECT_EQ(state().filtered_items_list, (std::vector<std::string>{"test:pick", "test:wood"}));
  EXPECT_EQ(sounds(), (std::vector<std::string>{"paperflip2@1"}));
  EXPECT_TRUE(has("searchbox;;WOOD]"));

  // No search text is sent, so the empty searchbox value comes from the reset itself; the list
  // returns to the four items with recipes.
  submit({{"searchresetbutton", ""}});
  EXPECT_EQ(state().current_searchbox, "");
  EXPECT_EQ(state().activefilter, "");
  EXPECT_EQ(state().filtered_items_list.size(), 4u);
  EXPECT_EQ(sounds(), (std::vector<std::string>{"click@0.1"}));
}

TEST_F(InventoryScreenFields, PagingMovesByPagesWithinTheList) {
  grant("p1", {"creative"});
  for (int i = 0; i < 43; ++i) item("many:item" + format("%02d", i), "Many");
  api().settings.set("inventory_screen_lite_mode", "true");  // 24 a page: 50 items, 3 pages
  filter("");
  // Drops whatever sounds have been recorded so far, so that each step below counts its own.
  sounds();
  const struct {
    Fields fields;
    int64_t index;
    bool sound;
  } steps[] = {
      {{{"rewind1", ""}}, 1, false},
      {{{"forward3", ""}}, 49, true},
      {{{"forward1", ""}}, 49, false},
      {{{"rewind1", ""}}, 25, true},
      {{{"start_list", ""}, {"forward1", ""}}, 25, false},
      {{{"end_list", ""}}, 49, true},
      {{{"start_list", ""}}, 1, true},
  };
  // The steps share one state, each starting from the index the last one left. Three pages forward
  // from 1 would be 73 and stops at 49, the start of the last page. With start_list and forward1
  // together, 25 goes to 1 and back to 25; since the index ends where it began, no sound is
  // played.
  for (const auto& s : steps) {
    submit(s.fields);
    EXPECT_EQ(state().current_index, s.index) << s.fields.begin()->first;
    EXPECT_EQ(sounds().size(), s.sound ? 1u : 0u) << s.fields.begin()->first;
  }
  // An empty list has one page: nothing moves.
  filter("nothing such");
  // The index stays at 1 even though no item has that number, so later paging still starts from a
  // valid position.
  submit({{"forward1", ""}});
  EXPECT_EQ(state().current_index, 1);
  EXPECT_TRUE(sounds().empty());
}

TEST_F(InventoryScreenFields, ItemClicksOpenTheGuideOrGiveACreativePlayerAStack) {
  // Not creative: the guide, whatever page is shown.
  submit({{"item_button_nochange_test_58_stick", ""}});
  EXPECT_EQ(state().current_page, "craftguide");
  EXPECT_EQ(state().current_item, "test:stick");
  EXPECT_EQ(state().alternate, 1);
  EXPECT_EQ(sounds(), (std::vector<std::string>{"click@0.1"}));
  // The shown item's button carries the other direction.
  EXPECT_TRUE(has("item_button_usage_test_58_stick;]"));
  // Clicking the shown item's own button turns the guide from how it is made to what it is used
  // for, and the button then offers the way back.
  submit({{"item_button_usage_test_58_stick", ""}});
  EXPECT_EQ(state().current_craft_direction, "usage");
  EXPECT_TRUE(has("item_button_recipe_test_58_stick;]"));

  // Creative on the craft page: a full stack when it fits.
  grant("p1", {"creative"});
  clear_main();
  // The guide is still the current page from the clicks above; the craft page must be shown for a
  // click to give a stack.
  screen().set_inventory_formspec(player, "craft");
  submit({{"item_button_nochange_test_58_cobble", ""}});
  EXPECT_EQ(slot("main", 0).to_string(), "test:cobble 99");
  submit({{"item_button_nochange_test_58_pick", ""}});
  // A full stack of the pick is a single one, as tools stack to one.
  EXPECT_EQ(slot("main", 1).to_string(), "test:pick");
  EXPECT_EQ(state().current_page, "craft");
  // Only registered items that the list would show; nothing when there is no room.
  for (const char* f :
       {"item_button_nochange_test_58_hidden", "item_button_nochange_test_58_nodesc",
        "item_button_nochange_no_58_such", "item_button_nochange__256_"}) {
    // In turn: an item in the hidden group, one without a description, an unregistered name and a
    // name whose code does not decode. Slot 2 is the first free one after the cobble and the pick,
    // so a wrongly given stack would land there.
    submit({{f, ""}});
    EXPECT_TRUE(slot("main", 2).empty()) << f;
  }
  for (size_t i = 0; i < 32; ++i) put("main", i, "test:stone 99");
  submit({{"item_button_nochange_test_58_wood", ""}});
  EXPECT_EQ(slot("main", 31).to_string(), "test:stone 99");
}

// A group cell names no single item, so clicking it searches for the group and leaves the chosen
// item and page alone. The player is not creative, hence just test:wood in the result.
TEST_F(InventoryScreenFields, AGroupClickFiltersAndKeepsTheGuide) {
  submit({{"item_button_nochange_test_58_pick", ""}});
  sounds();
  submit({{"item_button_recipe_group_58_wood", ""}});
  EXPECT_EQ(state().current_searchbox, "group:wood");
  EXPECT_EQ(state().activefilter, "group:wood");
  EXPECT_EQ(state().filtered_items_list, (std::vector<std::string>{"test:wood"}));
  EXPECT_EQ(state().current_item, "test:pick");
  EXPECT_EQ(state().current_page, "craftguide");
  EXPECT_TRUE(has("searchbox;;group:wood]"));
  EXPECT_EQ(sounds(), (std::vector<std::string>{"click@0.1"}));
}

TEST_F(InventoryScreenFields, AlternatesWrapBothWays) {
  // With the fixture's recipe the stick now has three, so going forward from 1 gives 2, 3, 1 and
  // going back gives 3, 2, 1.
  shaped("test:stick 2", Rows{{"test:tree"}});
  shapeless("test:stick", {"test:wood"});
  submit({{"item_button_nochange_test_58_stick", ""}});
  std::vector<int64_t> seen;
  for (int i = 0; i < 3; ++i) {
    submit({{"alternate", ""}});
    seen.push_back(state().alternate);
  }
  for (int i = 0; i < 3; ++i) {
    submit({{"alternate_prev", ""}});
    seen.push_back(state().alternate);
  }
  EXPECT_EQ(seen, (std::vector<int64_t>{2, 3, 1, 3, 2, 1}));
  // Both fields: "alternate" wins. One recipe only: just the click.
  submit({{"alternate", ""}, {"alternate_prev", ""}});
  // From 1, going forward gives 2 and going back would have given 3, so the value shows which
  // field was used.
  EXPECT_EQ(state().alternate, 2);
  // Choosing another item sets the alternate back to 1; the planks have one recipe, so there is
  // nothing to step to.
  submit({{"item_button_nochange_test_58_wood", ""}});
  sounds();
  submit({{"alternate", ""}});
  EXPECT_EQ(state().alternate, 1);
  EXPECT_EQ(sounds(), (std::vector<std::string>{"click@0.1"}));
}

// The fields lack a direction or a name, spell the direction with a capital, or carry a code above
// 255. The search button's sound proves that the handling went past them, and the lack of a click
// proves that they did not count.
TEST_F(InventoryScreenFields, BadItemFieldsCountAsNoClickAndTheHandlingGoesOn) {
  for (const char* f : {"item_button_", "item_button_nochange", "item_button_Recipe_test_58_stick",
                        "item_button_recipe_test_58_stick_999_"}) {
    submit({{f, ""}, {"searchbutton", ""}});
    EXPECT_EQ(state().current_page, "craft") << f;
    EXPECT_EQ(sounds(), (std::vector<std::string>{"paperflip2@1"})) << f;
  }
}

TEST_F(InventoryScreenFields, RefillSlotIsThePlayersOwnAndGoesAtLeave) {
  DetachedInventory* refill = api().find_detached_inventory("p1refill");
  ASSERT_NE(refill, nullptr);
  EXPECT_EQ(refill->player_name, "p1");
  EXPECT_EQ(refill->inventory.get_size("main"), 1u);
  const ItemStack stone("test:stone", 5);
  // The hook returns how many items may be put in: none without creative, and the whole stack of
  // five with it.
  EXPECT_EQ(refill->callbacks.allow_put(refill->inventory, "main", 0, stone, player), 0);
  grant("p1", {"creative"});
  EXPECT_EQ(refill->callbacks.allow_put(refill->inventory, "main", 0, stone, player), 5);
  // The hooks are called by hand, so the test must first place the stack itself, as on_put works
  // on what the slot already holds.
  refill->inventory.set_stack("main", 0, stone);
  refill->callbacks.on_put(refill->inventory, "main", 0, stone, player);
  EXPECT_EQ(refill->inventory.get_stack("main", 0).to_string(), "test:stone 99");
  EXPECT_EQ(sounds(), (std::vector<std::string>{"electricity@1"}));

  // The shared trash slot empties itself.
  DetachedInventory* trash = api().find_detached_inventory("trash");
  ASSERT_NE(trash, nullptr);
  EXPECT_EQ(trash->player_name, "");
  trash->inventory.set_stack("main", 0, stone);
  trash->callbacks.on_put(trash->inventory, "main", 0, stone, player);
  EXPECT_TRUE(trash->inventory.is_empty("main"));
  EXPECT_EQ(sounds(), (std::vector<std::string>{"trash@1"}));

  api().leave_player("p1");
  // Leaving removes the slot made for this player; the trash is shared and must outlive them.
  EXPECT_EQ(api().find_detached_inventory("p1refill"), nullptr);
  EXPECT_NE(api().find_detached_inventory("trash"), nullptr);
}

TEST_F(InventoryScreenFields, RefillGivesFullStacksAndRepairsMechanicalWear) {
  using mods::inventory_screen::refill_put;
  // Wear on an ordinary tool is damage, so refilling sets it to zero; for stone the count rises
  // from 5 to 99.
  EXPECT_EQ(refill_put(api(), ItemStack("test:pick", 1, 3000)).to_string(), "test:pick");
  EXPECT_EQ(refill_put(api(), ItemStack("test:stone", 5)).to_string(), "test:stone 99");
  // Unregistered items: the count only.
  EXPECT_EQ(refill_put(api(), ItemStack("no:such", 2, 7)).to_string(), "no:such 99 7");
  ItemDef electric;
  electric.description = "Drill";
  electric.stack_max = 1;
  // Here the wear value stands for charge, so refilling must not reset it: 40 stays 40.
  electric.extra["wear_represents"] = "electricity";
  api().register_tool("test:drill", electric);
  EXPECT_EQ(refill_put(api(), ItemStack("test:drill", 1, 40)).to_string(), "test:drill 1 40");
  // An item's own on_refill hook can still change the wear, turning 40 into 1 where the general
  // rule leaves it alone.
  api().items.override_item("test:drill", [](ItemDef& d) {
    d.on_refill = [](ItemStack s) {
      s.wear = 1;
      return s;
    };
  });
  EXPECT_EQ(refill_put(api(), ItemStack("test:drill", 1, 40)).to_string(), "test:drill 1 1");
}

}  // namespace
}  // namespace kel::test
