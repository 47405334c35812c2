#pragma once
// Test nodes and items for trying the default item and node interactions by hand and in
// scenarios: kept out of real games (load it with the setting "load_mod_testnodes = true").
#include "platform/script/mods.hpp"

namespace mods::testnodes {

kel::ModDef mod_def();

}  // namespace mods::testnodes
