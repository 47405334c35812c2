#pragma once
// Vessels: for now the drinking glass, which the potion recipes take; the other vessels and
// the shelf come with their own work.
#include "platform/script/mods.hpp"

namespace mods::vessels {

kel::ModDef mod_def();

}  // namespace mods::vessels
