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

// How the processor clock moves while the script runs.
enum class Clock {
  stopped,  // only the final save runs
  real,     // a save at least once a second, as in a real run
  fast,     // one millisecond per line: a save every 1,000 lines, as if the script were slow
};

// Runs the script through the console's line handling in a single-player game, as `kelvane
// --script` would, then saves as the console does at its end.
ConsoleRun run_script(const std::vector<std::string>& lines, Clock clock) {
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
  const double start = real_clock();
  double line_no = 0;
  api.processor_clock_ms = [&] {
    switch (clock) {
      case Clock::stopped:
        return start;
      case Clock::fast:
        return start + line_no;
      case Clock::real:
        break;
    }
    return real_clock();
  };
  api.save_world();
  run.seconds = bench::seconds_of([&] {
    for (const std::string& line : lines) {
      if (api.ms_until_autosave() == 0.0) ++run.saves;
      console::handle_line(session, line);
      ++line_no;
    }
    api.save_world();
  });
  return run;
}

// Goal: with the real clock, the periodic saves cost at most half again what the script costs
// with one save at the end. Arg 1 makes the saves dense (one every 1,000 lines, far more than a
// real run of the script sees) to show what one save costs ("ms_per_save").
void BM_SetnodeScriptPeriodicSaveVsSaveAtExit(benchmark::State& st) {
  const std::vector<std::string> lines = setnode_script();
  const Clock clock = st.range(0) ? Clock::fast : Clock::real;
  bench::Totals t(st);
  int saves = 0;
  for (auto _ : st) {
    st.SetIterationTime(bench::time_pair(
        t, [&] { return run_script(lines, Clock::stopped).seconds; },
        [&] {
          const ConsoleRun run = run_script(lines, clock);
          saves += run.saves;
          return run.seconds;
        }));
  }
  bench::report(st, t, kScriptLines, 1.5);
  st.counters["periodic_saves"] = benchmark::Counter(double(saves) / double(st.iterations()));
  if (saves > 0)
    st.counters["ms_per_save"] = benchmark::Counter((t.path - t.baseline) / saves * 1e3);
  st.SetLabel(clock == Clock::fast ? "a save every 1,000 lines" : "real clock");
}
BENCHMARK(BM_SetnodeScriptPeriodicSaveVsSaveAtExit)
    ->Arg(0)
    ->Arg(1)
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
