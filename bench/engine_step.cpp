// An engine step with nothing to do, with 10,000 loaded blocks against one with none: the
// step's cost follows the blocks with timers or objects, not the loaded ones (goal: within 2x).
#include <benchmark/benchmark.h>

#include "bench/bench_world.hpp"
#include "bench/compare.hpp"

namespace {

constexpr int kSteps = 100;  // ten seconds of game time: the far-block look runs twice

void BM_EmptyStepLoadedBlocksVsNone(benchmark::State& st) {
  bench::BenchWorld empty, loaded;
  loaded.api().map.emerge_area({-200, -128, -200}, {199, 127, 199});  // 25 x 16 x 25 blocks
  st.SetLabel(std::to_string(loaded.api().map.block_count()) + " loaded blocks");
  bench::compare(
      st,
      [&] {
        for (int i = 0; i < kSteps; ++i) empty.api().step(0.1);
      },
      [&] {
        for (int i = 0; i < kSteps; ++i) loaded.api().step(0.1);
      },
      kSteps, 2);
}
BENCHMARK(BM_EmptyStepLoadedBlocksVsNone)->UseManualTime();

}  // namespace
