// The starter kit at first entry and at every respawn.
#include <gtest/gtest.h>

#include <map>

#include "mods/catalogue.hpp"
#include "platform/api/client_actions.hpp"
#include "tests/support/test_world.hpp"

namespace kel::test {
namespace {

// Follows the starter items a player holds after joining, dying and coming back. The tests set the
// option, load the mod, let a player join or respawn, and compare the main list summed by item
// name. Summing makes the result independent of how items are split into stacks or where they lie.
std::map<std::string, int> main_counts(EngineApi& api, const std::string& name) {
  std::map<std::string, int> counts;
  for (const ItemStack& s : api.get_player_by_name(name)->inventory().get_list("main"))
    if (!s.empty()) counts[s.name] += s.count;
  return counts;
}

class StarterKit : public ::testing::Test {
 protected:
  void start() {
    w.init();
    mods::register_catalogue(w.api().mods);
    w.api().mods.load_all(w.api(), std::vector<std::string>{"give_initial_stuff"});
  }
  void die_and_respawn(const std::string& name) {
    // Health goes to zero first, so that the respawn follows a death.
    w.api().get_player_by_name(name)->set_hp(0);
    ASSERT_TRUE(client_respawn(w.api(), name).ok);
  }
  TestWorld w;
};

TEST_F(StarterKit, NothingWithoutTheSetting) {
  start();
  ASSERT_TRUE(w.join("p1").ok);
  EXPECT_TRUE(main_counts(w.api(), "p1").empty());
  die_and_respawn("p1");
  EXPECT_TRUE(main_counts(w.api(), "p1").empty());
}

TEST_F(StarterKit, NewPlayersAndRespawnsGetTheirKits) {
  w.set("give_initial_stuff", "true");
  start();
  ASSERT_TRUE(w.join("p1").ok);
  EXPECT_EQ(main_counts(w.api(), "p1"), (std::map<std::string, int>{{"default:axe_steel", 1},
                                                                    {"default:pick_steel", 1},
                                                                    {"default:shovel_steel", 1},
                                                                    {"default:torch", 999}}));
  die_and_respawn("p1");
  die_and_respawn("p1");
  const auto counts = main_counts(w.api(), "p1");
  // 999 torches from the first entry and 99 from each of two respawns make 1197. The wooden pick
  // comes only with respawns, hence 2.
  EXPECT_EQ(counts.at("default:torch"), 999 + 2 * 99);
  EXPECT_EQ(counts.at("default:pick_wood"), 2);
  // A player who comes back is not new.
  w.api().leave_player("p1");
  ASSERT_TRUE(w.join("p1").ok);
  EXPECT_EQ(main_counts(w.api(), "p1").at("default:torch"), 999 + 2 * 99);
  // Read at each event: switched off, the next respawn gives nothing.
  w.api().settings.set("give_initial_stuff", "false");
  // The count of wooden picks stays at 2, although the mod was loaded with the setting on.
  die_and_respawn("p1");
  EXPECT_EQ(main_counts(w.api(), "p1").at("default:pick_wood"), 2);
}

TEST_F(StarterKit, AFullListLosesWhatFindsNoRoom) {
  w.set("give_initial_stuff", "true");
  start();
  ASSERT_TRUE(w.join("p1").ok);
  Inventory& inv = w.api().get_player_by_name("p1")->inventory();
  // Of 32 slots 31 hold cobble and the last is empty, so exactly one stack finds room. The torches
  // take it and the wooden pick is lost without making the respawn fail.
  std::vector<ItemStack> full(32, ItemStack("default:cobble", 99));
  full[31] = ItemStack();
  inv.set_list("main", full);
  die_and_respawn("p1");
  EXPECT_EQ(inv.get_stack("main", 31).to_string(), "default:torch 99");
  EXPECT_EQ(main_counts(w.api(), "p1").count("default:pick_wood"), 0u);
}

}  // namespace
}  // namespace kel::test
