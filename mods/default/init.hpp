#pragma once
// The base world: the mod `default` with the shared table, the node catalogue, the hand and
// tools and the item aliases. Almost every other mod depends on it.
#include "platform/script/mods.hpp"

namespace mods::default_ {

kel::ModDef mod_def();

}  // namespace mods::default_
