#pragma once
// The entry point: the first game code the engine runs in each start mode.
#include "platform/api/engine_api.hpp"

namespace builtin {

// Prepares what every start mode shares and loads what the engine's start mode asks for
// ("game": the server load order). Raises kel::ScriptError for an unknown start mode.
void init(kel::EngineApi& api);

}  // namespace builtin
