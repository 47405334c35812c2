// The privileges and page buttons of the screen.
#include <gtest/gtest.h>

#include "tests/mods/inventory_screen/screen_world.hpp"

namespace kel::test {
namespace {

using InventoryScreenButtons = ScreenWorld;

// The second check reads the flag that would hand the privilege to a lone local player; it has to
// be false for both names.
TEST_F(InventoryScreenButtons, PrivilegesAreRegisteredAndNotGivenToSingleplayer) {
  for (const char* p : {"creative", "ui_full"}) {
    // A fatal check, because the at() lookups that follow would throw on a missing name.
    ASSERT_TRUE(api().registered_privileges.count(p)) << p;
    EXPECT_EQ(api().registered_privileges.at(p).give_to_singleplayer, false) << p;
  }
  EXPECT_EQ(api().registered_privileges.at("creative").description,
            "Can use the creative inventory");
}

TEST_F(InventoryScreenButtons, DayAndNightNeedSettime) {
  const struct {
    const char* button;
    double time;
    const char* sound;
    const char* message;
  } cases[] = {
      {"misc_set_day", 0.25, "birds@1", "Time of day set to 6am"},
      {"misc_set_night", 0.875, "owl@1", "Time of day set to 9pm"},
  };
  for (const auto& c : cases) {
    // Noon is neither target, so a refused click that still changed the time would show up, and
    // the night pass does not start from the day pass's result.
    api().set_timeofday(0.5);
    // Granting replaces the whole set, so the empty set also takes away the settime left by the
    // previous pass.
    grant("p1", {});
    w.received("p1").clear();
    submit({{c.button, ""}});
    EXPECT_EQ(api().get_timeofday(), 0.5);
    EXPECT_EQ(w.received("p1"),
              (std::vector<std::string>{"You don't have the settime privilege!"}));
    EXPECT_EQ(sounds(), (std::vector<std::string>{"click@0.1"}));

    grant("p1", {"settime"});
    w.received("p1").clear();
    submit({{c.button, ""}});
    EXPECT_EQ(api().get_timeofday(), c.time) << c.button;
    EXPECT_EQ(w.received("p1"), (std::vector<std::string>{c.message}));
    // The action's own sound comes before the click, so the click is played after the button has
    // done its work.
    EXPECT_EQ(sounds(), (std::vector<std::string>{c.sound, "click@0.1"}));
  }
}

TEST_F(InventoryScreenButtons, HomeButtonsNeedHome) {
  for (const char* b : {"home_gui_set", "home_gui_go"}) {
    w.received("p1").clear();
    submit({{b, ""}});
    EXPECT_EQ(w.received("p1"),
              (std::vector<std::string>{"You don't have the \"home\" privilege!"}));
  }
  // The loop does not drain the sounds, so both refused clicks are collected here.
  EXPECT_EQ(sounds(), (std::vector<std::string>{"click@0.1", "click@0.1"}));
  grant("p1", {"home"});
  // These coordinates are exact in binary, so the position can be printed and compared for
  // equality without rounding.
  player->set_pos({10.5, 8, -3.25});
  w.received("p1").clear();
  submit({{"home_gui_set", ""}});
  EXPECT_EQ(w.received("p1"), (std::vector<std::string>{"Home position set to: (10.5,8,-3.25)"}));
  // Moves the player away first; otherwise the return could not be told from standing still.
  player->set_pos({0, 0, 0});
  submit({{"home_gui_go", ""}});
  EXPECT_EQ(player->get_pos(), (Vec3{10.5, 8, -3.25}));
  EXPECT_EQ(sounds(),
            (std::vector<std::string>{"dingdong@1", "click@0.1", "teleport@1", "click@0.1"}));
}

TEST_F(InventoryScreenButtons, ClearInventoryOnlyForCreativePlayers) {
  put("main", 0, "test:stone 10");
  w.received("p1").clear();
  submit({{"clear_inv", ""}});
  EXPECT_EQ(slot("main", 0).to_string(), "test:stone 10");
  EXPECT_EQ(w.received("p1"),
            (std::vector<std::string>{
                "This button has been disabled outside of creative mode to prevent accidental "
                "inventory trashing.\nUse the trash slot instead."}));
  grant("p1", {"creative"});
  w.received("p1").clear();
  submit({{"clear_inv", ""}});
  EXPECT_TRUE(player->inventory().is_empty("main"));
  // Clearing removes the stacks but must keep the list at its 32 slots.
  EXPECT_EQ(player->inventory().get_size("main"), 32u);
  EXPECT_EQ(w.received("p1"), (std::vector<std::string>{"Inventory cleared!"}));
  // Covers both submissions: the refused one gives just a click, the allowed one trash_all and
  // then a click.
  EXPECT_EQ(sounds(), (std::vector<std::string>{"click@0.1", "trash_all@1", "click@0.1"}));
}

TEST_F(InventoryScreenButtons, PageButtonsShowTheirPages) {
  submit({{"craftguide", ""}});
  EXPECT_EQ(state().current_page, "craftguide");
  EXPECT_TRUE(has("label[0,0.1;Crafting Guide]"));
  submit({{"craft", ""}});
  EXPECT_EQ(state().current_page, "craft");
  EXPECT_TRUE(has("label[0,0.1;Crafting]"));
  EXPECT_TRUE(has("listring[current_player;craft]listring[current_player;main]"));
}

}  // namespace
}  // namespace kel::test
