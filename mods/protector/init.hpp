#pragma once
// The protection mod `protector`: protector blocks claim a cube of the world for their owner
// and the members the owner names; it answers the engine's protection query.
#include "platform/script/mods.hpp"

namespace mods::protector {

kel::ModDef mod_def();

}  // namespace mods::protector
