#pragma once
// The dye package: one dye item per colour, in the namespace "dye:". Recipes of other mods
// (the potions, the hazmat suit) name them.
#include "platform/api/engine_api.hpp"
#include "platform/script/mods.hpp"

namespace kel::packages::dye {

// The package as the mod "dye", so that the mod folder query finds it.
ModDef mod_def();

}  // namespace kel::packages::dye
