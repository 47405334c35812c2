/*
 * Turns game output, log lines and command results into prefixed text on one stream. Each public
 * output method builds its prefix and hands the text to emit(), which cleans it with plain_text()
 * and indents the lines that follow. The latest log line is also kept aside, for a driver to fetch
 * once.
 */
#include "platform/console/printer.hpp"

#include "platform/core/text.hpp"

namespace kel::console {

std::string plain_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // "\x1b(c@#f00)Hi" becomes "Hi". Without a closing bracket the escape byte is written in its
    // visible form and the rest stays as text.
    if (c == '\x1b' && text.substr(i + 1, 3) == "(c@") {
      const size_t end = text.find(')', i);
      if (end != std::string_view::npos) {
        i = end;
        continue;
      }
    }
    // Bytes from 0x80 up would be negative in a signed char; as unsigned they pass, which keeps
    // UTF-8 intact.
    const auto u = static_cast<unsigned char>(c);
    if (c == '\n' || c == '\t' || (u >= 32 && u != 127)) {
      out += c;
    } else {
      out += escape_control(std::string_view(&c, 1));
    }
  }
  return out;
}

void ConsolePrinter::emit(std::string_view prefix, std::string_view text) {
  const std::string plain = plain_text(text);
  out_ << prefix;
  for (size_t i = 0; i < plain.size(); ++i) {
    out_ << plain[i];
    // An empty following line stays empty, so no line ends in blanks it did not have.
    if (plain[i] == '\n' && i + 1 < plain.size() && plain[i + 1] != '\n') out_ << "  ";
  }
  out_ << '\n';
}

void ConsolePrinter::chat(std::string_view to_player, std::string_view text) {
  emit("chat(" + std::string(to_player) + "): ", text);
}

void ConsolePrinter::chat_all(std::string_view text) { emit("chat(*): ", text); }

void ConsolePrinter::form(std::string_view player, std::string_view formname,
                          std::string_view text) {
  // emit() writes the prefix unchanged, so the form name is escaped here.
  emit("form(" + std::string(player) + ", " + escape_control(formname) + "): ", text);
}

void ConsolePrinter::print(std::string_view text) { emit("print: ", text); }

void ConsolePrinter::sound(const SoundEvent& event) {
  if (!show_sounds_) return;
  const std::string to = event.to_player.empty() ? std::string("*") : event.to_player;
  std::string text = event.name + " gain=" + fmt_num(event.gain);
  if (event.pos) text += " at " + pos_to_string(*event.pos);
  emit("sound(" + to + "): ", text);
}

void ConsolePrinter::log(LogLevel level, std::string_view text) {
  // Kept before the threshold test, so a hidden line can still explain a refusal.
  latest_log_ = std::string(text);
  if (!Log::shown(level, log_threshold_)) return;
  if (level == LogLevel::none) {
    emit("log: ", text);
  } else {
    emit("log(" + std::string(to_string(level)) + "): ", text);
  }
}

std::optional<std::string> ConsolePrinter::take_latest_log() {
  std::optional<std::string> latest;
  // The swap empties the store: a second call gives nothing until another line is logged.
  latest.swap(latest_log_);
  return latest;
}

void ConsolePrinter::result(std::string_view text) { emit("", text); }

void ConsolePrinter::error(std::string_view text) { emit("error: ", text); }

}  // namespace kel::console
