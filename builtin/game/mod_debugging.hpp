#pragma once
// The recipe checker: records the craft recipes and aliases that mods register and, on the
// first server step, logs recipes that name items nobody registered. It changes no
// registration.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/api/engine_api.hpp"

namespace builtin::game {

struct RecordedRecipe {
  kel::CraftRecipe recipe;
  std::string from;  // where it was registered, shown after an error line
};

struct ModDebugging {
  std::vector<RecordedRecipe> recipes;         // those with an output, in registration order
  std::map<std::string, std::string> aliases;  // alias name as registered -> target
};

// Quotes and one leading ":" removed, then the first run of non-blanks ("farming:straw 3"
// gives "farming:straw"); a text without one stays as it is then. Absent stays absent.
std::optional<std::string> strip_name(const std::optional<std::string>& name);

// Loads the module: wraps the craft and alias registrations and schedules the check.
void load_mod_debugging(kel::EngineApi& api);

// The check of every recorded recipe (run once by the delayed call of the load).
void check_recipes(kel::EngineApi& api);

}  // namespace builtin::game
