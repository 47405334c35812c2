#pragma once
// The inventory screen: each player's inventory form becomes a screen of pages (the craft
// grid, the craft guide, and pages other mods add) with a searchable list of every item.
#include "platform/script/mods.hpp"

namespace mods::inventory_screen {

kel::ModDef mod_def();

}  // namespace mods::inventory_screen
