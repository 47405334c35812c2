// Sleeping entities: left out of the step until something could change what their step does.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <random>

#include "platform/items/registry.hpp"
#include "platform/objects/object_manager.hpp"
#include "tests/platform/objects/test_entities.hpp"

namespace kel {
namespace {
using test::ProbeEntity;

// Counts its steps and its own clock, and falls asleep at the end of a step when told to.
struct Sleeper : ScriptedEntity {
  int steps = 0;
  double clock = 0;
  bool sleepy = true;
  std::vector<NodePos> watch;
  std::optional<double> wake_in;
  std::function<void(Sleeper&)> step;
  int slept_calls = 0;

  void on_step(double dt) override {
    ++steps;
    clock += dt;
    if (step) step(*this);
    if (sleepy) object().manager().sleep(object(), watch, wake_in);
  }
  void on_slept(const SleptSteps& slept) override {
    ++slept_calls;
    clock = slept.add_to(clock);
  }
  std::string get_staticdata() override { return std::to_string(clock); }
};

// A clock that is stepped every time, to compare against.
struct Stepped : ScriptedEntity {
  double clock = 0;
  void on_step(double dt) override { clock += dt; }
};

class ObjectSleep : public ::testing::Test {
 protected:
  void SetUp() override {
    om.entity_types().register_entity("test:sleeper", {},
                                      [] { return std::make_unique<Sleeper>(); });
    om.entity_types().register_entity("test:stepped", {},
                                      [] { return std::make_unique<Stepped>(); });
    test::register_probe(om);
  }
  // The instance without waking it (the test keeps the pointer from before).
  Sleeper* spawn(Vec3 pos = {}) {
    Object* o = om.spawn_entity("test:sleeper", pos);
    return o ? o->entity_as<Sleeper>() : nullptr;
  }
  ObjectManager om;
};

TEST(StepLog, AddsTheMissedStepsOneByOneInOrder) {
  StepLog log;
  const double dts[] = {0.1, 0.1, 0.1, 0.05, 0.3, 0.3, 0.1, 1e-17, 0.1};
  std::vector<double> sums{0.25};  // sums[i]: 0.25 plus steps 1..i, added one at a time
  for (size_t i = 0; i < std::size(dts); ++i) {
    log.add(i + 1, dts[i]);
    sums.push_back(sums.back() + dts[i]);
  }
  EXPECT_EQ(log.runs(), 6u);  // equal neighbours share a run
  for (uint64_t from = 0; from <= std::size(dts); ++from)
    for (uint64_t to = from; to <= std::size(dts); ++to) {
      double expect = sums[from];
      for (uint64_t s = from + 1; s <= to; ++s) expect += dts[s - 1];
      EXPECT_EQ(log.add_steps(sums[from], from, to), expect) << from << ".." << to;
    }
  log.forget_through(4);  // runs ending by step 4 go; the rest still adds up
  EXPECT_EQ(log.runs(), 4u);
  EXPECT_EQ(log.add_steps(sums[4], 4, 9), sums[9]);
  log.forget_through(100);  // the last run stays for the next step
  EXPECT_EQ(log.runs(), 1u);
}

TEST(StepLog, LongRunsComeOutAsTheAdditionsOneByOne) {
  // Long runs are added a binade at a time: the result must be the very same double.
  const double starts[] = {
      0,    1e-310, 1e-3,    0.25, 1, 3.7, 86313.2, 1e6 + 0.1, 4503599627370497.0,
      1e17, 1e300,  1.7e308, -2.5};
  const double dts[] = {0.1,   0.05, 0.25,   0.5,         1.5,
                        1e-17, 1e-9, 3,      0.1 + 1e-16, std::ldexp(1.0, -53),
                        -0.1,  0,    1e-320, 7e307};
  const uint64_t counts[] = {1, 7, 1000, 100003};
  for (const double x : starts)
    for (const double dt : dts)
      for (const uint64_t n : counts) {
        StepLog log;
        for (uint64_t s = 1; s <= n; ++s) log.add(s, dt);
        double expect = x;
        for (uint64_t s = 0; s < n; ++s) expect += dt;
        const double got = log.add_steps(x, 0, n);
        EXPECT_TRUE(got == expect || (std::isnan(got) && std::isnan(expect)))
            << x << " + " << dt << " x " << n << ": " << got << " != " << expect;
      }
  // Random ages and steps.
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> age(0, 1e7), step(1e-4, 2);
  for (int i = 0; i < 200; ++i) {
    const double x = age(rng), dt = step(rng);
    const uint64_t n = rng() % 50000;
    StepLog log;
    for (uint64_t s = 1; s <= n; ++s) log.add(s, dt);
    double expect = x;
    for (uint64_t s = 0; s < n; ++s) expect += dt;
    EXPECT_EQ(log.add_steps(x, 0, n), expect) << x << " + " << dt << " x " << n;
  }
}

TEST_F(ObjectSleep, ASleeperIsNotSteppedAndItsClockComesOutAsIfItWere) {
  Sleeper* s = spawn();
  Object* o = &s->object();
  Object* ref = om.spawn_entity("test:stepped", {});
  auto* stepped = ref->entity_as<Stepped>();
  const double dts[] = {0.1, 0.1, 0.05, 0.3, 0.1, 0.1, 0.1, 0.7, 0.1};
  for (const double dt : dts) om.step(dt);
  EXPECT_TRUE(o->is_asleep());
  EXPECT_EQ(s->steps, 1);
  EXPECT_EQ(om.asleep_count(), 1u);
  // Stored while asleep: brought up to date, still asleep.
  (void)om.collect_static_by_block();
  EXPECT_TRUE(o->is_asleep());
  EXPECT_EQ(s->clock, stepped->clock);
  for (const double dt : dts) om.step(dt);
  // Handing out the instance wakes it, up to date.
  EXPECT_EQ(o->entity_as<Sleeper>()->clock, stepped->clock);
  EXPECT_FALSE(o->is_asleep());
  om.step(0.1);
  EXPECT_EQ(s->steps, 2);
  EXPECT_EQ(s->clock, stepped->clock);
  EXPECT_TRUE(o->is_asleep());
}

TEST_F(ObjectSleep, WhatWakesASleeper) {
  struct Case {
    const char* what;
    std::function<void(ObjectManager&, Object&)> act;
    bool wakes;
  };
  const Case cases[] = {
      {"set_pos",
       [](ObjectManager&, Object& o) {
         o.set_pos({1, 0, 0});
       },
       true},
      {"set_velocity",
       [](ObjectManager&, Object& o) {
         o.set_velocity({0, 1, 0});
       },
       true},
      {"set_acceleration",
       [](ObjectManager&, Object& o) {
         o.set_acceleration({0, -1, 0});
       },
       true},
      {"punch", [](ObjectManager&, Object& o) { o.punch(nullptr, 1, {}); }, true},
      {"right click", [](ObjectManager&, Object& o) { o.right_click(nullptr); }, true},
      {"instance handed out", [](ObjectManager&, Object& o) { (void)o.entity(); }, true},
      {"attached",
       [](ObjectManager& m, Object& o) { o.set_attach(m.spawn_entity("test:probe", {})->id()); },
       true},
      {"its block",
       [](ObjectManager& m, Object&) {
         m.wake_block({0, 0, 0});
       },
       true},
      {"the block below",
       [](ObjectManager& m, Object&) {
         m.wake_block({0, -1, 0});
       },
       true},
      {"another block",
       [](ObjectManager& m, Object&) {
         m.wake_block({1, 0, 0});
       },
       false},
      {"reading it", [](ObjectManager& m, Object& o) { (void)m.get(o.id())->get_pos(); }, false},
      {"a radius query",
       [](ObjectManager& m, Object&) { (void)m.get_objects_inside_radius({}, 5); }, false},
  };
  for (const auto& c : cases) {
    Sleeper* s = spawn();
    s->watch = {{0, 0, 0}, {0, -1, 0}, {0, 0, 0}};
    Object& o = s->object();
    om.step(0.1);
    ASSERT_TRUE(o.is_asleep()) << c.what;
    s->sleepy = false;
    c.act(om, o);
    EXPECT_EQ(!o.is_asleep(), c.wakes) << c.what;
    om.step(0.1);
    EXPECT_EQ(s->steps, c.wakes ? 2 : 1) << c.what;
    om.clear_objects();
  }
}

TEST_F(ObjectSleep, OnlyAnEntityAtRestSleeps) {
  Sleeper* s = spawn();
  Object& o = s->object();
  s->sleepy = false;
  o.set_velocity({1, 0, 0});
  EXPECT_FALSE(om.sleep(o, {}, {}));
  o.set_velocity({});
  o.set_acceleration({0, -10, 0});
  EXPECT_FALSE(om.sleep(o, {}, {}));
  o.set_acceleration({});
  Object* parent = om.spawn_entity("test:probe", {});
  ASSERT_TRUE(o.set_attach(parent->id()));
  EXPECT_FALSE(om.sleep(o, {}, {}));
  o.set_detach();
  EXPECT_FALSE(om.sleep(o, std::vector<NodePos>(5), {}));  // too many blocks to watch
  EXPECT_FALSE(om.sleep(o, {}, std::numeric_limits<double>::quiet_NaN()));
  Player* p = om.add_player("alice", {});
  EXPECT_FALSE(om.sleep(*p, {}, {}));
  EXPECT_TRUE(om.sleep(o, {}, {}));
  EXPECT_FALSE(om.sleep(o, {}, {}));  // already asleep
}

TEST_F(ObjectSleep, WokenDuringTheStepBeforeItsTurnIsSteppedInIt) {
  // Ids in order: first, sleeper, last. The first one's step wakes the sleeper: the sleeper
  // still gets this step. The last one's wakes it only for the next step, as a stepped
  // entity would have seen the change.
  Object* first = om.spawn_entity("test:probe", {});
  Sleeper* s = spawn();
  Object* last = om.spawn_entity("test:probe", {});
  Object* stepped = om.spawn_entity("test:stepped", {});
  auto* ref = stepped->entity_as<Stepped>();
  Object* sleeper = &s->object();
  ProbeEntity* a = first->entity_as<ProbeEntity>();
  ProbeEntity* z = last->entity_as<ProbeEntity>();
  bool wake_from_first = false, wake_from_last = false;
  a->step = [&](ProbeEntity&, double) {
    if (wake_from_first) sleeper->set_velocity({});
  };
  z->step = [&](ProbeEntity&, double) {
    if (wake_from_last) sleeper->set_velocity({});
  };
  om.step(0.1);
  ASSERT_TRUE(sleeper->is_asleep());
  wake_from_first = true;
  om.step(0.1);
  wake_from_first = false;
  EXPECT_EQ(s->steps, 2);
  EXPECT_EQ(s->clock, ref->clock);
  wake_from_last = true;
  om.step(0.2);
  wake_from_last = false;
  EXPECT_EQ(s->steps, 2);
  EXPECT_FALSE(sleeper->is_asleep());
  om.step(0.1);
  EXPECT_EQ(s->steps, 3);
  EXPECT_EQ(s->clock, ref->clock);
}

TEST_F(ObjectSleep, WakesOnTimeAndAfterTheRegistryChanges) {
  Sleeper* s = spawn();
  s->wake_in = 1.0;
  Object& o = s->object();
  om.step(0.1);  // asleep from 0.1 s, to wake at 1.1 s
  for (int i = 0; i < 9; ++i) om.step(0.1);
  EXPECT_TRUE(o.is_asleep());
  om.step(0.15);
  EXPECT_EQ(s->steps, 2);  // woken at the start of the step its time came in
  EXPECT_TRUE(o.is_asleep());

  ItemRegistry items;
  om.set_item_registry(&items);
  s->wake_in.reset();
  om.step(0.1);  // the first look at the registry wakes whatever sleeps
  const int steps = s->steps;
  om.step(0.1);
  EXPECT_EQ(s->steps, steps);
  ItemDef def;
  def.name = "test:new";
  items.register_node(def);
  om.step(0.1);
  EXPECT_EQ(s->steps, steps + 1);
}

TEST_F(ObjectSleep, RemovalWhileAsleepLeavesNothingBehind) {
  std::vector<uint32_t> ids;
  for (int i = 0; i < 20; ++i) {
    Sleeper* s = spawn({double(i), 0, 0});
    s->watch = {{0, 0, 0}};
    s->wake_in = 100;
    ids.push_back(s->object().id());
  }
  om.step(0.1);
  EXPECT_EQ(om.asleep_count(), 20u);
  for (size_t i = 0; i < ids.size(); i += 2) om.get(ids[i])->remove();
  om.step(0.1);
  EXPECT_EQ(om.asleep_count(), 10u);
  om.wake_block({0, 0, 0});
  EXPECT_EQ(om.asleep_count(), 0u);
  om.step(0.1);
  EXPECT_EQ(om.asleep_count(), 10u);
  EXPECT_EQ(om.size(), 10u);
  om.clear_objects();
  EXPECT_EQ(om.asleep_count(), 0u);
}

}  // namespace
}  // namespace kel
