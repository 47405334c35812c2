// Punching and digging: node_punch, node_dig and handle_node_drops.
#include <cmath>

#include "platform/items/tool.hpp"
#include "tests/support/item_world.hpp"

namespace kel::test {
namespace {

// Adds a dig shorthand and the expected tool wear to the shared item world.
class DigTest : public ItemWorld {
 protected:
  // Passes the node as it stands at the moment of the call, as a digger would see it.
  void dig(NodePos pos, Object* digger) { api().node_dig(pos, node(pos), digger); }
  // Works out the wear with the engine's own function, so the test does not depend on a fixed
  // number. The groups are written out by hand and have to agree with those of t:stone.
  uint16_t pick_wear_on_stone() {
    ItemDef stone;
    stone.groups = {{"cracky", 3}};
    return get_dig_params(stone.groups, *api().items.get("t:pick")->tool_capabilities).wear;
  }
};

TEST_F(DigTest, DigsWearsTheToolAndGivesTheDrops) {
  set({0, 0, 0}, "t:stone");
  wield("t:pick");
  dig({0, 0, 0}, player);
  EXPECT_EQ(node({0, 0, 0}).name, "air");
  EXPECT_TRUE(w.logged(LogLevel::action, "p1 digs t:stone at (0,0,0)"));
  EXPECT_EQ(inv().get_stack("main", 1).to_string(), "t:cobble");
  // Without this check a wear of zero would let the next comparison pass even if digging never
  // wore the tool.
  ASSERT_GT(pick_wear_on_stone(), 0);
  EXPECT_EQ(player->get_wielded_item().wear, pick_wear_on_stone());
}

TEST_F(DigTest, RefusedDigsChangeNothing) {
  ItemDef fixed;
  fixed.node.diggable = false;
  api().register_node("t:fixed", fixed);
  int asked = 0;
  ItemDef guarded;
  // Refuses and counts the calls, and also checks that the position and the digger are handed on
  // unchanged.
  guarded.can_dig = [&](NodePos pos, Object* digger) {
    ++asked;
    EXPECT_EQ(pos, (NodePos{0, 0, 1}));
    EXPECT_EQ(digger, player);
    return false;
  };
  api().register_node("t:guarded", guarded);
  set({0, 0, 0}, "t:fixed");
  set({0, 0, 1}, "t:guarded");
  wield("t:pick");
  dig({0, 0, 0}, player);
  dig({0, 0, 1}, player);
  // The count covers the guarded node alone; the fixed one is refused through its diggable flag.
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(node({0, 0, 0}).name, "t:fixed");
  EXPECT_EQ(node({0, 0, 1}).name, "t:guarded");
  EXPECT_TRUE(w.logged(LogLevel::info, "p1 tried to dig t:fixed which is not diggable (0,0,0)"));
  EXPECT_TRUE(w.logged(LogLevel::info, "p1 tried to dig t:guarded which is not diggable (0,0,1)"));
  // The plain name without a wear value shows that a refused dig costs the tool nothing.
  EXPECT_EQ(wielded(), "t:pick");
  EXPECT_TRUE(dropped().empty());
}

TEST_F(DigTest, ProtectionIsAskedOnceAndTheBypassPrivilegeOnlyAfterARefusal) {
  int asked = 0;
  // Answers "protected" for every position, so whether a dig goes through depends on the privilege
  // alone.
  api().is_protected.set([&](Vec3, const std::string&) {
    ++asked;
    return true;
  });
  std::vector<std::string> violations;
  api().on_protection_violation.add("p", [&](Vec3 pos, const std::string& name) {
    violations.push_back(pos_to_string(pos) + name);
  });
  set({0, 0, 0}, "t:stone");
  wield("t:pick");
  dig({0, 0, 0}, player);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(node({0, 0, 0}).name, "t:stone");
  EXPECT_EQ(wielded(), "t:pick");
  // One refused dig gives one violation report, with the position and the player's name.
  EXPECT_EQ(violations, (std::vector<std::string>{"(0,0,0)p1"}));
  EXPECT_TRUE(w.logged(LogLevel::action, "p1 tried to dig t:stone at protected position (0,0,0)"));

  grant({"protection_bypass"});
  dig({0, 0, 0}, player);
  // The second dig asks again and is refused again, and then the privilege lets it pass. The
  // violation count therefore stays at one.
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(node({0, 0, 0}).name, "air");
  EXPECT_EQ(violations.size(), 1u);
}

TEST_F(DigTest, CreativeModeKeepsTheWearButAfterUseStillRuns) {
  w.set("creative_mode", "true");
  set({0, 0, 0}, "t:stone");
  wield("t:pick");
  dig({0, 0, 0}, player);
  EXPECT_EQ(wielded(), "t:pick");

  std::vector<std::string> uses;
  // Copies the pick's definition so that the hammer can dig the same stone.
  ItemDef hammer = *api().items.get("t:pick");
  hammer.after_use = [&](ItemStack& s, Object* user, Node n,
                         DigParams dp) -> std::optional<ItemStack> {
    // Records the stack, the user, the node as it was before the dig, and "+" if the dig
    // parameters allowed it.
    uses.push_back(s.name + user->get_player_name() + n.name + (dp.diggable ? "+" : "-"));
    return ItemStack("t:bowl");
  };
  api().register_tool("t:hammer", hammer);
  set({0, 0, 0}, "t:stone");
  wield("t:hammer");
  dig({0, 0, 0}, player);
  EXPECT_EQ(uses, (std::vector<std::string>{"t:hammerp1t:stone+"}));
  // The stack returned by after_use replaces the wielded one, even in creative mode, where
  // ordinary wear is skipped.
  EXPECT_EQ(wielded(), "t:bowl");
}

TEST_F(DigTest, TheWieldedItemIsWrittenBackBeforeTheDrops) {
  set({0, 0, 0}, "t:dirt");
  wield("t:dirt 5");
  dig({0, 0, 0}, player);
  // The dug dirt joins the five in hand to make six. If the wielded stack were written back after
  // the drops, the old count of five would overwrite the sixth.
  EXPECT_EQ(wielded(), "t:dirt 6");
  EXPECT_TRUE(inv().get_stack("main", 1).empty());
}

TEST_F(DigTest, AfterDigGetsTheMetadataAsItWasAndCallbacksGetTheirOwnCopies) {
  std::vector<std::string> seen;
  ItemDef box;
  box.after_dig_node = [&](NodePos pos, Node old, MetaTable meta, Object*) {
    // Also reads the map from inside the callback: the node there is already air, while the
    // metadata passed in still has its owner.
    seen.push_back("after " + pos_to_string(pos) + old.name + meta.fields["owner"] +
                   node(pos).name);
  };
  api().register_node("t:box", box);
  set({0, 0, 0}, "t:box", 3);
  api().map.meta({0, 0, 0}).set_string("owner", "p1");
  api().on_dignode.add("a", [&](NodePos pos, Node old, Object*) {
    seen.push_back(pos_to_string(pos) + old.name + std::to_string(old.param2) + "@" +
                   api().mods.current_origin());
    // Changes to the arguments must stay local, or callback "b" would see position 50 and the name
    // "changed".
    pos.x = 50;
    old.name = "changed";
  });
  api().on_dignode.add("b", [&](NodePos pos, Node old, Object*) {
    seen.push_back(pos_to_string(pos) + old.name + std::to_string(old.param2) + "@" +
                   api().mods.current_origin());
  });
  dig({0, 0, 0}, player);
  // The node's own callback runs before the registered ones. Each registered one runs under the
  // name it was added with, seen after the "@".
  EXPECT_EQ(seen, (std::vector<std::string>{"after (0,0,0)t:boxp1air", "(0,0,0)t:box3@a",
                                            "(0,0,0)t:box3@b"}));
}

TEST_F(DigTest, DropsThatDoNotFitSpawnWithinAQuarterNode) {
  ItemDef ore;
  DropTable table;
  // Ten separate entries of one bowl each, so that ten separate objects are expected rather than
  // one stack.
  for (int i = 0; i < 10; ++i) table.items.push_back({{"t:bowl"}, {}, {}});
  ore.node.drop = table;
  api().register_node("t:ore", ore);
  // With the main list full, no drop can go to the player.
  fill_main();
  set({4, 5, 6}, "t:ore");
  dig({4, 5, 6}, player);
  const auto items = dropped();
  ASSERT_EQ(items.size(), 10u);
  for (const auto& d : items) {
    const Vec3 p = d.object->get_pos();
    EXPECT_EQ(d.itemstring, "t:bowl");
    // The offset is checked on each axis by itself and in both directions around the node's
    // centre.
    EXPECT_LE(std::abs(p.x - 4), 0.25);
    EXPECT_LE(std::abs(p.y - 5), 0.25);
    EXPECT_LE(std::abs(p.z - 6), 0.25);
  }
}

TEST_F(DigTest, DropsOfADiggerWithoutAnInventoryLieOnTheGround) {
  set({0, 0, 0}, "t:stone");
  // A null digger is allowed: the node is still removed and its drop becomes an object in the
  // world.
  dig({0, 0, 0}, nullptr);
  EXPECT_EQ(node({0, 0, 0}).name, "air");
  ASSERT_EQ(dropped().size(), 1u);
  EXPECT_EQ(dropped()[0].itemstring, "t:cobble");
  // Without a digger the name is empty, so the message starts with a space.
  EXPECT_TRUE(w.logged(LogLevel::action, " digs t:stone at (0,0,0)"));
}

TEST_F(DigTest, HandleNodeDropsIsLookedUpAtEachDig) {
  std::vector<std::string> got;
  // The replacement only records the drops. The earlier handler is kept so that it can be put back
  // at the end.
  const auto previous = api().handle_node_drops.replace(
      [&](NodePos, std::vector<std::string> drops, Object*) { got = drops; });
  set({0, 0, 0}, "t:stone");
  dig({0, 0, 0}, player);
  EXPECT_EQ(got, (std::vector<std::string>{"t:cobble"}));
  // Nothing reached the inventory, so the standard handler did not run beside the replacement.
  EXPECT_TRUE(inv().is_empty("main"));
  api().handle_node_drops.set(previous);
}

TEST_F(DigTest, PunchCallbacksRunInOrderOnTheirOwnCopies) {
  std::vector<std::string> seen;
  // The name is captured by value below, because the loop variable is gone by the time the
  // callbacks run.
  for (const std::string mod : {"a", "b"})
    api().on_punchnode.add(
        mod, [&, mod](NodePos pos, Node n, Object* puncher, std::optional<PointedThing> pt) {
          seen.push_back(mod + pos_to_string(pos) + n.name + puncher->get_player_name() +
                         (pt ? pos_to_string(pt->above) : "-"));
          // These changes would show in the text from "b" if the callbacks shared their arguments.
          pos.y = 9;
          n.name = "changed";
          if (pt) pt->above.y = 9;
        });
  set({0, 0, 0}, "t:stone");
  api().node_punch({0, 0, 0}, node({0, 0, 0}), player, PointedThing::node({0, 0, 0}, {0, 1, 0}));
  // A punch without a pointed thing is valid too, and the callbacks then get an empty optional,
  // written as "-".
  api().node_punch({0, 0, 0}, node({0, 0, 0}), player, std::nullopt);
  EXPECT_EQ(seen, (std::vector<std::string>{"a(0,0,0)t:stonep1(0,1,0)", "b(0,0,0)t:stonep1(0,1,0)",
                                            "a(0,0,0)t:stonep1-", "b(0,0,0)t:stonep1-"}));
}

}  // namespace
}  // namespace kel::test
