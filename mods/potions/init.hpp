#pragma once
// The potions: drinkable nodes that change a player's movement for a time or heal, hurt,
// refill or drain breath over some seconds, with the "effect" command and the brewing recipes.
#include "platform/script/mods.hpp"

namespace mods::potions {

kel::ModDef mod_def();

}  // namespace mods::potions
