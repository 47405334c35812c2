/*
 * Sends the rollback, time, day, status and shutdown commands to a simulated world and compares
 * the exact replies, log lines and the resulting map or clock. The fixture joins two players; one
 * helper changes nodes in bob's name while moving the clock, another runs the punch callbacks and
 * returns the lines they caused. Both work on the same world object, so what is placed first is
 * what a later rollback command finds. Recording has to be switched on before nodes are placed,
 * because changes made earlier are not in the journal.
 */
#include <gtest/gtest.h>

#include "builtin/game/auth.hpp"
#include "tests/support/test_world.hpp"

namespace {

using kel::LogLevel;
using kel::NodePos;
using kel::test::TestWorld;

// A multiplayer world: "admin" holds every privilege, "bob" the defaults.
class ServerCommands : public ::testing::Test {
 protected:
  // The assertion in the loop ends the setup when a join is refused, and the test body is then not
  // run.
  void SetUp() override {
    w.set("name", "admin");
    w.init();
    w.api().register_node("test:stone", {});
    for (const std::string name : {"admin", "bob"}) ASSERT_TRUE(w.join(name).ok);
  }
  // bob places stone at the positions, one second apart.
  void bob_places(const std::vector<NodePos>& positions) {
    // The scope stays open for the whole loop, so the changes are recorded under player:bob, the
    // actor that the rollback replies name. The clock moves after each placing, which leaves the
    // last node one second old on return.
    const kel::ActorScope scope(w.api(), "player:bob");
    for (const NodePos p : positions) {
      w.api().map.set_node(p, {"test:stone"});
      ++w.now;
    }
  }
  std::vector<std::string> punch(const std::string& name, NodePos pos) {
    // The count taken before the callbacks run marks where their lines begin, so earlier chat,
    // such as the reply to the command, is left out of the result.
    const size_t before = w.received(name).size();
    kel::Player* player = w.api().get_player_by_name(name);
    for (const auto& cb : w.api().on_punchnode.snapshot())
      cb.fn(pos, w.api().map.get_node(pos), player, std::nullopt);
    const auto& lines = w.received(name);
    return {lines.begin() + std::ptrdiff_t(before), lines.end()};
  }
  TestWorld w;
};

TEST_F(ServerCommands, RollbackNeedsRecording) {
  EXPECT_EQ(w.reply("admin", "/rollback_check"), "Rollback functions are disabled.");
  EXPECT_EQ(w.reply("admin", "/rollback bob"), "Rollback functions are disabled.");
  bob_places({{1, 1, 1}});  // not recorded
  // Recording starts after the placing, so the punch below finds no entry even though bob did set
  // that node.
  w.set("enable_rollback_recording", "true");
  EXPECT_EQ(w.reply("admin", "/rollback_check"), "Punch a node (range=0, seconds=86400s, limit=5)");
  EXPECT_EQ(
      punch("admin", {1, 1, 1}),
      (std::vector<std::string>{"Checking (1,1,1)...",
                                "Nobody has touched the specified location in 86400 seconds"}));
  // Switched off between arming and punching: the journal answers nothing.
  EXPECT_EQ(w.reply("admin", "/rollback_check"), "Punch a node (range=0, seconds=86400s, limit=5)");
  w.set("enable_rollback_recording", "false");
  EXPECT_EQ(punch("admin", {1, 1, 1}),
            (std::vector<std::string>{"Checking (1,1,1)...", "Rollback functions are disabled"}));
}

TEST_F(ServerCommands, RollbackCheckArmsOnePunch) {
  w.set("enable_rollback_recording", "true");
  bob_places({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}});
  // The nodes were set at seconds 0, 1 and 2, and the clock stood at 3 afterwards. Seven more make
  // it 10, so their ages are now 10, 9 and 8 seconds.
  w.now += 7;
  struct Case {
    std::string param, reply;
  };
  // The order matters: the last row leaves the check that the punch below uses. A limit of 101 is
  // refused, a word before the first number is passed over, and omitted numbers become 86400
  // seconds and a limit of 5.
  const Case cases[] = {
      {"2 60 101", "That limit is too high!"},
      {"x 3", "Punch a node (range=3, seconds=86400s, limit=5)"},
      {"1  30", "Punch a node (range=1, seconds=30s, limit=5)"},
      {"1 9 2", "Punch a node (range=1, seconds=9s, limit=2)"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(w.reply("admin", "/rollback_check " + c.param), c.reply) << c.param;
  // The refused command must not disturb what the admin has armed.
  EXPECT_EQ(w.reply("bob", "/rollback_check"),
            "You don't have permission to run this command (missing privileges: rollback)");

  // The last check armed: range 1, 9 seconds, at most 2; newest first.
  EXPECT_EQ(punch("admin", {1, 0, 0}),
            (std::vector<std::string>{"Checking (1,0,0)...",
                                      "(2,0,0) player:bob air -> test:stone 8 seconds ago.",
                                      "(1,0,0) player:bob air -> test:stone 9 seconds ago."}));
  // Disarmed: the next punch is left alone; another player's punch never ran it.
  EXPECT_EQ(punch("admin", {1, 0, 0}), std::vector<std::string>{});
}

TEST_F(ServerCommands, RollbackRevertsAnActor) {
  w.set("enable_rollback_recording", "true");
  bob_places({{0, 0, 0}, {1, 0, 0}});
  // Without a number the window is 60 seconds. Changes are undone newest first, so (1,0,0) comes
  // before (0,0,0).
  EXPECT_EQ(w.chat("admin", "/rollback bob"),
            (std::vector<std::string>{"Reverting actions of player:bob since 60 seconds.",
                                      "Reverted (1,0,0) from test:stone to air.\n"
                                      "Reverted (0,0,0) from test:stone to air.\n"
                                      "Reverting actions succeeded."}));
  EXPECT_EQ(w.api().map.get_node({0, 0, 0}).name, "air");
  // The revert is the reverting player's change.
  const auto actions = w.api().rollback_get_node_actions({0, 0, 0}, 0, 60, 5);
  // Stops here when no list came back, since the next line reads through it.
  ASSERT_TRUE(actions);
  EXPECT_EQ(actions->back().actor, "player:admin");

  // A leading colon gives the actor in full instead of a player name. Bob's changes still fall
  // into the 5 seconds, but the nodes are air by now and not the stone he left, so both are
  // skipped and the whole run counts as failed.
  EXPECT_EQ(w.chat("admin", "/rollback :player:bob 5"),
            (std::vector<std::string>{"Reverting actions of player:bob since 5 seconds.",
                                      "Skipped (1,0,0): changed since to air (was test:stone).\n"
                                      "Skipped (0,0,0): changed since to air (was test:stone).\n"
                                      "Reverting actions FAILED."}));
  EXPECT_EQ(w.chat("admin", "/rollback   "),
            (std::vector<std::string>{
                "Invalid parameters. See /help rollback and /help rollback_check."}));
}

TEST_F(ServerCommands, RollbackReachesBlocksThatAreNotLoaded) {
  w.set("enable_rollback_recording", "true");
  bob_places({{200, 0, 0}});  // far from the players, whose surroundings are loaded
  // Saving and restarting leaves the block in storage without loading it, and the assertion below
  // makes sure of that; with the block in memory the test would prove nothing.
  w.api().save_world();
  w.restart();
  ASSERT_TRUE(w.join("admin").ok);
  ASSERT_FALSE(w.api().map.is_loaded({200, 0, 0}));
  EXPECT_EQ(w.chat("admin", "/rollback bob").back(),
            "Reverted (200,0,0) from test:stone to air.\nReverting actions succeeded.");
}

TEST_F(ServerCommands, RollbackShowsAtMostAHundredLines) {
  w.set("enable_rollback_recording", "true");
  // The two rounds use n as z, so they never write the same cells. The window of 1000 seconds
  // covers both, 201 placings in all.
  for (const int n : {100, 101}) {
    std::vector<NodePos> positions;
    for (int i = 0; i < n; ++i) positions.push_back({i, 20, n});
    bob_places(positions);
    const std::string reply = w.chat("admin", "/rollback bob 1000").back();
    if (n == 100) {
      // There is one line for each of the 100 reverts and then the result line, which has no line
      // break after it.
      EXPECT_EQ(std::count(reply.begin(), reply.end(), '\n'), 100);
      EXPECT_TRUE(reply.ends_with(".\nReverting actions succeeded."));
    } else {
      // 100 reverted before plus 101 now: the 100 earlier reverts are skipped.
      EXPECT_EQ(reply, "(log is too long to show)\nReverting actions FAILED.");
    }
  }
}

TEST_F(ServerCommands, Time) {
  w.api().set_timeofday(0.25);
  EXPECT_EQ(w.reply("bob", "/time"), "Current time is 6:00");
  EXPECT_EQ(w.reply("bob", "/time 7:00"),
            "You don't have permission to run this command (missing privilege: settime).");
  struct Case {
    std::string param, reply;
    double tod;
  };
  // Refused values must leave the clock at the quarter day set above. Plain numbers count 24000 to
  // a day and wrap: -1000 becomes 23000, and 48000.5 becomes 0.5 after two whole days. 13:05 is
  // minute 785 of 1440.
  const Case cases[] = {
      {"25:00", "Invalid hour (must be between 0 and 23 inclusive).", 0.25},
      {"6:60", "Invalid minute (must be between 0 and 59 inclusive).", 0.25},
      {"nan", "Invalid time.", 0.25},
      {"inf", "Invalid time.", 0.25},
      {"6:", "Invalid time.", 0.25},
      {"13:05", "Time of day changed.", (13 * 60 + 5) / 1440.0},
      {"-1000", "Time of day changed.", 23000 / 24000.0},
      {"6000", "Time of day changed.", 0.25},
      {"48000.5", "Time of day changed.", 0.5 / 24000},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(w.reply("admin", "/time " + c.param), c.reply) << c.param;
    EXPECT_DOUBLE_EQ(w.api().get_timeofday(), c.tod) << c.param;
  }
  EXPECT_TRUE(w.logged(LogLevel::action, "admin sets time to 13:05"));
  // The log keeps the number as typed, not the wrapped value 23000.
  EXPECT_TRUE(w.logged(LogLevel::action, "admin sets time to -1000"));
  // Half a minute before midnight still reads 23:59, so minutes are cut off and not rounded up.
  w.api().set_timeofday(23.0 / 24 + 59.5 / 1440);
  EXPECT_EQ(w.reply("bob", "/time"), "Current time is 23:59");
}

TEST_F(ServerCommands, DaysStatusShutdown) {
  EXPECT_EQ(w.reply("bob", "/days"), "Current day is 0");
  // Starting just before midnight, the long step passes it once, which raises the day count by
  // one.
  w.api().set_timeofday(0.99);
  w.api().step(1000);
  EXPECT_EQ(w.reply("bob", "/days"), "Current day is 1");
  EXPECT_EQ(w.reply("bob", "/status"), w.api().get_server_status("bob"));
  EXPECT_EQ(w.reply("bob", "/shutdown"),
            "You don't have permission to run this command (missing privileges: server)");
  // Bob's refused command must leave no request behind; otherwise the check after the admin's
  // command would pass without that command doing anything.
  EXPECT_FALSE(w.api().shutdown_requested());
  // The caller gets no line of his own; the notice goes out to all players, as checked below.
  EXPECT_EQ(w.reply("admin", "/shutdown"), "<no reply>");
  EXPECT_TRUE(w.api().shutdown_requested());
  EXPECT_EQ(w.out().to_all,
            std::vector<std::string>{"*** Server shutting down (operator request)."});
  EXPECT_TRUE(w.logged(LogLevel::action, "admin shuts down server"));
}

}  // namespace
