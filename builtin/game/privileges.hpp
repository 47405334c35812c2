#pragma once
// The privilege registry: named rights that accounts hold and commands require.
#include <optional>
#include <string>

#include "platform/api/engine_api.hpp"

namespace builtin::game {

// Registers or replaces a privilege. Absent fields get their defaults: given to single-player
// games, description "(no description)". Raises kel::ScriptError for a name that the account
// file could not hold: empty, holding "," or ":" or a control character, or with white space
// at its ends.
void register_privilege(kel::EngineApi& api, const std::string& name, kel::PrivilegeDef def);
void register_privilege(kel::EngineApi& api, const std::string& name,
                        std::optional<std::string> description = std::nullopt);

// Loads the registry: the built-in privileges, in their fixed order.
void load_privileges(kel::EngineApi& api);

}  // namespace builtin::game
