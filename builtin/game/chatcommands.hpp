#pragma once
// Chat commands: the registry, the dispatcher that runs "/name params" messages, and the
// built-in commands.
#include <string>

#include "platform/api/engine_api.hpp"

namespace builtin::game {

// Stores the command under the name, replacing an earlier one. Records the loading mod
// ("??" outside mod loading). Raises kel::ScriptError for a definition without a function.
void register_chatcommand(kel::EngineApi& api, const std::string& name, kel::ChatCommandDef def);

// Loads the module: registers the dispatcher as a chat-message callback, then the built-in
// commands in their fixed order.
void load_chatcommands(kel::EngineApi& api);

}  // namespace builtin::game
