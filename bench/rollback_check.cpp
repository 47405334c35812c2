// The position query of the rollback journal over 100,000 recorded actions: what
// "/rollback_check" pays for every punch.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "bench/compare.hpp"
#include "platform/script/rollback.hpp"

namespace {

namespace fs = std::filesystem;

constexpr int kActions = 100'000;
constexpr int64_t kNow = 200'000;

// A temporary world folder that goes away with the benchmark.
struct TempDir {
  fs::path path;
  TempDir() {
    std::string tmpl = (fs::temp_directory_path() / "kel-bench-rollback-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) std::abort();
    path = tmpl;
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

// Actions spread over a 200 x 40 x 200 area and the last 100,000 seconds, by 20 actors.
void fill(kel::RollbackJournal& journal) {
  std::mt19937 gen(42);
  std::uniform_int_distribution<int32_t> xz(-100, 99), y(-20, 19), actor(0, 19);
  const kel::RollbackNode air{"air", 15, 0}, stone{"default:stone", 0, 0};
  for (int i = 0; i < kActions; ++i) {
    const kel::NodePos pos{xz(gen), y(gen), xz(gen)};
    journal.record("player:p" + std::to_string(actor(gen)), pos, air, stone, kNow - kActions + i);
  }
  journal.flush();
}

void BM_NodeActions(benchmark::State& state) {
  const TempDir dir;
  kel::RollbackJournal journal(dir.path / "rollback.sqlite");
  fill(journal);
  std::mt19937 gen(7);
  std::uniform_int_distribution<int32_t> xz(-100, 99), y(-20, 19);
  const int64_t range = state.range(0);
  size_t found = 0;
  for (auto _ : state) {
    const auto actions = journal.node_actions({xz(gen), y(gen), xz(gen)}, range, 86400, 100, kNow);
    found += actions ? actions->size() : 0;
    benchmark::DoNotOptimize(found);
  }
  state.counters["found_per_query"] =
      benchmark::Counter(double(found) / double(state.iterations()));
}
// Fixed iterations: the 100,000 actions are recorded once per run, outside the timing.
BENCHMARK(BM_NodeActions)
    ->Arg(0)
    ->Arg(2)
    ->Arg(4)
    ->Arg(16)
    ->Iterations(2000)
    ->Unit(benchmark::kMicrosecond);

// The query at range 16 against range 4 over the same journal (goal: within 2x).
void BM_NodeActionsRange16VsRange4(benchmark::State& state) {
  const TempDir dir;
  kel::RollbackJournal journal(dir.path / "rollback.sqlite");
  fill(journal);
  std::mt19937 gen(7);
  std::uniform_int_distribution<int32_t> xz(-100, 99), y(-20, 19);
  constexpr int kBatch = 20;
  size_t found = 0;
  const auto queries = [&](int64_t range) {
    for (int i = 0; i < kBatch; ++i) {
      const auto a = journal.node_actions({xz(gen), y(gen), xz(gen)}, range, 86400, 100, kNow);
      found += a ? a->size() : 0;
    }
    benchmark::DoNotOptimize(found);
  };
  bench::compare(
      state, [&] { queries(4); }, [&] { queries(16); }, kBatch, 2);
}
BENCHMARK(BM_NodeActionsRange16VsRange4)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
