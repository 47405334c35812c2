/*
 * Spawns dropped items in a small world, advances the engine in fixed steps and checks the objects
 * that are left: their age, stored data, size, stack and motion. Merging starts from an item that
 * lands, so those tests first let one item come to rest and then drop another near it. A landing
 * item may vanish into the resting one, so its id is taken beforehand and looked up after the
 * steps.
 */
#include "builtin/game/item_entity.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/core/serialize.hpp"
#include "tests/support/test_world.hpp"
#include "tests/support/world_nodes.hpp"

namespace {

using builtin::game::ItemEntity;
using builtin::game::spawn_item;
using kel::ItemStack;
using kel::Object;
using kel::Vec3;
using kel::test::TestWorld;
namespace nodes = kel::test::nodes;

// The ages in the time-to-live cases lie 0.05 s to either side of a step boundary, so one step of
// this length decides them.
constexpr double kStep = 0.1;

// The cast is not checked, so the object must be a dropped item that still exists.
ItemEntity& item(Object* o) { return *o->entity_as<ItemEntity>(); }

// Half the width of an item's box: 0.2 for no items, rising to 0.3 for a full stack. With 50 of 99
// it is 0.2 + 5 / 99, about 0.2505. The product with 0.1 comes first, which keeps the division out
// of integer arithmetic.
double size_for(int count, int max) { return 0.2 + 0.1 * count / max; }

// Starts each test on a stone floor of 9 by 9 nodes at y 0. Nodes are centred on whole
// coordinates, so the floor's surface is at y 0.5.
class ItemEntityTest : public ::testing::Test {
 protected:
  void SetUp() override { start(); }

  // The nodes must be registered before the floor is filled with one of them.
  void start() {
    w.init();
    kel::test::register_world_nodes(api());
    kel::test::fill(api(), {-4, 0, -4}, {4, 0, 4}, nodes::stone);
  }
  kel::EngineApi& api() { return w.api(); }

  Object* drop(Vec3 pos, const std::string& itemstring) {
    Object* o = spawn_item(api(), pos, itemstring);
    EXPECT_TRUE(o);
    return o;
  }
  // Steps until the item rests or is gone (at most 10 s).
  void settle(uint32_t id) {
    for (int i = 0; i < 100; ++i) {
      // The object is looked up again by id before each step, because the step before may have
      // merged it into another and removed it.
      const Object* o = api().objects.get(id);
      if (!o || !o->entity_as<ItemEntity>()->physical_state) return;
      api().step(kStep);
    }
  }
  // The object is read again after the steps, so the item must not land within reach of an equal
  // one with room; it would merge and be gone.
  Object* resting(Vec3 pos, const std::string& itemstring) {
    Object* o = drop(pos, itemstring);
    settle(o->id());
    EXPECT_FALSE(item(o).physical_state);
    return o;
  }
  bool gone(uint32_t id) { return w.api().objects.get(id) == nullptr; }
  TestWorld& world() { return w; }

  TestWorld w;
};

// ---- time to live ----

TEST(ItemTtl, SettingReadAtLoad) {
  struct Case {
    std::optional<std::string> setting;
    double age;
    bool expires;
  };
  // With no setting the limit is 86400 s: 86399.95 + 0.1 passes it and 86399.85 + 0.1 does not.
  // Zero and negative values switch the removal off, and text that is not a number falls back to
  // the same 86400.
  const Case cases[] = {
      {std::nullopt, 86399.95, true},
      {std::nullopt, 86399.85, false},
      {"10", 9.95, true},
      {"10", 9.85, false},
      {"0", 1e9, false},
      {"-1", 1e9, false},
      {"a day", 86399.95, true},
  };
  for (const auto& c : cases) {
    TestWorld w;
    if (c.setting) w.set("item_entity_ttl", *c.setting);
    w.init();
    Object* o = spawn_item(w.api(), {0, 100, 0}, "test:thing");
    ASSERT_TRUE(o);
    item(o).age = c.age;
    const uint32_t id = o->id();
    // A later change of the setting does not reach the module.
    w.api().settings.set("item_entity_ttl", "1");
    w.api().step(kStep);
    EXPECT_EQ(w.api().objects.get(id) == nullptr, c.expires)
        << c.setting.value_or("<unset>") << " " << c.age;
  }
}

TEST(ItemTtl, OwnTimeToLiveWins) {
  TestWorld w;
  w.set("item_entity_ttl", "10");
  w.init();
  Object* thrown = spawn_item(w.api(), {0, 100, 0}, "test:thing");
  // The item's own limit replaces the setting's 10 s, so it survives at age 1000, while the other
  // one goes at 10.1.
  item(thrown).ttl = 315360000;
  item(thrown).age = 1000;
  Object* removed = spawn_item(w.api(), {0, 100, 0}, "test:thing");
  item(removed).age = 10;
  const uint32_t removed_id = removed->id();
  w.api().step(kStep);
  EXPECT_TRUE(w.api().objects.get(thrown->id()));
  EXPECT_FALSE(w.api().objects.get(removed_id));
}

// ---- static data ----

TEST_F(ItemEntityTest, RecordFormRoundTrip) {
  Object* o = drop({0, 3, 0}, "test:flint 7");
  ItemEntity& e = item(o);
  e.age = 100;
  e.ttl = 50;
  e.dropped_by = "bob";
  e.always_collect = kel::Value(true);
  const std::string data = e.get_staticdata();
  ASSERT_TRUE(data.starts_with("return"));
  // The last argument is the time spent in storage, and it is added to the saved age: 100 + 3600 =
  // 3700. That is far past the item's limit of 50, yet it is still there, because no step has run
  // since the spawn.
  Object* back = api().objects.spawn_entity("__builtin:item", {0, 3, 0}, data, 3600);
  ASSERT_TRUE(back);
  const ItemEntity& b = item(back);
  EXPECT_EQ(b.itemstring, "test:flint 7");
  EXPECT_EQ(b.age, 3700);
  EXPECT_EQ(b.ttl, 50);
  EXPECT_EQ(b.dropped_by, "bob");
  EXPECT_EQ(b.always_collect, kel::Value(true));
  // Motion is not part of the record: a loaded item starts moving again, with a rise of 2 and
  // gravity of 10.
  EXPECT_TRUE(b.physical_state);
  EXPECT_EQ(back->get_velocity(), (Vec3{0, 2, 0}));
  EXPECT_EQ(back->get_acceleration(), (Vec3{0, -10, 0}));
  EXPECT_TRUE(back->is_immortal());
  // Absent fields stay absent.
  Object* plain = drop({0, 3, 0}, "test:flint");
  const auto rec = kel::deserialize(item(plain).get_staticdata());
  ASSERT_TRUE(rec && rec->is_object());
  // The whole record is compared, so a field written without a value, such as an empty dropped_by,
  // would fail here.
  EXPECT_EQ(*rec, (kel::Value{{"itemstring", "test:flint"}, {"age", 0}}));
}

TEST_F(ItemEntityTest, OtherStaticDataForms) {
  struct Case {
    std::string data;
    std::string itemstring;
    double age;  // after 50 s stored
  };
  // Text beginning with "return" is read as a record, and if that gives none the item is empty
  // with age 0. Other text is taken as the item string, also with age 0, so the 50 s in storage do
  // not count. In the last case the age is not a number and counts as 0, and the 50 s are added.
  const Case cases[] = {
      {"test:flint 5", "test:flint 5", 0},  // the plain item string
      {"", "", 0},
      {"return 5", "", 0},           // no record
      {"return {", "", 0},           // broken
      {"return os.exit(1)", "", 0},  // code is never run
      {"returned 5", "", 0},         // begins with "return": read as the record form
      {"return {itemstring = \"test:flint 2\", age = \"old\"}", "test:flint 2", 50},
  };
  for (const auto& c : cases) {
    Object* o = api().objects.spawn_entity("__builtin:item", {0, 3, 0}, c.data, 50);
    ASSERT_TRUE(o) << c.data;
    EXPECT_EQ(item(o).itemstring, c.itemstring) << c.data;
    EXPECT_EQ(item(o).age, c.age) << c.data;
  }
}

TEST_F(ItemEntityTest, EngineDropUsesThePlainForm) {
  Object* o = api().add_item({0, 3, 0}, ItemStack("test:flint", 4));
  ASSERT_TRUE(o);
  EXPECT_EQ(item(o).itemstring, "test:flint 4");
  // The texture list holds the item's name, not the name of an image.
  EXPECT_EQ(o->properties().textures, (std::vector<std::string>{"test:flint"}));
  EXPECT_TRUE(o->properties().is_visible);
}

// ---- size rule ----

TEST_F(ItemEntityTest, SizeFollowsTheCount) {
  const std::pair<const char*, double> cases[] = {{"test:flint", size_for(1, 99)},
                                                  {"test:flint 50", size_for(50, 99)},
                                                  {"test:flint 99", 0.3},
                                                  {"", 0.2}};
  // Each item starts as a single flint and is then changed, so set_item has to work the size out
  // again. The box reaches s to each side and is therefore 2 * s wide, while the visual size is s
  // itself.
  for (const auto& [text, s] : cases) {
    Object* o = drop({0, 3, 0}, "test:flint");
    item(o).set_item(text);
    EXPECT_DOUBLE_EQ(o->properties().collisionbox[3], s) << text;
    EXPECT_DOUBLE_EQ(o->properties().collisionbox[0], -s) << text;
    EXPECT_DOUBLE_EQ(o->properties().visual_size.x, s) << text;
    EXPECT_DOUBLE_EQ(o->properties().visual_size.y, s) << text;
  }
}

TEST_F(ItemEntityTest, OversizedStackSpillsTheSurplusKeepingWearAndMetadata) {
  const ItemStack big("test:flint", 250, 7, "tag");
  Object* o = drop({1, 3, 1}, big.to_string());
  // The spawned object keeps one full stack; of 250 items, 99 stay here and 151 go on.
  EXPECT_EQ(item(o).stack(), ItemStack("test:flint", 99, 7, "tag"));
  int total = 0;
  for (Object* other : api().objects.all()) {
    const ItemStack s = item(other).stack();
    EXPECT_LE(s.count, 99);
    EXPECT_EQ(s.wear, 7);
    EXPECT_EQ(s.metadata, "tag");
    EXPECT_EQ(other->get_pos(), (Vec3{1, 3, 1}));
    total += s.count;
  }
  // 250 splits into 99 + 99 + 52. The parts lie in one spot but do not join again, since no step
  // has run.
  EXPECT_EQ(api().objects.size(), 3u);
  EXPECT_EQ(total, 250);
}

// ---- merging ----

TEST_F(ItemEntityTest, LandingItemMergesIntoARestingOne) {
  Object* rest = resting({0, 1, 0}, "test:flint 50");
  const double y = rest->get_pos().y;
  const uint32_t moving = drop({0.2, 2, 0}, "test:flint 30")->id();
  settle(moving);
  EXPECT_TRUE(gone(moving));
  EXPECT_EQ(item(rest).itemstring, "test:flint 80");
  // The centre rises by 0.15 * 30 / 99, about 0.045, while the box grows downwards by only 0.1 *
  // 30 / 99, about 0.030. The larger item therefore does not reach into the floor.
  EXPECT_DOUBLE_EQ(rest->get_pos().y, y + 0.15 * 30 / 99);
  EXPECT_DOUBLE_EQ(rest->properties().collisionbox[3], size_for(80, 99));
  EXPECT_DOUBLE_EQ(rest->properties().visual_size.x, size_for(80, 99));
  EXPECT_FALSE(item(rest).physical_state);
}

TEST_F(ItemEntityTest, LandingItemFindsRestingOnesThatWereMovedOrChanged) {
  // A resting item that other code moved, and one whose item string other code rewrote,
  // still take in a landing item of their kind; items of other kinds in reach do not.
  api().register_craftitem(":test:stick", {});
  Object* other_kind = resting({2, 1, 2}, "test:stick 5");
  Object* moved = resting({-3, 1, -3}, "test:flint 10");
  // The item is moved directly, without a call that would tell the entity about it. The step that
  // follows gives the item a turn to take note before the next one lands.
  moved->set_pos({2.1, moved->get_pos().y, 2});
  api().step(kStep);
  const uint32_t first = drop({2.2, 2, 2}, "test:flint 5")->id();
  settle(first);
  EXPECT_TRUE(gone(first));
  EXPECT_EQ(item(moved).itemstring, "test:flint 15");
  EXPECT_EQ(item(other_kind).itemstring, "test:stick 5");

  // For one step both items are flint and lie about 0.1 apart, yet they stay separate: resting
  // items do not merge with each other. The second drop then finds the kinds swapped, and 1 + 4 =
  // 5 goes to the item that used to be sticks.
  item(other_kind).itemstring = "test:flint 1";
  api().step(kStep);
  item(moved).itemstring = "test:stick 15";
  api().step(kStep);
  const uint32_t second = drop({2, 2, 2}, "test:flint 4")->id();
  settle(second);
  EXPECT_TRUE(gone(second));
  EXPECT_EQ(item(other_kind).itemstring, "test:flint 5");
  EXPECT_EQ(item(moved).itemstring, "test:stick 15");
}

TEST_F(ItemEntityTest, ManyKindsLandingInOnePlaceMergeOnlyWithTheirOwn) {
  // Each kind's resting items are found among many other kinds resting in the same cell, and
  // the resting index holds nothing once they are gone.
  constexpr int kKinds = 30;
  const auto kind = [](int i) { return "test:kind" + std::to_string(i); };
  // The leading colon belongs to the registration call and is not part of the name; the drops
  // below use the name without it.
  for (int i = 0; i < kKinds; ++i) api().register_craftitem(":" + kind(i), {});
  // All kinds are spawned before any of them settles, so they fall and land together. In the
  // second round an id may already be gone by its turn, which settle accepts.
  const auto drop_all = [&] {
    std::vector<uint32_t> ids;
    for (int i = 0; i < kKinds; ++i) ids.push_back(drop({0, 2, 0}, kind(i) + " 3")->id());
    for (const uint32_t id : ids) settle(id);
  };
  drop_all();
  // This refers to the live index, not to a copy, so the same variable shows it empty at the end.
  // It has one entry per item name.
  const auto& index = api().table<builtin::game::ItemEntityTable>().resting->by_name;
  EXPECT_EQ(index.size(), size_t(kKinds));
  drop_all();
  ASSERT_EQ(api().objects.size(), size_t(kKinds));
  const std::vector<Object*> all = api().objects.all();
  std::vector<std::string> held;
  for (Object* o : all) held.push_back(item(o).itemstring);
  // Both lists are sorted as text, because "test:kind10" comes before "test:kind2" there while the
  // objects were made in number order.
  std::sort(held.begin(), held.end());
  std::vector<std::string> expected;
  for (int i = 0; i < kKinds; ++i) expected.push_back(kind(i) + " 6");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(held, expected);
  for (Object* o : all) o->remove();
  api().step(kStep);
  EXPECT_EQ(api().objects.size(), 0u);
  EXPECT_TRUE(index.empty());
}

TEST_F(ItemEntityTest, OverflowFillsTheFirstAndGoesOnWithTheRest) {
  // Two resting items out of each other's reach, both in reach of the landing one.
  Object* first = resting({-0.5, 1, 0}, "test:flint 70");
  Object* second = resting({0.5, 1, 0}, "test:flint 10");
  // The expected amounts depend on this order: the item with the lower id is filled first.
  ASSERT_LT(first->id(), second->id());
  const uint32_t moving = drop({0, 2, 0}, "test:flint 60")->id();
  settle(moving);
  // The first item has room for 29, so 31 of the 60 go on to the second: 10 + 31 = 41.
  EXPECT_EQ(item(first).itemstring, "test:flint 99");
  // A stack filled up by an overflow is drawn at 0.4, larger than the 0.3 its count alone would
  // give; its box stays at 0.3.
  EXPECT_DOUBLE_EQ(first->properties().visual_size.x, 0.4);
  EXPECT_DOUBLE_EQ(first->properties().collisionbox[3], 0.3);
  EXPECT_EQ(item(second).itemstring, "test:flint 41");
  EXPECT_TRUE(gone(moving));
  EXPECT_EQ(api().objects.size(), 2u);
}

TEST_F(ItemEntityTest, OverflowWithNothingElseRestsKeepingWearAndMetadata) {
  // An item string lists name, count, wear and metadata. Both stacks carry the same wear and
  // metadata here, as merging needs.
  Object* first = resting({0, 1, 0}, "test:flint 70 3 \"m\"");
  const double y = first->get_pos().y;
  Object* moving = drop({0.2, 2, 0}, "test:flint 60 3 \"m\"");
  const uint32_t moving_id = moving->id();
  settle(moving_id);
  EXPECT_EQ(item(first).stack(), ItemStack("test:flint", 99, 3, "m"));
  // The rise follows the number taken in, 99 - 70 = 29, and not the 60 that landed.
  EXPECT_DOUBLE_EQ(first->get_pos().y, y + 0.15 * 29 / 99);
  ASSERT_FALSE(gone(moving_id));
  // The other 31 stay with the landing item, which gets the smaller size for that count and comes
  // to rest on its own.
  EXPECT_EQ(item(moving).stack(), ItemStack("test:flint", 31, 3, "m"));
  EXPECT_DOUBLE_EQ(moving->properties().collisionbox[3], size_for(31, 99));
  EXPECT_FALSE(item(moving).physical_state);
}

TEST_F(ItemEntityTest, MergeNeedsEqualStacksWithRoom) {
  struct Case {
    const char* own;
    const char* theirs;
    const char* after;  // theirs after the attempt
    bool merged;
  };
  // 94 + 5 just fills a stack of 99 and merges, while a full stack takes nothing. A difference in
  // name, wear or metadata alone is enough to refuse.
  const Case cases[] = {
      {"test:flint 5", "test:flint 94", "test:flint 99", true},
      {"test:flint 5", "test:flint 99", "test:flint 99", false},
      {"test:flint 5", "test:stone 5", "test:stone 5", false},
      {"test:flint 5 3", "test:flint 5", "test:flint 5", false},
      {"test:flint 5 0 \"a\"", "test:flint 5 0 \"b\"", "test:flint 5 0 \"b\"", false},
      {"test:flint 5 3 \"a\"", "test:flint 5 3 \"a\"", "test:flint 10 3 \"a\"", true},
  };
  for (const auto& c : cases) {
    Object* mine = drop({-3, 5, -3}, c.own);
    Object* other = drop({3, 5, 3}, c.theirs);
    // The method is called directly on items more than 6 apart, so it does not look at distance;
    // choosing partners within reach is up to the caller.
    EXPECT_EQ(item(mine).try_merge_with(item(mine).stack(), *other, item(other)), c.merged)
        << c.own << " into " << c.theirs;
    EXPECT_EQ(item(other).itemstring, c.after) << c.own << " into " << c.theirs;
    // After a merge the item that made the call is removed; after a refusal both stay as they
    // were.
    EXPECT_EQ(gone(mine->id()), c.merged) << c.own << " into " << c.theirs;
  }
}

// ---- motion ----

TEST_F(ItemEntityTest, LandsOnTheGroundNotAtTheTopOfItsRise) {
  // Spawned 0.25 above the ground, it rises 0.2 (speed exactly 0 there) and falls back.
  const double ground = 0.5 + size_for(1, 99);
  // With speed 2 and gravity 10 the item rises 2 * 2 / (2 * 10) = 0.2 and stands still for a
  // moment after 0.2 s, exactly two steps. Taking zero vertical speed alone as landed would leave
  // it hanging there.
  Object* o = drop({0, ground + 0.25, 0}, "test:flint");
  settle(o->id());
  EXPECT_NEAR(o->get_pos().y, ground, 1e-9);
  // Stored and activated again, it rises, falls and rests where it lay.
  const std::string data = item(o).get_staticdata();
  const Vec3 pos = o->get_pos();
  o->remove();
  Object* back = api().objects.spawn_entity("__builtin:item", pos, data);
  const uint32_t id = back->id();
  settle(id);
  ASSERT_FALSE(gone(id));
  EXPECT_NEAR(back->get_pos().y, ground, 1e-9);
}

TEST_F(ItemEntityTest, SlipperyNodeBrakesTheSlide) {
  kel::test::fill(api(), {-4, 0, -4}, {4, 0, 4}, nodes::ice);
  Object* o = drop({-2, 0.8, 0}, "test:flint");
  // The usual upward start is replaced by a pure slide along x, so that only the ice affects the
  // horizontal speed.
  o->set_velocity({1, 0, 0});
  for (int i = 0; i < 5; ++i) api().step(kStep);
  ASSERT_TRUE(item(o).physical_state);
  const Vec3 v = o->get_velocity();
  EXPECT_GT(v.x, 0.2);
  EXPECT_LT(v.x, 1);
  // The braking equals the current horizontal speed turned round, so the item slows down
  // gradually: after half a second it is below 1 but still above 0.2.
  EXPECT_EQ(o->get_acceleration(), (Vec3{-v.x, -10, -v.z}));
  settle(o->id());
  EXPECT_FALSE(item(o).physical_state);
  EXPECT_GT(o->get_pos().x, -1.5);
  // The slippery node is no support: lying still, it moves again, then rests again.
  api().step(kStep);
  EXPECT_TRUE(item(o).physical_state);
  EXPECT_EQ(o->get_acceleration(), (Vec3{0, -10, 0}));
  api().step(kStep);
  EXPECT_FALSE(item(o).physical_state);
}

TEST_F(ItemEntityTest, WaitsOverAnUnloadedPlace) {
  ASSERT_FALSE(api().map.is_block_loaded({0, -1, 0}));
  // The floor ends at 4, so at x 5 and z 5 no stone holds the item up; only the block that is not
  // loaded can make it stop.
  Object* o = drop({5, -0.2, 5}, "test:flint");
  // Without the starting rise and gravity the item stays where it is, so its position can be
  // compared exactly below.
  o->set_velocity({});
  o->set_acceleration({});
  api().step(kStep);
  EXPECT_FALSE(item(o).physical_state);
  EXPECT_FALSE(o->properties().physical);
  EXPECT_EQ(o->get_velocity(), (Vec3{}));
  EXPECT_EQ(o->get_acceleration(), (Vec3{}));
  // A second step shows that the item keeps waiting, instead of stopping once and then falling
  // into a place that is not there yet.
  api().step(kStep);
  EXPECT_EQ(o->get_pos(), (Vec3{5, -0.2, 5}));
  api().map.emerge_block({0, -1, 0});
  api().step(kStep);
  // Once the block exists, the next step switches movement and gravity back on without help from
  // outside.
  EXPECT_TRUE(item(o).physical_state);
  EXPECT_TRUE(o->properties().physical);
  EXPECT_EQ(o->get_acceleration(), (Vec3{0, -10, 0}));
}

TEST_F(ItemEntityTest, RisesOutOfASolidNode) {
  Object* o = drop({0, 0, 0}, "test:flint");
  int steps_inside = 0;
  // The loop may not end before the item has been seen inside the stone for at least one step;
  // after that it ends when the item rests, or after 100 steps.
  for (int i = 0; i < 100 && (item(o).physical_state || steps_inside == 0); ++i) {
    const bool inside = kel::round_pos(o->get_pos()).y == 0;
    api().step(kStep);
    // Only steps that both begin and end inside the node count, since in the step that leaves it
    // the speed may already be another.
    if (inside && kel::round_pos(o->get_pos()).y == 0) {
      ++steps_inside;
      EXPECT_EQ(o->get_velocity(), (Vec3{0, 2, 0}));
    }
  }
  EXPECT_GT(steps_inside, 0);
  EXPECT_FALSE(item(o).physical_state);
  // The item ends up on top of the floor, with its centre near 0.7, which rounds to 1.
  EXPECT_EQ(kel::round_pos(o->get_pos()).y, 1);
}

// ---- punching ----

TEST_F(ItemEntityTest, PunchCollectsWhatFits) {
  ASSERT_TRUE(world().join("alice").ok);
  kel::Player* alice = api().get_player_by_name("alice");
  kel::Inventory& inv = alice->inventory();
  // Stone fills all slots but the last, so the only room is 9 flint on top of the 90 there.
  // Writing i + 1 < size also keeps a size of 0 from wrapping round.
  for (size_t i = 0; i + 1 < inv.get_size("main"); ++i)
    inv.set_stack("main", i, ItemStack("test:stone", 99));
  inv.set_stack("main", inv.get_size("main") - 1, ItemStack("test:flint", 90));
  Object* o = resting({0, 1, 0}, "test:flint 20");
  o->punch(alice, 1.0, {});
  EXPECT_FALSE(gone(o->id()));
  // 9 of the 20 fit, and the other 11 must stay in the item, or they would be lost.
  EXPECT_EQ(item(o).itemstring, "test:flint 11");
  EXPECT_EQ(inv.get_stack("main", inv.get_size("main") - 1), ItemStack("test:flint", 99));
  // One free slot is enough for the remaining 11, so the second punch takes them all and removes
  // the object.
  inv.set_stack("main", 0, {});
  const uint32_t id = o->id();
  o->punch(alice, 1.0, {});
  EXPECT_TRUE(gone(id));
  EXPECT_EQ(inv.get_stack("main", 0), ItemStack("test:flint", 11));
}

TEST_F(ItemEntityTest, PunchWithoutAnInventoryLeavesTheItem) {
  Object* o = resting({0, 1, 0}, "test:flint 20");
  Object* other = resting({3, 1, 3}, "test:stone");
  // A resting item has no inventory and the null puncher is no object at all; in both cases
  // nothing may be taken.
  o->punch(other, 1.0, {});
  o->punch(nullptr, 1.0, {});
  EXPECT_FALSE(gone(o->id()));
  EXPECT_EQ(item(o).itemstring, "test:flint 20");
  // An empty item goes whoever punches it.
  item(o).itemstring.clear();
  const uint32_t id = o->id();
  o->punch(nullptr, 1.0, {});
  EXPECT_TRUE(gone(id));
}

}  // namespace
