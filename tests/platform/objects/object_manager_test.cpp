/*
 * Checks the life of objects in the manager: spawning, lookup by id, name or place, stepping,
 * removal, and turning a block's entities into stored data and back. Removal has two stages:
 * remove() hides an object from lookups at once, and a later flush, also done by step(), takes it
 * out of the list. This lets hooks remove objects, even their own, while a step is going through
 * them. Ids only grow, so the list and the query results keep a fixed order. Probe entities record
 * what the manager calls on them.
 */
#include "platform/objects/object_manager.hpp"

#include <gtest/gtest.h>

#include "tests/platform/objects/test_entities.hpp"

namespace kel {
namespace {
using test::probe;
using test::ProbeEntity;
using test::register_probe;

// The object must be fully registered before its activate hook runs, since the hook may look it up
// by id or by place.
TEST(ObjectManager, SpawnRunsActivateBeforeReturnAndIsFoundInsideIt) {
  ObjectManager om;
  std::vector<uint32_t> seen;
  Object* self_in_hook = nullptr;
  register_probe(om, [&](ProbeEntity& e) {
    // The hook only stores what it sees; the comparison with o waits until spawn_entity() has
    // returned the pointer.
    e.activate = [&](ProbeEntity& me, const std::string&, double) {
      self_in_hook = &me.object();
      for (Object* o : om.get_objects_inside_radius(me.object().get_pos(), 0.5))
        seen.push_back(o->id());
      EXPECT_EQ(om.get(me.object().id()), &me.object());
    };
  });
  Object* o = om.spawn_entity("test:probe", {1, 2, 3}, "hello");
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(self_in_hook, o);
  EXPECT_EQ(seen, std::vector<uint32_t>{o->id()});
  EXPECT_EQ(probe(o).activated_with, "hello");
  EXPECT_EQ(probe(o).activated_dtime, 0);
  EXPECT_EQ(o->entity_name(), "test:probe");
  EXPECT_EQ(o->entity()->type_name(), "test:probe");
  EXPECT_FALSE(o->is_player());
}

// The expected list is kept by hand: survivors in their old order, then the new spawns. The first
// wave removes 100 of 300 and adds 50, leaving 250.
TEST(ObjectManager, ManyRemovalsKeepTheIdOrderAndEveryOtherObject) {
  // Removals in waves, with spawns between: the list stays complete and in id order through
  // every compaction.
  ObjectManager om;
  register_probe(om, [](ProbeEntity&) {});
  std::vector<uint32_t> alive;
  for (int i = 0; i < 300; ++i) alive.push_back(om.spawn_entity("test:probe", {0, 0, 0})->id());
  for (int wave = 0; wave < 4; ++wave) {
    std::vector<uint32_t> kept;
    for (size_t i = 0; i < alive.size(); ++i) {
      // Adding the wave number shifts which third is removed, so the gaps fall at different places
      // each time.
      if ((i + wave) % 3 == 0) {
        om.get(alive[i])->remove();
      } else {
        kept.push_back(alive[i]);
      }
    }
    // Flushing before the new spawns makes the list close its gaps first and then grow at the end.
    om.flush_removed();
    for (int i = 0; i < 50; ++i) kept.push_back(om.spawn_entity("test:probe", {1, 0, 0})->id());
    alive = kept;
    std::vector<uint32_t> listed;
    for (const Object* o : om.all()) listed.push_back(o->id());
    ASSERT_EQ(listed, alive) << wave;
    ASSERT_EQ(om.size(), alive.size());
    // Steps once on the compacted list, so leftovers of the removals would show up in the next
    // wave.
    om.step(0.1);
  }
  om.clear_objects();
  EXPECT_TRUE(om.all().empty());
}

TEST(ObjectManager, UnknownTypeGivesNothing) {
  ObjectManager om;
  EXPECT_EQ(om.spawn_entity("test:nope", {0, 0, 0}), nullptr);
  EXPECT_EQ(om.size(), 0u);
}

// The type is looked up again at each spawn, so a mod can wrap an entity after it was registered.
TEST(ObjectManager, ChangedTypeDefinitionsApplyToLaterSpawns) {
  ObjectManager om;
  register_probe(om);
  struct Wrapped : ProbeEntity {
    void on_activate(const std::string& d, double t) override {
      // The base hook runs first, and data is overwritten after it, so the test sees the wrapper's
      // value.
      ProbeEntity::on_activate(d, t);
      data = "wrapped " + d;
    }
  };
  // Points at the registered type itself; changes made through it take effect without registering
  // again.
  EntityType* t = om.entity_types().find("test:probe");
  ASSERT_NE(t, nullptr);
  t->factory = [] { return std::make_unique<Wrapped>(); };
  t->initial_properties.hp_max = 3;
  Object* o = om.spawn_entity("test:probe", {0, 0, 0}, "x");
  EXPECT_EQ(probe(o).data, "wrapped x");
  EXPECT_EQ(o->get_hp(), 3);
  EXPECT_NE(o->entity_as<Wrapped>(), nullptr);
  // A reference without an object tests as false, like one whose object is gone.
  EXPECT_FALSE(ObjectRef());
}

// Hit points start at the type's hp_max, here 7, and armour defaults to fleshy 100 when the type
// doesn't set it.
TEST(ObjectManager, InitialPropertiesAndHpComeFromTheType) {
  ObjectManager om;
  ObjectProperties p = test::item_like();
  p.hp_max = 7;
  p.visual = "wielditem";
  register_probe(om, {}, p);
  Object* o = om.spawn_entity("test:probe", {0, 0, 0});
  EXPECT_EQ(o->get_hp(), 7);
  EXPECT_EQ(o->properties().visual, "wielditem");
  EXPECT_EQ(o->properties().collisionbox, p.collisionbox);
  EXPECT_EQ(o->get_armor_groups(), (ArmorGroups{{"fleshy", 100}}));
}

// An object that removes itself stays in memory until its hook is done, though lookups by id or
// place no longer find it.
TEST(ObjectManager, RemovalDuringHookIsDeferred) {
  ObjectManager om;
  register_probe(om, [&](ProbeEntity& e) {
    e.step = [&](ProbeEntity& me, double) {
      me.object().remove();
      // Still usable after removing itself.
      me.object().set_velocity({1, 2, 3});
      me.data = "after";
      EXPECT_EQ(me.object().get_velocity(), (Vec3{1, 2, 3}));
      EXPECT_TRUE(me.object().is_removed());
      EXPECT_EQ(om.get(me.object().id()), nullptr);
      EXPECT_TRUE(om.get_objects_inside_radius(me.object().get_pos(), 1).empty());
    };
  });
  Object* a = om.spawn_entity("test:probe", {0, 0, 0});
  const uint32_t id = a->id();
  // Follows the object through its id's lifetime: it turns false and gives null after the removal,
  // where the raw pointer a would dangle.
  ObjectRef ref(a);
  ASSERT_TRUE(ref);
  // The callback says for each position whether the node there is solid; here none is. The end of
  // the step flushes the removed object, hence the size of 0.
  om.step(0.1, [](const NodePos&) { return false; });
  EXPECT_EQ(om.get(id), nullptr);
  EXPECT_FALSE(ref);
  EXPECT_EQ(ref.get(), nullptr);
  EXPECT_EQ(om.size(), 0u);
}

// Objects step in id order, so the first one removes the second before its turn comes.
TEST(ObjectManager, RemovedObjectIsSkippedByLaterHooksOfTheSameStep) {
  ObjectManager om;
  uint32_t victim = 0;
  register_probe(om, [&](ProbeEntity& e) {
    e.step = [&](ProbeEntity& me, double) {
      if (me.object().id() != victim)
        if (Object* v = om.get(victim)) v->remove();
    };
  });
  Object* first = om.spawn_entity("test:probe", {0, 0, 0});
  Object* second = om.spawn_entity("test:probe", {0, 0, 0});
  victim = second->id();
  om.step(0.1);
  EXPECT_EQ(probe(first).steps, 1);
  EXPECT_EQ(om.get(victim), nullptr);
  EXPECT_EQ(om.size(), 1u);
}

TEST(ObjectManager, WeakLookupAndIdsNeverReused) {
  ObjectManager om;
  register_probe(om);
  Object* a = om.spawn_entity("test:probe", {0, 0, 0});
  const uint32_t id = a->id();
  a->remove();
  EXPECT_EQ(om.get(id), nullptr);  // gone at once for lookups
  // Returns how many objects were really dropped.
  EXPECT_EQ(om.flush_removed(), 1u);
  EXPECT_EQ(om.get(id), nullptr);
  // 0 is not a valid id and can stand for "no object".
  EXPECT_EQ(om.get(0), nullptr);
  EXPECT_EQ(om.get(12345), nullptr);
  Object* b = om.spawn_entity("test:probe", {0, 0, 0});
  // A new object doesn't get the freed id, so an old id kept somewhere can't lead to a different
  // object.
  EXPECT_GT(b->id(), id);
  // Punching, clicking or removing a removed object does nothing.
  b->remove();
  ToolCapabilities caps;
  caps.damage_groups = {{"fleshy", 5}};
  EXPECT_EQ(b->punch(nullptr, 1, caps), 0);
  b->remove();
  // Two calls to remove() still count as one removal.
  EXPECT_EQ(om.flush_removed(), 1u);
}

// A step covers the objects present when it began. Otherwise an entity that spawns another in each
// step could keep a single step running without end.
TEST(ObjectManager, SpawnDuringStepIsSteppedNextTime) {
  ObjectManager om;
  bool spawned = false;
  register_probe(om, [&](ProbeEntity& e) {
    e.step = [&](ProbeEntity&, double) {
      if (!spawned) {
        spawned = true;
        om.spawn_entity("test:probe", {0, 0, 0});
      }
    };
  });
  om.spawn_entity("test:probe", {0, 0, 0});
  om.step(0.1);
  ASSERT_EQ(om.size(), 2u);
  // The newer object has the higher id and so comes second in the list.
  EXPECT_EQ(probe(om.all()[1]).steps, 0);
  om.step(0.1);
  EXPECT_EQ(probe(om.all()[1]).steps, 1);
}

TEST(ObjectManager, RadiusQueryIsInIdOrderAndFollowsMovement) {
  ObjectManager om;
  register_probe(om);
  std::vector<Object*> objs;
  // Spread over several index cells, spawned in an order unrelated to position.
  for (double x : {20.0, -3.0, 7.9, 8.1, 0.0, -8.0, 15.99})
    objs.push_back(om.spawn_entity("test:probe", {x, 0.5, 0}));
  auto ids = [](const std::vector<Object*>& v) {
    std::vector<uint32_t> out;
    for (Object* o : v) out.push_back(o->id());
    return out;
  };
  // -3, 7.9, 0 and -8 lie within 8 of the origin, while 8.1 is just outside. The results follow
  // the spawn order, not the distance.
  EXPECT_EQ(ids(om.get_objects_inside_radius({0, 0.5, 0}, 8.0)),
            (std::vector<uint32_t>{objs[1]->id(), objs[2]->id(), objs[4]->id(), objs[5]->id()}));
  // The boundary counts as inside.
  EXPECT_EQ(ids(om.get_objects_inside_radius({0, 0.5, 0}, 3.0)),
            (std::vector<uint32_t>{objs[1]->id(), objs[4]->id()}));

  // Moved by hand across cells.
  objs[4]->set_pos({100, 100, 100});
  EXPECT_EQ(ids(om.get_objects_inside_radius({0, 0.5, 0}, 3.0)),
            (std::vector<uint32_t>{objs[1]->id()}));
  EXPECT_EQ(ids(om.get_objects_inside_radius({100, 100, 100}, 0.1)),
            (std::vector<uint32_t>{objs[4]->id()}));

  // Moved by physics across cells (non-physical, so no collision).
  objs[0]->set_velocity({-10, 0, 0});
  // 20 steps of 0.1 at -10 move it by -20, from x = 20 to 0, through several cells.
  for (int i = 0; i < 20; ++i) om.step(0.1);
  EXPECT_DOUBLE_EQ(objs[0]->get_pos().x, 0.0);
  EXPECT_EQ(ids(om.get_objects_inside_radius({0, 0.5, 0}, 0.5)),
            (std::vector<uint32_t>{objs[0]->id()}));
  // The cell it started from must have let go of it.
  EXPECT_TRUE(om.get_objects_inside_radius({20, 0.5, 0}, 1).empty());

  // A huge radius sees everything, still in id order.
  EXPECT_EQ(om.get_objects_inside_radius({0, 0, 0}, 1e6).size(), objs.size());
}

TEST(ObjectManager, PlayersAreObjectsButNeverStatic) {
  ObjectManager om;
  register_probe(om);
  Player* p = om.add_player("alice", {1, 1, 1});
  ASSERT_NE(p, nullptr);
  // A name in use is refused with null, and the player already there stays as it was.
  EXPECT_EQ(om.add_player("alice", {0, 0, 0}), nullptr);
  om.spawn_entity("test:probe", {1, 1, 1}, "e");
  EXPECT_EQ(om.get_player_by_name("alice"), p);
  EXPECT_TRUE(p->is_player());
  EXPECT_EQ(p->get_player_name(), "alice");
  EXPECT_EQ(p->get_hp(), 20);
  EXPECT_EQ(p->entity(), nullptr);
  EXPECT_EQ(om.get_objects_inside_radius({1, 1, 1}, 0.1).size(), 2u);
  // The player and the entity share a block, but only the entity is collected for storage.
  auto st = om.collect_static({0, 0, 0});
  ASSERT_EQ(st.size(), 1u);
  EXPECT_EQ(st[0].name, "test:probe");
  Player* bob = om.add_player("bob", {0, 0, 0});
  EXPECT_EQ(om.connected_players(), (std::vector<Player*>{p, bob}));
  EXPECT_TRUE(om.remove_player("alice"));
  // The name is free at once, although the player's object waits for the flush.
  EXPECT_EQ(om.get_player_by_name("alice"), nullptr);
  EXPECT_FALSE(om.remove_player("alice"));
  EXPECT_EQ(om.connected_players(), (std::vector<Player*>{bob}));
  om.flush_removed();
  // The name can join again, with a new id.
  Player* again = om.add_player("alice", {0, 0, 0});
  ASSERT_NE(again, nullptr);
  EXPECT_GT(again->id(), bob->id());
  om.clear_objects();
  EXPECT_EQ(om.size(), 2u);  // only players stay
}

// Five objects are made: two belong to block (0,0,0) and can be stored, one is in the next block,
// one has a type that is not saved, and one is a player.
TEST(ObjectManager, StaticDataRoundTrip) {
  ObjectManager om;
  register_probe(om);
  ObjectProperties no_save;
  no_save.static_save = false;
  register_probe(om, {}, no_save, "test:nosave");
  Object* a = om.spawn_entity("test:probe", {3, 4, 5}, "first");
  // The block follows from the rounded position: 15.4 becomes 15 and -0.4 becomes 0, both still in
  // block 0. The exact position is stored, not the rounded one.
  Object* b = om.spawn_entity("test:probe", {15.4, 0, -0.4}, "second");
  om.spawn_entity("test:probe", {15.6, 0, 0}, "other block");  // rounds to x = 16
  om.spawn_entity("test:nosave", {1, 1, 1});
  om.add_player("p", {2, 2, 2});
  // Changed after the spawn, so the stored text shows that the entity is asked for its current
  // data.
  probe(a).data = "first changed";

  // Returns what is to be stored and removes the block's entities. The one that isn't saved goes
  // too, without leaving an entry.
  auto stored = om.deactivate_block({0, 0, 0});
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(stored[0], (StaticObject{"test:probe", "first changed", {3, 4, 5}}));
  EXPECT_EQ(stored[1], (StaticObject{"test:probe", "second", {15.4, 0, -0.4}}));
  EXPECT_EQ(om.get(a->id()), nullptr);
  EXPECT_EQ(om.get(b->id()), nullptr);
  om.flush_removed();
  EXPECT_EQ(om.size(), 2u);  // the player and the entity of block (1,0,0)
  EXPECT_TRUE(om.collect_static({0, 0, 0}).empty());

  stored.push_back({"test:unknown", "kept", {0, 0, 0}});
  // Entries of unknown types are handed back instead of dropped, so the caller can keep them. The
  // second argument is the time the block was inactive, passed on to each activate hook.
  auto unknown = om.activate_static(stored, 3600);
  ASSERT_EQ(unknown.size(), 1u);
  EXPECT_EQ(unknown[0].name, "test:unknown");
  auto back = om.get_objects_inside_radius({3, 4, 5}, 0.01);
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(probe(back[0]).activated_with, "first changed");
  EXPECT_EQ(probe(back[0]).activated_dtime, 3600);
  // Collecting only reads: the two restored entities stay active.
  EXPECT_EQ(om.collect_static({0, 0, 0}).size(), 2u);
  EXPECT_EQ(om.collect_static({1, 0, 0}).size(), 1u);
  EXPECT_EQ(om.collect_static({-1, 0, 0}).size(), 0u);
}

// Block numbers round down, not towards zero: -17 / 16 gives -2, and -1 gives -1.
TEST(ObjectManager, NegativeBlocks) {
  EXPECT_EQ(ObjectManager::block_of({-1, 0, 15}), (NodePos{-1, 0, 0}));
  EXPECT_EQ(ObjectManager::block_of({-16, -17, 16}), (NodePos{-1, -2, 1}));
  ObjectManager om;
  register_probe(om);
  // -0.6 rounds to node -1 and so to block -1, and -20 falls in block -2.
  om.spawn_entity("test:probe", {-0.6, -20, 0}, "neg");
  auto st = om.collect_static({-1, -2, 0});
  ASSERT_EQ(st.size(), 1u);
  EXPECT_EQ(st[0].staticdata, "neg");
}

// With an error hook set, a throwing entity doesn't stop the others: both report, in id order, and
// the message names the hook and the type.
TEST(ObjectManager, HookErrorsGoToTheErrorHookAndTheStepGoesOn) {
  ObjectManager om;
  std::vector<std::string> errors;
  // The error comes as an exception_ptr, so it has to be thrown again to read its text.
  om.hooks().on_hook_error = [&](const std::string& where, std::exception_ptr e) {
    try {
      std::rethrow_exception(e);
    } catch (const std::exception& ex) {
      errors.push_back(where + ": " + ex.what());
    }
  };
  register_probe(om, [](ProbeEntity& e) {
    e.step = [](ProbeEntity&, double) { throw std::runtime_error("boom"); };
  });
  Object* a = om.spawn_entity("test:probe", {0, 0, 0});
  Object* b = om.spawn_entity("test:probe", {0, 0, 0});
  om.step(0.1);
  EXPECT_EQ(errors, (std::vector<std::string>{"on_step of test:probe: boom",
                                              "on_step of test:probe: boom"}));
  // The step is counted although the hook threw.
  EXPECT_EQ(probe(a).steps, 1);
  EXPECT_EQ(probe(b).steps, 1);
  // Without an error hook the exception reaches the caller, and nothing is left half done.
  om.hooks().on_hook_error = nullptr;
  EXPECT_THROW(om.step(0.1), std::runtime_error);
  // Removing and flushing right after the aborted step shows that the manager doesn't still
  // believe it is inside one.
  a->remove();
  EXPECT_EQ(om.flush_removed(), 1u);
}

}  // namespace
}  // namespace kel

namespace kel {
namespace {

// A grid of 100 by 100 items one node apart, all at rest on ground that ends at y = 0.
TEST(ObjectManager, TenThousandRestingObjects) {
  ObjectManager om;
  test::register_probe(om, {}, test::item_like());
  for (int x = 0; x < 100; ++x)
    for (int z = 0; z < 100; ++z) om.spawn_entity("test:probe", {double(x), 0.8, double(z)});
  ASSERT_EQ(om.size(), 10000u);
  int reads = 0;
  // Counts how often the step asks about a node.
  om.step(0.09, [&](const NodePos& p) {
    ++reads;
    return p.y <= 0;
  });
  EXPECT_EQ(reads, 0);  // resting objects read no nodes
  // The merge query of a dropped item: 0.8 around the point half a node below its centre
  // finds only itself.
  for (int x : {0, 37, 99}) {
    // The object itself is 0.5 away from this centre. Its nearest neighbours are at the root of 1
    // + 0.25, about 1.12, and so outside 0.8.
    auto found = om.get_objects_inside_radius({double(x), 0.3, 42.0}, 0.8);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0]->get_pos(), (Vec3{double(x), 0.8, 42.0}));
  }
  // The object itself and four neighbours exactly 1 away, as the boundary counts as inside; the
  // diagonal ones are at about 1.41.
  EXPECT_EQ(om.get_objects_inside_radius({50, 0.8, 50}, 1.0).size(), 5u);
}

}  // namespace
}  // namespace kel
