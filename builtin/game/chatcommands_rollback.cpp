// "rollback_check" and "rollback": who changed a node, and undoing a player's changes.
#include <algorithm>
#include <cstdint>
#include <map>

#include "builtin/game/chatcommands.hpp"
#include "builtin/game/chatcommands_builtin.hpp"
#include "builtin/game/chatcommands_parse.hpp"
#include "platform/core/text.hpp"

namespace builtin::game {

namespace {

using kel::CmdResult;

// The highest accepted limit: 100 passes, 101 is refused before anything is armed.
constexpr size_t kMaxCheckLimit = 100;
constexpr size_t kMaxRevertLines = 100;

// The initial values are the defaults of "rollback_check"; an argument that is left out keeps its
// value here. The numbers stay doubles, as digits_value gives them, until run_check converts them
// for the engine.
struct NodeCheck {
  double range = 0, seconds = 86400, limit = 5;
};

// The checks armed by "rollback_check", by player; the next punch of that player runs it.
struct RollbackPunchCallbacks {
  std::map<std::string, NodeCheck> armed;
};

bool recording(kel::EngineApi& api) {
  return api.settings.get_bool_or("enable_rollback_recording", false);
}

// Caps before the cast, because a double beyond the int64_t range has no defined conversion. A
// typed 1e19 written out in digits becomes 4e18, which fits below the maximum of about 9.2e18.
int64_t to_count(double v) { return static_cast<int64_t>(std::min(v, 4.0e18)); }

// Index just past the digits that begin at i, or i itself when there are none, so the caller's
// substr is then empty.
size_t digits_end(const std::string& s, size_t i) {
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
  return i;
}
size_t blanks_end(const std::string& s, size_t i) {
  while (i < s.size() && s[i] == ' ') ++i;
  return i;
}

// Runs from the punch callback, after the command has already returned, so its results and errors
// go out as chat lines instead of a CmdResult.
void run_check(kel::EngineApi& api, const std::string& name, kel::NodePos pos,
               const NodeCheck& check) {
  api.chat_send_player(name, "Checking " + kel::pos_to_string(pos) + "...");
  const auto actions = api.rollback_get_node_actions(pos, to_count(check.range),
                                                     to_count(check.seconds), size_t(check.limit));
  // No value means the engine refused the query, which is told apart from an empty list, where
  // nothing was found.
  if (!actions) {
    api.chat_send_player(name, "Rollback functions are disabled");
    return;
  }
  if (actions->empty()) {
    api.chat_send_player(name, "Nobody has touched the specified location in " +
                                   kel::fmt_num(check.seconds) + " seconds");
    return;
  }
  // Read once, so that the ages in all lines are measured from the same moment.
  const int64_t now = api.time_now();
  // Walks the list backwards: the last entry the engine returned is printed first.
  for (auto it = actions->rbegin(); it != actions->rend(); ++it)
    api.chat_send_player(
        name, kel::format("%s %s %s -> %s %lld seconds ago.", kel::pos_to_string(it->pos).c_str(),
                          it->actor.c_str(), it->oldnode.name.c_str(), it->newnode.name.c_str(),
                          static_cast<long long>(now - it->time)));
}

// Only arms a check; the lookup waits for the caller's next punch, which supplies the position.
CmdResult rollback_check(kel::EngineApi& api, const std::string& caller, const std::string& param) {
  if (!recording(api)) return CmdResult::failure("Rollback functions are disabled.");
  // The first run of digits is the range; then blanks and digits the seconds, then the limit.
  NodeCheck check;
  // Text before the first digit is skipped, and without digits the defaults stand. "3 600 10"
  // gives range 3, seconds 600, limit 10. In "10x20" the x stops the scan, so range is 10 and the
  // other two keep their defaults.
  if (const size_t start = param.find_first_of("0123456789"); start != std::string::npos) {
    size_t end = digits_end(param, start);
    check.range = *digits_value(param.substr(start, end - start));
    size_t at = blanks_end(param, end);
    end = digits_end(param, at);
    if (const auto s = digits_value(param.substr(at, end - at))) check.seconds = *s;
    at = blanks_end(param, end);
    end = digits_end(param, at);
    if (const auto l = digits_value(param.substr(at, end - at))) check.limit = *l;
  }
  if (check.limit > double(kMaxCheckLimit)) return CmdResult::failure("That limit is too high!");
  // A second command before the punch replaces the armed check, so a player has at most one.
  api.table<RollbackPunchCallbacks>().armed.insert_or_assign(caller, check);
  return CmdResult::success("Punch a node (range=" + kel::fmt_num(check.range) +
                            ", seconds=" + kel::fmt_num(check.seconds) +
                            "s, limit=" + kel::fmt_num(check.limit) + ")");
}

CmdResult rollback(kel::EngineApi& api, const std::string& caller, const std::string& param) {
  if (!recording(api)) return CmdResult::failure("Rollback functions are disabled.");
  std::optional<std::string> actor;
  size_t after = 0;
  // Looks for the first colon with a non-blank character after it; the actor runs from there to
  // the next blank. ":player:bob 30" gives "player:bob", since later colons belong to the actor.
  for (size_t at = param.find(':'); at != std::string::npos; at = param.find(':', at + 1)) {
    if (at + 1 >= param.size() || param[at + 1] == ' ') continue;
    // find returns npos when no blank follows; min turns that into the end of the text.
    after = std::min(param.find(' ', at + 1), param.size());
    actor = param.substr(at + 1, after - at - 1);
    break;
  }
  // The plain form: the first word is a player name and gets the "player:" prefix. "bob 120"
  // becomes actor "player:bob" with 120 seconds.
  if (!actor) {
    const size_t start = param.find_first_not_of(' ');
    if (start == std::string::npos)
      return CmdResult::failure(std::string("Invalid parameters. See /help rollback") +
                                " and /help rollback_check.");
    after = std::min(param.find(' ', start), param.size());
    actor = "player:" + param.substr(start, after - start);
  }
  const size_t at = blanks_end(param, after);
  const double seconds = digits_value(param.substr(at, digits_end(param, at) - at)).value_or(60);

  api.chat_send_player(
      caller, "Reverting actions of " + *actor + " since " + kel::fmt_num(seconds) + " seconds.");
  // The revert's own writes are the caller's changes, so they can be checked and undone too.
  const kel::ActorScope scope(api, "player:" + caller);
  const kel::RevertResult result = api.rollback_revert_actions_by(*actor, to_count(seconds));
  std::string reply;
  // Up to 100 lines are sent in full; a longer log is replaced as a whole, not cut. The verdict
  // follows either way.
  if (result.lines.size() > kMaxRevertLines) {
    reply = "(log is too long to show)\n";
  } else {
    for (const auto& line : result.lines) reply += line + "\n";
  }
  reply += std::string("Reverting actions ") + (result.ok ? "succeeded." : "FAILED.");
  return {result.ok, reply};
}

}  // namespace

// The callbacks keep a reference to api, so it must outlive them.
void register_rollback_commands(kel::EngineApi& api) {
  api.on_punchnode.add(
      api.mods.current_origin(),
      [&api](kel::NodePos pos, kel::Node, kel::Object* puncher, std::optional<kel::PointedThing>) {
        if (!puncher) return;
        const std::string name = puncher->get_player_name();
        auto& armed = api.table<RollbackPunchCallbacks>().armed;
        const auto it = armed.find(name);
        if (it == armed.end()) return;
        // Copied first, because erasing the entry ends the life of what it refers to. Erasing
        // before the run makes one command good for one punch.
        const NodeCheck check = it->second;
        armed.erase(it);
        run_check(api, name, pos, check);
      });
  register_chatcommand(
      api, "rollback_check",
      {.params = "[<range>] [<seconds>] [limit]",
       .description = std::string("Check who has last touched a node or near it,") +
                      " max. <seconds> ago (default range=0," + " seconds=86400=24h, limit=5)",
       .privs = {"rollback"},
       .func = [&api](const std::string& caller, const std::string& param) {
         return rollback_check(api, caller, param);
       }});
  register_chatcommand(api, "rollback",
                       {.params = "<player name> [<seconds>] | :<actor> [<seconds>]",
                        .description = "revert actions of a player; default for <seconds> is 60",
                        .privs = {"rollback"},
                        .func = [&api](const std::string& caller, const std::string& param) {
                          return rollback(api, caller, param);
                        }});
}

}  // namespace builtin::game
