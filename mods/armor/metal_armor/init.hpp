#pragma once
// The metal armour: helmets, chestplates, leggings, boots and (with the shields) shields of
// the machine metals.
#include "platform/script/mods.hpp"

namespace mods::metal_armor {

kel::ModDef mod_def();

}  // namespace mods::metal_armor
