// Object step and radius queries with many entities resting on a floor.
#include <benchmark/benchmark.h>

#include <memory>

#include "bench/compare.hpp"
#include "platform/objects/object_manager.hpp"

namespace {
using namespace kel;

// An entity that, like a dropped item coming to rest, looks for neighbours on each step.
struct Item : ScriptedEntity {
  bool query = false;
  size_t found = 0;
  void on_step(double) override {
    if (!query) return;
    const Vec3 p = object().get_pos();
    found += object().manager().get_objects_inside_radius(p - Vec3{0, 0.5, 0}, 0.8).size();
  }
};

ObjectProperties item_props() {
  ObjectProperties p;
  p.physical = true;
  p.collide_with_objects = false;
  p.collisionbox = {-0.3, -0.3, -0.3, 0.3, 0.3, 0.3};
  return p;
}

bool floor_walkable(const NodePos& p) { return p.y <= 0; }

// n items on a square of the floor, one per node, resting (box bottom on the floor top).
void fill(ObjectManager& om, int64_t n, bool gravity, bool query) {
  om.entity_types().register_entity("bench:item", item_props(), [query] {
    auto e = std::make_unique<Item>();
    e->query = query;
    return e;
  });
  int side = 1;
  while (int64_t(side) * side < n) ++side;
  for (int64_t i = 0; i < n; ++i) {
    Object* o = om.spawn_entity("bench:item", {double(i % side), 0.8, double(i / side)});
    if (gravity) o->set_acceleration({0, -10, 0});
  }
}

// Resting under gravity: every step integrates, collides with the floor and zeroes v.y.
void BM_StepRestingOnFloor(benchmark::State& state) {
  ObjectManager om;
  fill(om, state.range(0), true, false);
  for (auto _ : state) om.step(0.09, floor_walkable);
  state.SetComplexityN(state.range(0));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_StepRestingOnFloor)->RangeMultiplier(10)->Range(100, 10000)->Complexity();

// Resting items as the dropped-item entity leaves them (velocity and acceleration 0).
void BM_StepIdle(benchmark::State& state) {
  ObjectManager om;
  fill(om, state.range(0), false, false);
  for (auto _ : state) om.step(0.09, floor_walkable);
  state.SetComplexityN(state.range(0));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_StepIdle)->RangeMultiplier(10)->Range(100, 10000)->Complexity();

// Every entity runs a merge-style radius query in its step: linear with the index, not n^2.
void BM_StepWithNeighbourQueries(benchmark::State& state) {
  ObjectManager om;
  fill(om, state.range(0), true, true);
  for (auto _ : state) om.step(0.09, floor_walkable);
  state.SetComplexityN(state.range(0));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_StepWithNeighbourQueries)->RangeMultiplier(10)->Range(100, 10000)->Complexity();

void BM_RadiusQuery(benchmark::State& state) {
  ObjectManager om;
  fill(om, 10000, false, false);
  const double r = double(state.range(0));
  std::vector<Object*> out;
  double x = 0;
  for (auto _ : state) {
    om.get_objects_inside_radius({x, 0.5, 50}, r, out);
    benchmark::DoNotOptimize(out.data());
    x = x >= 99 ? 0 : x + 1;
  }
  state.SetLabel("10000 objects, radius " + std::to_string(state.range(0)));
}
BENCHMARK(BM_RadiusQuery)->Arg(1)->Arg(8)->Arg(32)->Arg(80);

// Spawning and removing (index insert and erase, deferred removal).
void BM_SpawnAndClear(benchmark::State& state) {
  for (auto _ : state) {
    ObjectManager om;
    fill(om, state.range(0), false, false);
    om.clear_objects();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SpawnAndClear)->Arg(10000);

// Removing one object (and erasing it) among 100,000 against among 1,000 (goal: within 2x,
// a removal costs the same whatever the number of objects).
void BM_RemoveOneOfManyVsFew(benchmark::State& state) {
  ObjectManager few, many;
  fill(few, 1000, false, false);
  fill(many, 100000, false, false);
  constexpr int kBatch = 100;
  // Each removed object is replaced, so the count stays the same.
  const auto remove_picked = [](ObjectManager& om, const std::vector<uint32_t>& ids) {
    for (const uint32_t id : ids) {
      Object* o = om.get(id);
      const Vec3 p = o->get_pos();
      o->remove();
      om.flush_removed();
      om.spawn_entity("bench:item", p);
    }
  };
  bench::Totals t(state);
  for (auto _ : state) {
    // The victims are picked outside the timing (all() is a pass over the objects).
    std::vector<uint32_t> a, b;
    for (const Object* o : few.all())
      if (a.size() < size_t(kBatch)) a.push_back(o->id());
    for (const Object* o : many.all())
      if (b.size() < size_t(kBatch)) b.push_back(o->id());
    state.SetIterationTime(bench::time_pair(
        t, [&] { return bench::seconds_of([&] { remove_picked(few, a); }); },
        [&] { return bench::seconds_of([&] { remove_picked(many, b); }); }));
  }
  bench::report(state, t, kBatch, 2);
}
BENCHMARK(BM_RemoveOneOfManyVsFew)->UseManualTime();

}  // namespace
