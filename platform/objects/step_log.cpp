#include "platform/objects/step_log.hpp"

#include <algorithm>
#include <bit>

namespace kel {

void StepLog::add(uint64_t n, double dt) {
  // Equal bits, not equal values: -0 and 0 must stay apart for the sums to match.
  if (!runs_.empty()) {
    Run& last = runs_.back();
    if (last.first + last.count == n &&
        std::bit_cast<uint64_t>(last.dt) == std::bit_cast<uint64_t>(dt)) {
      ++last.count;
      return;
    }
  }
  runs_.push_back({dt, n, 1});
}

void StepLog::forget_through(uint64_t n) {
  // The last run stays: the next step may extend it.
  while (runs_.size() > 1 && runs_.front().first + runs_.front().count - 1 <= n) runs_.pop_front();
}

double StepLog::add_steps(double value, uint64_t from, uint64_t to) const {
  if (to <= from || runs_.empty()) return value;
  // The first run that ends after `from`.
  auto it = std::upper_bound(runs_.begin(), runs_.end(), from,
                             [](uint64_t s, const Run& r) { return s < r.first + r.count - 1; });
  for (; it != runs_.end() && it->first <= to; ++it) {
    const uint64_t lo = std::max(it->first, from + 1);
    const uint64_t hi = std::min(it->first + it->count - 1, to);
    for (uint64_t s = lo; s <= hi; ++s) value += it->dt;
  }
  return value;
}

}  // namespace kel
