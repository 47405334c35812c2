// A server step with many dropped items resting on the ground: resting items that nothing
// disturbs sleep, so they cost nothing; a landing item never searches over the other items.
#include <benchmark/benchmark.h>

#include <cmath>

#include "bench/bench_world.hpp"
#include "bench/compare.hpp"
#include "builtin/game/item_entity.hpp"
#include "platform/api/engine_api.hpp"
#include "platform/core/text.hpp"

namespace {

using bench::BenchWorld;

// A square of stone with room for n items, one per node; gives its side.
int lay_floor(kel::EngineApi& api, int64_t n) {
  kel::ItemDef stone;
  api.register_node("bench:stone", stone);
  int side = 1;
  while (int64_t(side) * side < n) ++side;
  api.map.emerge_area({0, -1, 0}, {side, 2, side});
  for (int x = 0; x < side; ++x)
    for (int z = 0; z < side; ++z) api.map.set_node({x, 0, z}, kel::Node{"bench:stone"});
  return side;
}

// n items on the square, all resting when this returns.
void lay_items(kel::EngineApi& api, int64_t n) {
  const int side = lay_floor(api, n);
  for (int64_t i = 0; i < n; ++i)
    builtin::game::spawn_item(api, {double(i % side), 1.0, double(i / side)}, "bench:thing 5");
  for (int i = 0; i < 30; ++i) api.step(0.1);
}

// Whether every item rests and sleeps (looking at the fields wakes them, so one more step
// puts them back to sleep).
bool all_resting_and_asleep(kel::EngineApi& api) {
  for (const kel::Object* o : api.objects.all()) {
    const auto* item = o->entity_as<builtin::game::ItemEntity>();
    if (!item || item->physical_state) return false;
  }
  api.step(0.1);
  for (const kel::Object* o : api.objects.all())
    if (!o->is_asleep()) return false;
  return true;
}

void BM_StepRestingItems(benchmark::State& state) {
  BenchWorld world;
  lay_items(world.api(), state.range(0));
  if (!all_resting_and_asleep(world.api())) {
    state.SkipWithError("an item is not resting");
    return;
  }
  for (auto _ : state) world.api().step(0.1);
  state.SetComplexityN(state.range(0));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
// Iterations are capped so the steps stay well inside the items' time to live (a day).
BENCHMARK(BM_StepRestingItems)
    ->RangeMultiplier(10)
    ->Range(100, 10000)
    ->Iterations(200000)
    ->Complexity();

// Ten steps of `baseline`'s world against ten of `path`'s.
void compare_steps(benchmark::State& state, BenchWorld& baseline, BenchWorld& path, double goal) {
  constexpr int kSteps = 10;
  bench::compare(
      state,
      [&] {
        for (int i = 0; i < kSteps; ++i) baseline.api().step(0.1);
      },
      [&] {
        for (int i = 0; i < kSteps; ++i) path.api().step(0.1);
      },
      kSteps, goal);
}

// A step with 10,000 resting items against one with 1,000 (goal: within 10x).
void BM_StepRestingTenThousandVsThousand(benchmark::State& state) {
  BenchWorld few, many;
  lay_items(few.api(), 1000);
  lay_items(many.api(), 10000);
  if (!all_resting_and_asleep(few.api()) || !all_resting_and_asleep(many.api())) {
    state.SkipWithError("an item is not resting");
    return;
  }
  compare_steps(state, few, many, 10);
}
BENCHMARK(BM_StepRestingTenThousandVsThousand)->UseManualTime()->Iterations(20000);

// A step with 10,000 resting items against the same floor without items: undisturbed resting
// items cost close to nothing (goal: within 2x).
void BM_StepRestingTenThousandVsNone(benchmark::State& state) {
  BenchWorld none, many;
  lay_floor(none.api(), 10000);
  for (int i = 0; i < 30; ++i) none.api().step(0.1);
  lay_items(many.api(), 10000);
  if (!all_resting_and_asleep(many.api())) {
    state.SkipWithError("an item is not resting");
    return;
  }
  compare_steps(state, none, many, 2);
}
BENCHMARK(BM_StepRestingTenThousandVsNone)->UseManualTime()->Iterations(20000);

// k different items dropped onto one node until all rest, k = 2,000 against k = 200: each
// landing item looks only at resting items of its own kind (goal: the k log k ratio; the work
// itself grows as k, about 10x in instructions). Each run is ~0.3 ms against ~3 ms, so many
// iterations and the median of pairs keep one slowed run from deciding the figure.
double land_items(int k) {
  BenchWorld world;
  kel::EngineApi& api = world.api();
  api.log.set_console(nullptr, kel::LogLevel::none);
  api.register_node("bench:stone", kel::ItemDef{});
  api.map.emerge_area({-16, -16, -16}, {15, 15, 15});
  api.map.set_node({0, 0, 0}, kel::Node{"bench:stone"});
  for (int i = 0; i < k; ++i)
    builtin::game::spawn_item(api, {0, 1.5, 0}, kel::format("bench:thing%d", i));
  return bench::seconds_of([&] {
    for (int i = 0; i < 30; ++i) api.step(0.1);
  });
}

void BM_LandingTwoThousandVsTwoHundred(benchmark::State& state) {
  bench::Totals t(state);
  for (auto _ : state)
    state.SetIterationTime(bench::time_pair(
        t, [] { return land_items(200); }, [] { return land_items(2000); }));
  const double goal = 2000 * std::log2(2000.0) / (200 * std::log2(200.0));
  bench::report(state, t, 1, goal);
}
BENCHMARK(BM_LandingTwoThousandVsTwoHundred)
    ->UseManualTime()
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond);

}  // namespace
