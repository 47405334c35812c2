// The punishments of a refused player, the overlap check and the protector's own hooks.
#include <numbers>

#include "tests/mods/protector/protector_world.hpp"

namespace kel::test {
namespace {

// Counts the objects other than players within 3 nodes of a point, which is how the tests see
// whether a punished player's stack was thrown. The punishments hang on the protection query
// itself, so asking about a position is enough to trigger them, with or without a dig. They depend
// on settings given before the mods load, so each of those tests starts its own world through
// start_with. The later tests use the default settings and cover placing protectors too close
// together and the protector's placing, punching and digging hooks.
size_t items_near(EngineApi& api, Vec3 p) {
  size_t n = 0;
  for (Object* o : api.objects.get_objects_inside_radius(p, 3))
    if (!o->is_player()) ++n;
  return n;
}

class Punish : public ProtectorWorld {
 protected:
  // Left empty on purpose: the usual set-up would load the mods before a test could give its
  // settings.
  void SetUp() override {}
  // The settings go in before init() and start(). Ann's protector and a dirt node two steps from
  // it then give bob something to be refused.
  void start_with(std::vector<std::pair<std::string, std::string>> settings) {
    for (const auto& [k, v] : settings) w.set(k, v);
    w.init();
    start();
    place_protector("ann", {0, 0, 0});
    api().map.set_node({2, 0, 0}, {"default:dirt", 0, 0});
  }
};

TEST_F(Punish, HurtTakesTheSettingFromTheHitPoints) {
  start_with({{"protector_hurt", "3"}});
  EXPECT_FALSE(dig("bob", {2, 0, 0}).ok);
  // One refused dig costs exactly the setting, 20 - 3 = 17, so the query must not punish twice for
  // one attempt.
  EXPECT_EQ(player("bob").get_hp(), 17);
  EXPECT_EQ(player("ann").get_hp(), 20);
}

TEST_F(Punish, FlipTurnsRoundAndLiftsOnlyForPositionsBelow) {
  start_with({{"protector_flip", "true"}});
  Player& bob = player("bob");
  bob.set_pos({2, 1, 0});
  bob.set_look_horizontal(4);
  bob.set_look_vertical(0.5);
  // The asked position at height 0 is below bob at height 1, so he is turned and also lifted by
  // 0.8.
  EXPECT_TRUE(is_protected({2, 0, 0}, "bob"));
  // 4 + pi is about 7.14, more than a full turn, so it wraps to about 0.86.
  EXPECT_NEAR(bob.get_look_horizontal(), 4 + std::numbers::pi - 2 * std::numbers::pi, 1e-12);
  EXPECT_DOUBLE_EQ(bob.get_look_vertical(), -0.5);
  EXPECT_DOUBLE_EQ(bob.get_pos().y, 1.8);
  // Height 2 is above bob at 1.8, so he is turned without a lift. The second half turn brings the
  // yaw back to 4.
  EXPECT_TRUE(is_protected({2, 2, 0}, "bob"));
  EXPECT_DOUBLE_EQ(bob.get_pos().y, 1.8);
  EXPECT_NEAR(bob.get_look_horizontal(), 4, 1e-12);
}

TEST_F(Punish, DropThrowsTheStackOnceWhateverTheCallerWritesBack) {
  start_with({{"protector_drop", "true"}});
  wield("bob", "default:cobble 7");
  // The order matters in this test: the hand must be empty although the placing code writes a
  // stack back after the refusal.
  place("bob", {2, 0, 0}, {2, 1, 0});  // refused; placing hands its stack back
  EXPECT_TRUE(player("bob").get_wielded_item().empty());
  place("bob", {2, 0, 0}, {2, 1, 0});  // nothing left in the hand to lose
  step(0.2);
  // The stack of 7 lies there as one object. The second refusal, with an empty hand, adds none.
  EXPECT_EQ(items_near(api(), player("bob").get_pos()), 1u);
  EXPECT_TRUE(player("bob").get_wielded_item().empty());
  // A stack put into the hand since stays there.
  wield("bob", "default:dirt 2");
  dig("bob", {2, 0, 0});
  // The hand is refilled between the refusal and the next step, so any clearing left for later
  // must notice that this is another stack.
  wield("bob", "default:torch 3");
  step(0.2);
  EXPECT_EQ(player("bob").get_wielded_item().to_string(), "default:torch 3");
  EXPECT_EQ(items_near(api(), player("bob").get_pos()), 2u);
}

TEST_F(Punish, DropOfAPlayerWhoLeftLandsWhereTheyStood) {
  start_with({{"protector_drop", "true"}});
  wield("bob", "default:cobble 7");
  player("bob").set_pos({3, 1, 3});
  dig("bob", {2, 0, 0});
  // Bob leaves before the steps run, so the drop has to work from what was noted at the refusal
  // and not from a player who is gone.
  api().leave_player("bob");
  step(0.2);
  EXPECT_EQ(items_near(api(), {3, 1, 3}), 1u);
}

TEST_F(Punish, AnEmptyHandOrABypassHolderLosesNothing) {
  start_with({{"protector_drop", "true"}, {"protector_hurt", "2"}});
  // With an empty hand the refusal still hurts, 20 - 2 = 18, but there is nothing to throw.
  EXPECT_TRUE(is_protected({2, 0, 0}, "bob"));
  step(0.2);
  EXPECT_EQ(items_near(api(), player("bob").get_pos()), 0u);
  api().get_auth_handler()->set_privileges("bob", {"interact", "protection_bypass"});
  wield("bob", "default:cobble 7");
  // The bypass makes the query answer false, and without a refusal neither punishment applies.
  EXPECT_FALSE(is_protected({2, 0, 0}, "bob"));
  EXPECT_EQ(player("bob").get_hp(), 18);  // only the first refusal hurt
  EXPECT_EQ(player("bob").get_wielded_item().to_string(), "default:cobble 7");
}

using Overlap = ProtectorWorld;

TEST_F(Overlap, AnotherOwnersCubeMayNotBeReached) {
  place_protector("ann", {0, 0, 0});
  struct Case {
    std::string who;
    NodePos at;
    bool placed;
  };
  // Both cubes reach 5 nodes. At a distance of 10 on every axis they share the corner (5,5,5), so
  // bob is refused. At 11 his cube starts at x = 6 and clears ann's. Ann may overlap herself.
  for (const Case& c : {Case{"bob", {10, 10, 10}, false}, Case{"bob", {11, 0, 0}, true},
                        Case{"ann", {-3, 0, 0}, true}}) {
    SCOPED_TRACE(c.who + " " + pos_to_string(c.at));
    // Emptying the messages here leaves just those of this attempt for the comparison below.
    told(c.who);
    wield(c.who, "protector:protect");
    api().map.set_node(c.at + NodePos{0, -1, 0}, {"default:stone", 0, 0});
    place(c.who, c.at + NodePos{0, -1, 0}, c.at);
    EXPECT_EQ(api().map.get_node(c.at).name == "protector:protect", c.placed);
    if (!c.placed) {
      EXPECT_EQ(told(c.who),
                (std::vector<std::string>{"This area is owned by ann!",
                                          "Overlaps into above players protected area"}));
      // A refused placement must not use up the item.
      EXPECT_EQ(player(c.who).get_wielded_item().to_string(), "protector:protect");
    }
  }
  // Bypass privileges do not help here.
  api().get_auth_handler()->set_privileges("bob", {"interact", "protection_bypass"});
  // The stone under this spot is still there from the first case, so the overlap alone can refuse
  // him.
  place("bob", {10, 9, 10}, {10, 10, 10});
  EXPECT_EQ(api().map.get_node({10, 10, 10}).name, "air");
}

TEST_F(Overlap, TheCellPlacingWritesIsTheOneChecked) {
  place_protector("ann", {0, 0, 0});
  // Grass can be built into: a protector aimed at its top would go into the grass itself,
  // ten nodes from ann's, so it is refused.
  api().map.set_node({10, 10, 10}, {"default:grass_1", 0, 0});
  // The cell above is free and eleven nodes up from ann's protector, so a check made there would
  // have allowed the placement.
  api().map.set_node({10, 11, 10}, {"air", 0, 0});
  wield("bob", "protector:protect");
  place("bob", {10, 10, 10}, {10, 11, 10});
  EXPECT_EQ(api().map.get_node({10, 10, 10}).name, "default:grass_1");
}

using Hooks = ProtectorWorld;

TEST_F(Hooks, AfterPlaceWritesOwnerAndInfotext) {
  place_protector("ann", {0, 0, 0}, "protector:protect2");
  const MetaRef meta = api().map.meta({0, 0, 0});
  EXPECT_EQ(meta.get_string("owner"), "ann");
  // The hook runs for the second protector kind as well, and its text names the owner.
  EXPECT_EQ(meta.get_string("infotext"), "Protection (owned by ann)");
  EXPECT_EQ(meta.get_string("members"), "");
}

TEST_F(Hooks, PunchShowsTheCubeForFiveSeconds) {
  place_protector("ann", {0, 0, 0});
  ASSERT_TRUE(client_punch_node(api(), "ann", PointedThing::node({0, 0, 0}, {0, 1, 0})).ok);
  // Counts by entity name close to the node's centre, so dropped items or players nearby do not
  // disturb the result.
  auto displays = [&] {
    size_t n = 0;
    for (Object* o : api().objects.get_objects_inside_radius({0, 0, 0}, 0.5))
      if (o->entity_name() == "protector:display") ++n;
    return n;
  };
  EXPECT_EQ(displays(), 1u);
  told("bob");
  // A stranger's punch gets the refusal message and adds no second display.
  client_punch_node(api(), "bob", PointedThing::node({0, 0, 0}, {0, 1, 0}));
  EXPECT_EQ(displays(), 1u);
  EXPECT_EQ(told("bob"), std::vector<std::string>{"This area is owned by ann!"});
  // The display outlasts fifty steps of 0.1 and is gone within three more.
  step(5.0);
  EXPECT_EQ(displays(), 1u);
  step(0.3);
  EXPECT_EQ(displays(), 0u);
}

TEST_F(Hooks, AnotherOwnersProtectorNextToItLocksTheOwnerOut) {
  place_protector("ann", {0, 0, 0});
  // Writing the node and its owner directly gets round the overlap check, which would refuse this
  // neighbour. Being owner of the dug protector does not help ann when bob's cube covers it.
  api().map.set_node({1, 0, 0}, {"protector:protect", 0, 0});
  api().map.meta({1, 0, 0}).set_string("owner", "bob");
  EXPECT_FALSE(dig("ann", {0, 0, 0}).ok);
}

}  // namespace
}  // namespace kel::test
