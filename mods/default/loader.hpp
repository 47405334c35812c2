#pragma once
// The parts of the base world's load sequence, one per file of the mod, in the order the
// loader runs them (init.cpp).
#include "mods/default/table.hpp"
#include "platform/core/value.hpp"

namespace mods::default_ {

// The loader's own fields: the form fragments, the hotbar builder and the survival form.
void set_form_fields(Table& t);
// Node sound-table builders and the shared helpers (functions.cpp, sounds.cpp).
void load_functions(kel::EngineApi& api);
void install_sound_builders(kel::EngineApi& api);
// The periodic rules (functions_rules.cpp); the grass rules only with the weather flag off.
void register_periodic_rules(kel::EngineApi& api);
// Tree growth: the saplings' timer hook and protected placing (trees.cpp).
void load_trees(kel::EngineApi& api);
// The node catalogue (nodes.cpp and the nodes_*.cpp tables).
void load_nodes(kel::EngineApi& api);
// The hand and the 24 tools (tools.cpp).
void load_tools(kel::EngineApi& api);
// Map generation: generator aliases, the layer table, ores, biomes, decorations and the
// choice among them by the world's generator (mapgen.cpp and the mapgen_*.cpp tables).
void load_mapgen(kel::EngineApi& api);
// The layered generator's table as it is stored in "mg_params".
kel::Value layer_table();
void define_ores(kel::EngineApi& api);
void define_biomes(kel::EngineApi& api);
void define_decorations(kel::EngineApi& api);
// The craft recipes (crafting.cpp), after everything they name.
void load_crafting(kel::EngineApi& api);
// Item aliases: the old names (aliases.cpp), and names of items this game lacks (last).
void load_aliases(kel::EngineApi& api);
void load_missing_item_aliases(kel::EngineApi& api);

}  // namespace mods::default_
