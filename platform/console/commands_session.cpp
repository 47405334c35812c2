// Driver commands about the session itself: help, quitting, settings and game time.
#include <algorithm>
#include <cmath>
#include <iostream>

#include "platform/console/commands.hpp"
#include "platform/console/session.hpp"
#include "platform/core/text.hpp"

namespace kel::console {

namespace {

constexpr double kMaxStep = 0.1;       // the engine advances in steps no longer than this
constexpr double kMaxSeconds = 86400;  // one .step runs at most a day

void help_cmd(Session& s, std::string_view args) {
  expect_words(args, 0, 0);
  const auto commands = s.commands.sorted();
  std::vector<std::string> heads;
  size_t width = 0;
  for (const DriverCommand* c : commands) {
    heads.push_back("." + c->name + (c->args.empty() ? "" : " " + c->args));
    width = std::max(width, heads.back().size());
  }
  s.out.result("Driver commands:");
  for (size_t i = 0; i < commands.size(); ++i)
    s.out.result("  " + heads[i] + std::string(width - heads[i].size() + 2, ' ') +
                 commands[i]->summary);
  s.out.result("Any other line is a chat message of the current player; \"#\" starts a comment.");
}

void quit_cmd(Session& s, std::string_view args) {
  expect_words(args, 0, 0);
  s.quit = true;
}

void setting_cmd(Session& s, std::string_view args) {
  const auto [key, rest] = first_word(args);
  if (key.empty()) throw UsageError();
  if (!Settings::valid_key(key)) throw CommandError("bad setting name: " + key);
  const std::string value = trim(rest);
  if (value.empty()) {
    const auto current = s.api.settings.get(key);
    s.out.result(key + " = " + current.value_or("<not set>"));
    return;
  }
  if (!s.api.settings.set(key, value)) throw CommandError("could not save the setting " + key);
}

// A long step saves as the console does while it waits, shows how far it got on a terminal
// and ends early, with the session, on a signal.
class StepProgress {
 public:
  StepProgress(Session& s, double total)
      : s_(s), total_(total), start_ms_(s.api.processor_clock_ms()), checked_ms_(start_ms_) {
    std::cout.flush();  // the answers so far are seen while the step runs
  }
  ~StepProgress() {
    if (shown_) std::cout << "\r\x1b[K" << std::flush;
  }
  StepProgress(const StepProgress&) = delete;
  StepProgress& operator=(const StepProgress&) = delete;

  // After `done` seconds of game time: false when the session is to end.
  bool go_on(double done) {
    const double now = s_.api.processor_clock_ms();
    if (now - checked_ms_ < kCheckMs) return true;
    checked_ms_ = now;
    s_.api.autosave();
    if (s_.interrupted && s_.interrupted()) {
      s_.quit = true;
      return false;
    }
    if (s_.terminal && now - start_ms_ >= kShowAfterMs) {
      std::cout << "\rstep: " << fmt_num(std::floor(done)) << " of " << fmt_num(total_)
                << " s (Ctrl-C saves and quits)" << std::flush;
      shown_ = true;
    }
    return true;
  }

 private:
  static constexpr double kCheckMs = 50;
  static constexpr double kShowAfterMs = 2000;
  Session& s_;
  double total_;
  double start_ms_, checked_ms_;
  bool shown_ = false;
};

void step_cmd(Session& s, std::string_view args) {
  const auto w = expect_words(args, 1, 1);
  const auto seconds = parse_number(w[0]);
  if (!seconds || *seconds < 0 || *seconds > kMaxSeconds)
    throw CommandError("SECONDS must be a number from 0 to 86400");
  // Whole steps counted as integers, so float sums neither skip nor add a sliver of a step.
  const double tenths = *seconds / kMaxStep;
  const double whole =
      std::abs(tenths - std::round(tenths)) < 1e-9 ? std::round(tenths) : std::floor(tenths);
  const double remainder = *seconds - whole * kMaxStep;
  StepProgress progress(s, *seconds);
  for (int64_t i = 0; i < int64_t(whole); ++i) {
    s.api.step(kMaxStep);
    if (!progress.go_on(double(i + 1) * kMaxStep)) return;
  }
  if (remainder > 1e-9) s.api.step(remainder);
}

void sounds_cmd(Session& s, std::string_view args) {
  const auto w = expect_words(args, 1, 1);
  if (w[0] != "on" && w[0] != "off") throw UsageError();
  s.out.show_sounds(w[0] == "on");
}

}  // namespace

void register_session_commands(CommandTable& table) {
  table.add({"help", "", "list the driver commands", help_cmd});
  table.add({"quit", "", "end the session", quit_cmd});
  table.add({"setting", "KEY [VALUE]", "show a setting, or set it to VALUE", setting_cmd});
  table.add({"step", "SECONDS", "advance game time in steps of at most 0.1 s", step_cmd});
  table.add(
      {"sounds", "on|off", "show the sounds the game plays, or stop showing them", sounds_cmd});
}

}  // namespace kel::console
