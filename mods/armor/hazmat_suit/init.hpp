#pragma once
// The hazmat suit: one piece covering every element, with its five component items.
#include "platform/script/mods.hpp"

namespace mods::hazmat_suit {

kel::ModDef mod_def();

}  // namespace mods::hazmat_suit
