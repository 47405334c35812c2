#pragma once
// Bed spawn records: each player's bed spawn kept as a key-value record ("p_<name>_beds" in
// the default database), read and written for the beds package through its table.
#include "platform/script/mods.hpp"

namespace mods::beds {

kel::ModDef mod_def();

}  // namespace mods::beds
