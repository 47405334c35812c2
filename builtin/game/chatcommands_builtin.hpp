#pragma once
// The groups of built-in chat commands, each registered by its own file.
#include "platform/api/engine_api.hpp"

namespace builtin::game {

void register_help_command(kel::EngineApi& api);
void register_admin_command(kel::EngineApi& api);
// "privs", "grant", "grantme", "revoke", "setpassword", "clearpassword", "auth_reload".
void register_account_commands(kel::EngineApi& api);
void register_last_login_command(kel::EngineApi& api);
void register_me_command(kel::EngineApi& api);
// "teleport", "set", "emergeblocks", "deleteblocks", "mods".
void register_world_commands(kel::EngineApi& api);
// "give", "giveme", "spawnentity", "pulverize".
void register_item_commands(kel::EngineApi& api);
// "rollback_check", "rollback", and the punch callback that runs an armed check.
void register_rollback_commands(kel::EngineApi& api);
// "status", "time", "days", "shutdown".
void register_server_commands(kel::EngineApi& api);
// "ban", "unban", "kick".
void register_moderation_commands(kel::EngineApi& api);
void register_clearobjects_command(kel::EngineApi& api);
// "msg", "die".
void register_msg_die_commands(kel::EngineApi& api);

}  // namespace builtin::game
