/*
 * Checks the account store from its text format up to the join. The coding and privilege helpers
 * are tested alone; the other tests start a TestWorld, mostly with an auth.txt written before
 * init, since init is what loads it. Changes then go through the handler or the set_player
 * functions and stay in memory until save_world, so tests that look at the file save first.
 * Comparing whole file contents also pins the order of the lines and the empty fields.
 */
#include "builtin/game/auth.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/script/password.hpp"
#include "tests/support/test_world.hpp"

namespace {

using builtin::game::get_auth_handler;
using builtin::game::string_to_privs;
using kel::PrivSet;
using kel::test::TestWorld;

// A file that cannot be opened reads as an empty string, the same as an empty file.
std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}
// The stream is a temporary that closes at the end of the statement, so the text is in the file
// before the next call reads it. Old content is replaced.
void write_file(const std::filesystem::path& p, std::string_view text) {
  std::ofstream(p, std::ios::binary) << text;
}

TEST(UriCoding, EncodesAndDecodes) {
  struct Case {
    std::string name, encoded;
  };
  // Both directions run on the same pairs. A space is written as "+", so a real plus has to become
  // "%2B" to come back unchanged; the colon and newline are coded because they separate fields and
  // lines in auth.txt.
  const Case cases[] = {
      {"a b:c", "a+b%3Ac"}, {"a+b", "a%2Bb"}, {"x\ny", "x%0Ay"},
      {"Bob_-9", "Bob_-9"}, {"%", "%25"},     {"\xff", "%FF"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(builtin::game::uri_encode(c.name), c.encoded) << c.name;
    EXPECT_EQ(builtin::game::uri_decode(c.encoded), c.name) << c.encoded;
  }
}

TEST(UriCoding, DecodeLeavesMixedCaseAndShortEscapes) {
  // Two hex digits of one case decode, "%2b" as well as "%2B", but a mixed pair such as "%aB"
  // stays as it is. So do "%4", which is one digit short, and "%zz", which is not hex.
  const std::pair<std::string, std::string> cases[] = {
      {"%2b", "+"}, {"%ff", "\xff"}, {"%aB", "%aB"}, {"%4", "%4"}, {"%zz", "%zz"}, {"a+%41", "a A"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(builtin::game::uri_decode(in), out) << in;
}

TEST(PrivSetText, StringToPrivs) {
  EXPECT_EQ(string_to_privs(" interact , shout "), (PrivSet{"interact", "shout"}));
  // The empty part between the two commas gives no privilege with an empty name.
  EXPECT_EQ(string_to_privs("a,,b"), (PrivSet{"a", "b"}));
  EXPECT_EQ(string_to_privs(""), PrivSet{});
  EXPECT_EQ(string_to_privs("a b", " "), (PrivSet{"a", "b"}));
  EXPECT_EQ(builtin::game::privs_to_string({}), "");
  EXPECT_EQ(builtin::game::privs_to_string({"a", "b"}, " "), "a b");
  EXPECT_EQ(builtin::game::privs_to_string({"a", "b"}), "a,b");
}

TEST(AuthFile, ReadsLinesAndWritesThemBack) {
  TestWorld w;
  // One line for each case: empty privileges and login, a blank line, too few fields, a coded name
  // with a carriage return at the end, a login that is not a number, and an empty name.
  write_file(w.file("auth.txt"),
             "bob:h::\n"
             "\n"
             "al:h\n"
             "a+b%3Ac:pw:interact,shout:1000\r\n"
             "late:x:y:12abc\n"
             ":h:x:\n");
  w.init();
  const auto& table = w.api().table<builtin::game::FileAuth>().auth_table;
  ASSERT_EQ(table.size(), 3u);
  EXPECT_EQ(table.at("bob"), (kel::AuthEntry{"h", {}, std::nullopt}));
  // The name is decoded before it becomes the key, and the carriage return does not spoil the
  // login number.
  EXPECT_EQ(table.at("a b:c"), (kel::AuthEntry{"pw", {"interact", "shout"}, 1000}));
  // A login of "12abc" costs the entry its login time, not its place in the table.
  EXPECT_EQ(table.at("late").last_login, std::nullopt);
  EXPECT_EQ(w.out().prints, (std::vector<std::string>{"Invalid line in auth.txt:3 \"al:h\"",
                                                      "Invalid line in auth.txt:6 \":h:x:\""}));

  // "late" already holds "y", yet the call is enough to have the next save rewrite the file. The
  // rewrite sorts by name, drops the invalid lines and leaves the unreadable login empty.
  builtin::game::set_player_privs(w.api(), "late", {"y"});
  ASSERT_TRUE(w.api().save_world());  // the save after a change rewrites the file
  EXPECT_EQ(read_file(w.file("auth.txt")),
            "a+b%3Ac:pw:interact,shout:1000\n"
            "bob:h::\n"
            "late:x:y:\n");
}

TEST(AuthFile, MissingFileStartsEmpty) {
  TestWorld w;
  w.init();
  EXPECT_TRUE(w.api().table<builtin::game::FileAuth>().auth_table.empty());
  EXPECT_TRUE(w.logged(kel::LogLevel::info,
                       w.file("auth.txt").string() +
                           " could not be opened for reading (No such file or directory); "
                           "assuming new world"));
}

TEST(AuthFile, UnreadableFileRefusesToStart) {
  TestWorld w;
  // A directory under the file's name exists but cannot be read as a file. That must not pass for
  // a new world, which would start with no accounts.
  std::filesystem::create_directory(w.file("auth.txt"));
  EXPECT_THROW(w.init(), kel::ScriptError);
}

TEST(AuthFile, RestartKeepsAccounts) {
  TestWorld w;
  w.init();
  ASSERT_TRUE(w.join("alice").ok);
  builtin::game::set_player_privs(w.api(), "alice", {"fly", "shout"});
  // Accounts reach the disk through the save, so without it the restart would find no alice.
  ASSERT_TRUE(w.api().save_world());
  w.restart();
  const auto entry = get_auth_handler(w.api()).get_auth("alice");
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->privileges, (PrivSet{"fly", "shout"}));
  EXPECT_EQ(entry->last_login, TestWorld::start_time);
}

TEST(AuthFile, AFailedWriteKeepsTheFileWholeAndTheChangeForTheNextSave) {
  TestWorld w;
  w.init();
  ASSERT_TRUE(w.join("alice").ok);
  ASSERT_TRUE(w.api().save_world());
  const std::string before = read_file(w.file("auth.txt"));
  // The writer goes through auth.txt.tmp, so a directory of that name makes the write fail before
  // auth.txt is touched. The error message still names auth.txt.
  std::filesystem::create_directory(w.file("auth.txt.tmp"));
  builtin::game::set_player_privs(w.api(), "alice", {"fly"});
  EXPECT_FALSE(w.api().save_world());
  EXPECT_TRUE(w.logged(kel::LogLevel::error,
                       "The world could not be saved; it is kept in memory and saved again "
                       "later: " +
                           w.file("auth.txt").string() +
                           " could not be opened for writing: Is a directory"));
  EXPECT_EQ(read_file(w.file("auth.txt")), before);
  // The failed save leaves the new privilege in memory. Once the obstacle is removed, the next
  // save writes it with no further change needed.
  EXPECT_EQ(get_auth_handler(w.api()).get_auth("alice")->privileges, PrivSet{"fly"});
  std::filesystem::remove(w.file("auth.txt.tmp"));
  ASSERT_TRUE(w.api().save_world());
  // The second field is empty because alice joined without a password.
  EXPECT_EQ(read_file(w.file("auth.txt")),
            "alice::fly:" + std::to_string(TestWorld::start_time) + "\n");
}

TEST(AuthFile, WriterRefusesSeparatorsInFields) {
  TestWorld w;
  w.init();
  ASSERT_TRUE(w.join("alice").ok);
  ASSERT_TRUE(w.api().save_world());
  const std::string before = read_file(w.file("auth.txt"));
  auto& h = get_auth_handler(w.api());
  // These characters separate fields and lines in the file, and the password field is not coded as
  // names are, so the setter throws.
  EXPECT_THROW(h.set_password("alice", "a:b"), kel::ScriptError);
  EXPECT_THROW(h.set_password("alice", "a\nb"), kel::ScriptError);
  // A comma is refused here as well, since it separates privileges: "a,b" would be read back as
  // two.
  for (const std::string bad : {"a,b", "a:b", "a\nb"})
    EXPECT_THROW(h.set_privileges("alice", {bad}), kel::ScriptError) << bad;
  EXPECT_EQ(read_file(w.file("auth.txt")), before);
}

TEST(AuthHandler, EffectivePrivileges) {
  {
    TestWorld w({.singleplayer = true});
    write_file(w.file("auth.txt"), "singleplayer::interact:\n");
    w.init();
    const auto privs = get_auth_handler(w.api()).get_auth("singleplayer")->privileges;
    // The stored line grants just "interact"; the rest is added when the account is looked up. A
    // single player gets 14 of the 18 privileges, and "fly" is among those left out.
    EXPECT_EQ(privs.size(), 14u);
    EXPECT_TRUE(privs.count("server"));
    EXPECT_FALSE(privs.count("fly"));
    // The added privileges belong to the lookup and are not written into the file.
    EXPECT_EQ(read_file(w.file("auth.txt")), "singleplayer::interact:\n");
  }
  {
    TestWorld w;
    w.set("name", "boss");
    write_file(w.file("auth.txt"), "boss::interact:\nbob::interact:\n");
    w.init();
    // The player named by the "name" setting gets all 18 whatever the file stores, while bob in
    // the same world keeps what is stored for him.
    EXPECT_EQ(get_auth_handler(w.api()).get_auth("boss")->privileges.size(), 18u);
    EXPECT_EQ(get_auth_handler(w.api()).get_auth("bob")->privileges, PrivSet{"interact"});
  }
}

TEST(AuthHandler, NewAccountPrivileges) {
  struct Case {
    std::vector<std::pair<std::string, std::string>> settings;
    PrivSet expected;
  };
  // The creative setting counts only while creative_mode is true. Set to an empty string it means
  // no privileges, not a fall back to interact and shout.
  const Case cases[] = {
      {{}, {"interact", "shout"}},
      {{{"default_privs", "fly"}}, {"fly"}},
      {{{"creative_mode", "true"}, {"default_privs_creative", "give"}}, {"give"}},
      {{{"creative_mode", "true"}, {"default_privs_creative", ""}}, {}},
      {{{"creative_mode", "false"}, {"default_privs_creative", "give"}}, {"interact", "shout"}},
  };
  for (const auto& c : cases) {
    // A new world for each case keeps settings and accounts from carrying over to the next.
    TestWorld w;
    for (const auto& [k, v] : c.settings) w.set(k, v);
    w.init();
    ASSERT_TRUE(w.join("bob").ok);
    EXPECT_EQ(get_auth_handler(w.api()).get_auth("bob")->privileges, c.expected);
  }
}

TEST(AuthHandler, SetPrivilegesCreatesTheAccount) {
  TestWorld w;
  w.init();
  std::vector<std::optional<std::string>> notices;
  w.api().on_auth_modified.add("test", [&](const auto& name) { notices.push_back(name); });
  // No one has joined as newbie, so this call first creates the account and then sets its
  // privileges. The listener still gets a single notice, and the new account carries the current
  // time as its login.
  builtin::game::set_player_privs(w.api(), "newbie", {"fly"});
  EXPECT_TRUE(
      w.logged(kel::LogLevel::info, "Built-in authentication handler adding player 'newbie'"));
  ASSERT_TRUE(w.api().save_world());
  EXPECT_EQ(read_file(w.file("auth.txt")), "newbie::fly:" + std::to_string(w.now) + "\n");
  EXPECT_EQ(notices, (std::vector<std::optional<std::string>>{"newbie"}));
}

TEST(AuthHandler, PrejoinRefusesOtherCase) {
  TestWorld w;
  write_file(w.file("auth.txt"), "Bob:::\n");
  w.init();
  const auto refused = w.join("bob");
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.message,
            "\nCannot create new player called 'bob'. Another account called 'Bob' is already "
            "registered. Please check the spelling if it's your account or use a different "
            "nickname.");
  // The refused join must not leave an account behind.
  EXPECT_FALSE(get_auth_handler(w.api()).get_auth("bob"));
  EXPECT_TRUE(w.join("Bob").ok);
  // Accounts made since the start are in the index too.
  ASSERT_TRUE(w.join("Carol").ok);
  EXPECT_FALSE(w.join("CAROL").ok);
}

TEST(AuthHandler, JoinRecordsTheLogin) {
  TestWorld w;
  write_file(w.file("auth.txt"), "bob:::5\n");
  w.init();
  // Moving the clock makes the new login time differ from the stored 5.
  w.now = 7777;
  ASSERT_TRUE(w.join("bob").ok);
  // A login is an account change like any other: the world save writes it, not the join.
  EXPECT_EQ(read_file(w.file("auth.txt")), "bob:::5\n");
  ASSERT_TRUE(w.api().save_world());
  EXPECT_EQ(read_file(w.file("auth.txt")), "bob:::7777\n");
}

TEST(AuthFile, AReloadKeepsChangesNotYetWritten) {
  TestWorld w;
  write_file(w.file("auth.txt"), "bob:::5\n");
  w.init();
  builtin::game::set_player_privs(w.api(), "carol", {"fly"});
  // The operator edits the file meanwhile.
  write_file(w.file("auth.txt"), "bob::shout:5\n");
  ASSERT_TRUE(builtin::game::auth_reload(w.api()));
  // bob has no unsaved change, so the edited line replaces his entry. carol exists in memory alone
  // and survives the reload; the save then writes both.
  EXPECT_EQ(get_auth_handler(w.api()).get_auth("bob")->privileges, PrivSet{"shout"});
  EXPECT_EQ(get_auth_handler(w.api()).get_auth("carol")->privileges, PrivSet{"fly"});
  ASSERT_TRUE(w.api().save_world());
  EXPECT_EQ(read_file(w.file("auth.txt")),
            "bob::shout:5\ncarol::fly:" + std::to_string(TestWorld::start_time) + "\n");
}

TEST(AuthHandler, RecordLoginOfMissingAccountRaises) {
  TestWorld w;
  w.init();
  EXPECT_THROW(get_auth_handler(w.api()).record_login("ghost"), kel::ScriptError);
}

TEST(AuthHandler, ReloadReplacesTheTable) {
  TestWorld w;
  write_file(w.file("auth.txt"), "bob:::\n");
  w.init();
  write_file(w.file("auth.txt"), "carol:::\n");
  EXPECT_TRUE(builtin::game::auth_reload(w.api()));
  // bob came from the file and has nothing unsaved, so his absence from the new file removes him.
  EXPECT_FALSE(get_auth_handler(w.api()).get_auth("bob"));
  EXPECT_TRUE(get_auth_handler(w.api()).get_auth("carol"));
  // A file that exists but cannot be read keeps the accounts and reports the failure.
  std::filesystem::remove(w.file("auth.txt"));
  std::filesystem::create_directory(w.file("auth.txt"));
  EXPECT_FALSE(builtin::game::auth_reload(w.api()));
  EXPECT_TRUE(get_auth_handler(w.api()).get_auth("carol"));
  // An absent file is a new world: true, nothing changed.
  std::filesystem::remove(w.file("auth.txt"));
  EXPECT_TRUE(builtin::game::auth_reload(w.api()));
  EXPECT_TRUE(get_auth_handler(w.api()).get_auth("carol"));
}

TEST(AuthHandler, AddOnHandlerTakesOverOnce) {
  TestWorld w;
  w.init();
  std::vector<std::string> logins;
  // Three operations are filled in and the others stay empty, to show what callers get when a
  // handler lacks one.
  kel::AuthHandler addon;
  addon.get_auth = [](const std::string&) { return kel::AuthEntry{}; };
  addon.create_auth = [](const std::string&, const std::string&) {};
  addon.record_login = [&](const std::string& name) { logins.push_back(name); };
  // The handler's origin is taken from the mod that is current during the call, and the refusal of
  // a second handler names that mod.
  w.api().mods.with_current(
      "mymod", [&] { builtin::game::register_authentication_handler(w.api(), addon); });
  EXPECT_EQ(get_auth_handler(w.api()).mod_origin, "mymod");
  try {
    builtin::game::register_authentication_handler(w.api(), addon);
    FAIL() << "a second handler should be refused";
  } catch (const kel::ScriptError& e) {
    EXPECT_STREQ(e.what(), "Add-on authentication handler already registered by mymod");
  }
  ASSERT_TRUE(w.join("bob").ok);
  // The join now records the login through the add-on.
  EXPECT_EQ(logins, std::vector<std::string>{"bob"});
  // Operations it lacks: the forwarding gives false.
  EXPECT_FALSE(builtin::game::set_player_password(w.api(), "bob", ""));
  EXPECT_FALSE(builtin::game::set_player_privs(w.api(), "bob", {}));
  EXPECT_FALSE(builtin::game::auth_reload(w.api()));
  // The built-in accounts are untouched.
  EXPECT_TRUE(w.api().table<builtin::game::FileAuth>().auth_table.empty());
}

TEST(AuthHandler, PasswordIsCheckedAtJoin) {
  TestWorld w;
  w.init();
  // bob has no account yet, so setting the password creates one. The hash is made from the name
  // and the password together, so the same name must be given to both calls.
  ASSERT_TRUE(
      builtin::game::set_player_password(w.api(), "bob", kel::hash_password("bob", "secret")));
  EXPECT_FALSE(w.join("bob", "wrong").ok);
  EXPECT_TRUE(w.join("bob", "secret").ok);
}

}  // namespace
