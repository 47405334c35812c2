#pragma once
// The engine log: every line goes to debug.txt in the world folder; lines at or above the
// console level also go to the console sink.
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace kel {

// `none` is the level of a line written without one (the debug helper's lines).
enum class LogLevel { none, error, warning, action, info };

std::string_view to_string(LogLevel level);
std::optional<LogLevel> parse_log_level(std::string_view text);

class Log {
 public:
  using Sink = std::function<void(LogLevel, std::string_view)>;

  void open_file(const std::filesystem::path& file);
  // Console threshold: lines of this level and the more severe ones are shown; `none`
  // shows nothing. Level-less lines show only at the most verbose threshold.
  void set_console(Sink sink, LogLevel threshold);
  // Whether a console at this threshold shows a line of that level.
  static bool shown(LogLevel level, LogLevel threshold) {
    if (threshold == LogLevel::none) return false;
    return level == LogLevel::none ? threshold == LogLevel::info : level <= threshold;
  }

  void write(LogLevel level, std::string_view text);
  void error(std::string_view text) { write(LogLevel::error, text); }
  void warning(std::string_view text) { write(LogLevel::warning, text); }
  void action(std::string_view text) { write(LogLevel::action, text); }
  void info(std::string_view text) { write(LogLevel::info, text); }

 private:
  std::ofstream file_;
  Sink sink_;
  LogLevel threshold_ = LogLevel::none;
};

}  // namespace kel
