#pragma once
// A path measured against its baseline in the same run: each iteration times one batch of the
// baseline and one of the path, one after the other, so both see the same machine load. The
// benchmark's own time is the path's (UseManualTime); the counters give both per operation,
// their ratio and the goal the ratio should stay within.
#include <benchmark/benchmark.h>

#include <chrono>
#include <utility>

namespace bench {

template <class F>
double seconds_of(F&& f) {
  const auto t0 = std::chrono::steady_clock::now();
  std::forward<F>(f)();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

struct Totals {
  double baseline = 0;  // seconds
  double path = 0;
};

// Counters for two summed times over `ops` operations each.
inline void report(benchmark::State& st, const Totals& t, double ops, double goal) {
  const double n = double(st.iterations()) * ops;
  if (n <= 0 || t.baseline <= 0) return;
  st.counters["baseline_ns"] = benchmark::Counter(t.baseline / n * 1e9);
  st.counters["path_ns"] = benchmark::Counter(t.path / n * 1e9);
  st.counters["ratio"] = benchmark::Counter(t.path / t.baseline);
  st.counters["goal"] = benchmark::Counter(goal);
}

// `baseline()` and `path()` each run one batch of `ops_per_batch` operations.
template <class B, class P>
void compare(benchmark::State& st, B&& baseline, P&& path, double ops_per_batch, double goal) {
  Totals t;
  for (auto _ : st) {
    t.baseline += seconds_of(baseline);
    const double s = seconds_of(path);
    t.path += s;
    st.SetIterationTime(s);
  }
  report(st, t, ops_per_batch, goal);
}

}  // namespace bench
