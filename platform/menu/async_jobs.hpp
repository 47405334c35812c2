#pragma once
// Background work of the main menu: a job runs on a worker thread and gives back a
// completion, which runs on the menu's own thread when the host delivers it, between two
// handler calls. The menu code itself never sees a thread.
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace kel::menu {

class AsyncJobs {
 public:
  AsyncJobs() = default;
  ~AsyncJobs();
  AsyncJobs(const AsyncJobs&) = delete;
  AsyncJobs& operator=(const AsyncJobs&) = delete;

  template <class T>
  void run(std::function<T()> job, std::function<void(T)> done) {
    run_erased([job = std::move(job), done = std::move(done)]() -> std::function<void()> {
      T result = job();
      return [done, result = std::move(result)]() mutable { done(std::move(result)); };
    });
  }

  // Runs the completions of the jobs that finished, in the order they finished; gives how
  // many ran.
  size_t deliver();
  // Waits until every job started so far has finished (its completion is not run).
  void wait();
  bool busy() const;

 private:
  void run_erased(std::function<std::function<void()>()> job);

  mutable std::mutex mutex_;
  std::condition_variable idle_;
  std::vector<std::function<void()>> finished_;
  std::vector<std::thread> threads_;
  size_t running_ = 0;
};

}  // namespace kel::menu
