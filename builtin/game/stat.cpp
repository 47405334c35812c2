/*
 * Reads the engine's action counters and presents them in two ways: as a form opened by the "stat"
 * command and as log lines written when a player leaves. One table of counters drives both, so a
 * row added there appears in the form and in the log. The counters are only read here, through
 * keys such as "player|dig|" plus the player's name, or "total|dig" for the sum shown on servers.
 */
#include "builtin/game/stat.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "builtin/game/chatcommands.hpp"
#include "platform/core/text.hpp"

namespace builtin::game {

namespace {

// The counter is the key part used in api.stats; the caption goes into the form unescaped, so it
// must hold no form syntax such as "]" or ";".
struct Shown {
  const char* counter;
  const char* caption;
};

constexpr std::array<Shown, 11> kShown{{{"chat", "Messages"},
                                        {"craft", "Crafted"},
                                        {"damage", "Damage"},
                                        {"die", "Deaths"},
                                        {"dig", "Digged"},
                                        {"drop", "Dropped"},
                                        {"join", "Join"},
                                        {"move", "Traveled"},
                                        {"place", "Placed"},
                                        {"punch", "Punches"},
                                        {"use", "Uses"}}};

// Largest first, because number_to_si takes the first power the value reaches; in reverse order
// 2e9 would come out as "2000000.000 k".
constexpr std::array<std::pair<const char*, double>, 8> kPrefixes{{{"Y", 1e24},
                                                                   {"Z", 1e21},
                                                                   {"E", 1e18},
                                                                   {"P", 1e15},
                                                                   {"T", 1e12},
                                                                   {"G", 1e9},
                                                                   {"M", 1e6},
                                                                   {"k", 1e3}}};

double player_counter(kel::EngineApi& api, const std::string& counter, const std::string& name) {
  return api.stats.get("player|" + counter + "|" + name);
}

std::string label(double x, double y, const std::string& text) {
  return "label[" + kel::fmt_num(x) + "," + kel::fmt_num(y) + ";" + text + "]";
}

}  // namespace

std::string number_to_si(double value, int precision) {
  // A negative precision would make "%.*f" fall back to six decimals, so the range is forced
  // first.
  precision = std::clamp(precision, 0, 20);
  for (const auto& [symbol, power] : kPrefixes)
    if (std::abs(value) >= power) return kel::format("%.*f %s", precision, value / power, symbol);
  // The prefix is chosen before this rounding, so 999.2 becomes "1000" and not "1.000 k". A value
  // such as -0.4 rounds up to negative zero, which the next line turns into plain zero.
  double up = std::ceil(value);
  if (up == 0) up = 0;  // no "-0"
  return kel::format("%.0f", up);
}

std::string stat_formspec(kel::EngineApi& api, const std::string& name) {
  // A single-player game has no "Total" column, so the form and its underline are narrower.
  const bool single = api.is_singleplayer();
  std::string form = single ? "size[3.2,4.6]" : "size[4.9,4.6]";
  double y = -0.1;
  form += label(0.25, y, "Stat") + label(1.8, y, single ? "Value" : "Player");
  if (!single) form += label(3.5, y, "Total");
  form += "label[-.25,0;" + std::string(single ? 45 : 60, '_') + "]";
  y += 0.2;
  for (const auto& s : kShown) {
    // The first row stands at 0.5 and the eleventh at 4.5, just inside the height of 4.6; another
    // counter needs a taller form.
    y += 0.4;
    form += label(0.25, y, s.caption) +
            label(1.8, y, number_to_si(player_counter(api, s.counter, name)));
    if (!single)
      form += label(3.5, y, number_to_si(api.stats.get(std::string("total|") + s.counter)));
  }
  return form;
}

void load_stat(kel::EngineApi& api) {
  // The callback keeps a reference to api, which must outlive the registration.
  api.on_leaveplayer.add(api.mods.current_origin(), [&api](const std::string& name, bool) {
    const kel::LogLevel level = api.is_singleplayer() ? kel::LogLevel::action : kel::LogLevel::info;
    for (const auto& s : kShown) {
      const double v = player_counter(api, s.counter, name);
      // Counters at 0 or 1 are left out of the log.
      if (v > 1)
        api.log.write(level, "leave stat: " + name + " : " + s.counter + " = " + kel::fmt_num(v));
    }
  });
}

void register_stat_command(kel::EngineApi& api) {
  register_chatcommand(api, "stat",
                       {.params = "[name]",
                        .description = "show in-game action statistics",
                        .func = [&api](const std::string& caller, const std::string& param) {
                          // Without a parameter the caller's own figures are shown, and the
                          // connection test is skipped.
                          const std::string target = param.empty() ? caller : param;
                          if (!param.empty() && !api.is_connected(param))
                            return kel::CmdResult::failure("No such player.");
                          api.show_formspec(caller, "stat", stat_formspec(api, target));
                          return kel::CmdResult::none();
                        }});
}

}  // namespace builtin::game
