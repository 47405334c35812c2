#pragma once
// The armour stand: a node that holds one piece for each element and shows them on a display
// entity standing in it; the locked stand keeps them for its owner.
#include "platform/api/engine_api.hpp"
#include "platform/script/mods.hpp"

namespace mods::armor_stand {

kel::ModDef mod_def();

// The first display found within 0.5 of pos (removing every further one), or nothing.
kel::Object* get_stand_object(kel::EngineApi& api, kel::Vec3 pos);
// Redraws (or makes, or removes) the display of the stand at pos.
void update_entity(kel::EngineApi& api, kel::NodePos pos);
// What an explosion does to a stand: the display goes and comes back a second later.
void on_blast(kel::EngineApi& api, kel::NodePos pos);

}  // namespace mods::armor_stand
