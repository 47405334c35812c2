#pragma once
// A path measured against its baseline in the same run. Each iteration times one batch of the
// baseline, then one of the path, so every batch runs right after one of the other side and
// both see the same machine load and the caches the other left. The "ratio" is the median of
// per-pair ratios, each path batch paired with the baseline batch before it and with the one
// after it (so half the pairs have the baseline first, half the path first, and a load that
// rises or falls within a pair does not always favour one side). A batch slowed by another
// process on a busy machine is then an outlier the median drops, where a ratio of summed times
// would carry it. "path_ns" and "baseline_ns" are the medians of the batch times per
// operation; "goal" is the ratio the path should stay within. The benchmark's own time is the
// path's (UseManualTime).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <utility>
#include <vector>

namespace bench {

template <class F>
double seconds_of(F&& f) {
  const auto t0 = std::chrono::steady_clock::now();
  std::forward<F>(f)();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// The timed batches of one benchmark run. `baseline` and `path` are the summed times, for
// benchmarks that also report a total.
struct Totals {
  double baseline = 0;  // seconds
  double path = 0;
  std::vector<double> baseline_times;  // one per iteration
  std::vector<double> path_times;

  Totals() = default;
  // Room for every iteration up front: no allocation between the timed batches.
  explicit Totals(const benchmark::State& st) {
    const size_t n = size_t(std::min<benchmark::IterationCount>(st.max_iterations, 1 << 20));
    baseline_times.reserve(n);
    path_times.reserve(n);
  }
  void add(double baseline_s, double path_s) {
    baseline += baseline_s;
    path += path_s;
    baseline_times.push_back(baseline_s);
    path_times.push_back(path_s);
  }
};

// One iteration: `baseline`, then `path`, each returning the seconds it measured (so setup
// around the timed part stays outside it). Returns the path's seconds, for SetIterationTime.
template <class B, class P>
double time_pair(Totals& t, B&& baseline, P&& path) {
  const double b = std::forward<B>(baseline)();
  const double p = std::forward<P>(path)();
  t.add(b, p);
  return p;
}

inline double median_of(std::vector<double> v) {
  if (v.empty()) return 0;
  const size_t mid = v.size() / 2;
  std::nth_element(v.begin(), v.begin() + std::ptrdiff_t(mid), v.end());
  const double hi = v[mid];
  if (v.size() % 2) return hi;
  return (hi + *std::max_element(v.begin(), v.begin() + std::ptrdiff_t(mid))) / 2;
}

// The median of each path batch over the baseline batch before it and over the one after it.
// Times added to the sums alone give the ratio of the sums.
inline double ratio_of(const Totals& t) {
  const std::vector<double>& b = t.baseline_times;
  const std::vector<double>& p = t.path_times;
  if (b.empty()) return t.baseline > 0 ? t.path / t.baseline : 0;
  std::vector<double> r;
  r.reserve(2 * b.size());
  for (size_t i = 0; i < b.size(); ++i) {
    if (b[i] > 0) r.push_back(p[i] / b[i]);
    if (i + 1 < b.size() && b[i + 1] > 0) r.push_back(p[i] / b[i + 1]);
  }
  return median_of(std::move(r));
}

// Counters for the batches of a run, each of `ops` operations.
inline void report(benchmark::State& st, const Totals& t, double ops, double goal) {
  if (ops <= 0 || st.iterations() <= 0) return;
  double b = 0, p = 0;
  if (t.baseline_times.empty()) {  // sums only
    b = t.baseline / double(st.iterations());
    p = t.path / double(st.iterations());
  } else {
    b = median_of(t.baseline_times);
    p = median_of(t.path_times);
  }
  if (b <= 0) return;
  st.counters["baseline_ns"] = benchmark::Counter(b / ops * 1e9);
  st.counters["path_ns"] = benchmark::Counter(p / ops * 1e9);
  st.counters["ratio"] = benchmark::Counter(ratio_of(t));
  st.counters["goal"] = benchmark::Counter(goal);
}

// `baseline()` and `path()` each run one batch of `ops_per_batch` operations.
template <class B, class P>
void compare(benchmark::State& st, B&& baseline, P&& path, double ops_per_batch, double goal) {
  Totals t(st);
  for (auto _ : st) {
    st.SetIterationTime(time_pair(
        t, [&] { return seconds_of(baseline); }, [&] { return seconds_of(path); }));
  }
  report(st, t, ops_per_batch, goal);
}

}  // namespace bench
