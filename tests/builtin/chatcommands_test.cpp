/*
 * Checks how chat commands are registered, found in a chat message, guarded by privileges and run,
 * and what the help command prints. The tests register small commands whose functions write to
 * local variables, then send messages either through the world's chat helpers or straight to the
 * chat handler when its return value matters. The registry belongs to the world of the single
 * test, so a command replaced in one test does not reach the next. Several expected texts and
 * counts depend on the full set of built-in commands and on bob's default privileges.
 */
#include "builtin/game/chatcommands.hpp"

#include <gtest/gtest.h>

#include "tests/support/test_world.hpp"

namespace {

using builtin::game::register_chatcommand;
using kel::CmdResult;
using kel::EngineApi;
using kel::test::TestWorld;

// A multiplayer world with the administrator "admin" and the plain player "bob".
class ChatCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    w.set("name", "admin");
    w.init();
    ASSERT_TRUE(w.join("admin").ok);
    ASSERT_TRUE(w.join("bob").ok);
  }
  // Calls the first chat handler directly and returns whether it took the message. This relies on
  // the command dispatcher being registered ahead of other handlers.
  bool dispatch(const std::string& name, const std::string& message) {
    return w.api().on_chat_message.entries().front().fn(name, message);
  }
  TestWorld w;
};

TEST_F(ChatCommands, DispatcherParsesTheMessage) {
  std::vector<std::string> params;
  // The function keeps a reference to params and adds one entry per run, so a command that ran
  // twice would show up as well as one that did not run.
  register_chatcommand(w.api(), "echo", {.func = [&](const std::string&, const std::string& p) {
                         params.push_back(p);
                         return CmdResult::none();
                       }});
  struct Case {
    std::string message;
    std::optional<std::string> param;  // nothing: not handled
  };
  // Spaces between the name and the parameter are dropped, while those inside and after it are
  // kept: "/echo    " gives an empty parameter, "/echo a  b " gives "a  b ". A tab does not end
  // the name, so "/echo\tx" finds no command.
  const Case cases[] = {
      {"/echo a  b ", "a  b "},   {"/echo", ""},
      {"/echo    ", ""},          {"/ echo", std::nullopt},
      {"echo", std::nullopt},     {"/", std::nullopt},
      {"", std::nullopt},         {"/nosuch x", std::nullopt},
      {"/echo\tx", std::nullopt},
  };
  for (const auto& c : cases) {
    // Emptied for each row, so that a message that should not be handled is not judged by the run
    // before it.
    params.clear();
    EXPECT_EQ(dispatch("bob", c.message), c.param.has_value()) << c.message;
    EXPECT_EQ(params, c.param ? std::vector<std::string>{*c.param} : std::vector<std::string>{})
        << c.message;
  }
}

TEST_F(ChatCommands, MissingPrivilegesAreRefused) {
  bool ran = false;
  register_chatcommand(w.api(), "needs",
                       {.privs = {"give", "kick", "shout"}, .func = [&](auto&, auto&) {
                          ran = true;
                          return CmdResult::none();
                        }});
  // Bob holds shout, so the refusal names just the two privileges he lacks.
  EXPECT_EQ(w.reply("bob", "/needs x"),
            "You don't have permission to run this command (missing privileges: give, kick)");
  EXPECT_FALSE(ran);
  EXPECT_EQ(w.chat("admin", "/needs x"), std::vector<std::string>{});
  EXPECT_TRUE(ran);
}

TEST_F(ChatCommands, MessagesAndRegistration) {
  // This result carries no message and the next one an empty message. The first sends nothing and
  // the second sends an empty line, so the two must stay distinct.
  register_chatcommand(w.api(), "quiet", {.func = [](auto&, auto&) {
                         return CmdResult{true, {}};
                       }});
  register_chatcommand(w.api(), "empty", {.func = [](auto&, auto&) {
                         return CmdResult{false, ""};
                       }});
  EXPECT_EQ(w.chat("bob", "/quiet"), std::vector<std::string>{});
  EXPECT_EQ(w.chat("bob", "/empty"), std::vector<std::string>{""});

  std::optional<std::string> running_as;
  // Registering the name again replaces the earlier definition. The mod that is current at
  // registration is remembered with the command and is current again while it runs, although
  // with_current has returned by then.
  w.api().mods.with_current("mymod", [&] {
    register_chatcommand(w.api(), "quiet", {.func = [&](auto&, auto&) {
                           running_as = w.api().mods.current();
                           return CmdResult::success("later");
                         }});
  });
  EXPECT_EQ(w.reply("bob", "/quiet"), "later");
  EXPECT_EQ(running_as, "mymod");
  EXPECT_EQ(w.api().registered_chatcommands.at("quiet").mod_origin, "mymod");
  EXPECT_EQ(w.api().registered_chatcommands.at("help").mod_origin, "??");
  // A definition without a function is rejected at registration, not later when someone types the
  // command.
  EXPECT_THROW(register_chatcommand(w.api(), "nofunc", {}), kel::ScriptError);
}

TEST_F(ChatCommands, BuiltInCommandsInOrder) {
  // The registry is a map; the order shows in which definition a re-registration keeps.
  std::vector<std::string> names;
  for (const auto& [name, def] : w.api().registered_chatcommands) names.push_back(name);
  // The list is complete, so adding or removing a built-in command means changing it here, and
  // with it the count in the test of "/help all".
  EXPECT_EQ(names, (std::vector<std::string>{"admin",
                                             "auth_reload",
                                             "ban",
                                             "clearobjects",
                                             "clearpassword",
                                             "days",
                                             "deleteblocks",
                                             "die",
                                             "emergeblocks",
                                             "give",
                                             "giveme",
                                             "grant",
                                             "grantme",
                                             "help",
                                             "kick",
                                             "last-login",
                                             "me",
                                             "mods",
                                             "msg",
                                             "privs",
                                             "pulverize",
                                             "revoke",
                                             "rollback",
                                             "rollback_check",
                                             "set",
                                             "setpassword",
                                             "shutdown",
                                             "spawnentity",
                                             "stat",
                                             "status",
                                             "teleport",
                                             "time",
                                             "unban"}));
}

TEST_F(ChatCommands, HelpListsWhatTheCallerMayRun) {
  // Commands that need a privilege bob lacks, such as teleport or shutdown, are left out. The
  // remaining 16 names stand in name order.
  const std::string expected =
      "Available commands: admin days die grant grantme help last-login me mods msg privs "
      "pulverize revoke stat status time\n"
      "Use '/help <cmd>' to get more information, or '/help all' to list everything.";
  EXPECT_EQ(w.reply("bob", "/help"), expected);
  // A parameter of nothing but spaces counts as none.
  EXPECT_EQ(w.reply("bob", "/help   "), expected);
}

TEST_F(ChatCommands, HelpLines) {
  const auto cyan = [](const std::string& t) { return EngineApi::colorize("#00ffff", t); };
  const auto grey = [](const std::string& t) { return EngineApi::colorize("#eeeeee", t); };
  register_chatcommand(w.api(), "bare", {.func = [](auto&, auto&) { return CmdResult::none(); }});
  // Name and parameters are coloured separately; the space and the colon between the parts stay
  // outside the colour codes.
  EXPECT_EQ(w.reply("bob", "/help grant"),
            cyan("/grant") + " " + grey("<name> <privilege>|all") + ": Give privilege to player");
  EXPECT_EQ(w.reply("bob", "/help admin"), cyan("/admin") + ": Show the name of the server owner");
  // With neither parameters nor a description, the line is the coloured name alone, without a
  // trailing space or colon.
  EXPECT_EQ(w.reply("bob", "/help bare"), cyan("/bare"));
  // Also for a command the caller may not run.
  EXPECT_EQ(w.reply("bob", "/help auth_reload"),
            cyan("/auth_reload") + ": reload authentication data");
  EXPECT_EQ(w.reply("bob", "/help nosuch"), "Command not available: nosuch");
}

TEST_F(ChatCommands, HelpAllSortsByName) {
  // The longer name goes first, so that the expected order cannot come from the order of
  // registration. Both replace built-in commands and ask for no privileges, which also opens them
  // to bob.
  for (const std::string name : {"rollback_check", "rollback"})
    register_chatcommand(w.api(), name,
                         {.params = "<x>", .description = "d", .func = [](auto&, auto&) {
                            return CmdResult::none();
                          }});
  const std::string text = w.reply("admin", "/help all");
  ASSERT_EQ(text.rfind("Available commands:\n", 0), 0u);
  // The coloured name is followed by the escape character that ends its colour. Searching for that
  // too keeps the search from stopping at "/rollback_check".
  const size_t rollback = text.find("/rollback" + std::string("\x1b"));
  const size_t check = text.find("/rollback_check");
  ASSERT_NE(rollback, std::string::npos);
  ASSERT_NE(check, std::string::npos);
  EXPECT_LT(rollback, check);
  // The heading ends in a line break and the 33 entries have 32 between them, which makes 33.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 33);  // 33 commands
  // bob sees only what he may run.
  const std::string for_bob = w.reply("bob", "/help all");
  // These are bob's 16 commands from the plain help list and the two registered above without
  // privileges: 18 entries, hence 18 line breaks.
  EXPECT_EQ(std::count(for_bob.begin(), for_bob.end(), '\n'), 18);
}

TEST_F(ChatCommands, HelpPrivsListsEveryPrivilege) {
  const std::string text = w.reply("bob", "/help privs");
  // Bob is shown ban although he may not use it: unlike the command list, this one is not cut down
  // to what the caller holds.
  EXPECT_EQ(text.rfind("Available privileges:\nban: Can ban and unban players\n"
                       "basic_privs: Can modify 'shout' and 'interact' privileges\n",
                       0),
            0u);
  // The heading's line break plus 17 between the entries, so 18 privileges are listed; the last
  // one ends the text without a break.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 18);
  EXPECT_TRUE(text.ends_with("\nzoom: Can zoom the camera"));
}

TEST_F(ChatCommands, RaisingCommandIsHandledAndLogged) {
  w.api().mods.with_current("broken", [&] {
    // The body does nothing but throw, so the return type has to be spelled out; it would be
    // deduced as void otherwise.
    register_chatcommand(w.api(), "boom", {.func = [](auto&, auto&) -> CmdResult {
                           throw kel::ScriptError("kaboom");
                         }});
  });
  // The message counts as handled although the command threw. The error goes to the log under the
  // mod that registered the command, even though that mod is no longer current here.
  EXPECT_TRUE(dispatch("bob", "/boom"));
  EXPECT_TRUE(
      w.logged(kel::LogLevel::error, "Runtime error from mod 'broken' in callback: kaboom"));
  // Neither the message nor the error may be sent to all players.
  EXPECT_TRUE(w.out().to_all.empty());
}

}  // namespace
