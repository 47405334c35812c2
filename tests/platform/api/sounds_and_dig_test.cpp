// Sounds to the output, node sounds of placing and digging, dig times and digs that take
// nothing, the rotating placement, and what nodes do to the players standing in them.
#include "platform/api/client_actions.hpp"
#include "platform/api/rotate_node.hpp"
#include "tests/support/item_world.hpp"

namespace kel::test {
namespace {

// Stone gets three differently named sounds with gains 0.5, 1 and 2, so a wrong event or gain
// shows up directly in the expected strings. The tests act on the stone at the origin and read
// back what the world's output collected.
class SoundsAndDigTest : public ItemWorld {
 protected:
  void SetUp() override {
    ItemWorld::SetUp();
    player->set_pos({0, 1, 0});
    api().items.override_item("t:stone", [](ItemDef& d) {
      d.node.sounds = {{"dig", {"hit", 0.5}}, {"dug", {"crack", 1}}, {"place", {"thud", 2}}};
    });
    set({0, 0, 0}, "t:stone");
  }
  // Formats each event as receiver, name, gain and, if there is one, position. An empty to_player
  // becomes "*". The list is cleared after reading, so each call returns only what was played
  // since the last one.
  std::vector<std::string> sounds() {
    std::vector<std::string> out;
    for (const SoundEvent& e : w.out().sounds)
      out.push_back((e.to_player.empty() ? "*" : e.to_player) + " " + e.name + " " +
                    fmt_num(e.gain) + (e.pos ? " " + pos_to_string(*e.pos) : ""));
    w.out().sounds.clear();
    return out;
  }
};

TEST_F(SoundsAndDigTest, SoundPlayReachesTheOutput) {
  api().sound_play("bell", {.gain = 0.5, .pos = Vec3{1, 2, 3}, .max_hear_distance = 10});
  api().sound_play("whisper", {.to_player = "p1"});
  api().sound_play("", {});                           // no name: no sound
  api().sound_play("echo", {.to_player = "nobody"});  // nobody to hear it
  // The whisper gives no gain and comes out as 1, the default. Having no position either, its
  // string ends after the gain.
  EXPECT_EQ(sounds(), (std::vector<std::string>{"* bell 0.5 (1,2,3)", "p1 whisper 1"}));
  EXPECT_EQ(w.out().sounds.size(), 0u);
}

TEST_F(SoundsAndDigTest, PlacingAndDiggingPlayTheNodesSounds) {
  wield("t:stone 2");
  // The second position is the free side of the pointed node: the stone lands there, and so does
  // its sound. One of the two wielded stones is left for the next try.
  ASSERT_TRUE(client_place(api(), "p1", PointedThing::node({0, 0, 0}, {0, 1, 0})).ok);
  EXPECT_EQ(sounds(), (std::vector<std::string>{"* thud 2 (0,1,0)"}));
  // A refused placing (nothing can be built into) plays nothing.
  set({0, 2, 0}, "t:stone");
  // The call still reports ok when nothing could be built, so ok alone is no proof that a node was
  // placed.
  ASSERT_TRUE(client_place(api(), "p1", PointedThing::node({0, 1, 0}, {0, 2, 0})).ok);
  EXPECT_EQ(sounds(), std::vector<std::string>{});

  // A right-click hook that turns the pointed node places nothing.
  wield("t:stone");
  set({3, 0, 0}, "t:chest");
  // The chest gets a place sound of its own. If the click placed a stone or counted as a placing
  // of the chest, a thud or a creak would show in the empty list below.
  api().items.override_item("t:chest", [this](ItemDef& d) {
    d.node.sounds = {{"place", {"creak", 1}}};
    d.on_rightclick = [this](NodePos pos, Node n, Object*, ItemStack&,
                             PointedThing) -> std::optional<ItemStack> {
      n.param2 = (n.param2 + 1) % 4;
      api().map.swap_node(pos, n);
      return std::nullopt;
    };
  });
  ASSERT_TRUE(client_place(api(), "p1", PointedThing::node({3, 0, 0}, {3, 1, 0})).ok);
  EXPECT_EQ(node({3, 0, 0}).param2, 1);
  EXPECT_EQ(sounds(), std::vector<std::string>{});

  wield("t:pick");
  const ActionResult r = client_dig(api(), "p1", {0, 1, 0});
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.dig_time, 1.0);
  // The blow goes to the digger alone and has no position, while the break goes to everyone and
  // sounds at the node.
  EXPECT_EQ(sounds(), (std::vector<std::string>{"p1 hit 0.5", "* crack 1 (0,1,0)"}));
}

TEST_F(SoundsAndDigTest, ADigThatLeavesTheNodeIsRefused) {
  api().is_protected.set([](Vec3, const std::string&) { return true; });
  wield("t:pick");
  const ActionResult r = client_dig(api(), "p1", {0, 0, 0});
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.refusal, "t:stone at (0,0,0) was not dug");
  // A refused dig has no dig time, so a caller must check the optional before using it.
  EXPECT_EQ(r.dig_time, std::nullopt);
  EXPECT_EQ(node({0, 0, 0}).name, "t:stone");
  EXPECT_EQ(sounds(), (std::vector<std::string>{"p1 hit 0.5"}));  // the blow, no break
  // What only the hand digs gives the hand's time.
  api().is_protected.set([](Vec3, const std::string&) { return false; });
  set({1, 0, 0}, "t:dirt");
  // The pick from above is still wielded, so 0.7 shows the fallback to the hand and not an empty
  // hand.
  const ActionResult hand = client_dig(api(), "p1", {1, 0, 0});
  ASSERT_TRUE(hand.ok);
  EXPECT_EQ(hand.dig_time, 0.7);
}

TEST(RotatedFacedir, FollowsTheFace) {
  struct Case {
    NodePos face;
    int facing;
    int facedir;
  };
  // On the top and bottom faces the facing is added to a base of 0 or 20: facing 1 below gives 21.
  // The side faces give 12, 16, 4 and 8 here, with no trace of the facings 2, 0, 1 and 3.
  const std::vector<Case> cases = {
      {{0, 1, 0}, 0, 0},   {{0, 1, 0}, 3, 3}, {{0, -1, 0}, 1, 21}, {{1, 0, 0}, 2, 12},
      {{-1, 0, 0}, 0, 16}, {{0, 0, 1}, 1, 4}, {{0, 0, -1}, 3, 8},
  };
  for (const Case& c : cases)
    EXPECT_EQ(rotated_facedir(c.face, c.facing), c.facedir) << pos_to_string(c.face);
}

TEST_F(SoundsAndDigTest, RotateNodePlacesWithTheFaceAndRightClicksFirst) {
  wield("t:chest 3");
  ItemStack s = player->get_wielded_item();
  rotate_node(api(), s, player, PointedThing::node({0, 0, 0}, {1, 0, 0}));
  // The face (1,0,0) gives param2 12, as in the table above. rotate_node lowers the stack it is
  // handed, from 3 to 2.
  EXPECT_EQ(node({1, 0, 0}), (Node{"t:chest", 0, 12}));
  EXPECT_EQ(s.count, 2);
  bool clicked = false;
  api().items.override_item("t:stone", [&clicked](ItemDef& d) {
    d.on_rightclick = [&clicked](NodePos, Node, Object*, ItemStack&,
                                 PointedThing) -> std::optional<ItemStack> {
      clicked = true;
      return std::nullopt;
    };
  });
  // The clicked stone's hook runs in place of the placing: the spot stays air and the stack keeps
  // its 2 chests.
  rotate_node(api(), s, player, PointedThing::node({0, 0, 0}, {0, 0, 1}));
  EXPECT_TRUE(clicked);
  EXPECT_EQ(node({0, 0, 1}).name, "air");
  EXPECT_EQ(s.count, 2);
}

TEST_F(SoundsAndDigTest, NodeDamageComesOncePerSecondAndEndsAtDeath) {
  api().items.override_item("t:dirt", [](ItemDef& d) {
    d.node.walkable = false;
    d.node.damage_per_second = 3;
  });
  int deaths = 0;
  api().on_dieplayer.add("t", [&deaths](const std::string&) { ++deaths; });
  set({0, 1, 0}, "t:dirt");
  // Nine steps make 0.9 s, too short for the first damage. The tenth completes the second and
  // takes 3 of the 20 points.
  for (int i = 0; i < 9; ++i) api().step(0.1);
  EXPECT_EQ(player->get_hp(), 20);
  api().step(0.1);
  EXPECT_EQ(player->get_hp(), 17);
  for (int i = 0; i < 100; ++i) api().step(0.1);
  EXPECT_EQ(player->get_hp(), 0);
  EXPECT_EQ(deaths, 1);
  // Six full hits take 18 points and the seventh only the 2 that are left, so the statistic holds
  // 20 and not 21. The steps after death add neither damage nor another death.
  EXPECT_EQ(api().stats.get("player|damage|p1"), 20);
}

}  // namespace
}  // namespace kel::test
