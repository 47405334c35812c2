#pragma once
// SIGINT, SIGTERM and SIGHUP as events the console reads when it is ready for them (a
// signalfd), rather than as interruptions: Ctrl-C, a stop request or a closed terminal ends
// the session with a save, whatever the console was doing.
#include <array>
#include <csignal>
#include <optional>

namespace kel::console {

class SignalWatch {
 public:
  // Blocks the three signals for the process and opens the descriptor that reports them.
  // Throws std::runtime_error when that fails.
  SignalWatch();
  // Drops what waits and lets the signals act as they did before.
  ~SignalWatch();
  SignalWatch(const SignalWatch&) = delete;
  SignalWatch& operator=(const SignalWatch&) = delete;

  // Readable while a signal waits.
  int fd() const { return fd_; }
  // The signal that arrived, taken; nothing when none waits (never blocks).
  std::optional<int> take();

 public:
  // The signals it watches.
  static constexpr std::array<int, 3> kSignals = {SIGINT, SIGTERM, SIGHUP};

 private:
  int fd_ = -1;
  std::array<void (*)(int), 3> previous_{};
};

// "SIGINT", "SIGTERM", "SIGHUP".
const char* signal_name(int signo);

}  // namespace kel::console
