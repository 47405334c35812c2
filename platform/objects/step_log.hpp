#pragma once
// The lengths of the recent object steps, so that an entity that slept through some of them
// can add them to its own clocks exactly as its steps would have: one addition per step, in
// order, which gives the very same number as stepping did.
#include <cstddef>
#include <cstdint>
#include <deque>

namespace kel {

class StepLog {
 public:
  // Step `n` took `dt`; steps are numbered from 1, each one more than the one before.
  void add(uint64_t n, double dt);
  // Forgets runs of steps that all lie at or before `n`.
  void forget_through(uint64_t n);
  // `value` plus the lengths of the steps from + 1 to `to`, added one at a time.
  double add_steps(double value, uint64_t from, uint64_t to) const;
  // Stored runs of equal lengths (a steady step length is one run).
  size_t runs() const { return runs_.size(); }

 private:
  struct Run {
    double dt;
    uint64_t first;
    uint64_t count;
  };
  std::deque<Run> runs_;
};

// The steps a sleeping entity missed since it fell asleep or was last brought up to date.
class SleptSteps {
 public:
  SleptSteps(const StepLog& log, uint64_t from, uint64_t to) : log_(log), from_(from), to_(to) {}
  // `t` plus each missed step's length, in order, as the entity's step would have added them.
  double add_to(double t) const { return log_.add_steps(t, from_, to_); }
  uint64_t count() const { return to_ - from_; }

 private:
  const StepLog& log_;
  uint64_t from_, to_;
};

}  // namespace kel
