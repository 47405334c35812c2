// Running a callback list: taking its snapshot and calling every entry, against calling the
// entries of the list itself (goal: within 1.5x; a snapshot copies nothing unless the list
// changes while it runs). Also a chat line through the engine with 20 chat callbacks.
#include "platform/script/callbacks.hpp"

#include <benchmark/benchmark.h>

#include "bench/alloc_count.hpp"
#include "bench/bench_world.hpp"
#include "bench/compare.hpp"

namespace {

void BM_SnapshotRunVsDirectRun(benchmark::State& st) {
  kel::CallbackList<void(int&)> list;
  for (int i = 0; i < 20; ++i) list.add("mod" + std::to_string(i), [](int& n) { ++n; });
  constexpr int kBatch = 1000;
  int n = 0;
  uint64_t allocs = 0;
  bench::compare(
      st,
      [&] {
        for (int k = 0; k < kBatch; ++k)
          for (const auto& cb : list.entries()) cb.fn(n);
        benchmark::DoNotOptimize(n);
      },
      [&] {
        allocs += bench::allocations_in([&] {
          for (int k = 0; k < kBatch; ++k)
            for (const auto& cb : list.snapshot()) cb.fn(n);
        });
        benchmark::DoNotOptimize(n);
      },
      kBatch, 1.5);
  st.counters["allocations"] = double(allocs);
}
BENCHMARK(BM_SnapshotRunVsDirectRun)->UseManualTime();

void BM_ChatLineWithTwentyCallbacks(benchmark::State& st) {
  bench::BenchWorld world;
  kel::EngineApi& api = world.api();
  api.join_player(kel::EngineApi::singleplayer_name, "");
  for (int i = 0; i < 20; ++i)
    api.on_chat_message.add("mod" + std::to_string(i),
                            [](const std::string&, const std::string&) { return false; });
  for (auto _ : st) api.handle_chat(kel::EngineApi::singleplayer_name, "hello");
}
BENCHMARK(BM_ChatLineWithTwentyCallbacks);

}  // namespace
