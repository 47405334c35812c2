/*
 * Runs the engine API inside a TestWorld and reads the results back through it. Settings a test
 * depends on from the start go in with set before init, because init brings the world up, and
 * players join after that. The persistence tests change state, call save_world, then restart and
 * compare what comes back. The others check spawn placement, the day clock, item name rules and
 * chat routing through the recorded output and logs.
 */
#include <gtest/gtest.h>

#include "tests/support/test_world.hpp"

namespace kel {
namespace {

using test::TestWorld;

TEST(EngineWorld, PlayerStateSurvivesLeaveAndRestart) {
  TestWorld w;
  w.init();
  ASSERT_TRUE(w.join("bob").ok);
  Player* bob = w.api().get_player_by_name("bob");
  ASSERT_NE(bob, nullptr);
  // The coordinates are exact in binary, so the later comparison can be strict.
  bob->set_pos({3, 4.5, -2});
  bob->inventory().set_stack("main", 2, ItemStack("x:thing", 7));
  bob->set_wield_index(2);
  ASSERT_TRUE(w.api().leave_player("bob"));
  EXPECT_EQ(w.api().get_player_by_name("bob"), nullptr);
  ASSERT_TRUE(w.api().save_world());  // the leave is stored with the world

  // The Player pointer from before the restart is not used again; bob joins anew and is looked up
  // anew.
  w.restart();
  ASSERT_TRUE(w.join("bob").ok);
  bob = w.api().get_player_by_name("bob");
  ASSERT_NE(bob, nullptr);
  EXPECT_EQ(bob->get_pos(), (Vec3{3, 4.5, -2}));
  EXPECT_EQ(bob->inventory().get_stack("main", 2), ItemStack("x:thing", 7));
  EXPECT_EQ(bob->get_wield_index(), 2);
}

TEST(EngineWorld, StaticSpawnpointPlacesNewAndRespawnedPlayers) {
  TestWorld w;
  w.set("static_spawnpoint", "(7, 12.5, -4)");
  w.init();
  ASSERT_TRUE(w.join("bob").ok);
  EXPECT_EQ(w.api().get_player_by_name("bob")->get_pos(), (Vec3{7, 12.5, -4}));
  // A value that is no position leaves the usual spawn.
  w.api().settings.set("static_spawnpoint", "near the tree");
  // The setting changed after init, so spawn_pos has to read it at the time of the call.
  EXPECT_EQ(w.api().spawn_pos(), (Vec3{0, 0.5, 0}));
}

TEST(EngineWorld, GameTimeAndTimeOfDaySurviveASave) {
  TestWorld w;
  w.init();
  w.api().step(10);
  // Set after the step, so the time that passed cannot shift the 0.75 expected after the restart.
  w.api().set_timeofday(0.75);
  w.api().save_world();
  w.restart();
  EXPECT_DOUBLE_EQ(w.api().get_gametime(), 10);
  EXPECT_DOUBLE_EQ(w.api().get_timeofday(), 0.75);
}

TEST(EngineWorld, TimeOfDayWrapsIntoTheNextDay) {
  TestWorld w;
  w.init();
  w.api().set_timeofday(0.999);
  // At the default speed of 72 a day lasts 1200 s: 12 s is a hundredth of a day.
  w.api().step(12);
  // 0.999 + 12/1200 = 1.009: the whole part becomes a day and 0.009 stays as the time, give or
  // take rounding.
  EXPECT_EQ(w.api().get_day_count(), 1);
  EXPECT_NEAR(w.api().get_timeofday(), 0.009, 1e-9);
  w.api().set_timeofday(-0.25);
  EXPECT_DOUBLE_EQ(w.api().get_timeofday(), 0.75);
}

TEST(EngineWorld, ItemNamesFollowTheLoadingModsNamespace) {
  TestWorld w;
  w.init();
  EngineApi& api = w.api();
  api.mods.with_current(std::string("mymod"), [&] {
    EXPECT_EQ(api.register_node("mymod:block", {}).name, "mymod:block");
    EXPECT_THROW(api.register_node("other:block", {}), ScriptError);
    EXPECT_THROW(api.register_node("mymod:", {}), ScriptError);
    // The leading colon lifts the namespace check and is stripped before the name is stored.
    EXPECT_EQ(api.register_node(":other:block", {}).name, "other:block");
  });
  EXPECT_TRUE(api.items.is_known("other:block"));
  EXPECT_FALSE(api.items.is_known(":other:block"));
}

TEST(EngineWorld, UnhandledSlashMessagesAreNeverBroadcast) {
  TestWorld w;
  w.init();
  ASSERT_TRUE(w.join("bob").ok);
  EXPECT_EQ(w.reply("bob", "/setpasword bob secret"),
            "Unknown command: /setpasword. Use /help for a list of commands.");
  EXPECT_TRUE(w.out().to_all.empty());
  // A mistyped command can carry a password, so its arguments must not reach the log either.
  for (const auto& l : w.logs()) EXPECT_EQ(l.text.find("secret"), std::string::npos) << l.text;

  w.api().handle_chat("bob", "hello");
  ASSERT_EQ(w.out().to_all.size(), 1u);
  EXPECT_EQ(w.out().to_all[0], "<bob> hello");
}

TEST(EngineWorld, ChatWithoutShoutIsRefused) {
  TestWorld w;
  // Leaves shout out of what a joining player is granted.
  w.set("default_privs", "interact");
  w.init();
  ASSERT_TRUE(w.join("bob").ok);
  EXPECT_EQ(w.reply("bob", "hi"), "You don't have permission to shout.");
  EXPECT_TRUE(w.out().to_all.empty());
}

}  // namespace
}  // namespace kel
