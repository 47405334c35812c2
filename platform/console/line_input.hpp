#pragma once
// Where the console's input lines come from: a script file, a terminal with line editing,
// or plain standard input. While no line is ready the source waits, lends that time to the
// caller (the console saves the world then) and stops early when a signal comes.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace kel::console {

struct InputWait {
  // How long to wait for input before on_timeout runs, in milliseconds (-1: as long as it
  // takes); asked each time the source is about to wait.
  std::function<int()> timeout_ms;
  std::function<void()> on_timeout;
  // A descriptor whose becoming readable stops the input (the signal watch); -1: none.
  int stop_fd = -1;
  // The prompt of a terminal.
  std::function<std::string()> prompt;
};

enum class Input { line, end, stopped };

class LineReader {
 public:
  virtual ~LineReader() = default;
  // The next line without its line feed, the end of the input, or a stop.
  virtual Input next(std::string& line, const InputWait& wait) = 0;
  virtual bool is_terminal() const = 0;
};

// A source of lines; copies share the reader (and what it has read ahead).
class LineSource {
 public:
  explicit LineSource(std::shared_ptr<LineReader> reader) : reader_(std::move(reader)) {}
  // The next line, waiting as long as it takes; nothing at the end of the input.
  std::optional<std::string> operator()() const;
  // The next line, the end of the input, or a stop; while it waits, `wait` has the time.
  Input next(std::string& line, const InputWait& wait) const { return reader_->next(line, wait); }
  bool is_terminal() const { return reader_->is_terminal(); }

 private:
  std::shared_ptr<LineReader> reader_;
};

// Throws std::runtime_error when the file cannot be opened.
LineSource script_lines(const std::filesystem::path& file);
// Line editing and history when standard input is a terminal; plain reading otherwise.
LineSource stdin_lines();

}  // namespace kel::console
