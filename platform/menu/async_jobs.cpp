/*
 * Gives each job its own thread; mutex_ guards running_ and finished_, through which workers hand
 * completions to deliver().
 */
#include "platform/menu/async_jobs.hpp"

namespace kel::menu {

AsyncJobs::~AsyncJobs() {
  for (auto& t : threads_)
    if (t.joinable()) t.join();
}

void AsyncJobs::run_erased(std::function<std::function<void()>()> job) {
  {
    const std::lock_guard lock(mutex_);
    // Counted before the thread starts, so a wait() right after sees the job.
    ++running_;
  }
  threads_.emplace_back([this, job = std::move(job)] {
    std::function<void()> done;
    try {
      done = job();
    } catch (...) {
      // A failed job has nothing to deliver.
    }
    const std::lock_guard lock(mutex_);
    if (done) finished_.push_back(std::move(done));
    --running_;
    idle_.notify_all();
  });
}

size_t AsyncJobs::deliver() {
  std::vector<std::function<void()>> ready;
  {
    const std::lock_guard lock(mutex_);
    // Swapped out so completions run unlocked and may start new jobs without deadlock.
    ready.swap(finished_);
  }
  for (auto& done : ready) done();
  return ready.size();
}

void AsyncJobs::wait() {
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [this] { return running_ == 0; });
}

bool AsyncJobs::busy() const {
  const std::lock_guard lock(mutex_);
  return running_ > 0 || !finished_.empty();
}

}  // namespace kel::menu
