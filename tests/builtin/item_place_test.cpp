// Placing: item_place, item_place_node, item_place_object and item_secondary_use.
#include "tests/support/item_world.hpp"

namespace kel::test {
namespace {

// Places as a player through the api and keeps the stack in a member, so that a test can compare
// the returned result with what happened to the stack passed in.
class PlaceTest : public ItemWorld {
 protected:
  // Parses a fresh stack on each call, so counts do not carry over between placements in one test.
  // under is the pointed node and above the cell in front of its face.
  PlaceResult place(const std::string& itemstring, NodePos under, NodePos above,
                    std::optional<int> param2 = std::nullopt) {
    stack = ItemStack::parse(itemstring, &api().items);
    return api().item_place(stack, player, PointedThing::node(under, above), param2);
  }
  ItemStack stack;
};

TEST_F(PlaceTest, PlacesAgainstTheSideOfANodeAndTakesOneItem) {
  set({0, 0, 0}, "t:stone");
  // The stone under the pointer cannot be replaced, so the new node goes to the above position.
  const PlaceResult r = place("t:stone 5", {0, 0, 0}, {1, 0, 0});
  EXPECT_EQ(r.placed, true);
  EXPECT_EQ(node({1, 0, 0}).name, "t:stone");
  EXPECT_EQ(r.stack.to_string(), "t:stone 4");
  EXPECT_EQ(stack.to_string(), "t:stone 4");  // the caller's stack itself is changed
  EXPECT_TRUE(w.logged(LogLevel::action, "p1 places node t:stone at (1,0,0)"));
}

TEST_F(PlaceTest, BuildableToUnderIsReplacedOrTopsUpItsLevel) {
  // expect_level is what the map reports at the under position afterwards; it is 0 for plain
  // stone, which has no level.
  struct Case {
    std::string under, item;
    uint8_t under_param2;
    std::optional<int> param2;
    std::string expect_name;
    int expect_level;
  };
  // Equal snow is raised, not replaced: with param2 3 the level goes from 1 to 1 + 3 = 4. A water
  // source placed on flowing water likewise leaves the flowing node there and lifts its level from
  // 2 to 3.
  const std::vector<Case> cases = {
      {"t:snow", "t:stone", 0, {}, "t:stone", 0},
      {"t:snow", "t:snow", 0, {}, "t:snow", 2},  // the definition's level 1, plus one
      {"t:snow", "t:snow", 0, 3, "t:snow", 4},
      {"t:snow", "t:snow", 0, 0, "t:snow", 2},  // an amount below 1 adds 1
      {"t:water_flowing", "t:water_source", 2, {}, "t:water_flowing", 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.item + " on " + c.under);
    // Without this, the log checks below could be satisfied by lines from an earlier case.
    w.logs().clear();
    set({0, 0, 0}, c.under, c.under_param2);
    const PlaceResult r = place(c.item + " 5", {0, 0, 0}, {0, 1, 0}, c.param2);
    EXPECT_EQ(r.placed, true);
    EXPECT_EQ(node({0, 0, 0}).name, c.expect_name);
    EXPECT_EQ(api().map.get_node_level({0, 0, 0}), c.expect_level);
    EXPECT_EQ(node({0, 1, 0}).name, "air");
    // One item is used up however many levels were added, including the case that adds 3.
    EXPECT_EQ(stack.count, 4);
    EXPECT_TRUE(w.logged(LogLevel::info, "node under is buildable to"));
    // The line names the item placed and the under position, even when the node there was only
    // raised.
    EXPECT_TRUE(w.logged(LogLevel::action, "p1 places node " + c.item + " at (0,0,0)"));
  }
}

TEST_F(PlaceTest, RefusesInvalidAndUnloadedPositions) {
  set({0, 0, 0}, "t:stone");
  set({1, 0, 0}, "t:stone");
  set({95, 0, 0}, "t:stone");  // beyond the blocks kept around the player
  // The second refusal below depends on this cell being unloaded while its neighbour at x = 95
  // could be set.
  ASSERT_FALSE(api().map.is_loaded({96, 0, 0}));
  // Both cells hold stone, so neither can be replaced; the logged line names the above position
  // and the node found there.
  EXPECT_EQ(place("t:stone 5", {0, 0, 0}, {1, 0, 0}).placed, false);
  EXPECT_TRUE(w.logged(LogLevel::info,
                       "p1 tried to place node in invalid position (1,0,0), replacing t:stone"));
  EXPECT_EQ(place("t:stone 5", {95, 0, 0}, {96, 0, 0}).placed, false);
  EXPECT_TRUE(w.logged(LogLevel::info, "p1 tried to place node in unloaded position (96,0,0)"));
  EXPECT_EQ(stack.count, 5);
  // Both refusals come before the "places node" line is written, so no action line may exist.
  for (const auto& l : w.logs()) EXPECT_NE(l.level, LogLevel::action) << l.text;
}

TEST_F(PlaceTest, WallmountedFollowsThePointedFace) {
  // The value follows the direction from above to under. For above {1, 0, 0} that is {-1, 0, 0},
  // which gives 3; for above {0, 1, 0} it is {0, -1, 0}, which gives 1.
  const std::vector<std::pair<NodePos, int>> faces = {{{0, -1, 0}, 0}, {{0, 1, 0}, 1},
                                                      {{1, 0, 0}, 3},  {{-1, 0, 0}, 2},
                                                      {{0, 0, 1}, 5},  {{0, 0, -1}, 4}};
  set({0, 0, 0}, "t:stone");
  for (const auto& [above, param2] : faces) {
    SCOPED_TRACE(pos_to_string(above));
    EXPECT_EQ(place("t:torch", {0, 0, 0}, above).placed, true);
    EXPECT_EQ(node(above), (Node{"t:torch", 0, uint8_t(param2)}));
  }
}

TEST_F(PlaceTest, FacedirFacesAwayFromThePlacerUnlessParam2IsGiven) {
  // From here to the above position {5, 1, 1} the offset is {5, 0, 1}. x is the larger component
  // and positive, hence facedir 1.
  player->set_pos({0, 1, 0});
  set({5, 0, 1}, "t:stone");
  EXPECT_EQ(place("t:chest", {5, 0, 1}, {5, 1, 1}).placed, true);
  EXPECT_EQ(node({5, 1, 1}).param2, 1);
  EXPECT_TRUE(w.logged(LogLevel::action, "facedir: 1"));

  // Drops the "facedir: 1" line of the first placement, which would otherwise fail the last check.
  w.logs().clear();
  ItemStack chest("t:chest");
  // An explicit 0 counts as given: it is stored as it is and no facedir is worked out.
  api().item_place_node(chest, player, PointedThing::node({5, 0, 1}, {5, 1, 2}), 0);
  EXPECT_EQ(node({5, 1, 2}), (Node{"t:chest", 0, 0}));
  // rfind with start 0 returns 0 only for a text that begins with "facedir:".
  for (const auto& l : w.logs()) EXPECT_NE(l.text.rfind("facedir:", 0), 0u);
}

TEST_F(PlaceTest, UnsupportedAttachedNodeIsRefusedAfterThePlaceLine) {
  set({0, 0, 0}, "t:rail");
  EXPECT_EQ(place("t:torch 3", {0, 0, 0}, {0, 1, 0}).placed, false);
  EXPECT_EQ(node({0, 1, 0}).name, "air");
  EXPECT_EQ(stack.count, 3);
  // The support check runs after this line is logged, so the line alone does not prove that a node
  // was placed; the result and the count do.
  EXPECT_TRUE(w.logged(LogLevel::action, "p1 places node t:torch at (0,1,0)"));
  EXPECT_TRUE(w.logged(LogLevel::action, "attached node t:torch can not be placed at (0,1,0)"));
}

TEST_F(PlaceTest, RightClickHookRunsInsteadOfPlacingUnlessSneaking) {
  // The hook captures this by reference, so it must outlive the placements below.
  std::vector<Node> clicked;
  ItemDef button;
  button.on_rightclick = [&](NodePos, Node n, Object*, ItemStack& s,
                             PointedThing) -> std::optional<ItemStack> {
    clicked.push_back(n);
    s.take_item(2);  // changed in place, nothing returned: the changed stack comes back
    return std::nullopt;
  };
  api().register_node("t:button", button);
  set({0, 0, 0}, "t:button", 7);

  const PlaceResult r = place("t:stone 5", {0, 0, 0}, {0, 1, 0});
  EXPECT_EQ(r.placed, false);
  EXPECT_EQ(r.stack.count, 3);
  // The hook receives the node as it stands in the map, with its param2 of 7.
  EXPECT_EQ(clicked, (std::vector<Node>{{"t:button", 0, 7}}));
  EXPECT_EQ(node({0, 1, 0}).name, "air");

  // Sneaking skips the hook: the click count stays at 1 and the stone is placed.
  PlayerControls sneak;
  sneak.sneak = true;
  player->set_player_control(sneak);
  EXPECT_EQ(place("t:stone 5", {0, 0, 0}, {0, 1, 0}).placed, true);
  EXPECT_EQ(clicked.size(), 1u);
  EXPECT_EQ(node({0, 1, 0}).name, "t:stone");
}

TEST_F(PlaceTest, EveryPlaceCallbackRunsOnItsOwnCopiesAndAnyTrueKeepsTheItem) {
  std::vector<std::string> seen;
  // Notes the arguments before a callback changes them, so equal entries mean that each callback
  // saw the original values.
  const auto record = [&](NodePos pos, Node newnode, Node oldnode, const PointedThing& pt) {
    seen.push_back(pos_to_string(pos) + newnode.name + oldnode.name + pos_to_string(pt.above));
  };
  api().on_placenode.add(
      "a", [&](NodePos pos, Node newnode, Object*, Node oldnode, ItemStack, PointedThing pt) {
        record(pos, newnode, oldnode, pt);
        // If the arguments were shared, "b" and "c" would record these changed values.
        pos.x += 100;
        newnode.name = "changed";
        pt.above.y += 100;
        return false;
      });
  api().on_placenode.add(
      "b", [&](NodePos pos, Node newnode, Object*, Node oldnode, ItemStack, PointedThing pt) {
        record(pos, newnode, oldnode, pt);
        // The true result neither stops "c" from running nor is undone by the false that "c"
        // returns.
        return true;
      });
  api().on_placenode.add(
      "c", [&](NodePos pos, Node newnode, Object*, Node oldnode, ItemStack, PointedThing pt) {
        record(pos, newnode, oldnode, pt);
        return false;
      });
  set({0, 0, 0}, "t:stone");
  EXPECT_EQ(place("t:stone 5", {0, 0, 0}, {0, 1, 0}).placed, true);
  // The node was placed, yet the count stays at 5 because "b" returned true.
  EXPECT_EQ(stack.count, 5);
  const std::string expected = "(0,1,0)t:stoneair(0,1,0)";
  EXPECT_EQ(seen, (std::vector<std::string>{expected, expected, expected}));
}

TEST_F(PlaceTest, AfterPlaceHookTrueKeepsTheItem) {
  ItemDef keeper;
  // A true result from the node's own hook has the same effect as one from a global place
  // callback: the node stays and the stack keeps its 2 items.
  keeper.after_place_node = [](NodePos, Object*, ItemStack&, PointedThing) { return true; };
  api().register_node("t:keeper", keeper);
  set({0, 0, 0}, "t:stone");
  EXPECT_EQ(place("t:keeper 2", {0, 0, 0}, {0, 1, 0}).placed, true);
  EXPECT_EQ(node({0, 1, 0}).name, "t:keeper");
  EXPECT_EQ(stack.count, 2);
}

TEST_F(PlaceTest, ProtectionIsAskedOnceAndTheBypassPrivilegeOnlyAfterARefusal) {
  int asked = 0;
  // Refuses each position and counts the questions, so the count shows how often a placement asks.
  api().is_protected.set([&](Vec3, const std::string&) {
    ++asked;
    return true;
  });
  std::vector<std::string> violations;
  api().on_protection_violation.add("p", [&](Vec3 pos, const std::string& name) {
    violations.push_back(pos_to_string(pos) + name);
  });
  set({0, 0, 0}, "t:stone");

  const PlaceResult refused = place("t:stone 5", {0, 0, 0}, {0, 1, 0});
  // Accepts false as well as an empty result; what matters is that nothing was reported as placed.
  EXPECT_NE(refused.placed, true);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(stack.count, 5);
  EXPECT_EQ(node({0, 1, 0}).name, "air");
  EXPECT_EQ(violations, (std::vector<std::string>{"(0,1,0)p1"}));
  EXPECT_TRUE(
      w.logged(LogLevel::action, "p1 tried to place t:stone at protected position (0,1,0)"));

  grant({"protection_bypass"});
  EXPECT_EQ(place("t:stone 5", {0, 0, 0}, {0, 1, 0}).placed, true);
  // The question is put even to a holder of the privilege, raising the count to 2, but the refusal
  // is then overruled and no second violation is reported.
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(violations.size(), 1u);
  EXPECT_EQ(node({0, 1, 0}).name, "t:stone");
}

TEST_F(PlaceTest, OtherItemsAndPointedThingsPlaceNothing) {
  set({0, 0, 0}, "t:stone");
  // An item that is not a node leaves placed empty, which sets it apart from the false of a
  // refused placement.
  EXPECT_EQ(place("t:bowl 3", {0, 0, 0}, {0, 1, 0}).placed, std::nullopt);
  EXPECT_EQ(stack.count, 3);
  ItemStack s("t:stone", 3);
  EXPECT_EQ(api().item_place_node(s, player, PointedThing{}, {}).placed, false);
  // Secondary use hands the stack back unchanged.
  EXPECT_EQ(api().item_secondary_use(s, player), s);
  EXPECT_EQ(s.count, 3);
}

TEST_F(PlaceTest, PlaceObjectTakesTheItemOnlyWhenItWasSpawned) {
  set({0, 0, 0}, "t:stone");
  ItemStack s("t:bowl", 3);
  api().item_place_object(s, player, PointedThing::node({0, 0, 0}, {0, 1, 0}));
  EXPECT_EQ(s.count, 2);
  ASSERT_EQ(dropped().size(), 1u);
  // A single item is spawned, not the whole stack of 3, and it appears at the above position.
  EXPECT_EQ(dropped()[0].itemstring, "t:bowl");
  EXPECT_EQ(dropped()[0].object->get_pos(), (Vec3{0, 1, 0}));

  // From here on a spawn fails, so the count has to stay at 2.
  break_item_spawns();
  api().item_place_object(s, player, PointedThing::node({0, 0, 0}, {0, 1, 0}));
  EXPECT_EQ(s.count, 2);
  api().item_place_object(s, player, PointedThing{});
  EXPECT_EQ(s.count, 2);
}

}  // namespace
}  // namespace kel::test
