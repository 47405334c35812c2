#pragma once
// The starter kit: with the setting "give_initial_stuff" on, a new player gets torches and
// steel tools, and every respawn some torches and a wooden pickaxe.
#include "platform/script/mods.hpp"

namespace mods::give_initial_stuff {

kel::ModDef mod_def();

}  // namespace mods::give_initial_stuff
