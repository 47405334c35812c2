/*
 * Starts a new TestWorld for each start mode or setting and checks what init leaves behind:
 * registrations, the store that holds a joined player, the next random number, or the line a menu
 * entry printed. Settings and menu entries are put in place before init, because init reads them
 * while it runs. A start that cannot go on is expected to throw ScriptError out of init.
 */
#include "builtin/init.hpp"

#include <gtest/gtest.h>

#include "tests/support/test_world.hpp"

namespace {

using kel::test::TestWorld;

TEST(Init, GameModeLoadsTheRuntime) {
  TestWorld w;
  w.init();
  EXPECT_EQ(w.api().registered_privileges.size(), 18u);
  EXPECT_TRUE(w.api().registered_chatcommands.count("help"));
  EXPECT_TRUE(w.api().get_auth_handler);
  EXPECT_EQ(w.api().on_chat_message.size(), 1u);
}

TEST(Init, AuthKvChoosesTheKeyValueBackEnd) {
  // Both values run the same join and save, so the two checks below are mirror images: bob is in
  // the key-value store or auth.txt exists, not both.
  for (const bool kv : {false, true}) {
    TestWorld w;
    if (kv) w.set("auth_kv", "true");
    w.init();
    ASSERT_TRUE(w.join("bob").ok);
    ASSERT_TRUE(w.api().save_world());  // the file is written with the world
    EXPECT_EQ(w.api().kv.get("auth_bob", "players_auth").has_value(), kv);
    EXPECT_EQ(std::filesystem::exists(w.file("auth.txt")), !kv);
  }
}

TEST(Init, UnknownStartMode) {
  TestWorld w({.start_mode = "server"});
  // The try block is used instead of EXPECT_THROW because the message is compared too; FAIL is
  // reached only when init returns normally.
  try {
    w.init();
    FAIL() << "init should raise";
  } catch (const kel::ScriptError& e) {
    EXPECT_STREQ(e.what(), "Unrecognized builtin initialization type server!");
  }
}

TEST(Init, AsyncLoadsNothing) {
  TestWorld w({.start_mode = "async"});
  w.init();
  EXPECT_TRUE(w.api().registered_chatcommands.empty());
  EXPECT_TRUE(w.out().prints.empty());
}

TEST(Init, SeedsFromTheClockUnlessTheSeedIsFixed) {
  TestWorld world;  // for its folder; its engine has a fixed seed
  // This config names no seed, so init has to take one from the replaced clock.
  kel::EngineConfig config;
  config.world = world.dir();
  config.start_mode = "async";
  kel::EngineApi api(config);
  api.time_now = [] { return int64_t{777}; };
  builtin::init(api);
  kel::Random expected;
  expected.seed(777);
  // Equal draws prove two things at once: the generator was seeded with 777, and nothing drew from
  // it during init.
  EXPECT_EQ(api.random.next_int(0, 1 << 30), expected.next_int(0, 1 << 30));

  world.init();
  kel::Random fixed;
  fixed.seed(1);
  EXPECT_EQ(world.api().random.next_int(0, 1 << 30), fixed.next_int(0, 1 << 30));
}

TEST(Init, MainMenuChoosesABuiltInEntry) {
  struct Case {
    std::optional<std::string> script;
    std::string platform;
    std::string expected_print;  // empty: the start raises
  };
  // An unset and an empty setting both give the platform's own menu. A set value must name an
  // entry in the table, so a file path raises instead of being loaded.
  const Case cases[] = {
      {std::nullopt, "Linux", "desktop menu"}, {"", "Linux", "desktop menu"},
      {"custom", "Linux", "custom ran"},       {"/tmp/evil.lua", "Linux", ""},
      {std::nullopt, "Android", "phone menu"}, {"", "Android", "phone menu"},
  };
  for (const auto& c : cases) {
    TestWorld w({.start_mode = "mainmenu", .platform = c.platform});
    if (c.script) w.set("main_menu_script", *c.script);
    auto& entries = w.api().menu_entries;
    entries["custom"] = [](kel::EngineApi& api) { api.print("custom ran"); };
    entries["kel_init"] = [](kel::EngineApi& api) { api.print("desktop menu"); };
    entries["init"] = [](kel::EngineApi& api) { api.print("phone menu"); };
    if (c.expected_print.empty()) {
      EXPECT_THROW(w.init(), kel::ScriptError) << c.script.value_or("<unset>") << c.platform;
    } else {
      w.init();
      EXPECT_EQ(w.out().prints, std::vector<std::string>{c.expected_print});
    }
  }
}

// The built-in menus need the engine's main-menu services; without them the start ends.
TEST(Init, MenusWithoutMenuServicesRaise) {
  // No entries are replaced here, so both the default choice and an entry named in full must
  // raise.
  for (const char* script : {"", "builtin/mainmenu/phone_menu_debug"}) {
    TestWorld w({.start_mode = "mainmenu"});
    w.set("main_menu_script", script);
    EXPECT_THROW(w.init(), kel::ScriptError) << script;
  }
}

}  // namespace
