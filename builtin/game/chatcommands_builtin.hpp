#pragma once
// The groups of built-in chat commands, each registered by its own file.
#include "platform/api/engine_api.hpp"

namespace builtin::game {

void register_help_command(kel::EngineApi& api);
void register_admin_command(kel::EngineApi& api);
// "privs", "grant", "grantme", "revoke", "setpassword", "clearpassword", "auth_reload".
void register_account_commands(kel::EngineApi& api);
void register_last_login_command(kel::EngineApi& api);

}  // namespace builtin::game
