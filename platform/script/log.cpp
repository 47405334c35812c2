/*
 * Writes each line to the open file with its UTC time and level, whatever the threshold, and
 * passes the bare text on to the sink only when shown() lets its level through.
 */
#include "platform/script/log.hpp"

#include <array>
#include <ctime>

namespace kel {

namespace {
// Indexed by LogLevel, so the order must follow the enum; parse_log_level turns the index back
// into a level.
constexpr std::array<std::string_view, 5> kNames = {"none", "error", "warning", "action", "info"};

std::string timestamp() {
  const std::time_t t = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
  return buf;
}
}  // namespace

std::string_view to_string(LogLevel level) { return kNames[size_t(level)]; }

std::optional<LogLevel> parse_log_level(std::string_view text) {
  for (size_t i = 0; i < kNames.size(); ++i)
    if (kNames[i] == text) return LogLevel(i);
  return std::nullopt;
}

void Log::open_file(const std::filesystem::path& file) {
  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);
  file_.open(file, std::ios::app);
}

void Log::set_console(Sink sink, LogLevel threshold) {
  sink_ = std::move(sink);
  threshold_ = threshold;
}

void Log::write(LogLevel level, std::string_view text) {
  if (file_.is_open()) {
    file_ << timestamp() << ": ";
    if (level != LogLevel::none) file_ << to_string(level) << ": ";
    file_ << text << '\n';
    // Flushed line by line, so lines logged before a crash of the process are already with the
    // system.
    file_.flush();
  }
  if (sink_ && shown(level, threshold_)) sink_(level, text);
}

}  // namespace kel
