// The player-versus-player rule: hits inside protected cubes and the spawn box are cancelled.
#include <algorithm>

#include "tests/mods/protector/protector_world.hpp"

namespace kel::test {
namespace {

// Calls the registered punch callbacks directly and reads from their answers whether a hit is
// cancelled. No callback is registered unless both settings are on, and they are read while the
// mods load, so each combination needs a world of its own. With the rule on, a hit is judged by
// where the victim stands: first by the spawn box, which needs no protector, and then by the
// protected cubes.
class Pvp : public ProtectorWorld {
 protected:
  void SetUp() override {}
  void start_with(std::vector<std::pair<std::string, std::string>> settings) {
    for (const auto& [k, v] : settings) w.set(k, v);
    w.init();
    start();
  }
  // Bob hits ann standing at p; true when the hit was cancelled.
  bool cancelled(Vec3 p, Object* hitter) {
    player("ann").set_pos(p);
    bool cancel = false;
    // Every callback is run even after one has cancelled, so that all their messages and prints
    // take place.
    for (const auto& cb : api().on_punchplayer.snapshot())
      if (cb.fn(player("ann"), hitter, 1, PunchInfo{})) cancel = true;
    return cancel;
  }
};

TEST_F(Pvp, OffUnlessBothSettingsAreOn) {
  for (const auto& settings : std::vector<std::vector<std::pair<std::string, std::string>>>{
           {}, {{"protector_pvp", "true"}}, {{"enable_pvp", "true"}}}) {
    // The fixture's own world stays unused here, because three separate loads are needed.
    TestWorld tw;
    for (const auto& [k, v] : settings) tw.set(k, v);
    tw.init();
    mods::register_catalogue(tw.api().mods);
    tw.api().mods.load_all(tw.api(), std::vector<std::string>{"default", "protector"});
    EXPECT_EQ(tw.api().on_punchplayer.snapshot().size(), 0u);
    EXPECT_NE(std::find(tw.out().prints.begin(), tw.out().prints.end(),
                        "[Protector] pvp_protect is disabled"),
              tw.out().prints.end());
  }
}

TEST_F(Pvp, TheSpawnBoxAndProtectedCubesCancelHitsOfPlayers) {
  // The spawn point lies far from the origin, so the box and the protector placed later cannot be
  // mistaken for each other.
  start_with({{"enable_pvp", "true"},
              {"protector_pvp", "true"},
              {"protector_pvp_spawn", "10"},
              {"static_spawnpoint", "(100, 0, 100)"}});
  Object* bob = &player("bob");
  // The box reaches 10 from (100,0,100) on each axis, height included. 109.5 and 90.5 are inside,
  // while 110 is already outside.
  EXPECT_TRUE(cancelled({109.5, 9.5, 109.5}, bob));
  EXPECT_TRUE(cancelled({90.5, -9.5, 100}, bob));
  EXPECT_FALSE(cancelled({110, 0, 100}, bob));
  // The same area is free until the protector stands there, which shows that the later
  // cancellations come from it.
  EXPECT_FALSE(cancelled({0, 10, 0}, bob));
  place_protector("ann", {0, 10, 0});
  told("bob");
  // The victim is 2 nodes from the protector and inside its reach of 5. At x = 9 she is outside
  // again. The message goes to the hitter.
  EXPECT_TRUE(cancelled({2, 10.5, 0}, bob));
  EXPECT_EQ(told("bob"), std::vector<std::string>{"This area is owned by ann!"});
  EXPECT_FALSE(cancelled({9, 10.5, 0}, bob));
  // Creatures and other objects hit where they like.
  Object* item = api().add_item({1, 10, 0}, ItemStack("default:dirt", 1));
  ASSERT_NE(item, nullptr);
  EXPECT_FALSE(cancelled({2, 10.5, 0}, item));
  // A missing hitter cancels nothing, but it has to be handled before it is used and is reported
  // in the prints.
  EXPECT_FALSE(cancelled({2, 10.5, 0}, nullptr));
  EXPECT_NE(std::find(w.out().prints.begin(), w.out().prints.end(),
                      "[Protector] on_punchplayer called with nil objects"),
            w.out().prints.end());
}

}  // namespace
}  // namespace kel::test
