// Resting dropped items sleep (they are not stepped) and behave, seen from outside, exactly as
// stepped ones: these tests disturb sleeping items and compare them with items of a type that
// is always stepped.
#include <gtest/gtest.h>

#include <functional>

#include "builtin/game/item_entity.hpp"
#include "platform/core/serialize.hpp"
#include "tests/support/test_world.hpp"
#include "tests/support/world_nodes.hpp"

namespace {

using builtin::game::ItemEntity;
using builtin::game::spawn_item;
using kel::Object;
using kel::Vec3;
namespace nodes = kel::test::nodes;

// Seconds of game time per step. Loops of 50 and 30 steps therefore cover 5 and 3 seconds, which
// is less than the item lifetime of 7 set below.
constexpr double kStep = 0.1;
constexpr const char* kStepped = "test:stepped_item";

// The dropped item's own code in a derived type: a derived type may do more in its step, so
// it is never put to sleep. The reference a sleeping item has to match.
class SteppedItem : public ItemEntity {
 public:
  using ItemEntity::ItemEntity;
};

class ItemSleepTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Set before init, so the short lifetime is in place when the world starts.
    w.set("item_entity_ttl", "7");
    w.init();
    kel::test::register_world_nodes(api());
    // A floor of 9 by 9 stones with its nodes at y = 0; items dropped on it come to rest in the
    // cells at y = 1.
    kel::test::fill(api(), {-4, 0, -4}, {4, 0, 4}, nodes::stone);
    kel::EngineApi& a = api();
    const kel::EntityType* item = a.objects.entity_types().find(builtin::game::kItemEntityName);
    // The lookup must succeed first, because the registration below copies the behaviour to
    // compare from this type's properties.
    ASSERT_TRUE(item);
    // Same properties, different C++ type, so the two items differ only in whether they may sleep.
    // The captured reference refers to the world's own api, which is still there after SetUp
    // returns.
    a.objects.entity_types().register_entity(kStepped, item->initial_properties,
                                             [&a] { return std::make_unique<SteppedItem>(a); });
  }
  kel::EngineApi& api() { return w.api(); }
  // Reaching the entity this way wakes a sleeping item, even for a mere read. Take is_asleep()
  // first wherever both are needed.
  ItemEntity& item(Object* o) { return *o->entity_as<ItemEntity>(); }
  // Works from an id because a pointer to an expired or merged item must not be used any more.
  bool gone(uint32_t id) { return api().objects.get(id) == nullptr; }

  // Dropped at pos and stepped until it rests and sleeps.
  Object* sleeping(Vec3 pos, const std::string& itemstring) {
    Object* o = spawn_item(api(), pos, itemstring);
    EXPECT_TRUE(o);
    // The cap keeps an item that fails to fall asleep from looping forever; the check after the
    // loop then reports it.
    for (int i = 0; i < 50 && !o->is_asleep(); ++i) api().step(kStep);
    EXPECT_TRUE(o->is_asleep());
    return o;
  }

  kel::test::TestWorld w;
};

TEST_F(ItemSleepTest, ANodeChangeThatConcernsItWakesIt) {
  // The item rests on (0, 0, 0) in the cell (0, 1, 0).
  struct Case {
    const char* what;
    std::function<void(kel::EngineApi&)> change;
    // Whether the item is awake right after the change, before the next step.
    bool wakes;
    std::function<void(Object&, const ItemEntity&, bool asleep)> after_a_step;
  };
  const auto falls = [](Object& o, const ItemEntity& e, bool) {
    EXPECT_TRUE(e.physical_state);
    EXPECT_EQ(o.get_acceleration(), (Vec3{0, -10, 0}));
  };
  // Holds for an item that was woken for nothing as well as for one that slept on: one step later
  // both are asleep in the same cell.
  const auto lies_still = [](Object& o, const ItemEntity& e, bool asleep) {
    EXPECT_FALSE(e.physical_state);
    EXPECT_EQ(kel::round_pos(o.get_pos()), (kel::NodePos{0, 1, 0}));
    EXPECT_TRUE(asleep);
  };
  const Case cases[] = {
      {"the node below dug",
       [](kel::EngineApi& a) {
         a.map.remove_node({0, 0, 0});
       },
       true, falls},
      {"ice below",
       [](kel::EngineApi& a) {
         kel::test::put(a, {0, 0, 0}, nodes::ice);
       },
       true, falls},
      {"a solid node in its cell",
       [](kel::EngineApi& a) {
         kel::test::put(a, {0, 1, 0}, nodes::stone);
       },
       true,
       [](Object& o, const ItemEntity&, bool) {
         // Buried in a solid node, the item is sent upwards.
         EXPECT_EQ(o.get_velocity(), (Vec3{0, 2, 0}));
       }},
      {"the node below no longer walkable",
       [](kel::EngineApi& a) {
         // Changes the definition and not the map, so no node change reaches the item at this
         // moment.
         a.items.override_item(nodes::stone, [](kel::ItemDef& d) { d.node.walkable = false; });
       },
       false,  // woken at the next step, before any entity steps
       falls},
      {"another node of its block",
       [](kel::EngineApi& a) {
         // Two cells or more away but in the same block: the item wakes, finds its support
         // unchanged and goes back to sleep.
         kel::test::put(a, {3, 1, 3}, nodes::stone);
       },
       true, lies_still},
      {"the same node written again",
       [](kel::EngineApi& a) {
         // Writing an equal node is no change, so even the supporting node can be rewritten
         // without waking the item.
         kel::test::put(a, {0, 0, 0}, nodes::stone);
       },
       false, lies_still},
      {"a node of another block",
       [](kel::EngineApi& a) {
         kel::test::put(a, {20, 1, 0}, nodes::stone);
       },
       false, lies_still},
  };
  for (const auto& c : cases) {
    // Undoes the previous case around the item: a hole, ice or a stone in its cell would alter
    // where the next one lands. The floor is laid after the air because the air fill covers both
    // layers.
    kel::test::fill(api(), {-1, 0, -1}, {1, 1, 1}, "air");
    kel::test::fill(api(), {-1, 0, -1}, {1, 0, 1}, nodes::stone);
    // The override applies to stone as a whole, so the floor would stay unwalkable without this.
    api().items.override_item(nodes::stone, [](kel::ItemDef& d) { d.node.walkable = true; });
    api().objects.clear_objects();
    Object* o = sleeping({0, 1.5, 0}, "test:flint 3");
    c.change(api());
    EXPECT_EQ(!o->is_asleep(), c.wakes) << c.what;
    api().step(kStep);
    ASSERT_FALSE(gone(o->id())) << c.what;
    const bool asleep = o->is_asleep();  // before the look at its fields wakes it
    SCOPED_TRACE(c.what);
    c.after_a_step(*o, item(o), asleep);
  }
}

TEST_F(ItemSleepTest, AgesAndExpiresExactlyAsASteppedItem) {
  // Ages are compared bit for bit, through uneven steps, reads, saves and the end of life.
  Object* sleeper = spawn_item(api(), {0, 1.5, 0}, "test:flint 3");
  Object* stepped = api().objects.spawn_entity(kStepped, {2, 1.5, 0}, "test:flint 3");
  ASSERT_TRUE(sleeper && stepped);
  // Kept because the pointers are no longer usable once the items expire.
  const uint32_t a = sleeper->id(), b = stepped->id();
  // One round of ten steps adds up to 1.075 seconds, so the lifetime of 7 ends within the seventh
  // round, well before the limit of 200 steps.
  const double dts[] = {0.1, 0.1, 0.05, 0.1, 0.3, 0.1, 0.1, 0.1, 0.025, 0.1};
  int asleep_steps = 0;
  for (int i = 0; i < 200 && !(gone(a) && gone(b)); ++i) {
    api().step(dts[i % std::size(dts)]);
    // Both must vanish in the same step; a sleeper that caught up late would differ here.
    ASSERT_EQ(gone(a), gone(b)) << "step " << i;
    // Leaves before the pointers are used again, since both objects have just been removed.
    if (gone(a)) break;
    if (sleeper->is_asleep()) ++asleep_steps;
    if (i % 37 == 5) {
      // Stored while asleep: the same age, and it sleeps on.
      const bool was_asleep = sleeper->is_asleep();
      double ages[2] = {-1, -1};
      for (const auto& [bp, list] : api().objects.collect_static_by_block())
        for (const kel::StaticObject& s : list) {
          const auto rec = kel::deserialize(s.staticdata);
          ASSERT_TRUE(rec && rec->is_object());
          // The records carry no type here, so the x position tells them apart: the sleeper lies
          // at 0, the stepped item at 2.
          ages[s.pos.x == 0 ? 0 : 1] = rec->at("age").get<double>();
        }
      EXPECT_EQ(ages[0], ages[1]) << "step " << i;
      EXPECT_EQ(sleeper->is_asleep(), was_asleep);
    }
    if (i % 23 == 11) {
      // This read wakes the sleeper and so checks the age it has caught up to. It is done rarely,
      // leaving long stretches of sleep in between.
      EXPECT_EQ(item(sleeper).age, item(stepped).age) << "step " << i;
    }
  }
  EXPECT_TRUE(gone(a));
  // Guards the comparison itself: if the item had hardly slept, equal ages would prove nothing.
  EXPECT_GT(asleep_steps, 30);
}

TEST_F(ItemSleepTest, ALandingItemMergesIntoASleepingOne) {
  Object* rest = sleeping({0, 1.5, 0}, "test:flint 50");
  const double y = rest->get_pos().y;
  Object* moving = spawn_item(api(), {0.2, 2, 0}, "test:flint 30");
  // Read now, since a successful merge removes the moving item.
  const uint32_t id = moving->id();
  for (int i = 0; i < 30 && !gone(id); ++i) api().step(kStep);
  EXPECT_TRUE(gone(id));
  // Gives the merged item one step to settle and fall asleep again.
  api().step(kStep);
  EXPECT_TRUE(rest->is_asleep());
  // The merged item is raised in proportion to what it gained: 30 of a full stack of 99 gives 0.15
  // * 30 / 99, about 0.045.
  EXPECT_DOUBLE_EQ(rest->get_pos().y, y + 0.15 * 30 / 99);
  EXPECT_EQ(item(rest).itemstring, "test:flint 80");
}

TEST_F(ItemSleepTest, APunchOrAChangeThroughItsInstanceWakesIt) {
  ASSERT_TRUE(w.join("alice").ok);
  kel::Player* alice = api().get_player_by_name("alice");
  kel::Inventory& inv = alice->inventory();
  for (size_t i = 0; i + 1 < inv.get_size("main"); ++i)
    inv.set_stack("main", i, kel::ItemStack("test:stone", 99));
  // Leaves room for just 99 - 95 = 4 flint. The punch therefore takes 4 of the 20 and the item
  // survives with 16.
  inv.set_stack("main", inv.get_size("main") - 1, kel::ItemStack("test:flint", 95));
  Object* o = sleeping({0, 1.5, 0}, "test:flint 20");
  o->punch(alice, 1.0, {});
  EXPECT_FALSE(o->is_asleep());
  EXPECT_EQ(item(o).itemstring, "test:flint 16");
  api().step(kStep);
  ASSERT_TRUE(o->is_asleep());
  // A landing item of the kind the sleeper now carries finds it.
  item(o).itemstring = "test:stone 2";
  EXPECT_FALSE(o->is_asleep());
  api().step(kStep);
  const uint32_t id = spawn_item(api(), {0, 2, 0}, "test:stone 3")->id();
  for (int i = 0; i < 30 && !gone(id); ++i) api().step(kStep);
  EXPECT_TRUE(gone(id));
  EXPECT_EQ(item(o).itemstring, "test:stone 5");
}

TEST_F(ItemSleepTest, AnItemWaitingOverAnUnloadedPlaceSleepsUntilItComesIn) {
  // The item is put just above this block, so what lies below it is not known yet.
  ASSERT_FALSE(api().map.is_block_loaded({0, -1, 0}));
  Object* o = spawn_item(api(), {5, -0.2, 5}, "test:flint");
  // With no velocity and no acceleration the item stays where it is during the next step.
  o->set_velocity({});
  o->set_acceleration({});
  api().step(kStep);
  EXPECT_TRUE(o->is_asleep());
  api().step(kStep);
  EXPECT_EQ(o->get_pos(), (Vec3{5, -0.2, 5}));
  // Loading the block wakes the item at once, without a step in between; the step after it turns
  // its physics on again.
  api().map.emerge_block({0, -1, 0});
  EXPECT_FALSE(o->is_asleep());
  api().step(kStep);
  EXPECT_TRUE(item(o).physical_state);
}

}  // namespace
