// Bones: what a death leaves, who may take it and when, and that nothing is lost.
#include "mods/bones/init.hpp"
#include "tests/mods/gear_world.hpp"

namespace kel::test {
namespace {

// Kills a test player who carries known stacks and checks what is left: a bones node with its
// items and owner, drops on the ground, or an untouched inventory. SetUp stands the player at (0,
// 1, 0), where the bones are expected. give() fills slots, kill() triggers the death, and
// bones_items() and dropped_items() turn the outcome into item strings. A dead player must respawn
// before punching or dying again. Ownership ends by a node timer, so those tests move time forward
// with run().
class BonesTest : public GearWorld {
 protected:
  void SetUp() override {
    GearWorld::SetUp();
    player->set_pos({0, 1, 0});
  }
  // Overwrites the slot, and an empty string clears it.
  void give(const std::string& list, size_t slot, const std::string& itemstring) {
    inv().set_stack(list, slot, ItemStack::parse(itemstring, &api().items));
  }
  void kill() { player->set_hp(0); }
  NodeMetadata& meta(NodePos p) {
    NodeMetadata* m = api().map.get_meta(p);
    if (!m) throw std::runtime_error("no metadata at " + pos_to_string(p));
    return *m;
  }
  // Leaves out empty slots but keeps the slot order, so a comparison shows which stack comes first
  // and not where the gaps are.
  std::vector<std::string> bones_items(NodePos p) {
    std::vector<std::string> out;
    for (const ItemStack& s : meta(p).inventory().get_list("main"))
      if (!s.empty()) out.push_back(s.to_string());
    return out;
  }
  std::vector<std::string> dropped_items() {
    std::vector<std::string> out;
    for (Object* o : api().objects.all())
      if (const auto* e = o->entity_as<builtin::game::ItemEntity>()) out.push_back(e->itemstring);
    return out;
  }
  // Only asks the node's rule, and moves nothing: 0 means refused, 1 means the single dirt may be
  // taken.
  int allow_take(NodePos p, Object* who) {
    return def("bones:bones")
        .allow_metadata_inventory_take(p, "main", 0, ItemStack("default:dirt"), who);
  }
  // The check covers only that the punch was accepted as an action; a stranger's punch passes it
  // too and simply moves nothing.
  void punch(NodePos p, const std::string& who) {
    ASSERT_TRUE(client_punch_node(api(), who, PointedThing::node(p, p + NodePos{0, 1, 0})).ok);
  }
};

TEST_F(BonesTest, ADeathLeavesOwnedBonesWithMainAndCraft) {
  give("main", 0, "default:dirt 5");
  give("main", 31, "default:cobble 7");
  give("craft", 4, "default:stick 3");
  kill();
  EXPECT_EQ(node({0, 1, 0}).name, "bones:bones");
  // Main stacks keep their slots, 0 and 31, and the craft stack goes into the first free one, slot
  // 1. That is why the stick stands between dirt and cobble.
  EXPECT_EQ(bones_items({0, 1, 0}),
            (std::vector<std::string>{"default:dirt 5", "default:stick 3", "default:cobble 7"}));
  EXPECT_TRUE(inv().is_empty("main"));
  EXPECT_TRUE(inv().is_empty("craft"));
  NodeMetadata& m = meta({0, 1, 0});
  EXPECT_EQ(m.get_string("owner"), "p1");
  EXPECT_EQ(m.get_string("infotext"), "p1's fresh bones");
  EXPECT_EQ(m.get_string("formspec"), mods::bones::bones_formspec(api()));
  EXPECT_TRUE(api().map.timer_is_started({0, 1, 0}));
}

TEST_F(BonesTest, TheOwnerPunchCollectsUntilTheFirstStackThatDoesNotFit) {
  give("main", 0, "default:dirt 5");
  give("main", 1, "default:cobble 7");
  kill();
  ASSERT_TRUE(client_respawn(api(), "p1").ok);
  punch({0, 1, 0}, "p2");  // not the owner
  EXPECT_EQ(bones_items({0, 1, 0}).size(), 2u);
  for (size_t i = 0; i < 32; ++i) give("main", i, "default:stone 99");
  give("main", 5, "default:dirt 90");  // room for 5 dirt only
  punch({0, 1, 0}, "p1");
  // The 5 dirt join the 90 in slot 5, making 95. No slot is free for the cobble, so it stays and
  // the bones stay with it.
  EXPECT_EQ(bones_items({0, 1, 0}), (std::vector<std::string>{"default:cobble 7"}));
  give("main", 6, "");
  punch({0, 1, 0}, "p1");
  EXPECT_EQ(node({0, 1, 0}).name, "air");
  EXPECT_EQ(count_in_main("default:cobble"), 7);
  EXPECT_EQ(count_in_main("bones:bones"), 0);
  // The cobble took the one slot just cleared, so the bones item itself found no room and fell to
  // the ground.
  EXPECT_EQ(dropped_items(), (std::vector<std::string>{"bones:bones"}));  // main was full
}

TEST_F(BonesTest, BonesWithItemsCannotBeDugAndBecomeEverybodysAfterTheShareTime) {
  give("main", 0, "default:dirt 5");
  kill();
  const ItemDef& b = def("bones:bones");
  // Digging is refused to the owner as well while items remain; emptying the bones is the way to
  // remove them.
  EXPECT_FALSE(b.can_dig({0, 1, 0}, player));
  EXPECT_FALSE(b.can_dig({0, 1, 0}, other));
  EXPECT_EQ(allow_take({0, 1, 0}, other), 0);
  EXPECT_EQ(allow_take({0, 1, 0}, player), 1);
  run(1190, 10);
  EXPECT_EQ(meta({0, 1, 0}).get_string("owner"), "p1");
  // 1190 s is still short of the share time and 1210 s is past it. The timer then clears the owner
  // and stops.
  run(20, 10);
  EXPECT_EQ(meta({0, 1, 0}).get_string("owner"), "");
  EXPECT_EQ(meta({0, 1, 0}).get_string("infotext"), "p1's old bones");
  EXPECT_FALSE(api().map.timer_is_started({0, 1, 0}));
  EXPECT_EQ(allow_take({0, 1, 0}, other), 1);
  punch({0, 1, 0}, "p2");
  EXPECT_EQ(node({0, 1, 0}).name, "air");
  EXPECT_EQ(other->inventory().get_stack("main", 0).to_string(), "default:dirt 5");
}

TEST_F(BonesTest, KeepCreativeAndDropModes) {
  const struct {
    const char* key;
    const char* value;
    bool kept;
  } cases[] = {
      {"bones_mode", "keep", true}, {"creative_mode", "true", true}, {"bones_mode", "drop", false}};
  for (const auto& c : cases) {
    w.set(c.key, c.value);
    give("main", 0, "default:dirt 5");
    give("craft", 0, "default:stick 2");
    kill();
    EXPECT_EQ(node({0, 1, 0}).name, "air") << c.value;
    EXPECT_EQ(inv().is_empty("main"), !c.kept) << c.value;
    if (!c.kept) {
      EXPECT_EQ(dropped_items(),
                (std::vector<std::string>{"default:dirt 5", "default:stick 2", "bones:bones"}));
    }
    // Undoes the setting and empties both lists, since kept items would otherwise carry over into
    // the next case.
    api().settings.remove(c.key);
    inv().set_list("main", std::vector<ItemStack>(32));
    inv().set_list("craft", std::vector<ItemStack>(9));
    ASSERT_TRUE(client_respawn(api(), "p1").ok);
  }
}

TEST_F(BonesTest, WherePlacesGoAndNothingIsLostWhenTheyAreFull) {
  set({0, 1, 0}, "default:water_source");
  give("main", 0, "default:dirt 5");
  kill();
  EXPECT_EQ(node({0, 1, 0}).name, "bones:bones");  // a liquid may be replaced
  ASSERT_TRUE(client_respawn(api(), "p1").ok);
  // Where the bones cannot go, the nearest free air within 1 takes them.
  player->set_pos({0, 1, 0});
  // The first bones are still at (0, 1, 0), so this second death finds its own place taken.
  give("main", 0, "default:cobble 3");
  for (size_t i = 0; i < 9; ++i) give("craft", i, "default:stick 99");
  for (size_t i = 1; i < 32; ++i) give("main", i, "default:stone 99");
  kill();
  const auto near = api().map.find_nodes_in_area({-1, 0, -1}, {1, 2, 1}, {"bones:bones"});
  ASSERT_EQ(near.positions.size(), 2u);
  // The search order is not relied on: whichever position is not the first death's belongs to the
  // second.
  const NodePos second =
      near.positions[0] == NodePos{0, 1, 0} ? near.positions[1] : near.positions[0];
  EXPECT_EQ(bones_items(second).size(), 32u);
  // 32 main stacks and 9 craft stacks make 41, and the bones hold 32, which leaves 9.
  EXPECT_EQ(dropped_items().size(), 9u);  // the craft stacks the full bones could not take
}

TEST_F(BonesTest, AMainListLongerThan32KeepsEveryStack) {
  inv().set_size("main", 34);
  give("main", 32, "default:dirt 4");
  give("main", 33, "default:cobble 2");
  kill();
  // Slots 32 and 33 have no counterpart in the bones, so their stacks move to free slots there.
  EXPECT_EQ(bones_items({0, 1, 0}),
            (std::vector<std::string>{"default:dirt 4", "default:cobble 2"}));
}

TEST_F(BonesTest, NoShareTimeMeansOwnedForEver) {
  w.set("share_bones_time", "0");
  // The share time is read while the mods load, so the setting only counts after a restart. The
  // player and the map area must then be set up anew.
  w.restart();
  mods::register_catalogue(api().mods);
  api().mods.load_all(api());
  ASSERT_TRUE(w.join("p1").ok);
  player = api().get_player_by_name("p1");
  player->set_pos({0, 1, 0});
  api().map.emerge_area({-16, -16, -16}, {15, 15, 15});
  give("main", 0, "default:dirt 5");
  kill();
  // Without a share time the text does not say "fresh", because nothing will turn these bones old.
  EXPECT_EQ(meta({0, 1, 0}).get_string("infotext"), "p1's bones");
  EXPECT_FALSE(api().map.timer_is_started({0, 1, 0}));
}

TEST_F(BonesTest, BonesKeepTheirItemsOwnerAndTimerAcrossARestart) {
  give("main", 0, "default:dirt 5");
  kill();
  run(600, 10);
  ASSERT_TRUE(api().save_world());
  w.restart();
  mods::register_catalogue(api().mods);
  api().mods.load_all(api());
  ASSERT_TRUE(w.join("p2").ok);
  // Only p2 returns; the bones know their owner by name, so p1 need not be connected.
  other = api().get_player_by_name("p2");
  other->set_pos({1, 1, 0});
  api().activate_blocks_around_players();
  EXPECT_EQ(bones_items({0, 1, 0}), (std::vector<std::string>{"default:dirt 5"}));
  EXPECT_EQ(meta({0, 1, 0}).get_string("owner"), "p1");
  // 600 + 610 = 1210 s passes the share time only if the time before the restart was stored; 610 s
  // alone would leave p1 the owner.
  run(610, 10);
  EXPECT_EQ(meta({0, 1, 0}).get_string("owner"), "");
}

}  // namespace
}  // namespace kel::test
