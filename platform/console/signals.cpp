#include "platform/console/signals.hpp"

#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <stdexcept>
#include <system_error>

namespace kel::console {

namespace {

sigset_t watched() {
  sigset_t set;
  sigemptyset(&set);
  for (const int signo : SignalWatch::kSignals) sigaddset(&set, signo);
  return set;
}

}  // namespace

SignalWatch::SignalWatch() {
  const sigset_t set = watched();
  if (sigprocmask(SIG_BLOCK, &set, nullptr) != 0 ||
      (fd_ = signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC)) < 0)
    throw std::runtime_error("cannot watch for signals: " +
                             std::error_code(errno, std::generic_category()).message());
  // A shell may have started the console with them ignored (a background job); blocked, they
  // now wait for the descriptor instead.
  for (size_t i = 0; i < kSignals.size(); ++i)
    previous_[i] = std::signal(kSignals[i], SIG_DFL);
}

// What came after the session ended is dropped with it; then the signals act as before.
SignalWatch::~SignalWatch() {
  while (take()) {
  }
  ::close(fd_);
  for (size_t i = 0; i < kSignals.size(); ++i) std::signal(kSignals[i], previous_[i]);
  const sigset_t set = watched();
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

std::optional<int> SignalWatch::take() {
  signalfd_siginfo info{};
  while (true) {
    const ssize_t n = ::read(fd_, &info, sizeof info);
    if (n == sizeof info) return int(info.ssi_signo);
    if (n < 0 && errno == EINTR) continue;
    return std::nullopt;
  }
}

const char* signal_name(int signo) {
  switch (signo) {
    case SIGINT:
      return "SIGINT";
    case SIGTERM:
      return "SIGTERM";
    case SIGHUP:
      return "SIGHUP";
    default:
      return "a signal";
  }
}

}  // namespace kel::console
