// The default records of definitions and the hooks they forward.
#include "builtin/game/item_interactions.hpp"
#include "tests/support/item_world.hpp"

namespace kel::test {
namespace {

using DefaultsTest = ItemWorld;

// Only the description and the tiles are given, so the other values checked here come from the
// defaults that registration fills in.
TEST_F(DefaultsTest, ANodeGivingOnlyDescriptionAndTilesGetsTheNodeRecord) {
  ItemDef def;
  def.description = "Bare";
  def.node.tiles = {"bare.png"};
  const ItemDef& d = api().register_node("t:bare", def);
  EXPECT_EQ(d.type, ItemType::node);
  EXPECT_EQ(d.stack_max, 99);
  EXPECT_FALSE(d.usable);
  EXPECT_TRUE(d.on_place && d.on_drop && d.on_punch && d.on_dig);
  // These hooks have no default for a node; an empty one tells callers that the definition does
  // not take part.
  EXPECT_FALSE(d.on_secondary_use || d.on_use || d.can_dig || d.on_rightclick);
  EXPECT_EQ(d.node.drawtype, "normal");
  EXPECT_TRUE(d.node.walkable && d.node.pointable && d.node.diggable);
  EXPECT_FALSE(d.node.buildable_to);
  EXPECT_EQ(d.extra.at("selection_box"), nlohmann::json({{"type", "regular"}}));
  EXPECT_EQ(d.extra.at("alpha"), 255);
  EXPECT_EQ(d.node.tiles, (std::vector<std::string>{"bare.png"}));
}

// A kind's default maximum yields to one the definition gives: a tool holds 1, but t:tool5 keeps
// its 5. The hooks differ by kind too: t:none gets no drop hook, while the craft item and the
// tools do, and air has a punch hook but no secondary use.
TEST_F(DefaultsTest, StackMaximumAndHooksPerKind) {
  ItemDef five;
  five.stack_max = 5;
  struct Case {
    // The pointers are taken while later cases are still being registered, so a definition must
    // keep its address as the registry grows.
    const ItemDef* def;
    uint16_t stack_max;
    bool drop, secondary, punch;
  };
  const std::vector<Case> cases = {
      {&api().register_tool("t:tool", {}), 1, true, true, false},
      {&api().register_tool("t:tool5", five), 5, true, true, false},
      {&api().register_craftitem("t:craft", {}), 99, true, true, false},
      {&api().register_item("t:none", {}), 99, false, true, false},
      {api().items.get(""), 99, false, true, false},
      {api().items.get("air"), 99, true, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.def->name);
    EXPECT_EQ(c.def->stack_max, c.stack_max);
    EXPECT_TRUE(bool(c.def->on_place));
    EXPECT_EQ(bool(c.def->on_drop), c.drop);
    EXPECT_EQ(bool(c.def->on_secondary_use), c.secondary);
    EXPECT_EQ(bool(c.def->on_punch), c.punch);
  }
}

TEST_F(DefaultsTest, TheHandDigsSoftMaterialWithoutWear) {
  // The hand is the item with the empty name, which must exist without being registered by a test.
  const ItemDef* hand = api().items.get("");
  ASSERT_TRUE(hand && hand->tool_capabilities);
  EXPECT_EQ(hand->type, ItemType::none);
  // Zero uses stands for no wear, and it must hold for each group the hand can dig, not just for
  // the one checked below.
  for (const auto& [group, cap] : hand->tool_capabilities->groupcaps) {
    SCOPED_TRACE(group);
    EXPECT_EQ(cap.uses, 0);
  }
  EXPECT_TRUE(hand->tool_capabilities->groupcaps.count("crumbly"));
  EXPECT_FALSE(hand->tool_capabilities->groupcaps.count("cracky"));
}

TEST_F(DefaultsTest, ADefinitionsOwnHookIsKept) {
  int placed = 0;
  ItemDef own;
  // The counter is captured by reference, so it still counts when the hook is called through the
  // registered definition rather than through this local one.
  own.on_place = [&](ItemStack& s, Object*, PointedThing) -> std::optional<ItemStack> {
    ++placed;
    return s;
  };
  const ItemDef& d = api().register_node("t:own", own);
  ItemStack s("t:own");
  d.on_place(s, player, PointedThing{});
  // Exactly one call shows that the definition's hook ran and that registration did not replace it
  // with the default.
  EXPECT_EQ(placed, 1);
}

TEST_F(DefaultsTest, ReplacingTheSlotsChangesEveryDefaultHook) {
  // Registered before the replacements: the hooks look the slots up when called.
  const ItemDef& node_def = api().register_node("t:n", {});
  const ItemDef& craft = api().register_craftitem("t:c", {});
  std::vector<std::string> calls;
  // Each replacement only records its name and the item or node it got, so the order of the calls
  // can be compared as one list at the end.
  api().item_place.set([&](ItemStack& s, Object*, PointedThing, std::optional<int>) {
    calls.push_back("place " + s.name);
    return PlaceResult{s, false};
  });
  api().item_drop.set([&](ItemStack& s, Object*, Vec3) -> std::optional<ItemStack> {
    calls.push_back("drop " + s.name);
    return s;
  });
  // The slot takes no pointed thing although the definition's hook is given one; the default hook
  // drops that argument on the way.
  api().item_secondary_use.set([&](ItemStack& s, Object*) {
    calls.push_back("secondary " + s.name);
    return s;
  });
  api().node_punch.set([&](NodePos, Node n, Object*, std::optional<PointedThing>) {
    calls.push_back("punch " + n.name);
  });
  api().node_dig.set([&](NodePos, Node n, Object*) { calls.push_back("dig " + n.name); });

  ItemStack n("t:n"), c("t:c");
  node_def.on_place(n, player, PointedThing{});
  node_def.on_drop(n, player, {});
  node_def.on_punch({}, {"t:n"}, player, std::nullopt);
  node_def.on_dig({}, {"t:n"}, player);
  craft.on_place(c, player, PointedThing{});
  craft.on_secondary_use(c, player, PointedThing{});
  // t:stone was registered before this test began, so its default hook must follow a replaced slot
  // just as those of the new definitions do.
  api().items.get("t:stone")->on_dig({}, {"t:stone"}, player);
  EXPECT_EQ(calls, (std::vector<std::string>{"place t:n", "drop t:n", "punch t:n", "dig t:n",
                                             "place t:c", "secondary t:c", "dig t:stone"}));
}

TEST_F(DefaultsTest, ItemPlaceReachesItemPlaceNodeThroughItsSlot) {
  int calls = 0;
  // The replacement reports success without touching the map. The place above the stone must
  // therefore still be air afterwards, which shows that item_place leaves setting the node to this
  // slot.
  api().item_place_node.set([&](ItemStack& s, Object*, PointedThing, std::optional<int> p2) {
    ++calls;
    // The last argument of item_place has to arrive here unchanged.
    EXPECT_EQ(p2, 4);
    return PlaceResult{s, true};
  });
  set({0, 0, 0}, "t:stone");
  ItemStack s("t:stone");
  EXPECT_EQ(api().item_place(s, player, PointedThing::node({0, 0, 0}, {0, 1, 0}), 4).placed, true);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(node({0, 1, 0}).name, "air");
}

}  // namespace
}  // namespace kel::test
