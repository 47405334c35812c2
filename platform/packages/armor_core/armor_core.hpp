#pragma once
// The armour core: the standard armour sets (helmet, chestplate, leggings and boots of every
// material in the armour mod's material table) and the shields built from the same table. The
// worn-armour mod runs it while it loads.
#include <string>
#include <utility>
#include <vector>

#include "platform/api/engine_api.hpp"
#include "platform/script/mods.hpp"

namespace kel::packages::armor_core {

// Material key -> craft item, as the armour mod's configuration left it.
using Materials = std::vector<std::pair<std::string, std::string>>;

// What the armour mod hands the core (api.table<CoreTable>()).
struct CoreTable {
  Materials materials;
};

// Registers "armor:<part>_<key>" for every material with a known rating (the mod "armor" must
// be loading), each with its recipe.
void register_standard_sets(EngineApi& api, const Materials& materials);

// The shields package as the mod "shields": "shields:shield_<key>" for each material.
ModDef shields_mod_def();

}  // namespace kel::packages::armor_core
