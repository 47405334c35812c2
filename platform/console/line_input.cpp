#include "platform/console/line_input.hpp"

#include <fcntl.h>
#include <poll.h>
#include <readline/history.h>
#include <readline/readline.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <stdexcept>

namespace kel::console {

namespace {

enum class Ready { input, stopped };

// Waits until `fd` has input (or its end), lending the waiting time to `wait`.
Ready wait_for_input(int fd, const InputWait& wait) {
  pollfd fds[2] = {{fd, POLLIN, 0}, {wait.stop_fd, POLLIN, 0}};
  const nfds_t count = wait.stop_fd >= 0 ? 2 : 1;
  bool looked = false;  // the first look does not wait
  while (true) {
    const int t = !looked ? 0 : wait.timeout_ms ? wait.timeout_ms() : -1;
    const int n = ::poll(fds, count, t);
    if (n < 0 && errno == EINTR) continue;
    if (count == 2 && (fds[1].revents & POLLIN)) return Ready::stopped;
    if (n != 0) return Ready::input;  // input, its end, or an error the read reports
    if (looked && wait.on_timeout) wait.on_timeout();
    if (!looked) std::cout.flush();  // whoever reads the output sees it before the wait
    looked = true;
  }
}

// Lines read from a descriptor in large chunks.
class FdLines final : public LineReader {
 public:
  FdLines(int fd, bool owned) : fd_(fd), owned_(owned) {}
  ~FdLines() override {
    if (owned_) ::close(fd_);
  }
  FdLines(const FdLines&) = delete;
  FdLines& operator=(const FdLines&) = delete;

  bool is_terminal() const override { return false; }

  Input next(std::string& line, const InputWait& wait) override {
    while (true) {
      const size_t nl = buf_.find('\n', start_);
      if (nl != std::string::npos) {
        line.assign(buf_, start_, nl - start_);
        start_ = nl + 1;
        return Input::line;
      }
      if (eof_) {
        if (start_ >= buf_.size()) return Input::end;
        line.assign(buf_, start_);  // a last line without a line feed
        start_ = buf_.size();
        return Input::line;
      }
      if (wait_for_input(fd_, wait) == Ready::stopped) return Input::stopped;
      buf_.erase(0, start_);
      start_ = 0;
      char chunk[65536];
      const ssize_t n = ::read(fd_, chunk, sizeof chunk);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0)
        eof_ = true;
      else
        buf_.append(chunk, size_t(n));
    }
  }

 private:
  int fd_;
  bool owned_;
  std::string buf_;
  size_t start_ = 0;
  bool eof_ = false;
};

// Lines that can carry a password stay out of the history.
bool keep_in_history(const std::string& line) {
  return !line.empty() && line.rfind(".join", 0) != 0;
}

// readline hands a finished line to a plain function pointer; there is one terminal per
// process, so the line comes back through this one slot.
struct TerminalLine {
  bool done = false;
  std::optional<std::string> line;
};
TerminalLine& terminal_line() {
  static TerminalLine slot;
  return slot;
}
void on_terminal_line(char* raw) {
  TerminalLine& slot = terminal_line();
  slot.done = true;
  slot.line.reset();
  if (raw) slot.line = raw;
  std::free(raw);
}

class TerminalLines final : public LineReader {
 public:
  TerminalLines() {
    rl_catch_signals = 0;  // the console reads them from its signal watch
  }

  bool is_terminal() const override { return true; }

  Input next(std::string& line, const InputWait& wait) override {
    std::cout.flush();
    const std::string prompt = wait.prompt ? wait.prompt() : "> ";
    TerminalLine& slot = terminal_line();
    slot.done = false;
    rl_callback_handler_install(prompt.c_str(), on_terminal_line);
    while (!slot.done) {
      if (wait_for_input(STDIN_FILENO, wait) == Ready::stopped) {
        rl_callback_handler_remove();
        std::fputs("\n", stdout);
        return Input::stopped;
      }
      rl_callback_read_char();
    }
    rl_callback_handler_remove();
    if (!slot.line) return Input::end;
    line = std::move(*slot.line);
    if (keep_in_history(line)) add_history(line.c_str());
    return Input::line;
  }
};

}  // namespace

std::optional<std::string> LineSource::operator()() const {
  std::string line;
  if (next(line, InputWait{}) != Input::line) return std::nullopt;
  return line;
}

LineSource script_lines(const std::filesystem::path& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw std::runtime_error("cannot read the script " + file.string());
  return LineSource(std::make_shared<FdLines>(fd, true));
}

LineSource stdin_lines() {
  if (::isatty(STDIN_FILENO)) return LineSource(std::make_shared<TerminalLines>());
  return LineSource(std::make_shared<FdLines>(STDIN_FILENO, false));
}

}  // namespace kel::console
