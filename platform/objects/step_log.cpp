#include "platform/objects/step_log.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

namespace kel {
namespace {

// `x` plus `dt`, `n` times, added one at a time, in a handful of operations: while x stays in
// one binade [2^e, 2^(e+1)) the doubles are spaced u apart, so each addition adds the
// multiple of u nearest to dt, the same every time; the result is the very same number as n
// additions. Ties (dt exactly halfway between multiples of u), values at the edges of a
// binade and anything not positive or normal go one addition at a time.
double add_repeated(double x, double dt, uint64_t n) {
  while (n > 0) {
    if (!(dt > 0) || !(x >= std::numeric_limits<double>::min()) || !(dt < x) || !std::isfinite(x)) {
      x += dt;
      --n;
      continue;
    }
    int exp = 0;
    (void)std::frexp(x, &exp);                               // x = f * 2^exp, f in [0.5, 1)
    if (exp >= std::numeric_limits<double>::max_exponent) {  // the binade's top is no double
      x += dt;
      --n;
      continue;
    }
    const double u = std::ldexp(1.0, exp - 53);
    const double top = std::ldexp(1.0, exp);
    const double q = dt / u;  // exact: u is a power of two
    const double whole = std::floor(q);
    const double frac = q - whole;
    if (frac == 0.5) {
      x += dt;
      --n;
      continue;
    }
    const uint64_t m = uint64_t(whole) + (frac > 0.5 ? 1 : 0);
    if (m == 0) return x;  // dt is below half a spacing: no addition changes x
    // Each addition starts below top - (m + 2) u, so its exact sum stays below top - u.
    const auto room = uint64_t((top - x) / u);  // exact: x >= top / 2
    const uint64_t k = std::min(n, room >= 2 ? (room - 2) / m : 0);
    if (k == 0) {
      x += dt;
      --n;
      continue;
    }
    x += double(k * m) * u;  // a multiple of u inside the binade: exact
    n -= k;
  }
  return x;
}

}  // namespace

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
    value = add_repeated(value, it->dt, hi - lo + 1);
  }
  return value;
}

}  // namespace kel
