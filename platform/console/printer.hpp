#pragma once
// The console's printer: every outward event becomes one line of text (more when the text
// holds line feeds: each following non-empty line is indented by two blanks), so
// transcripts compare.
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "platform/api/output.hpp"
#include "platform/script/log.hpp"

namespace kel::console {

// The text as a console shows it: colour escapes removed, and other control characters
// (but tab and line feed) written as "\ddd", so no text can steer the terminal.
std::string plain_text(std::string_view text);

class ConsolePrinter final : public Output {
 public:
  explicit ConsolePrinter(std::ostream& out) : out_(out) {}

  void chat(std::string_view to_player, std::string_view text) override;
  void chat_all(std::string_view text) override;
  void form(std::string_view player, std::string_view formname, std::string_view text) override;
  void print(std::string_view text) override;
  // "sound(NAME|*): SOUNDNAME gain=G [at (x,y,z)]", only while sounds are shown.
  void sound(const SoundEvent& event) override;
  void show_sounds(bool on) { show_sounds_ = on; }
  bool showing_sounds() const { return show_sounds_; }

  // Log lines at or above the threshold are shown (`none`: none are).
  void set_log_threshold(LogLevel threshold) { log_threshold_ = threshold; }
  // Shows the line when its level is shown; keeps it as the latest either way.
  void log(LogLevel level, std::string_view text);
  // The latest log line since the last call (why the engine refused what it was asked).
  std::optional<std::string> take_latest_log();
  // A driver command's result.
  void result(std::string_view text);
  // A driver command's refusal: "error: TEXT".
  void error(std::string_view text);

 private:
  void emit(std::string_view prefix, std::string_view text);

  std::ostream& out_;
  bool show_sounds_ = false;
  LogLevel log_threshold_ = LogLevel::info;
  std::optional<std::string> latest_log_;
};

}  // namespace kel::console
