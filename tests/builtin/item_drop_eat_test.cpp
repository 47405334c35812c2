// Dropping and eating: item_drop, do_item_eat and item_eat.
#include <numbers>

#include "builtin/game/item_interactions.hpp"
#include "tests/support/item_world.hpp"

namespace kel::test {
namespace {

using DropEatTest = ItemWorld;

TEST_F(DropEatTest, PlayerDropsTheStackOrOneItemWhenSneaking) {
  player->set_look_horizontal(std::numbers::pi / 2);  // facing -x
  for (const bool sneak : {true, false}) {
    SCOPED_TRACE(sneak ? "sneak" : "no sneak");
    // Items from the previous pass are removed and flushed, since the check below expects exactly
    // one dropped item.
    for (Object* o : api().objects.all())
      if (!o->is_player()) o->remove();
    api().objects.flush_removed();
    PlayerControls c;
    c.sneak = sneak;
    player->set_player_control(c);
    ItemStack s("t:bowl", 5);
    // The stack is passed by reference and also returned: sneaking takes 1 of 5 and leaves 4,
    // otherwise all 5 go and 0 are left.
    const auto left = api().item_drop(s, player, {1, 2, 3});
    ASSERT_TRUE(left);
    EXPECT_EQ(left->count, sneak ? 4 : 0);
    EXPECT_EQ(s.count, left->count);
    const auto items = dropped();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].itemstring, sneak ? "t:bowl" : "t:bowl 5");
    // A player's drop starts 1.2 above the given position, so y 2 becomes 3.2.
    EXPECT_EQ(items[0].object->get_pos(), (Vec3{1, 3.2, 3}));
    const Vec3 v = items[0].object->get_velocity();
    // The throw has speed 2 along the look direction and 2 upwards. The comparison is approximate
    // because the sine and cosine of a rounded pi / 2 are not exact.
    EXPECT_NEAR(v.x, -2, 1e-9);
    EXPECT_NEAR(v.y, 2, 1e-9);
    EXPECT_NEAR(v.z, 0, 1e-9);
    const auto* e = items[0].object->entity_as<builtin::game::ItemEntity>();
    EXPECT_EQ(e->dropped_by, "p1");
    // The item gets its own time to live of 315360000 s, which is 3650 days of 86400 s, in place
    // of the world's setting.
    EXPECT_EQ(e->ttl, 315360000.0);
  }
}

// An empty result is how a caller learns that nothing was spawned. The stack must then be
// untouched, or the items would be lost; this holds with a player and with no dropper.
TEST_F(DropEatTest, FailedDropKeepsTheStackAndGivesNothing) {
  break_item_spawns();
  ItemStack s("t:bowl", 5);
  EXPECT_EQ(api().item_drop(s, player, {0, 0, 0}), std::nullopt);
  EXPECT_EQ(s.count, 5);
  EXPECT_EQ(api().item_drop(s, nullptr, {0, 0, 0}), std::nullopt);
  EXPECT_EQ(s.count, 5);
}

TEST_F(DropEatTest, OtherDroppersSpawnTheWholeStackAndKeepIt) {
  ItemStack s("t:bowl", 5);
  // Without a dropper the item appears exactly at the given position, with no 1.2 added. The full
  // stack comes back, so taking it away is left to the caller.
  EXPECT_EQ(api().item_drop(s, nullptr, {1, 2, 3}), ItemStack("t:bowl", 5));
  ASSERT_EQ(dropped().size(), 1u);
  EXPECT_EQ(dropped()[0].itemstring, "t:bowl 5");
  EXPECT_EQ(dropped()[0].object->get_pos(), (Vec3{1, 2, 3}));
}

// Gives the eater 10 health and a position with fractions in all three coordinates, so that
// rounding just one of them shows in the result.
class EatTest : public ItemWorld {
 protected:
  void SetUp() override {
    ItemWorld::SetUp();
    player->set_hp(10);
    player->set_pos({0.3, 2.6, -0.4});
  }
  // Makes a new hook for each call and runs it on the slot member, so a test can look at the slot
  // after the call. The result is unwrapped without a check, so the hook must give back a stack.
  ItemStack eat(int hp_change, std::optional<std::string> replacement, ItemStack s) {
    const UseHook hook = api().item_eat(hp_change, std::move(replacement));
    slot = std::move(s);
    return *hook(slot, player, PointedThing{});
  }
  ItemStack slot;
};

TEST_F(EatTest, ReplacementGoesToTheSlotThenMainThenTheGround) {
  // The last item: the replacement takes its place.
  EXPECT_EQ(eat(2, "t:bowl", ItemStack("t:apple")).to_string(), "t:bowl");
  // Health carries over between the meals of this test: 10 + 2 = 12, then 12 - 3 = 9.
  EXPECT_EQ(player->get_hp(), 12);
  // One of several, room in "main".
  EXPECT_EQ(eat(-3, "t:bowl", ItemStack("t:apple", 4)).to_string(), "t:apple 3");
  EXPECT_EQ(player->get_hp(), 9);
  EXPECT_EQ(inv().get_stack("main", 0).to_string(), "t:bowl");
  // "main" full: at the eater's feet, y rounded.
  fill_main();
  EXPECT_EQ(eat(1, "t:bowl", ItemStack("t:apple", 4)).to_string(), "t:apple 3");
  ASSERT_EQ(dropped().size(), 1u);
  EXPECT_EQ(dropped()[0].itemstring, "t:bowl");
  EXPECT_EQ(dropped()[0].object->get_pos(), (Vec3{0.3, 3, -0.4}));
}

// Both ways out are closed: three apples stay in the slot, "main" is full and the spawn fails. The
// warning is then the only trace of the bowl, so it has to name the item.
TEST_F(EatTest, ALostReplacementIsLoggedAsAWarning) {
  fill_main();
  break_item_spawns();
  eat(1, "t:bowl", ItemStack("t:apple", 4));
  bool warned = false;
  for (const auto& l : w.logs())
    warned |= l.level == LogLevel::warning && l.text.find("t:bowl") != std::string::npos;
  EXPECT_TRUE(warned);
}

// An empty stack ends the call before health, replacement or inventory are touched; otherwise the
// bowl would be given for nothing.
TEST_F(EatTest, NothingEatenChangesNothing) {
  EXPECT_TRUE(eat(5, "t:bowl", ItemStack()).empty());
  EXPECT_EQ(player->get_hp(), 10);
  EXPECT_TRUE(inv().is_empty("main"));
  EXPECT_TRUE(dropped().empty());
}

// Callbacks run in the order they were added. One that returns nothing passes the meal on, and the
// first that returns a stack ends it, so "c" is not reached and that stack becomes the result.
TEST_F(EatTest, AnEatCallbackGivingAStackEndsTheEating) {
  std::vector<std::string> calls;
  api().on_item_eat.add("a",
                        [&](int hp, std::optional<std::string> r, ItemStack s, Object* user,
                            PointedThing) -> std::optional<ItemStack> {
                          calls.push_back(std::to_string(hp) + r.value_or("-") + s.to_string() +
                                          user->get_player_name());
                          return std::nullopt;
                        });
  api().on_item_eat.add("b",
                        [&](int, std::optional<std::string>, ItemStack, Object*,
                            PointedThing) -> std::optional<ItemStack> {
                          calls.push_back("b");
                          return ItemStack("t:bowl", 7);
                        });
  api().on_item_eat.add("c",
                        [&](int, std::optional<std::string>, ItemStack, Object*,
                            PointedThing) -> std::optional<ItemStack> {
                          calls.push_back("c");
                          return std::nullopt;
                        });
  EXPECT_EQ(eat(4, "t:bowl", ItemStack("t:apple", 2)).to_string(), "t:bowl 7");
  // The first entry is the health change 4, the replacement, the stack and the player's name run
  // together. The stack still counts 2, so callbacks see it before an item is taken.
  EXPECT_EQ(calls, (std::vector<std::string>{"4t:bowlt:apple 2p1", "b"}));
  EXPECT_EQ(slot.count, 2);
  EXPECT_EQ(player->get_hp(), 10);
  EXPECT_TRUE(inv().is_empty("main"));
}

TEST_F(EatTest, ItemEatLooksDoItemEatUpAtEachCall) {
  const UseHook hook = api().item_eat(2, std::nullopt);
  int calls = 0;
  // replace hands back the function that was in the slot, which is needed to restore it below. The
  // hook was made before this, so it can reach the new function only by looking the slot up when
  // called.
  const auto previous = api().do_item_eat.replace(
      [&](int, std::optional<std::string>, ItemStack& s, Object*, PointedThing) {
        ++calls;
        return s;
      });
  ItemStack s("t:apple", 2);
  hook(s, player, PointedThing{});
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(s.count, 2);
  EXPECT_EQ(player->get_hp(), 10);
  api().do_item_eat.set(previous);
  hook(s, player, PointedThing{});
  EXPECT_EQ(s.count, 1);
  EXPECT_EQ(player->get_hp(), 12);
}

TEST_F(EatTest, EatingToZeroKillsOnce) {
  int deaths = 0;
  api().on_dieplayer.add("d", [&](const std::string&) { ++deaths; });
  eat(-20, std::nullopt, ItemStack("t:apple", 3));
  // The second meal starts at 0 health, with the 2 apples left over from the first. Damage to
  // someone already dead must not run the death callbacks again.
  eat(-20, std::nullopt, slot);
  EXPECT_EQ(player->get_hp(), 0);
  EXPECT_EQ(deaths, 1);
}

}  // namespace
}  // namespace kel::test
