/*
 * Runs the account handler on a key-value back end and checks both sides of it: what calls such as
 * get_auth and set_password answer, and what the record under "auth_" plus the name in the
 * players_auth database then holds. The first lookup also takes over accounts from a text file,
 * auth.txt, so tests that need that file write it before they call get_auth. Lookups go through a
 * cache, which is why some tests write a record past the handler and then see which value comes
 * out.
 */
#include "builtin/game/kel_auth.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "builtin/game/auth.hpp"
#include "builtin/key_value_storage.hpp"
#include "platform/script/password.hpp"
#include "tests/support/test_world.hpp"

namespace {

using builtin::game::get_auth_handler;
using kel::LogLevel;
using kel::PrivSet;
using kel::Value;
using kel::test::TestWorld;

// The temporary stream is closed at the end of the statement, so the text is complete in the file
// when the call returns. Binary mode keeps line ends and bytes such as \xff as given.
void write_file(const std::filesystem::path& p, std::string_view text) {
  std::ofstream(p, std::ios::binary) << text;
}

// A multiplayer world on the key-value back end.
class KvAuth : public ::testing::Test {
 protected:
  // Set here because the tests call init() themselves, and the back end has to be chosen before
  // that.
  void SetUp() override { w.set("auth_kv", "true"); }
  // Reads the store directly, past the handler and its cache. A key that is absent gives nullopt,
  // so dereferencing the result needs a record that is known to be there.
  std::optional<Value> record(const std::string& name) {
    return builtin::kv_get(w.api(), "auth_" + name, "players_auth");
  }
  // value_or(false) turns a refused value into a failure as well. The assertion returns from this
  // helper only, so after a failed write the calling test still runs on.
  void store(const std::string& name, const Value& v) {
    ASSERT_TRUE(builtin::kv_put(w.api(), "auth_" + name, v, "players_auth").value_or(false));
  }
  kel::AuthHandler& handler() { return get_auth_handler(w.api()); }
  TestWorld w;
};

TEST_F(KvAuth, ConvertsTheAccountFileOnceAndMovesItAside) {
  write_file(w.file("auth.txt"), "ann:ha:interact,shout:100\n\nbad\nbob:hb::\n");
  w.init();
  // Loading reads nothing: the conversion waits for the first lookup.
  EXPECT_TRUE(std::filesystem::exists(w.file("auth.txt")));
  // The name asked for need not be in the file: looking up any account sets off the conversion.
  EXPECT_FALSE(handler().get_auth("nobody"));

  EXPECT_EQ(*record("ann"), (Value{{"name", "ann"},
                                   {"password", "ha"},
                                   {"privileges", {{"interact", true}, {"shout", true}}},
                                   {"last_login", 100}}));
  // An empty last login leaves the key out of the record; it is not stored as 0.
  EXPECT_EQ(*record("bob"),
            (Value{{"name", "bob"}, {"password", "hb"}, {"privileges", Value::object()}}));
  EXPECT_FALSE(std::filesystem::exists(w.file("auth.txt")));
  EXPECT_TRUE(std::filesystem::exists(w.file("auth.txt.old")));
  const std::string path = w.file("auth.txt").string();
  EXPECT_TRUE(w.logged(LogLevel::action, "Converting auth to kv " + path + " "));
  // The 4 agrees with the number of lines in the text, the empty and the invalid one included; the
  // records are ann and bob.
  EXPECT_TRUE(w.logged(LogLevel::action, "Converted 4 players. auth.txt renamed to auth.txt.old "));
  EXPECT_EQ(w.out().prints, std::vector<std::string>{"Invalid line in auth.txt:3 \"bad\""});
  EXPECT_EQ(handler().get_auth("bob")->password, "hb");
  EXPECT_TRUE(w.api().table<builtin::game::KvAuth>().converted);
}

TEST_F(KvAuth, StoredAccountsAreSkipped) {
  w.init();
  // Stored ahead of the first lookup, so the conversion meets an existing record. The "new" from
  // the file must not replace "kept".
  store("ann", Value{{"password", "kept"}, {"privileges", Value::object()}});
  write_file(w.file("auth.txt"), "ann:new::\n");
  EXPECT_EQ(handler().get_auth("ann")->password, "kept");
  EXPECT_EQ(w.out().prints, std::vector<std::string>{"Player [ann] already converted, skipping"});
}

// A record the store refuses keeps auth.txt for the next start, which converts what is still
// missing; nothing is renamed over accounts that were never stored.
TEST_F(KvAuth, AFailedStoreKeepsTheFile) {
  // The byte \xff is not valid UTF-8, so the record of "bad" cannot be written as JSON, while that
  // of ann can.
  write_file(w.file("auth.txt"), "ann:ha::\nbad:\xff::\n");
  w.init();
  EXPECT_TRUE(handler().get_auth("ann"));
  EXPECT_FALSE(handler().get_auth("bad"));
  EXPECT_TRUE(std::filesystem::exists(w.file("auth.txt")));
  EXPECT_FALSE(std::filesystem::exists(w.file("auth.txt.old")));
  EXPECT_TRUE(
      w.logged(LogLevel::error, "Not every account of " + w.file("auth.txt").string() +
                                    " could be stored; the file is kept for the next start"));
  EXPECT_FALSE(
      w.logged(LogLevel::action, "Converted 2 players. auth.txt renamed to auth.txt.old "));

  // At the second start ann is already in the store and "bad" has a password that can be written,
  // so nothing is left over and the file can be moved aside.
  write_file(w.file("auth.txt"), "ann:ha::\nbad:hb::\n");
  w.restart();
  EXPECT_EQ(handler().get_auth("bad")->password, "hb");
  EXPECT_FALSE(std::filesystem::exists(w.file("auth.txt")));
  EXPECT_EQ(w.out().prints.back(), "Player [ann] already converted, skipping");
}

TEST_F(KvAuth, TheEmptyNameTouchesNoStore) {
  w.init();
  EXPECT_FALSE(handler().get_auth(""));
  // The database file appears only once the store is used, so its absence shows that the lookup
  // ended before reaching the store.
  EXPECT_FALSE(std::filesystem::exists(w.file("kv.sqlite")));
}

TEST_F(KvAuth, RecordsAndTheirKeys) {
  w.init();
  // Setting a password for a name without an account creates one, with default privileges and the
  // current time as last login. The space goes into the key unchanged.
  EXPECT_TRUE(handler().set_password("a b", "h"));
  EXPECT_EQ(*record("a b"), (Value{{"password", "h"},
                                   {"privileges", {{"interact", true}, {"shout", true}}},
                                   {"last_login", TestWorld::start_time}}));

  // No account: one with exactly the given privileges and the default password.
  w.set("default_password", "pw");
  builtin::game::set_player_privs(w.api(), "carol", {"fly"});
  const auto carol = record("carol");
  ASSERT_TRUE(carol);
  EXPECT_EQ((*carol)["privileges"], (Value{{"fly", true}}));
  EXPECT_TRUE(kel::password_matches((*carol)["password"].get<std::string>(), "carol", "pw"));
  EXPECT_TRUE(w.logged(LogLevel::info, "Built-in authentication handler adding player 'carol'"));

  // An empty set stays an object, so it reads back as a set.
  builtin::game::set_player_privs(w.api(), "carol", {});
  EXPECT_EQ((*record("carol"))["privileges"], Value::object());
  EXPECT_EQ(handler().get_auth("carol")->privileges, PrivSet{});

  EXPECT_TRUE(handler().reload());
  ASSERT_TRUE(w.join("admin").ok);
  builtin::game::set_player_privs(w.api(), "admin", {"server"});
  EXPECT_EQ(w.reply("admin", "/auth_reload"), "Done.");
}

TEST_F(KvAuth, TheCacheHoldsAnAccountUntilItIsSaved) {
  w.init();
  store("bob", Value{{"password", "one"}, {"privileges", Value::object()}});
  EXPECT_EQ(handler().get_auth("bob")->password, "one");
  // Written past the handler, which does not notice it: the "one" cached by the lookup above still
  // answers.
  store("bob", Value{{"password", "two"}, {"privileges", Value::object()}});
  EXPECT_EQ(handler().get_auth("bob")->password, "one");  // read once, from the cache

  handler().set_password("bob", "three");  // saved: out of the cache
  EXPECT_EQ((*record("bob"))["password"], "three");
  // record() above read the store without filling the cache, so bob is still uncached and this
  // value is the one found.
  store("bob", Value{{"password", "four"}, {"privileges", Value::object()}});
  EXPECT_EQ(handler().get_auth("bob")->password, "four");  // read from the store again
}

TEST_F(KvAuth, NoCaseCheckAndLoginsAreRecorded) {
  w.init();
  ASSERT_TRUE(w.join("Bob").ok);
  w.now += 50;
  // Names that differ only in case are separate accounts, so the 50 seconds show in the record of
  // "bob" and not in that of "Bob".
  ASSERT_TRUE(w.join("bob").ok);
  EXPECT_EQ((*record("Bob"))["last_login"], TestWorld::start_time);
  EXPECT_EQ((*record("bob"))["last_login"], TestWorld::start_time + 50);
  // Unlike set_password, recording a login does not create a missing account.
  EXPECT_THROW(handler().record_login("nobody"), kel::ScriptError);

  // The last login survives a restart (the store, not the cache).
  w.restart();
  EXPECT_EQ(handler().get_auth("bob")->last_login, TestWorld::start_time + 50);
}

TEST_F(KvAuth, AChangeThatIsNotStoredIsRaised) {
  w.init();
  // A text that is no UTF-8 cannot be written as JSON.
  EXPECT_THROW(handler().create_auth("bob", "\xff"), kel::ScriptError);
  // The failed creation must leave nothing in the cache either, or this lookup would find an
  // account that the store lacks.
  EXPECT_FALSE(handler().get_auth("bob"));
  EXPECT_TRUE(w.join("bob").ok);
  EXPECT_THROW(handler().set_password("bob", "\xff"), kel::ScriptError);
  // The join created bob with an empty password. The refused change must not linger in the cache,
  // so the old value is still the answer.
  EXPECT_EQ(handler().get_auth("bob")->password, "");
}

}  // namespace
