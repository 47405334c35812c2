// "status", "time", "days" and "shutdown".
#include <cmath>

#include "builtin/game/chatcommands.hpp"
#include "builtin/game/chatcommands_builtin.hpp"
#include "builtin/game/chatcommands_parse.hpp"
#include "platform/core/text.hpp"

namespace builtin::game {

namespace {

using kel::CmdResult;

// "H:M" with both parts digits only.
std::optional<std::pair<double, double>> hour_minute(const std::string& param) {
  // Splits at the first colon, so "1:2:3" leaves "2:3" as the minutes and is refused for its
  // second colon. An empty part, as in "5:", is refused too. With both parts known to be digits,
  // the results of digits_value can be read directly.
  const size_t colon = param.find(':');
  if (colon == std::string::npos) return std::nullopt;
  const std::string h = param.substr(0, colon), m = param.substr(colon + 1);
  const auto all_digits = [](const std::string& s) {
    return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos;
  };
  if (!all_digits(h) || !all_digits(m)) return std::nullopt;
  return std::pair{*digits_value(h), *digits_value(m)};
}

// Without an argument it reads the clock; otherwise it tries "H:M" first and then a plain number
// on a scale of 24000 to the day.
CmdResult time(kel::EngineApi& api, const std::string& caller, const std::string& param) {
  if (param.empty()) {
    // A time set to a whole minute is stored as a fraction just below it: nudged, so that
    // "/time 13:05" reads back as 13:05.
    const int minutes = static_cast<int>(std::floor(api.get_timeofday() * 1440 + 1e-6));
    return CmdResult::success(kel::format("Current time is %d:%02d", minutes / 60, minutes % 60));
  }
  // Checked here and not at registration, so that reading the time needs no privilege and only
  // setting it does.
  if (!api.check_player_privs(caller, {"settime"}).ok)
    return CmdResult::failure(std::string("You don't have permission to run this command ") +
                              "(missing privilege: settime).");
  if (const auto hm = hour_minute(param)) {
    const auto [hour, minute] = *hm;
    // Only the upper bounds need a test, as digits alone cannot spell a negative number.
    if (hour > 23) return CmdResult::failure("Invalid hour (must be between 0 and 23 inclusive).");
    if (minute > 59)
      return CmdResult::failure("Invalid minute (must be between 0 and 59 inclusive).");
    // The engine takes the time as a fraction of a day: 13:05 is 785 of 1440 minutes, about 0.545.
    api.set_timeofday((60 * hour + minute) / 1440);
    api.log.action(kel::format("%s sets time to %d:%02d", caller.c_str(), int(hour), int(minute)));
    return CmdResult::success("Time of day changed.");
  }
  const auto number = kel::parse_number(param);  // NaN and infinity are no time
  if (!number) return CmdResult::failure("Invalid time.");
  // Numbers beyond one day wrap around: 30000 becomes 6000, a quarter of the day. fmod keeps the
  // sign of its first operand, so -6000 stays negative and is lifted to 18000, which is stored as
  // 0.75.
  double t = std::fmod(*number, 24000);
  if (t < 0) t += 24000;
  api.set_timeofday(t / 24000);
  // The log shows the number as typed, before wrapping.
  api.log.action(caller + " sets time to " + kel::fmt_num(*number));
  return CmdResult::success("Time of day changed.");
}

}  // namespace

// The handlers hold api by reference, so it must outlive the registered commands. Of these four,
// "shutdown" is the one registered with a privilege.
void register_server_commands(kel::EngineApi& api) {
  register_chatcommand(api, "status",
                       {.params = "",
                        .description = "Print server status",
                        .func = [&api](const std::string& caller, const std::string&) {
                          return CmdResult::success(api.get_server_status(caller));
                        }});
  register_chatcommand(api, "time",
                       {.params = "<0..23>:<0..59> | <0..24000>",
                        .description = "set time of day",
                        .func = [&api](const std::string& caller, const std::string& param) {
                          return time(api, caller, param);
                        }});
  register_chatcommand(
      api, "days",
      {.params = "",
       .description = "Display day count",
       .func = [&api](const std::string&, const std::string&) {
         return CmdResult::success("Current day is " + std::to_string(api.get_day_count()));
       }});
  register_chatcommand(api, "shutdown",
                       {.params = "",
                        .description = "shutdown server",
                        .privs = {"server"},
                        .func = [&api](const std::string& caller, const std::string&) {
                          // Logged before the request, so the log names who asked for the
                          // shutdown.
                          api.log.action(caller + " shuts down server");
                          api.request_shutdown();
                          api.chat_send_all("*** Server shutting down (operator request).");
                          // The broadcast already reaches the caller, so there is no separate
                          // reply.
                          return CmdResult::none();
                        }});
}

}  // namespace builtin::game
