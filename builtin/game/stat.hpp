#pragma once
// Player statistics: the engine's counters shown in a form and logged when a player leaves.
#include <string>

#include "platform/api/engine_api.hpp"

namespace builtin::game {

// The value with an SI prefix ("1.234 M"), `precision` decimals; below 1000 the value rounded
// up to a whole number ("13").
std::string number_to_si(double value, int precision = 3);

// The statistics form of the player: two columns in a single-player game, three (with the
// totals) otherwise.
std::string stat_formspec(kel::EngineApi& api, const std::string& name);

// Loads the module: the leave log.
void load_stat(kel::EngineApi& api);

// The "stat" command.
void register_stat_command(kel::EngineApi& api);

}  // namespace builtin::game
