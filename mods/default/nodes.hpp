#pragma once
// The node catalogue, one file per family of nodes; load_nodes registers them in this order.
#include "platform/api/engine_api.hpp"

namespace mods::default_ {

// Stone, soils, sand, snow and ice (nodes_stone.cpp).
void register_stone_and_soil_nodes(kel::EngineApi& api);
// Trees, leaves, ores and mineral blocks (nodes_trees.cpp).
void register_tree_and_ore_nodes(kel::EngineApi& api);
// Plants, corals and liquids (nodes_plants.cpp).
void register_plant_coral_liquid_nodes(kel::EngineApi& api);
// The torch, and the ladders, fences, glass, rail and decorative blocks (nodes_building.cpp).
void register_torch(kel::EngineApi& api);
// Chest, locked chest, bookshelf and the wall signs (nodes_containers.cpp).
void register_containers_and_signs(kel::EngineApi& api);
void register_ladders_to_cloud(kel::EngineApi& api);

}  // namespace mods::default_
