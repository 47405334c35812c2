/*
 * Keeps delayed calls in a queue ordered by due time and hands over those that the game time has
 * reached.
 */
#include "platform/script/scheduler.hpp"

namespace kel {

void Scheduler::after(double delay, std::string mod, std::function<void()> fn) {
  queue_.push({game_time_ + (delay > 0 ? delay : 0), seq_++, std::move(mod), std::move(fn)});
}

std::vector<Scheduler::Delayed> Scheduler::take_due() {
  std::vector<Delayed> due;
  while (!queue_.empty() && queue_.top().due <= game_time_) {
    // top() gives const access only, so the entry is copied out before pop() destroys it.
    due.push_back(queue_.top());
    queue_.pop();
  }
  return due;
}

}  // namespace kel
