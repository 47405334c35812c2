// The engine's side of the client's actions: privileges, write-back, dig choice, counters.
#include "platform/api/client_actions.hpp"

#include "tests/support/item_world.hpp"

namespace kel::test {
namespace {

// The player's feet are at y = 1, directly over a stone at the origin. Tests use that stone as the
// default target, and (0,1,0) as the free node above it.
class ClientTest : public ItemWorld {
 protected:
  void SetUp() override {
    ItemWorld::SetUp();
    player->set_pos({0, 1, 0});
    set({0, 0, 0}, "t:stone");
  }
  // Counters are read under a key joined with bars, for example "player|dig|p1", so the argument
  // is only the middle part.
  double stat(const std::string& counter) { return api().stats.get("player|" + counter + "|p1"); }
};

TEST_F(ClientTest, EveryActionNeedsInteractAndALivingConnectedPlayer) {
  wield("t:stone 5");
  const PointedThing pt = PointedThing::node({0, 0, 0}, {0, 1, 0});
  // All seven actions run against the same target for one name, so that a refusal rule is checked
  // on every one of them. A new client action belongs in this list too.
  const auto all_actions = [&](const std::string& name) {
    std::vector<ActionResult> r;
    r.push_back(client_place(api(), name, pt));
    r.push_back(client_rightclick(api(), name, pt));
    r.push_back(client_secondary_use(api(), name));
    r.push_back(client_use(api(), name, pt));
    r.push_back(client_drop(api(), name));
    r.push_back(client_punch_node(api(), name, pt));
    r.push_back(client_dig(api(), name, {0, 0, 0}));
    return r;
  };
  for (const auto& r : all_actions("nobody")) EXPECT_EQ(r.refusal, "nobody is not connected");

  // Replacing the privileges with shout alone takes interact away while the player is still
  // connected and alive, so only the missing privilege can explain the refusal.
  api().get_auth_handler()->set_privileges("p1", {"shout"});
  for (const auto& r : all_actions("p1")) {
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.refusal, "p1 lacks the privilege interact");
  }
  // Interact comes back before the hit points drop to 0; otherwise the refusal would still be
  // about the privilege and the check for death would not be reached.
  grant({"interact"});
  player->set_hp(0);
  for (const auto& r : all_actions("p1")) EXPECT_EQ(r.refusal, "p1 is dead");

  // After three rounds of refusals the world, the wielded stack, the dropped items and the five
  // counters are as they were, so a refusal has to come before any effect.
  EXPECT_EQ(node({0, 1, 0}).name, "air");
  EXPECT_EQ(node({0, 0, 0}).name, "t:stone");
  EXPECT_EQ(wielded(), "t:stone 5");
  EXPECT_TRUE(dropped().empty());
  EXPECT_EQ(stat("place") + stat("dig") + stat("use") + stat("drop") + stat("punch"), 0);
}

TEST_F(ClientTest, PlaceWritesTheReturnedStackBackUnderThePlayersName) {
  std::string actor;
  api().on_placenode.add("r", [&](NodePos, Node, Object*, Node, ItemStack, PointedThing) {
    // The actor is set only while the action runs, so the callback copies it out. After the call
    // it reads as the empty string again.
    actor = api().rollback_actor();
    return false;
  });
  wield("t:stone 5");
  EXPECT_TRUE(client_place(api(), "p1", pointed_node_from(*player, {0, 0, 0})).ok);
  EXPECT_EQ(node({0, 1, 0}).name, "t:stone");
  // One of the five stones went into the node, and the stack that placing returned, now 4, was
  // written to the wielded slot.
  EXPECT_EQ(wielded(), "t:stone 4");
  EXPECT_EQ(actor, "player:p1");
  EXPECT_EQ(api().rollback_actor(), "");
  EXPECT_EQ(stat("place"), 1);
}

TEST_F(ClientTest, AboveIsTheFaceTowardsThePlayersEyes) {
  // Each pair is a pointed node and the neighbour expected on its near side. The eyes are 1.625
  // above the feet at y = 1. For (5,1,0) they are 5 away along x but only 1.625 up, and the side
  // face (4,1,0) is expected; (0,5,0) is overhead, so its face is the one below.
  const std::vector<std::pair<NodePos, NodePos>> cases = {
      {{0, 0, 0}, {0, 1, 0}},
      {{5, 1, 0}, {4, 1, 0}},
      {{0, 2, -4}, {0, 2, -3}},
      {{0, 5, 0}, {0, 4, 0}},
      {{0, 2, 0}, {0, 3, 0}}};  // eyes at (0, 2.625, 0)
  for (const auto& [under, above] : cases) {
    const PointedThing pt = pointed_node_from(*player, under);
    EXPECT_EQ(pt.under, under);
    EXPECT_EQ(pt.above, above) << pos_to_string(under);
    EXPECT_TRUE(is_face_neighbour(pt.under, pt.above));
  }
  // A diagonal step changes two axes and a node is not its own neighbour, so neither pair shares a
  // face.
  EXPECT_FALSE(is_face_neighbour({0, 0, 0}, {1, 1, 0}));
  EXPECT_FALSE(is_face_neighbour({0, 0, 0}, {0, 0, 0}));
}

TEST_F(ClientTest, DigUsesTheToolOrElseTheHandAndRefusesWhatNeitherCanDig) {
  set({1, 0, 0}, "t:dirt");
  set({2, 0, 0}, "t:rail");  // no groups: nothing digs it
  wield("t:pick");
  EXPECT_TRUE(client_dig(api(), "p1", {1, 0, 0}).ok);  // the pick cannot, the hand can
  EXPECT_EQ(node({1, 0, 0}).name, "air");
  EXPECT_EQ(client_dig(api(), "p1", {2, 0, 0}).refusal, "t:rail can not be dug with t:pick");
  wield("");
  EXPECT_EQ(client_dig(api(), "p1", {0, 0, 0}).refusal, "t:stone can not be dug with the hand");
  // A position that is not loaded is refused as such, before the question of which tool could dig
  // it.
  EXPECT_EQ(client_dig(api(), "p1", {100, 0, 0}).refusal, "(100,0,0) is not loaded");
  wield("t:pick");
  EXPECT_TRUE(client_dig(api(), "p1", {0, 0, 0}).ok);
  EXPECT_EQ(node({0, 0, 0}).name, "air");
  // The dirt and the stone count. The three refused digs do not.
  EXPECT_EQ(stat("dig"), 2);
}

TEST_F(ClientTest, UseRunsOnUseOrElsePunchesThePointedNode) {
  ItemDef apple;
  // The handler heals 3 and names no replacement, so 10 hit points become 13 and the stack of 2
  // shrinks to 1.
  apple.on_use = api().item_eat(3, std::nullopt);
  api().register_craftitem("t:apple", apple);
  player->set_hp(10);
  wield("t:apple 2");
  EXPECT_TRUE(client_use(api(), "p1", PointedThing{}).ok);
  EXPECT_EQ(player->get_hp(), 13);
  EXPECT_EQ(wielded(), "t:apple");

  std::vector<std::string> punched;
  api().on_punchnode.add("p", [&](NodePos pos, Node n, Object*, std::optional<PointedThing>) {
    punched.push_back(pos_to_string(pos) + n.name);
  });
  // The bowl has no use handler, so the same client call ends in a punch of the pointed node.
  wield("t:bowl");
  EXPECT_TRUE(client_use(api(), "p1", pointed_node_from(*player, {0, 0, 0})).ok);
  EXPECT_EQ(punched, (std::vector<std::string>{"(0,0,0)t:stone"}));
  // Each of the two calls raised a single counter: the apple the one for use, the bowl the one for
  // punch.
  EXPECT_EQ(stat("use"), 1);
  EXPECT_EQ(stat("punch"), 1);
}

TEST_F(ClientTest, DropTakesTheCountAndAFailedDropKeepsTheSlot) {
  wield("t:bowl 5");
  // A count of 2 taken from 5 leaves 3 in the slot, and the 2 lie in the world as a single object.
  EXPECT_TRUE(client_drop(api(), "p1", 2).ok);
  EXPECT_EQ(wielded(), "t:bowl 3");
  ASSERT_EQ(dropped().size(), 1u);
  EXPECT_EQ(dropped()[0].itemstring, "t:bowl 2");
  // Sneaking, the hook drops one of the two taken and gives the other back to the slot.
  PlayerControls sneak;
  sneak.sneak = true;
  player->set_player_control(sneak);
  EXPECT_TRUE(client_drop(api(), "p1", 2).ok);
  // Two were taken from 3, one was dropped and one came back: 3 - 2 + 1 = 2.
  EXPECT_EQ(wielded(), "t:bowl 2");
  EXPECT_EQ(dropped().size(), 2u);
  break_item_spawns();
  // With spawning broken the action still reports success, but no item leaves the slot, so nothing
  // is lost.
  EXPECT_TRUE(client_drop(api(), "p1").ok);
  EXPECT_EQ(wielded(), "t:bowl 2");
  wield("");
  EXPECT_EQ(client_drop(api(), "p1").refusal, "p1 wields nothing");
  // The drop whose item could not spawn counts as well, which makes three. The refusal for the
  // empty hand does not.
  EXPECT_EQ(stat("drop"), 3);
}

TEST_F(ClientTest, RightClickOfANodeRunsItsHook) {
  int clicks = 0;
  ItemDef button;
  button.on_rightclick = [&](NodePos, Node, Object*, ItemStack&,
                             PointedThing) -> std::optional<ItemStack> {
    ++clicks;
    // The returned stack replaces what the player wields, here an empty hand, although the handler
    // leaves its stack parameter untouched.
    return ItemStack("t:bowl", 2);
  };
  api().register_node("t:button", button);
  set({1, 0, 0}, "t:button");
  wield("");
  EXPECT_TRUE(client_rightclick(api(), "p1", pointed_node_from(*player, {1, 0, 0})).ok);
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(wielded(), "t:bowl 2");
}

TEST_F(ClientTest, DeathFiresOnceAndRespawnRestoresThePlayer) {
  std::vector<std::string> events;
  api().on_dieplayer.add("d", [&](const std::string& n) { events.push_back("die " + n); });
  api().on_respawnplayer.add("r", [&](const std::string& n) {
    // Reading the hit points inside the callback shows that they are restored before it runs: the
    // event says 20, not 0.
    events.push_back("respawn " + n + " " + std::to_string(api().get_player_by_name(n)->get_hp()));
  });
  EXPECT_EQ(client_respawn(api(), "p1").refusal, "p1 is not dead");
  // A position far from the respawn point makes the later check of the position prove that the
  // player was moved.
  player->set_pos({7, 8, 9});
  player->set_hp(0);
  player->set_hp(5);  // a dead player's hit points wait for the respawn
  EXPECT_EQ(player->get_hp(), 0);
  EXPECT_TRUE(client_respawn(api(), "p1").ok);
  // A single death is listed although the hit points were set twice, since the second call came
  // when the player was already dead.
  EXPECT_EQ(events, (std::vector<std::string>{"die p1", "respawn p1 20"}));
  EXPECT_EQ(player->get_pos(), (Vec3{0, 0.5, 0}));
  EXPECT_EQ(client_respawn(api(), "nobody").refusal, "nobody is not connected");
}

TEST_F(ClientTest, PunchingAnObjectUsesTheHandsCapabilities) {
  ItemStack s("t:bowl");
  Object* item = api().add_item({0, 2, 1}, s);
  ASSERT_TRUE(item);
  EXPECT_TRUE(client_punch_object(api(), "p1", item->id()).ok);
  EXPECT_EQ(client_punch_object(api(), "p1", 999999).refusal, "no such object");
  EXPECT_EQ(client_punch_object(api(), "p1", player->id()).refusal, "p1 can not punch themselves");
  // Only the punch of the item counts. The unknown id and the attempt on oneself are refused
  // without touching the counter.
  EXPECT_EQ(stat("punch"), 1);
}

}  // namespace
}  // namespace kel::test
