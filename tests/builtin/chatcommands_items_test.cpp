// Chat, item and moderation commands.
#include <gtest/gtest.h>

#include "tests/support/test_world.hpp"

namespace {

using kel::LogLevel;
using kel::Vec3;
using kel::test::TestWorld;

// Adds nothing to the base class; the entity registration needs a type to construct.
struct Blob : kel::ScriptedEntity {};

// A multiplayer world: "admin" holds every privilege, "bob" the defaults.
class ItemCommands : public ::testing::Test {
 protected:
  // The two players join from different addresses, so a ban or kick of one cannot reach the other
  // through a shared address.
  void SetUp() override {
    w.set("name", "admin");
    w.init();
    w.api().register_node("test:stone", {});
    w.api().register_node("test:other", {});
    w.api().register_tool("test:pick", {});
    w.api().register_entity("test:blob", {}, [] { return std::make_unique<Blob>(); });
    ASSERT_TRUE(w.api().join_player("admin", "", "10.0.0.1").ok);
    ASSERT_TRUE(w.api().join_player("bob", "", "10.0.0.2").ok);
  }
  // The player must be online, as the looked-up pointer is used without a check.
  kel::Inventory& inv(const std::string& name) {
    return w.api().get_player_by_name(name)->inventory();
  }
  TestWorld w;
};

TEST_F(ItemCommands, GiveAndGiveme) {
  struct Case {
    std::string message, reply;
  };
  // The reply shows the stack as it was understood: a count of 1 is left out, a pick asked for
  // five times becomes a single one, and text inside the item string is quoted again with escapes.
  // An unknown item and an empty stack get different refusals.
  const Case cases[] = {
      {"/give bob", "Name and ItemString required"},
      {"/give bob   ", "Name and ItemString required"},
      {"/giveme", "ItemString required"},
      {"/giveme test:nosuch", "Cannot give an unknown item"},
      {"/giveme test:stone 0", "Cannot give an empty item"},
      {"/give nobody test:stone", "nobody is not a known player"},
      {"/giveme test:stone 1", "\"test:stone\" added to inventory."},
      {"/giveme test:pick 5", "\"test:pick\" added to inventory."},
      {"/giveme test:stone 2 0 \"a\"", "\"test:stone 2 0 \\\"a\\\"\" added to inventory."},
      {"/give bob  test:stone 5", "\"test:stone 5\" added to bob's inventory."},
  };
  for (const auto& c : cases) EXPECT_EQ(w.reply("admin", c.message), c.reply) << c.message;
  // bob reads the wording of "/giveme", without his own name in it.
  EXPECT_EQ(w.received("bob").back(), "\"test:stone 5\" added to inventory.");
  EXPECT_TRUE(inv("bob").contains_item("main", kel::ItemStack("test:stone", 5)));
  // Counted before the giving, whatever came of it.
  EXPECT_EQ(w.api().stats.get("player|giveme|admin"), 5);
  EXPECT_TRUE(w.logged(LogLevel::action, "admin invoked /give, stackstring=\"test:stone 5\""));
  EXPECT_EQ(w.reply("bob", "/giveme test:stone"),
            "You don't have permission to run this command (missing privileges: give)");
}

TEST_F(ItemCommands, GiveIntoAFullInventory) {
  // Fills the 32 slots with full stacks of another item, so no stone fits anywhere.
  for (size_t i = 0; i < 32; ++i) inv("bob").set_stack("main", i, kel::ItemStack("test:other", 99));
  EXPECT_EQ(w.reply("admin", "/give bob test:stone 99"),
            "\"test:stone 99\" could not be added to bob's inventory.");
  // This slot has room for 49 more. Of the 99 given, 49 fill it up to 99 and 50 find no place,
  // hence "partially".
  inv("bob").set_stack("main", 3, kel::ItemStack("test:stone", 50));
  EXPECT_EQ(w.reply("admin", "/give bob test:stone 99"),
            "\"test:stone 99\" partially added to bob's inventory.");
  EXPECT_EQ(inv("bob").get_stack("main", 3), kel::ItemStack("test:stone", 99));
  // The two objects are the players themselves; a dropped stack would be a third.
  EXPECT_TRUE(w.api().objects.size() == 2u);  // the rest is not dropped
}

TEST_F(ItemCommands, UserTextInLogLinesIsEscaped) {
  // The newline is logged as a backslash and an n, so text typed by a player stays within its log
  // line and cannot pass for an entry of its own.
  w.reply("admin", "/giveme test:stone\n2016-01-01 ACTION: forged");
  EXPECT_TRUE(
      w.logged(LogLevel::action,
               "admin invoked /giveme, stackstring=\"test:stone\\n2016-01-01 ACTION: forged\""));
  // A tab separates the name from the message just as a blank does.
  EXPECT_EQ(w.reply("admin", "/msg bob\tone\ntwo"), "Message sent.");
  EXPECT_TRUE(w.logged(LogLevel::action, "PM from admin to bob: one\\ntwo"));
  // A control character comes out as three octal digits, in the reply as well as in the log.
  EXPECT_EQ(w.reply("admin", "/spawnentity a\"b\x01"), "\"a\\\"b\\001\" could not be spawned.");
  EXPECT_TRUE(w.logged(LogLevel::action, "admin invokes /spawnentity, entityname=\"a\\\"b\\001\""));
}

TEST_F(ItemCommands, SpawnEntity) {
  // Gives the case without coordinates a known place to spawn at.
  w.api().get_player_by_name("admin")->set_pos({1, 2, 3});
  struct Case {
    std::string param, reply;
  };
  // Coordinates need three numbers, each finite and within the map's range, so "nan" and 40000 are
  // refused. Parentheses and extra blanks are accepted.
  const Case cases[] = {
      {"", "EntityName required"},
      {"test:blob 1,2", "Invalid parameters ('test:blob 1,2')"},
      {"test:blob 1,2,nan", "Invalid parameters ('test:blob 1,2,nan')"},
      {"test:blob 40000,0,0", "Invalid parameters ('test:blob 40000,0,0')"},
      {"nosuch", "\"nosuch\" could not be spawned."},
      {"test:blob", "\"test:blob\" spawned."},
      {"test:blob   (5, 6, 7)", "\"test:blob\" spawned."},
  };
  for (const auto& c : cases)
    EXPECT_EQ(w.reply("admin", "/spawnentity " + c.param), c.reply) << c.param;
  std::vector<Vec3> at;
  for (const kel::Object* o : w.api().objects.all())
    if (o->entity_name() == "test:blob") at.push_back(o->get_pos());
  // Just the two successful cases left an entity, each one node higher than asked: (1,2,3) became
  // (1,3,3) and (5,6,7) became (5,7,7).
  EXPECT_EQ(at, (std::vector<Vec3>{{1, 3, 3}, {5, 7, 7}}));
  EXPECT_EQ(w.reply("bob", "/spawnentity test:blob"),
            "You don't have permission to run this command (missing privileges: give)");
}

TEST_F(ItemCommands, PulverizeAndDie) {
  EXPECT_EQ(w.reply("bob", "/pulverize"), "Unable to pulverize, no item in hand.");
  // Slot 0 is the one in bob's hand. The whole stack of 7 is destroyed, not a single stone.
  inv("bob").set_stack("main", 0, kel::ItemStack("test:stone", 7));
  EXPECT_EQ(w.reply("bob", "/pulverize"), "An item was pulverized.");
  EXPECT_TRUE(inv("bob").is_empty("main"));

  // "<no reply>" is what the helper gives when the command sends its caller nothing.
  EXPECT_EQ(w.reply("bob", "/die"), "<no reply>");
  EXPECT_EQ(w.api().get_player_by_name("bob")->get_hp(), 0);
  // One "/die" counts both as a suicide and as a death.
  EXPECT_EQ(w.api().stats.get("player|suicide|bob"), 1);
  EXPECT_EQ(w.api().stats.get("player|die|bob"), 1);
}

TEST_F(ItemCommands, MeAndMsg) {
  EXPECT_EQ(w.reply("bob", "/me waves"), "<no reply>");
  // The line goes out to all players, so the caller gets no separate reply.
  EXPECT_EQ(w.out().to_all, std::vector<std::string>{"* bob waves"});
  EXPECT_EQ(w.reply("admin", "/msg bob"), "Invalid usage, see /help msg.");
  // A blank after the name without any text is still a missing message.
  EXPECT_EQ(w.reply("admin", "/msg bob "), "Invalid usage, see /help msg.");
  EXPECT_EQ(w.reply("admin", "/msg nobody hi"), "The player nobody is not online.");
  EXPECT_EQ(w.reply("admin", "/msg bob hi there"), "Message sent.");
  EXPECT_EQ(w.received("bob").back(), "PM from admin: hi there");
  EXPECT_TRUE(w.logged(LogLevel::action, "PM from admin to bob: hi there"));
  // One blank ends the name and the second belongs to the message, so it arrives with a blank in
  // front.
  EXPECT_EQ(w.reply("admin", "/msg bob  two blanks"), "Message sent.");
  EXPECT_EQ(w.received("bob").back(), "PM from admin:  two blanks");
}

TEST_F(ItemCommands, BanAndUnban) {
  ASSERT_TRUE(w.api().join_player("carol", "", "10.0.0.3").ok);
  EXPECT_EQ(w.reply("admin", "/ban"), "Ban list: ");
  EXPECT_EQ(w.reply("admin", "/ban nobody"), "No such player.");
  // The ban records the address together with the name, as "address|name".
  EXPECT_EQ(w.reply("admin", "/ban carol"), "Banned 10.0.0.3|carol.");
  EXPECT_TRUE(w.logged(LogLevel::action, "admin bans 10.0.0.3|carol."));
  EXPECT_EQ(w.reply("admin", "/ban"), "Ban list: 10.0.0.3|carol");
  // A banned player is disconnected at once.
  EXPECT_FALSE(w.api().is_connected("carol"));
  EXPECT_EQ(w.received("carol").back(), "You are banned from this server.");

  // Either half of the entry is enough to refuse a join: carol is known by her name at a new
  // address, and dave by the banned address under a new name.
  EXPECT_EQ(w.api().join_player("carol", "", "10.0.0.9").message,
            "You are banned from this server.");
  EXPECT_EQ(w.api().join_player("dave", "", "10.0.0.3").message,
            "You are banned from this server.");

  EXPECT_EQ(w.reply("admin", "/unban"), "Failed to unban player/IP.");
  // Unbanning by name removes the whole entry. The same command then finds nothing to remove, and
  // carol may join from the address that was banned with her.
  EXPECT_EQ(w.reply("admin", "/unban carol"), "Unbanned carol");
  EXPECT_TRUE(w.logged(LogLevel::action, "admin unbans carol"));
  EXPECT_EQ(w.reply("admin", "/unban carol"), "Failed to unban player/IP.");
  EXPECT_TRUE(w.api().join_player("carol", "", "10.0.0.3").ok);
  EXPECT_EQ(w.reply("bob", "/ban"),
            "You don't have permission to run this command (missing privileges: ban)");
}

TEST_F(ItemCommands, Kick) {
  ASSERT_TRUE(w.api().join_player("carol", "", "10.0.0.3").ok);
  EXPECT_EQ(w.reply("admin", "/kick nobody"), "Failed to kick player nobody");
  EXPECT_EQ(w.reply("admin", "/kick bob"), "Kicked bob");
  EXPECT_FALSE(w.api().is_connected("bob"));
  EXPECT_TRUE(w.logged(LogLevel::action, "admin kicks bob"));
  // The words after the name are the reason, and the log line has that part only when one is
  // given.
  EXPECT_EQ(w.reply("admin", "/kick carol too loud"), "Kicked carol");
  EXPECT_TRUE(w.logged(LogLevel::action, "admin kicks carol with reason \"too loud\""));
  // Whoever still speaks for a kicked player is not heard: no chat, no command.
  const size_t heard = w.out().to_all.size();
  EXPECT_FALSE(w.api().handle_chat("bob", "/grantme all"));
  EXPECT_FALSE(w.api().handle_chat("bob", "hello"));
  EXPECT_EQ(w.out().to_all.size(), heard);
  // The "/grantme all" above had no effect: the check for "privs" still fails.
  EXPECT_FALSE(w.api().check_player_privs("bob", {"privs"}).ok);
}

// The ban is accepted and listed, but it neither disconnects the player nor keeps them out later;
// a warning is logged instead.
TEST(Moderation, ASinglePlayerGameNeverRefusesItsPlayer) {
  kel::test::TestWorld w({.singleplayer = true});
  w.init();
  const std::string me = kel::EngineApi::singleplayer_name;
  ASSERT_TRUE(w.join(me).ok);
  // The reply is the same as in a multiplayer game.
  EXPECT_EQ(w.reply(me, "/ban " + me), "Banned 127.0.0.1|" + me + ".");
  EXPECT_TRUE(w.api().is_connected(me));
  EXPECT_TRUE(w.logged(LogLevel::warning,
                       "The ban of " + me +
                           " applies to multiplayer games only: a single-player game keeps its "
                           "player"));
  // The player leaves and the world is saved before the restart, so the second warning comes from
  // a ban list read back from disk.
  ASSERT_TRUE(w.api().leave_player(me));
  ASSERT_TRUE(w.api().save_world());
  w.restart();
  EXPECT_TRUE(w.join(me).ok);
  EXPECT_TRUE(w.logged(LogLevel::warning, "The ban list names " + me +
                                              "; a single-player game lets its player in all "
                                              "the same"));
  // Anyone else stays refused.
  ASSERT_TRUE(w.api().bans.ban("eve", "10.0.0.7"));
  // The address differs from the banned one, so it is the name that refuses eve.
  EXPECT_FALSE(w.api().join_player("eve", "", "10.0.0.8").ok);
}

}  // namespace
