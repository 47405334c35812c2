/*
 * Sends the teleport, set, emerge, delete, mods and clearobjects commands and checks both the
 * reply and what changed in positions, settings, blocks and objects. Bob can teleport himself but
 * lacks the bring and server privileges, so the same command can end differently for him and for
 * the admin. Within a test the steps build on each other: settings, walls and stored blocks left
 * by one step are still there for the next. Emerging is spread over several steps of the world, so
 * its test has to step and collect the messages as they come.
 */
#include <gtest/gtest.h>

#include "builtin/game/auth.hpp"
#include "tests/support/test_world.hpp"

namespace {

using kel::LogLevel;
using kel::NodePos;
using kel::Vec3;
using kel::test::TestWorld;

// A multiplayer world: "admin" holds every privilege, "bob" the defaults plus "teleport".
class WorldCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    w.set("name", "admin");
    w.init();
    kel::ItemDef wall;
    wall.description = "Wall";
    w.api().register_node("test:wall", wall);
    for (const std::string name : {"admin", "bob", "carol"}) ASSERT_TRUE(w.join(name).ok);
    builtin::game::set_player_privs(w.api(), "bob", {"interact", "shout", "teleport"});
    w.api().step(0.1);  // the blocks around the players come in
  }
  // This and the next helper use the player without a null check, so the name must belong to
  // someone who has joined.
  Vec3 pos(const std::string& name) { return w.api().get_player_by_name(name)->get_pos(); }
  void put(const std::string& name, Vec3 p) { w.api().get_player_by_name(name)->set_pos(p); }
  TestWorld w;
};

TEST_F(WorldCommands, TeleportToAPosition) {
  for (const std::string param : {"10,20,30", "10 20 30", "10, 20, 30", "10,  20 30"}) {
    // Back to the origin each time, so that a form that fails cannot pass on the position left by
    // the one before.
    put("bob", {});
    EXPECT_EQ(w.reply("bob", "/teleport " + param), "Teleporting to (10,20,30)") << param;
    EXPECT_EQ(pos("bob"), (Vec3{10, 20, 30})) << param;
  }
  // The bound itself is still allowed: 31000 passes below, while 31001 and -31000.5 are refused.
  EXPECT_EQ(w.reply("bob", "/teleport 31001,0,0"), "Cannot teleport out of map bounds!");
  EXPECT_EQ(w.reply("bob", "/teleport 0,-31000.5,0"), "Cannot teleport out of map bounds!");
  EXPECT_EQ(w.reply("bob", "/teleport 31000,0,0"), "Teleporting to (31000,0,0)");
  w.set("map_generation_limit", "100");
  EXPECT_EQ(w.reply("bob", "/teleport 101,0,0"), "Cannot teleport out of map bounds!");
  // A limit that is no number is the default one.
  w.set("map_generation_limit", "nan");
  EXPECT_EQ(w.reply("bob", "/teleport 30000,0,0"), "Teleporting to (30000,0,0)");

  // Not three numbers: on to the other forms, which bob may not use.
  const std::string no_bring =
      "You don't have permission to teleport other players (missing bring privilege)";
  // Each text fails as a position, for instance by a space before a comma, a fourth number or the
  // malformed 1.2.3, and none names a player in the world. What remains is moving somebody else,
  // and there the bring privilege is missing.
  for (const std::string param : {"1 , 2, 3", "1,2", "1,2,3,4", "1.2.3,0,0", "-,0,0", "nobody"})
    EXPECT_EQ(w.reply("bob", "/teleport " + param), no_bring) << param;
  // The admin has bring, so the request gets past that check and ends at the last reply, which
  // quotes the parameters.
  EXPECT_EQ(w.reply("admin", "/teleport nobody"),
            "Invalid parameters (\"nobody\") or player not found (see /help teleport)");
}

TEST_F(WorldCommands, TeleportToAPlayer) {
  put("carol", {0, 5, 0});
  // Carol stands at (0,5,0) and the cell at x + 1 is tried first, so bob arrives beside her and
  // not in her place.
  EXPECT_EQ(w.reply("bob", "/teleport carol"), "Teleporting to carol at (1,5,0)");
  EXPECT_EQ(pos("bob"), (Vec3{1, 5, 0}));

  // x + 1 blocked: x - 1; all four blocked: carol's own place.
  auto& map = w.api().map;
  map.set_node({1, 5, 0}, {"test:wall"});
  EXPECT_EQ(w.reply("bob", "/teleport carol"), "Teleporting to carol at (-1,5,0)");
  // With x + 1 already walled up, these three close the remaining sides.
  for (const NodePos p : {NodePos{-1, 5, 0}, NodePos{0, 5, 1}, NodePos{0, 5, -1}})
    map.set_node(p, {"test:wall"});
  EXPECT_EQ(w.reply("bob", "/teleport carol"), "Teleporting to carol at (0,5,0)");
  // An unloaded neighbour does not qualify either.
  put("carol", {10000, 0, 10000});
  EXPECT_EQ(w.reply("bob", "/teleport carol"), "Teleporting to carol at (10000,0,10000)");
}

TEST_F(WorldCommands, TeleportOthers) {
  // Moving someone else skips the bounds check that refuses bob's own 31001.
  EXPECT_EQ(w.reply("admin", "/teleport bob 31001,0,0"), "Teleporting bob to (31001,0,0)");
  EXPECT_EQ(pos("bob"), (Vec3{31001, 0, 0}));
  // No bound here, but nobody goes beyond the map's edge.
  const std::string far = "1" + std::string(300, '0');
  // A 1 with 300 zeros is echoed as 1e+300, but the position that results is cut back to the map's
  // limit.
  EXPECT_EQ(w.reply("admin", "/teleport bob  " + far + ",0,0"), "Teleporting bob to (1e+300,0,0)");
  EXPECT_EQ(pos("bob").x, kel::MAP_LIMIT);

  put("carol", {0, 5, 0});
  EXPECT_EQ(w.reply("admin", "/teleport bob   carol"), "Teleporting bob to carol at (1,5,0)");
  EXPECT_EQ(pos("bob"), (Vec3{1, 5, 0}));
  EXPECT_EQ(w.reply("admin", "/teleport bob nobody"),
            "Invalid parameters (\"bob nobody\") or player not found (see /help teleport)");
  // A third word fits none of the forms, although bob and carol are both present.
  EXPECT_EQ(w.reply("admin", "/teleport bob carol x"),
            "Invalid parameters (\"bob carol x\") or player not found (see /help teleport)");
}

TEST_F(WorldCommands, Set) {
  struct Case {
    std::string param, reply;
  };
  // The rows build on each other: foo has to be created with -n before a plain set can change it.
  // One space separates name and value, so a second one belongs to the value, as in " again". Text
  // before -n is passed over. Names with an equals sign or brackets, values with a line break and
  // writes to main_menu_script are refused.
  const Case cases[] = {
      {"foo bar", "Failed. Use '/set -n <name> <value>' to create a new setting."},
      {"foo", "foo = <not set>"},
      {"-n foo bar baz", "foo = bar baz"},
      {"foo", "foo = bar baz"},
      {"foo  again", "foo =  again"},
      {"x -n foo2 v", "foo2 = v"},
      {"", "Invalid parameters (see /help set)."},
      {"   ", "Invalid parameters (see /help set)."},
      {"-n main_menu_script /tmp/evil", "Invalid parameters (see /help set)."},
      {"-n a=b c", "Invalid parameters (see /help set)."},
      {"-n [x] c", "Invalid parameters (see /help set)."},
      {"-n ok a\nb", "Invalid parameters (see /help set)."},
      {"main_menu_script", "main_menu_script = <not set>"},
  };
  for (const auto& c : cases) EXPECT_EQ(w.reply("admin", "/set " + c.param), c.reply) << c.param;
  EXPECT_EQ(w.api().settings.get("foo"), " again");
  // The refused write must have left nothing behind. Asking for the name is still answered, with
  // the setting reported as not set.
  EXPECT_FALSE(w.api().settings.get("main_menu_script"));
  EXPECT_EQ(w.reply("bob", "/set foo"),
            "You don't have permission to run this command (missing privileges: server)");
}

TEST_F(WorldCommands, EmergeReportsProgressOverSteps) {
  // The command reads this variable as its clock, so the elapsed time is known: it starts at 1000
  // and gains 10 per step, which makes 1040 at the fourth step and 40.00ms in the report.
  double clock = 1000;
  w.api().processor_clock_ms = [&] { return clock; };
  // 4 x 4 x 4 blocks; 16 are brought in per step.
  EXPECT_EQ(w.reply("admin", "/emergeblocks (0,0,0) (63,63,63.04)"),
            "Started emerge of area ranging from (0,0,0) to (63,63,63)");
  std::vector<std::string> got;
  // After the second step 32 of the 64 blocks are in, after the fourth all of them. The fifth step
  // shows that nothing more is sent once the work is done.
  for (int i = 0; i < 5; ++i) {
    clock += 10;
    const size_t before = w.received("admin").size();
    w.api().step(1);
    got.insert(got.end(), w.received("admin").begin() + std::ptrdiff_t(before),
               w.received("admin").end());
  }
  EXPECT_EQ(got, (std::vector<std::string>{"emergeblocks update: 32/64 blocks emerged (50.0%)",
                                           "Finished emerging 64 blocks in 40.00ms."}));
  // The far blocks were generated, stored and unloaded again.
  EXPECT_FALSE(w.api().map.is_block_loaded({3, 3, 3}));
  EXPECT_TRUE(w.api().map.store()->has_block({3, 3, 3}));
}

TEST_F(WorldCommands, EmergeAndDeleteAreas) {
  put("admin", {0.5, 0, 0});
  // Without a size the area reaches 4 to each side of the admin: 0.5 - 4 is -3.5 and 0.5 + 4 is
  // 4.5.
  EXPECT_EQ(w.reply("admin", "/emergeblocks here"),
            "Started emerge of area ranging from (-3.5,-4,-4) to (4.5,4,4)");
  // Coordinates are shown with one decimal and halves go upwards: 0.5 - 2.25 = -1.75 becomes -1.7,
  // and 0.5 + 2.25 = 2.75 becomes 2.8.
  EXPECT_EQ(w.reply("admin", "/emergeblocks here  2.25"),
            "Started emerge of area ranging from (-1.7,-2.2,-2.2) to (2.8,2.3,2.3)");
  EXPECT_EQ(w.reply("admin", "/emergeblocks (1,2)"),
            "Incorrect area format. Expected: (x1,y1,z1) (x2,y2,z2)");
  EXPECT_EQ(w.reply("admin", "/deleteblocks (0,0,0) (nan,0,0)"),
            "Incorrect area format. Expected: (x1,y1,z1) (x2,y2,z2)");
  EXPECT_EQ(w.reply("admin", "/deleteblocks"),
            "Incorrect area format. Expected: (x1,y1,z1) (x2,y2,z2)");

  auto& map = w.api().map;
  // x 100 lies in block 6, which spans 96 to 111. Saving puts the block in storage as well as in
  // memory, so the command has to remove it from both.
  map.set_node({100, 0, 0}, {"test:wall"});
  map.save_modified();
  EXPECT_EQ(w.reply("admin", "/deleteblocks ( 96, 0 ,0 ) (111,15,15)"),
            "Successfully cleared area ranging from (96,0,0) to (111,15,15)");
  EXPECT_FALSE(map.is_block_loaded({6, 0, 0}));
  EXPECT_FALSE(map.store()->has_block({6, 0, 0}));
  // The whole map: only the blocks that exist are visited.
  EXPECT_EQ(w.reply("admin", "/deleteblocks (-40000,-40000,-40000) (40000,40000,40000)"),
            "Successfully cleared area ranging from (-40000,-40000,-40000) to (40000,40000,40000)");
  EXPECT_EQ(map.block_count(), 0u);
}

TEST_F(WorldCommands, ModsAndClearObjects) {
  EXPECT_EQ(w.reply("bob", "/mods"), "");
  // An entity without any behaviour of its own is enough here, since it just has to be counted and
  // stored.
  struct Blob : kel::ScriptedEntity {};
  w.api().register_entity("test:blob", {}, [] { return std::make_unique<Blob>(); });
  w.api().add_entity({1, 1, 1}, "test:blob");
  // One more stored with a saved block far away.
  w.api().add_entity({500, 0, 0}, "test:blob");
  // x 500 falls in block 31, which spans 496 to 511. Loading and unloading that block leaves its
  // blob in storage, so it does not count among the live objects below.
  w.api().map.emerge_block({31, 0, 0});
  w.api().map.unload_block({31, 0, 0});
  ASSERT_EQ(w.api().objects.size(), 4u);  // three players and the blob

  EXPECT_EQ(w.reply("admin", "/clearobjects x"), "Invalid usage, see /help clearobjects.");
  // The caller gets no private reply; both notices go out to all players.
  EXPECT_EQ(w.reply("admin", "/clearobjects quick"), "<no reply>");
  EXPECT_EQ(w.api().objects.size(), 3u);
  EXPECT_EQ(w.out().to_all,
            (std::vector<std::string>{"Clearing all objects.  This may take long.  You may "
                                      "experience a timeout.  (by admin)",
                                      "*** Cleared all objects."}));
  EXPECT_TRUE(w.logged(LogLevel::action, "admin clears all objects (quick mode)."));
  EXPECT_TRUE(w.logged(LogLevel::action, "Object clearing done."));

  // "full" (the default) also clears what saved blocks hold.
  EXPECT_EQ(w.reply("admin", "/clearobjects"), "<no reply>");
  EXPECT_TRUE(w.logged(LogLevel::action, "admin clears all objects (full mode)."));
  // Loading the block again would bring the stored blob back as a fourth object if the full
  // clearing had missed it.
  w.api().map.emerge_block({31, 0, 0});
  EXPECT_EQ(w.api().objects.size(), 3u);
}

}  // namespace
