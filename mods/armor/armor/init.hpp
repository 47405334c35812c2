#pragma once
// Worn armour: six armour slots per player whose pieces set the armour groups and movement,
// wear as the player is hurt, and go to the bones at death.
#include "platform/script/mods.hpp"

namespace mods::armor {

kel::ModDef mod_def();

}  // namespace mods::armor
