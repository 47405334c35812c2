#include "builtin/game/chatcommands.hpp"

#include <string_view>
#include <utility>

#include "builtin/game/chatcommands_builtin.hpp"
#include "builtin/game/stat.hpp"
#include "platform/core/text.hpp"

namespace builtin::game {

namespace {

struct ParsedCommand {
  std::string name;
  std::string param;
};

// "/" directly followed by a non-blank; the name runs to the next blank, blanks after it
// are skipped, and the rest is the parameter as typed.
std::optional<ParsedCommand> parse_command(std::string_view message) {
  if (message.size() < 2 || message[0] != '/' || message[1] == ' ') return std::nullopt;
  const size_t name_end = std::min(message.find(' ', 1), message.size());
  size_t param_start = name_end;
  while (param_start < message.size() && message[param_start] == ' ') ++param_start;
  return ParsedCommand{std::string(message.substr(1, name_end - 1)),
                       std::string(message.substr(param_start))};
}

bool dispatch(kel::EngineApi& api, const std::string& name, const std::string& message) {
  const auto parsed = parse_command(message);
  if (!parsed) return false;
  const auto it = api.registered_chatcommands.find(parsed->name);
  if (it == api.registered_chatcommands.end()) return false;
  // A copy: the command may register commands (or itself) again while it runs.
  const kel::ChatCommandDef def = it->second;
  const auto check = api.check_player_privs(name, def.privs);
  if (!check.ok) {
    api.chat_send_player(name,
                         "You don't have permission to run this command (missing privileges: " +
                             kel::join(check.missing, ", ") + ")");
    return true;
  }
  kel::CmdResult result;
  // An error the command raises is logged with its mod; the message is still handled, so
  // it is never shown as chat.
  api.run_callback(def.mod_origin, [&] { result = def.func(name, parsed->param); });
  if (result.message) api.chat_send_player(name, *result.message);
  return true;
}

// The built-in commands, in their fixed order.
void register_builtin_commands(kel::EngineApi& api) {
  register_me_command(api);
  register_admin_command(api);
  register_help_command(api);
  register_account_commands(api);
  register_world_commands(api);
  register_item_commands(api);
  register_rollback_commands(api);
  register_server_commands(api);
  register_moderation_commands(api);
  register_clearobjects_command(api);
  register_msg_die_commands(api);
  register_last_login_command(api);
  register_stat_command(api);
}

}  // namespace

void register_chatcommand(kel::EngineApi& api, const std::string& name, kel::ChatCommandDef def) {
  if (!def.func)
    throw kel::ScriptError("register_chatcommand: command " + kel::quote_q(name) +
                           " has no function");
  def.mod_origin = api.mods.current_origin();
  api.registered_chatcommands.insert_or_assign(name, std::move(def));
}

void load_chatcommands(kel::EngineApi& api) {
  api.on_chat_message.add(api.mods.current_origin(),
                          [&api](const std::string& name, const std::string& message) {
                            return dispatch(api, name, message);
                          });
  // No profiling package exists; its chat-command hook would be called here, before the
  // first built-in command.
  register_builtin_commands(api);
}

}  // namespace builtin::game
