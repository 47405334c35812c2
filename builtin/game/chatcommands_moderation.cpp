// "ban", "unban" and "kick".
#include "builtin/game/chatcommands.hpp"
#include "builtin/game/chatcommands_builtin.hpp"
#include "builtin/game/chatcommands_parse.hpp"
#include "platform/core/text.hpp"

namespace builtin::game {

namespace {

using kel::CmdResult;

CmdResult ban(kel::EngineApi& api, const std::string& caller, const std::string& param) {
  // Without a name the command changes nothing and shows the current bans, so this must come
  // before the online test, which would reject an empty name.
  if (param.empty()) return CmdResult::success("Ban list: " + api.bans.list_text());
  // Only a connected player can be banned here. An offline name is refused before the ban is
  // attempted.
  if (!api.is_connected(param)) return CmdResult::failure("No such player.");
  if (!api.ban_player(param)) return CmdResult::failure("Failed to ban player.");
  // Read only after the ban has succeeded, and used for both the log and the reply so that the two
  // agree.
  const std::string desc = api.bans.description(param);
  api.log.action(caller + " bans " + desc + ".");
  return CmdResult::success("Banned " + desc + ".");
}

// The parameter goes to the ban list unchanged, as a name or an IP address. There is no online
// test, so a player who is not connected can be unbanned.
CmdResult unban(kel::EngineApi& api, const std::string& caller, const std::string& param) {
  if (!api.bans.unban(param)) return CmdResult::failure("Failed to unban player/IP.");
  api.log.action(caller + " unbans " + kel::escape_control(param));
  return CmdResult::success("Unbanned " + param);
}

CmdResult kick(kel::EngineApi& api, const std::string& caller, const std::string& param) {
  // If the parameter does not split, all of it stays the name and no reason is passed on. An
  // absent reason is thus kept apart from an empty text.
  std::string name = param;
  std::optional<std::string> reason;
  // "sam spam bots" gives the name "sam" and the reason "spam bots". The strings are moved out of
  // nr, so nr must not be read after this block.
  if (auto nr = first_name_rest(param)) {
    name = std::move(nr->name);
    reason = std::move(nr->rest);
  }
  if (!api.kick_player(name, reason)) return CmdResult::failure("Failed to kick player " + name);
  std::string line = caller + " kicks " + name;
  // The reason is free text from the caller, so its control characters are escaped to keep the log
  // entry on one line. The player being kicked gets it unescaped.
  if (reason) line += " with reason \"" + kel::escape_control(*reason) + "\"";
  api.log.action(line);
  return CmdResult::success("Kicked " + name);
}

}  // namespace

void register_moderation_commands(kel::EngineApi& api) {
  register_chatcommand(api, "ban",
                       {.params = "<name>",
                        .description = "Ban IP of player",
                        .privs = {"ban"},
                        .func = [&api](const std::string& caller, const std::string& param) {
                          return ban(api, caller, param);
                        }});
  register_chatcommand(api, "unban",
                       {.params = "<name/ip>",
                        .description = "remove IP ban",
                        .privs = {"ban"},
                        .func = [&api](const std::string& caller, const std::string& param) {
                          return unban(api, caller, param);
                        }});
  register_chatcommand(api, "kick",
                       {.params = "<name> [reason]",
                        .description = "kick a player",
                        .privs = {"kick"},
                        .func = [&api](const std::string& caller, const std::string& param) {
                          return kick(api, caller, param);
                        }});
}

}  // namespace builtin::game
