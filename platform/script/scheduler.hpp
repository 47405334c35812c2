#pragma once
// Game time and the fixed-step parts of the server step that belong to no world object:
// per-step callbacks and delayed calls.
#include <cstdint>
#include <functional>
#include <queue>
#include <string>
#include <vector>

#include "platform/script/callbacks.hpp"

namespace kel {

class Scheduler {
 public:
  struct Delayed {
    double due;
    uint64_t seq;  // keeps calls due at the same time in the order they were made
    std::string mod;
    std::function<void()> fn;
    bool operator>(const Delayed& o) const { return due != o.due ? due > o.due : seq > o.seq; }
  };

  CallbackList<void(double dtime)> globalsteps;

  // Calls fn once the game time has advanced by `delay` seconds (at the earliest in the
  // next step).
  void after(double delay, std::string mod, std::function<void()> fn);
  // The delayed calls due at the current game time, removed from the queue, in order.
  std::vector<Delayed> take_due();
  void advance(double dtime) { game_time_ += dtime; }
  double game_time() const { return game_time_; }
  void set_game_time(double t) { game_time_ = t; }

 private:
  double game_time_ = 0;
  uint64_t seq_ = 0;
  std::priority_queue<Delayed, std::vector<Delayed>, std::greater<>> queue_;
};

}  // namespace kel
