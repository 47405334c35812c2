// "me", "msg" and "die".
#include "builtin/game/chatcommands.hpp"
#include "builtin/game/chatcommands_builtin.hpp"
#include "platform/core/text.hpp"

namespace builtin::game {

namespace {

using kel::CmdResult;

// Lists the characters by hand, so the result does not depend on the locale and bytes of a UTF-8
// name are never taken for white space.
bool is_white(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

CmdResult msg(kel::EngineApi& api, const std::string& caller, const std::string& param) {
  // The whole parameter: a run of non-white-space, one white-space character, the message.
  size_t end = 0;
  while (end < param.size() && !is_white(param[end])) ++end;
  // An end of 0 means an empty parameter or one that starts with white space. The second test
  // covers a missing separator and an empty message: for "bob " end is 3 and the size 4, so it
  // fails, while "bob hi" gives "bob" and "hi". Further white space after the separator stays in
  // the message.
  if (end == 0 || end + 1 >= param.size())
    return CmdResult::failure("Invalid usage, see /help msg.");
  const std::string to = param.substr(0, end);
  const std::string text = param.substr(end + 1);
  if (!api.is_connected(to)) return CmdResult::failure("The player " + to + " is not online.");
  // The log line gets the message with control characters escaped, while the recipient gets it as
  // typed. It is written only once the recipient is known to be online.
  api.log.action("PM from " + caller + " to " + to + ": " + kel::escape_control(text));
  api.chat_send_player(to, "PM from " + caller + ": " + text);
  return CmdResult::success("Message sent.");
}

}  // namespace

void register_me_command(kel::EngineApi& api) {
  register_chatcommand(api, "me",
                       {.params = "<action>",
                        .description = "chat action (eg. /me orders a pizza)",
                        .privs = {"shout"},
                        .func = [&api](const std::string& caller, const std::string& param) {
                          // The caller sees the line through the broadcast like everybody else, so
                          // the command itself returns no reply. An empty action is still sent, as
                          // the name alone.
                          api.chat_send_all("* " + caller + " " + param);
                          return CmdResult::none();
                        }});
}

void register_msg_die_commands(kel::EngineApi& api) {
  register_chatcommand(api, "msg",
                       {.params = "<name> <message>",
                        .description = "Send a private message",
                        .privs = {"shout"},
                        .func = [&api](const std::string& caller, const std::string& param) {
                          return msg(api, caller, param);
                        }});
  register_chatcommand(api, "die",
                       {.params = "",
                        .description = "Kills yourself.",
                        .func = [&api](const std::string& caller, const std::string&) {
                          kel::Player* player = api.get_player_by_name(caller);
                          // A caller without a player object has nothing to kill, so neither the
                          // health nor the "suicide" count is touched. This test must stay ahead
                          // of set_hp, which goes through the pointer.
                          if (!player) return CmdResult::none();
                          player->set_hp(0);
                          api.stats.add("suicide", caller);
                          return CmdResult::none();
                        }});
}

}  // namespace builtin::game
