// The world save: its cost under a console script of many node writes (a save at least once a
// second against one at the end only), a save of many changed blocks, and a save with nothing
// changed in a world with many loaded blocks against an empty world.
#include <benchmark/benchmark.h>

#include <sstream>
#include <string>
#include <vector>

#include "bench/bench_world.hpp"
#include "bench/compare.hpp"
#include "platform/console/commands.hpp"
#include "platform/console/session.hpp"
#include "platform/core/text.hpp"

namespace {

using namespace kel;

constexpr int kScriptLines = 100000;

// ".setnode x,y,z NAME" over a 100 x 10 x 100 box: 7 x 1 x 7 blocks, as a builder would.
std::vector<std::string> setnode_script() {
  std::vector<std::string> lines;
  lines.reserve(kScriptLines);
  for (int i = 0; i < kScriptLines; ++i) {
    const int x = i % 100, z = (i / 100) % 100, y = i / 10000;
    lines.push_back(format(".setnode %d,%d,%d %s", x, y, z, (i & 1) ? "bench:stone" : "air"));
  }
  return lines;
}

struct ConsoleRun {
  double seconds = 0;
  int saves = 0;
};

// Runs the script through the console's line handling in a single-player game, as `kelvane
// --script` would, then saves as the console does at its end. Without `periodic` the
// processor clock stands still, so only the final save runs.
ConsoleRun run_script(const std::vector<std::string>& lines, bool periodic) {
  bench::BenchWorld world;
  EngineApi& api = world.api();
  api.register_node("bench:stone", {});
  api.join_player(EngineApi::singleplayer_name, "");
  std::ostringstream sink;
  console::ConsolePrinter printer(sink);
  console::CommandTable commands;
  console::register_driver_commands(commands);
  console::Session session{api, printer, commands};
  session.current = EngineApi::singleplayer_name;
  ConsoleRun run;
  const auto real_clock = api.processor_clock_ms;
  api.processor_clock_ms = [&, frozen = real_clock()] {
    return periodic ? real_clock() : frozen;
  };
  api.save_world();
  run.seconds = bench::seconds_of([&] {
    for (const std::string& line : lines) {
      const bool due = api.ms_until_autosave() == 0.0;
      console::handle_line(session, line);
      if (due) ++run.saves;
    }
    api.save_world();
  });
  return run;
}

// Goal: the periodic saves cost at most half again what the script costs with one save.
void BM_SetnodeScriptPeriodicSaveVsSaveAtExit(benchmark::State& st) {
  const std::vector<std::string> lines = setnode_script();
  bench::Totals t;
  int saves = 0;
  for (auto _ : st) {
    t.baseline += run_script(lines, false).seconds;
    const ConsoleRun run = run_script(lines, true);
    t.path += run.seconds;
    saves += run.saves;
    st.SetIterationTime(run.seconds);
  }
  bench::report(st, t, kScriptLines, 1.5);
  st.counters["periodic_saves"] = benchmark::Counter(double(saves) / double(st.iterations()));
}
BENCHMARK(BM_SetnodeScriptPeriodicSaveVsSaveAtExit)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// One node changed in each of 1,000 loaded blocks, then one save.
void BM_SaveThousandChangedBlocks(benchmark::State& st) {
  bench::BenchWorld world;
  EngineApi& api = world.api();
  api.register_node("bench:stone", {});
  api.map.emerge_area({0, 0, 0}, {159, 159, 159});  // 10 x 10 x 10 blocks
  api.save_world();
  int round = 0;
  for (auto _ : st) {
    st.PauseTiming();
    const std::string name = (round++ & 1) ? "bench:stone" : "air";
    for (int bx = 0; bx < 10; ++bx)
      for (int by = 0; by < 10; ++by)
        for (int bz = 0; bz < 10; ++bz) api.map.set_node({bx * 16, by * 16, bz * 16}, {name});
    st.ResumeTiming();
    if (!api.save_world()) st.SkipWithError("the save failed");
  }
  st.counters["blocks_per_save"] = benchmark::Counter(1000);
}
BENCHMARK(BM_SaveThousandChangedBlocks)->Unit(benchmark::kMillisecond);

// A save when nothing changed, with 10,000 loaded blocks against an empty world: a block is
// written only when it changed, so the loaded blocks cost nothing (goal: within 2x).
void BM_SaveUnchangedLoadedBlocksVsEmptyWorld(benchmark::State& st) {
  bench::BenchWorld empty, loaded;
  loaded.api().map.emerge_area({-200, -128, -200}, {199, 127, 199});  // 25 x 16 x 25 blocks
  st.SetLabel(std::to_string(loaded.api().map.block_count()) + " loaded blocks");
  empty.api().save_world();
  loaded.api().save_world();
  bench::compare(
      st, [&] { empty.api().save_world(); }, [&] { loaded.api().save_world(); }, 1, 2);
}
BENCHMARK(BM_SaveUnchangedLoadedBlocksVsEmptyWorld)->UseManualTime();

}  // namespace
