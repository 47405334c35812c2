/*
 * Covers how objects take damage and how they hang on one another. A punch is turned into a damage
 * number from tool and armour groups, then offered to a hook that can swallow it, and only then
 * changes the hit points; reaching zero runs the death hook once. Entities are removed on death,
 * while players stay dead until respawn(). Attached objects take their position from the parent,
 * along the whole chain, until they are detached or the parent is removed.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "platform/objects/object_manager.hpp"
#include "tests/platform/objects/test_entities.hpp"

namespace kel {
namespace {
using test::ProbeEntity;
using test::probe;
using test::register_probe;

// Sets only the two fields the damage formula needs here; the rest keep their defaults.
ToolCapabilities caps(double full_punch_interval, std::map<std::string, int> damage) {
  ToolCapabilities c;
  c.full_punch_interval = full_punch_interval;
  c.damage_groups = std::move(damage);
  return c;
}

// One row of the damage table, in the order of the arguments of punch_damage() followed by the
// expected result.
struct DamageCase {
  ArmorGroups armor;
  ToolCapabilities caps;
  double time_from_last_punch;
  int damage;
};

// Each damage group counts as damage * armour / 100 * interval fraction, and the result is cut
// towards zero. In the row with two groups 2 * 1.0 + 4 * 0.5 = 4, and its interval of 0 counts as
// a full punch instead of dividing by zero. "immortal" overrides the other groups, and negative
// armour turns damage into healing: 4 * -0.5 = -2.
TEST(Punch, DamageFromDamageGroupsAgainstArmorGroups) {
  const DamageCase cases[] = {
      {{{"fleshy", 100}}, caps(1.0, {{"fleshy", 5}}), 1.0, 5},
      {{{"fleshy", 100}}, caps(1.0, {{"fleshy", 5}}), 3.0, 5},    // the interval fraction caps at 1
      {{{"fleshy", 100}}, caps(1.0, {{"fleshy", 5}}), 0.5, 2},    // 2.5 truncated
      {{{"fleshy", 200}}, caps(1.0, {{"fleshy", 3}}), 1.0, 6},
      {{{"fleshy", 60}}, caps(1.0, {{"fleshy", 8}}), 1.0, 4},     // 4.8 truncated
      {{{"fleshy", 100}}, caps(1.0, {{"cracky", 5}}), 1.0, 0},    // no such armour group
      {{{"immortal", 1}}, caps(1.0, {{"fleshy", 50}}), 1.0, 0},
      {{{"fleshy", 100}, {"immortal", 1}}, caps(1.0, {{"fleshy", 50}}), 1.0, 0},
      {{{"fleshy", 100}, {"cracky", 50}}, caps(0.0, {{"fleshy", 2}, {"cracky", 4}}), 0.0, 4},
      {{{"fleshy", -50}}, caps(1.0, {{"fleshy", 4}}), 1.0, -2},
  };
  for (const DamageCase& c : cases)
    EXPECT_EQ(punch_damage(c.armor, c.caps, c.time_from_last_punch), c.damage)
        << "armor fleshy " << (c.armor.count("fleshy") ? c.armor.at("fleshy") : 0);
}

TEST(Punch, EntityTakesDamageDiesOnceAndIsRemoved) {
  ObjectManager om;
  int deaths = 0;
  Object* killer_seen = nullptr;
  register_probe(om, [&](ProbeEntity& e) {
    e.death = [&](ProbeEntity& me, Object* killer) {
      ++deaths;
      killer_seen = killer;
      // Setting zero again from inside the hook would recurse without end if each drop to zero
      // counted as a new death.
      me.object().set_hp(0);  // no second death from inside the death hook
      EXPECT_EQ(me.object().get_hp(), 0);
    };
  });
  Object* o = om.spawn_entity("test:probe", {0, 0, 0});
  Player* hitter = om.add_player("hitter", {1, 0, 0});
  o->set_armor_groups({{"fleshy", 50}});
  EXPECT_EQ(o->punch(hitter, 1.0, caps(1.0, {{"fleshy", 8}}), Vec3{1, 0, 0}), 4);
  EXPECT_EQ(o->get_hp(), 6);
  EXPECT_EQ(deaths, 0);
  o->punch(hitter, 1.0, caps(1.0, {{"fleshy", 20}}));
  EXPECT_EQ(deaths, 1);
  EXPECT_EQ(killer_seen, hitter);
  EXPECT_TRUE(o->is_removed());
  // The object is marked as removed but not yet flushed, so the pointer can still be used; the
  // punch must not run the death hook again.
  o->punch(hitter, 1.0, caps(1.0, {{"fleshy", 20}}));
  EXPECT_EQ(deaths, 1);
}

// The hook gets the damage already computed, and by returning true takes over the punch, so the
// hit points stay at 10.
TEST(Punch, HandledPunchAppliesNoDamageAndSeesTheComputedDamage) {
  ObjectManager om;
  PunchInfo seen;
  register_probe(om, [&](ProbeEntity& e) {
    e.punch = [&](ProbeEntity&, Object*, double, const PunchInfo& info) {
      seen = info;
      return true;
    };
  });
  Object* o = om.spawn_entity("test:probe", {0, 0, 0});
  // The hitter may be null, for a punch that comes from no object.
  o->punch(nullptr, 1.0, caps(1.0, {{"fleshy", 3}}), Vec3{0, 0, 1});
  EXPECT_EQ(seen.damage, 3);
  EXPECT_EQ(seen.dir, (Vec3{0, 0, 1}));
  EXPECT_EQ(o->get_hp(), 10);
}

TEST(Punch, PlayersGoThroughThePunchHookAndModifierAndDieOnce) {
  ObjectManager om;
  Player* p = om.add_player("p", {0, 0, 0});
  int deaths = 0;
  bool cancel = false;
  std::vector<std::string> reasons;
  om.hooks().on_player_punch = [&](Player&, Object*, double, const PunchInfo&) { return cancel; };
  // A loss arrives as a negative change, so adding 1 softens it: -5 becomes -4 and 20 hit points
  // go to 16.
  om.hooks().hp_change_modifier = [&](Player&, int change, const HpChangeReason& r) {
    reasons.push_back(r.type);
    return r.type == "punch" ? change + 1 : change;  // armour soaks one point of a hit
  };
  om.hooks().on_player_death = [&](Player& pl, const HpChangeReason&) {
    ++deaths;
    pl.set_hp(0);
    pl.set_hp(5);  // ignored: dead until respawn
  };
  p->punch(nullptr, 1.0, caps(1.0, {{"fleshy", 5}}));
  EXPECT_EQ(p->get_hp(), 16);
  // From here the punch hook reports the hit as handled. The modifier is then not asked either,
  // which is why reasons holds one "punch" for two punches.
  cancel = true;
  p->punch(nullptr, 1.0, caps(1.0, {{"fleshy", 5}}));
  EXPECT_EQ(p->get_hp(), 16);
  p->set_hp(0);
  EXPECT_EQ(p->get_hp(), 0);
  EXPECT_EQ(deaths, 1);
  EXPECT_TRUE(p->is_dead());
  // A dead player can't be healed by set_hp(); the call is dropped before it reaches the modifier.
  p->set_hp(10);
  EXPECT_EQ(p->get_hp(), 0);
  EXPECT_EQ(deaths, 1);
  // Checked before the respawn, so that later changes can't add entries. The calls made while dead
  // left no trace.
  EXPECT_EQ(reasons, (std::vector<std::string>{"punch", "set_hp"}));
  // The way back to life, with hit points at the full 20.
  p->respawn();
  EXPECT_EQ(p->get_hp(), 20);
  p->set_hp(99);
  EXPECT_EQ(p->get_hp(), 20);  // clamped to hp_max
}

TEST(PlayerState, BreathLookDirAndWield) {
  ObjectManager om;
  Player* p = om.add_player("p", {1, 2, 3});
  // Breath is held within 0 to 11: 20 is cut to 11 and -3 raised to 0.
  EXPECT_EQ(p->get_breath(), 11);
  p->set_breath(20);
  EXPECT_EQ(p->get_breath(), 11);
  p->set_breath(-3);
  EXPECT_EQ(p->get_breath(), 0);
  // Compared with a tolerance, because the sine and cosine of a rounded pi don't give exact zeros.
  auto near = [](Vec3 a, Vec3 b) { return a.distance(b) < 1e-12; };
  EXPECT_TRUE(near(p->get_look_dir(), {0, 0, 1}));  // horizontal 0 faces +z
  // A quarter turn from +z leads to -x. The yaw checked below is measured from another axis and
  // lies pi / 2 ahead of the horizontal angle.
  p->set_look_horizontal(std::numbers::pi / 2);
  EXPECT_TRUE(near(p->get_look_dir(), {-1, 0, 0}));
  EXPECT_DOUBLE_EQ(p->get_look_yaw(), std::numbers::pi);
  p->set_look_vertical(std::numbers::pi / 2);  // looking straight down
  EXPECT_TRUE(near(p->get_look_dir(), {0, -1, 0}));
  EXPECT_DOUBLE_EQ(p->get_eye_pos().y, 2 + 1.625);
  p->set_wield_index(7);
  EXPECT_EQ(p->get_wield_index(), 7);
  // Slots run from 0 to 7. An index outside is ignored and not clamped, so the old 7 stays.
  p->set_wield_index(8);
  EXPECT_EQ(p->get_wield_index(), 7);
  PlayerControls c;
  c.sneak = true;
  p->set_player_control(c);
  EXPECT_TRUE(p->get_player_control().sneak);
  // Inventory lists and the wielded slot of "main".
  EXPECT_EQ(p->inventory().get_size("main"), 32u);
  EXPECT_EQ(p->inventory().get_size("craft"), 9u);
  EXPECT_EQ(p->inventory().get_width("craft"), 3);
  // Goes into the slot of "main" chosen by the wield index, here 7; moving the index to 0 then
  // shows an empty hand.
  EXPECT_TRUE(p->set_wielded_item(ItemStack("default:torch", 5)));
  EXPECT_EQ(p->inventory().get_stack("main", 7), ItemStack("default:torch", 5));
  p->set_wield_index(0);
  EXPECT_TRUE(p->get_wielded_item().empty());
  p->set_physics_override({1.5, 1, 0.5});
  EXPECT_EQ(p->get_physics_override().speed, 1.5);
}

TEST(Attachment, ChildFollowsTheParent) {
  ObjectManager om;
  register_probe(om);  // non-physical
  Object* cart = om.spawn_entity("test:probe", {0, 1, 0});
  Object* load = om.spawn_entity("test:probe", {5, 5, 5});
  Player* rider = om.add_player("rider", {9, 9, 9});
  ASSERT_TRUE(load->set_attach(cart->id(), "", {0, 0, 0}, {0, 0, 0}));
  // Makes a chain of cart, load and rider. Attachment offsets are in tenths of a node, so 11 and
  // -3 put the rider 1.1 up and 0.3 back.
  ASSERT_TRUE(rider->set_attach(load->id(), "", {0, 11, -3}, {0, 90, 0}));
  EXPECT_EQ(load->get_pos(), cart->get_pos());
  EXPECT_DOUBLE_EQ(rider->get_pos().y, 1 + 1.1);
  EXPECT_DOUBLE_EQ(rider->get_pos().z, -0.3);
  EXPECT_EQ(rider->get_attach()->parent, load->id());
  EXPECT_EQ(rider->get_attach()->offset, (Vec3{0, 11, -3}));

  // The child's own velocity is ignored; it moves with the parent, also in radius queries.
  load->set_velocity({0, 100, 0});
  cart->set_velocity({2, 0, 0});
  // The cart moves 2 * 0.5 = 1 along x. The load's speed of 100 upwards must have no effect.
  om.step(0.5);
  EXPECT_DOUBLE_EQ(cart->get_pos().x, 1);
  EXPECT_EQ(load->get_pos(), cart->get_pos());
  EXPECT_DOUBLE_EQ(rider->get_pos().x, 1);
  // Finds the cart and the load at (1, 1, 0); the rider sits at y = 2.1, outside the radius.
  EXPECT_EQ(om.get_objects_inside_radius({1, 1, 0}, 0.01).size(), 2u);
  cart->set_pos({40, 1, 0});
  EXPECT_DOUBLE_EQ(rider->get_pos().x, 40);
  EXPECT_EQ(om.get_objects_inside_radius({1, 1, 0}, 0.01).size(), 0u);

  // No cycles, no self-attachment, no unknown parents.
  EXPECT_FALSE(cart->set_attach(rider->id()));
  EXPECT_FALSE(cart->set_attach(cart->id()));
  EXPECT_FALSE(cart->set_attach(99999));
  EXPECT_FALSE(cart->get_attach());

  // Detach: the child stays where it is and moves by itself again.
  load->set_detach();
  EXPECT_FALSE(load->get_attach());
  // The cart goes back to 0 while the load keeps the 40 it had when it was detached.
  cart->set_pos({0, 1, 0});
  EXPECT_DOUBLE_EQ(load->get_pos().x, 40);
  EXPECT_DOUBLE_EQ(rider->get_pos().x, 40);  // still on the load

  // Removing the parent detaches its children.
  load->remove();
  // The link is cut by remove() itself, before the flush, so a child doesn't refer to an object
  // about to be freed.
  EXPECT_FALSE(rider->get_attach());
  om.flush_removed();
  EXPECT_FALSE(rider->get_attach());
  // Once detached, the rider's own position counts again.
  rider->set_pos({0, 0, 0});
  EXPECT_EQ(rider->get_pos(), Vec3{});
}

// Attachment replaces only the movement; the child's step hook still runs once in each step.
TEST(Attachment, AttachedObjectsStillStep) {
  ObjectManager om;
  register_probe(om);
  Object* parent = om.spawn_entity("test:probe", {0, 0, 0});
  Object* child = om.spawn_entity("test:probe", {0, 0, 0});
  child->set_attach(parent->id());
  om.step(0.1);
  EXPECT_EQ(probe(child).steps, 1);
}

}  // namespace
}  // namespace kel
