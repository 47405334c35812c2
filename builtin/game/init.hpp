#pragma once
// The server load order: the runtime's modules in the fixed order the game start needs.
#include "platform/api/engine_api.hpp"

namespace builtin::game {

// Runs the load order once; raises kel::ScriptError when a module cannot load.
void init(kel::EngineApi& api);

}  // namespace builtin::game
