#pragma once
// The game's mods, compiled in: each adds its definition (name, dependencies, load function)
// to the engine's catalogue, and the engine loads them in dependency order.
#include "platform/script/mods.hpp"

namespace mods {

void register_catalogue(kel::Mods& catalogue);

}  // namespace mods
