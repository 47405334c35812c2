/*
 * Drives the account commands as chat lines and checks their effects: the reply to the caller, the
 * notice to the player concerned, the log line and the stored account. The fixture joins four
 * players with different rights before each test, so a case picks its rights by picking its
 * caller. Online players collect the lines sent to them, which is why some tests clear those lists
 * before comparing them whole.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "builtin/game/auth.hpp"
#include "platform/script/password.hpp"
#include "tests/support/test_world.hpp"

namespace {

using builtin::game::get_auth_handler;
using kel::LogLevel;
using kel::PrivSet;
using kel::test::TestWorld;

// A multiplayer world: "admin" holds everything, "bob" and "carol" the defaults, and
// "helper" only "basic_privs".
class AccountCommands : public ::testing::Test {
 protected:
  // The joins create the accounts with the default privileges. helper's are replaced afterwards,
  // because set_player_privs sets the whole list and the join would not give basic_privs.
  void SetUp() override {
    w.set("name", "admin");
    w.init();
    for (const std::string name : {"admin", "bob", "carol", "helper"}) ASSERT_TRUE(w.join(name).ok);
    builtin::game::set_player_privs(w.api(), "helper", {"basic_privs"});
  }
  // Reads the table itself, not get_auth, which adds privileges for the administrator. The name
  // must have an account, or at() throws.
  PrivSet stored(const std::string& name) {
    return w.api().table<builtin::game::FileAuth>().auth_table.at(name).privileges;
  }
  TestWorld w;
};

TEST_F(AccountCommands, AdminAndPrivs) {
  EXPECT_EQ(w.reply("bob", "/admin"), "The administrator of this server is admin.");
  EXPECT_EQ(w.reply("bob", "/privs"), "Privileges of bob: interact shout");
  // Blanks around the name are ignored.
  EXPECT_EQ(w.reply("bob", "/privs  helper "), "Privileges of helper: basic_privs");

  // The fixture's world names an administrator, so the other answer needs a world without the
  // "name" setting.
  TestWorld no_admin;
  no_admin.init();
  ASSERT_TRUE(no_admin.join("bob").ok);
  EXPECT_EQ(no_admin.reply("bob", "/admin"), "There's no administrator named in the config file.");
}

TEST_F(AccountCommands, GrantRefusals) {
  struct Case {
    std::string caller, message, reply;
  };
  // A list is granted or refused as a whole: one unknown name, or one privilege helper may not
  // hand out, stops the valid ones beside it. Each unknown name gets its own line. A caller
  // without the rights hears that first, so a bare "/revoke" from bob is not answered with a hint
  // on parameters.
  const Case cases[] = {
      {"admin", "/grant bob", "Invalid parameters (see /help grant)"},
      {"admin", "/grant bob ", "Invalid parameters (see /help grant)"},
      {"admin", "/grantme", "Invalid parameters (see /help grantme)"},
      {"admin", "/grant nobody interact", "Player nobody does not exist."},
      {"admin", "/grant bob nosuch,fly,other",
       "Unknown privilege: nosuch\nUnknown privilege: other\n"},
      {"bob", "/grant carol shout", "Your privileges are insufficient."},
      {"bob", "/grantme fly", "Your privileges are insufficient."},
      {"helper", "/grant bob fly", "Your privileges are insufficient."},
      {"helper", "/grant bob interact,fly", "Your privileges are insufficient."},
      {"admin", "/revoke bob", "Invalid parameters (see /help revoke)"},
      {"admin", "/revoke nobody interact", "Player nobody does not exist."},
      {"bob", "/revoke carol shout", "Your privileges are insufficient."},
      {"bob", "/revoke", "Your privileges are insufficient."},
      {"helper", "/revoke bob fly", "Your privileges are insufficient."},
      {"helper", "/revoke bob all", "Your privileges are insufficient."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(w.reply(c.caller, c.message), c.reply) << c.caller << ": " << c.message;
    // Checked after each case, so a refusal that still changed bob shows up at the command that
    // did it.
    EXPECT_EQ(stored("bob"), (PrivSet{"interact", "shout"})) << c.message;
  }
  // bob sees the refusals of his own commands and no notice of the attempts made on him.
  for (const auto& line : w.received("bob")) EXPECT_EQ(line, "Your privileges are insufficient.");
}

TEST_F(AccountCommands, Grant) {
  EXPECT_EQ(w.reply("admin", "/grant bob  fly"), "Privileges of bob: fly interact shout");
  // The notice lists what was granted, while the reply to admin lists everything bob now holds, in
  // sorted order.
  EXPECT_EQ(w.received("bob"), std::vector<std::string>{"admin granted you privileges: fly"});
  EXPECT_TRUE(w.logged(LogLevel::action, "admin granted (fly) privileges to bob"));

  // basic_privs may hand out the basic privileges, which a setting can change.
  builtin::game::set_player_privs(w.api(), "carol", {});
  EXPECT_EQ(w.reply("helper", "/grant carol interact,shout"),
            "Privileges of carol: interact shout");
  // The setting changes while the world runs and holds for the next command, so helper may now
  // hand out fly.
  w.set("basic_privs", "fly");
  EXPECT_EQ(w.reply("helper", "/grant carol fly"), "Privileges of carol: fly interact shout");

  EXPECT_EQ(w.chat("helper", "/grantme fly"),
            std::vector<std::string>{"Privileges of helper: basic_privs fly"});
}

TEST_F(AccountCommands, GrantAll) {
  w.reply("admin", "/grant bob all");
  // "all" is expanded to the 18 registered privileges before it is stored and logged.
  EXPECT_EQ(stored("bob").size(), 18u);
  EXPECT_TRUE(w.logged(LogLevel::action,
                       "admin granted (ban, basic_privs, bring, fast, fly, give, interact, kick, "
                       "noclip, password, privs, protection_bypass, rollback, server, settime, "
                       "shout, teleport, zoom) privileges to bob"));
}

TEST_F(AccountCommands, Revoke) {
  // Unlike a grant, a revoke takes an unknown privilege without complaint and names it in the log
  // and the notice. Both are sorted, so "nosuch" comes before "shout" although it was typed
  // second.
  EXPECT_EQ(w.reply("admin", "/revoke bob shout,nosuch"), "Privileges of bob: interact");
  EXPECT_TRUE(w.logged(LogLevel::action, "admin revoked (nosuch, shout) privileges from bob"));
  EXPECT_EQ(w.received("bob"),
            std::vector<std::string>{"admin revoked privileges from you: nosuch shout"});

  // Here the log keeps the word "all" and does not list the privileges. With none left, the reply
  // ends after the colon and its blank.
  EXPECT_EQ(w.reply("admin", "/revoke carol all"), "Privileges of carol: ");
  EXPECT_EQ(stored("carol"), PrivSet{});
  EXPECT_TRUE(w.logged(LogLevel::action, "admin revoked (all) privileges from carol"));

  // No notice to oneself: the replies only.
  EXPECT_EQ(w.chat("helper", "/grantme interact"),
            std::vector<std::string>{"Privileges of helper: basic_privs interact"});
  EXPECT_EQ(w.chat("helper", "/revoke helper interact"),
            std::vector<std::string>{"Privileges of helper: basic_privs"});
}

TEST_F(AccountCommands, SetAndClearPassword) {
  struct Case {
    std::string message, reply, told, log;
    std::optional<std::string> password;  // nothing: cleared
  };
  // The password is everything after the blank that follows the name, kept exactly, with the
  // double blank inside and the one at the end. Nothing but blanks counts as no password and
  // clears it.
  const Case cases[] = {
      {"/setpassword bob", "Password of player \"bob\" cleared",
       "Your password was cleared by admin", "admin clears password of bob.", std::nullopt},
      {"/setpassword bob   ", "Password of player \"bob\" cleared",
       "Your password was cleared by admin", "admin clears password of bob.", std::nullopt},
      {"/setpassword bob two  words ", "Password of player \"bob\" set",
       "Your password was set by admin", "admin sets password of bob.", "two  words "},
  };
  for (const auto& c : cases) {
    // Without this the lines of the setup and of earlier cases would mix with those compared
    // below.
    w.received("bob").clear();
    w.logs().clear();
    EXPECT_EQ(w.reply("admin", c.message), c.reply);
    EXPECT_EQ(w.received("bob"), std::vector<std::string>{c.told});
    EXPECT_TRUE(w.logged(LogLevel::action, c.log)) << c.message;
    const std::string hash = get_auth_handler(w.api()).get_auth("bob")->password;
    if (c.password) {
      EXPECT_TRUE(kel::password_matches(hash, "bob", *c.password));
      // The log may say that a password was set but must not contain its text.
      for (const auto& line : w.logs()) EXPECT_EQ(line.text.find("words"), std::string::npos);
    } else {
      // A cleared password is stored as an empty string, not as the hash of an empty password.
      EXPECT_EQ(hash, "");
    }
  }
  EXPECT_EQ(w.reply("admin", "/setpassword"), "Name field required");
  EXPECT_EQ(w.reply("admin", "/clearpassword"), "Name field required");
  EXPECT_EQ(w.reply("bob", "/setpassword carol x"),
            "You don't have permission to run this command (missing privileges: password)");
  // Nothing about passwords went out to all players.
  EXPECT_TRUE(w.out().to_all.empty());

  w.received("bob").clear();
  EXPECT_EQ(w.reply("admin", "/clearpassword bob"), "Password of player \"bob\" cleared");
  EXPECT_TRUE(w.logged(LogLevel::action, "admin clears password of bob."));
  // "/clearpassword" does not tell the player, whereas "/setpassword" without a password does,
  // though both clear it with the same reply.
  EXPECT_TRUE(w.received("bob").empty());
  // A name without account gets one.
  EXPECT_EQ(w.reply("admin", "/setpassword newbie"), "Password of player \"newbie\" cleared");
  EXPECT_TRUE(get_auth_handler(w.api()).get_auth("newbie"));
}

TEST_F(AccountCommands, AuthReload) {
  EXPECT_EQ(w.reply("admin", "/auth_reload"), "Done.");
  EXPECT_EQ(w.reply("bob", "/auth_reload"),
            "You don't have permission to run this command (missing privileges: server)");
  std::filesystem::remove(w.file("auth.txt"));
  // A directory in place of the file makes the reload fail, while a missing file would count as
  // success.
  std::filesystem::create_directory(w.file("auth.txt"));
  EXPECT_EQ(w.reply("admin", "/auth_reload"), "Failed.");
}

TEST_F(AccountCommands, LastLogin) {
  // The time is TestWorld's start time, when bob joined, written in UTC.
  EXPECT_EQ(w.reply("bob", "/last-login"), "Last login time was 2016-01-31T23:05:09Z");
  // Time 0 is a real login time and must not be taken for "unknown". carol has been online since
  // the setup, so she has to leave before a new join can record it.
  w.now = 0;
  ASSERT_TRUE(w.api().leave_player("carol"));
  ASSERT_TRUE(w.join("carol").ok);
  EXPECT_EQ(w.reply("bob", "/last-login carol"), "Last login time was 1970-01-01T00:00:00Z");
  EXPECT_EQ(w.reply("bob", "/last-login nobody"), "Last login time is unknown");

  // The empty last field means no login was recorded, which gets the same answer as a name without
  // an account. Appending keeps what the file holds and creates it if absent.
  std::ofstream(w.file("auth.txt"), std::ios::app) << "nolog:::\n";
  ASSERT_EQ(w.reply("admin", "/auth_reload"), "Done.");
  EXPECT_EQ(w.reply("bob", "/last-login nolog"), "Last login time is unknown");
}

}  // namespace
