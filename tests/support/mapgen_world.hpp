/*
 * Gives the map generator nodes to place and lets a test read back what it placed. The names in mg
 * are shared by the node registrations and the alias table, so both follow when a name changes.
 * MapgenWorld applies the settings, runs init(), registers the fixture nodes and only then enables
 * generation; from there a test calls at(), which emerges the block around a position and returns
 * the node's name.
 */
#pragma once
// A small node set for map generation tests, the generator aliases pointing at it, and a
// TestWorld with map generation enabled.
#include <initializer_list>
#include <map>
#include <memory>
#include <string>

#include "platform/api/engine_api.hpp"
#include "tests/support/test_world.hpp"

namespace kel::test {

namespace mg {
inline constexpr const char* stone = "mg:stone";
inline constexpr const char* dirt = "mg:dirt";
inline constexpr const char* grass = "mg:dirt_with_grass";
inline constexpr const char* sand = "mg:sand";
inline constexpr const char* water = "mg:water";
inline constexpr const char* desert_sand = "mg:desert_sand";
inline constexpr const char* desert_stone = "mg:desert_stone";
inline constexpr const char* snowy = "mg:dirt_with_snow";
inline constexpr const char* snow = "mg:snow";  // buildable_to dust
inline constexpr const char* snowblock = "mg:snowblock";
inline constexpr const char* ice = "mg:ice";
inline constexpr const char* gravel = "mg:gravel";
inline constexpr const char* ore = "mg:ore";
inline constexpr const char* clay = "mg:clay";
inline constexpr const char* log = "mg:log";  // facedir
inline constexpr const char* leaves = "mg:leaves";
inline constexpr const char* plant = "mg:plant";  // buildable_to, not walkable
inline constexpr const char* cactus = "mg:cactus";
}  // namespace mg

// Ore, clay and cactus get no alias here and are known by their mg names alone.
inline void register_mapgen_nodes(EngineApi& api) {
  const auto solid = [&](const char* name) { api.register_node(name, ItemDef{}); };
  for (const char* n :
       {mg::stone, mg::dirt, mg::grass, mg::sand, mg::desert_sand, mg::desert_stone, mg::snowy,
        mg::snowblock, mg::ice, mg::gravel, mg::ore, mg::clay, mg::leaves, mg::cactus})
    solid(n);
  ItemDef water;
  water.node.liquidtype = "source";
  water.node.walkable = false;
  water.node.buildable_to = true;
  api.register_node(mg::water, water);
  // Snow and plant share this definition and differ only by name, so a change made for one reaches
  // the other.
  ItemDef soft;
  soft.node.walkable = false;
  soft.node.buildable_to = true;
  soft.node.sunlight_propagates = true;
  api.register_node(mg::snow, soft);
  api.register_node(mg::plant, soft);
  ItemDef log;
  log.node.paramtype2 = "facedir";
  api.register_node(mg::log, log);
  // Several aliases share a target: the three tree aliases give mg:log, the three leaf aliases
  // mg:leaves, and apple and junglegrass both mg:plant. A test can't tell a pine from a jungle
  // tree by node name.
  const std::map<std::string, std::string> aliases{{"mapgen_stone", mg::stone},
                                                   {"mapgen_dirt", mg::dirt},
                                                   {"mapgen_dirt_with_grass", mg::grass},
                                                   {"mapgen_sand", mg::sand},
                                                   {"mapgen_water_source", mg::water},
                                                   {"mapgen_desert_sand", mg::desert_sand},
                                                   {"mapgen_desert_stone", mg::desert_stone},
                                                   {"mapgen_dirt_with_snow", mg::snowy},
                                                   {"mapgen_snow", mg::snow},
                                                   {"mapgen_snowblock", mg::snowblock},
                                                   {"mapgen_ice", mg::ice},
                                                   {"mapgen_gravel", mg::gravel},
                                                   {"mapgen_tree", mg::log},
                                                   {"mapgen_leaves", mg::leaves},
                                                   {"mapgen_apple", mg::plant},
                                                   {"mapgen_jungletree", mg::log},
                                                   {"mapgen_jungleleaves", mg::leaves},
                                                   {"mapgen_junglegrass", mg::plant},
                                                   {"mapgen_pine_tree", mg::log},
                                                   {"mapgen_pine_needles", mg::leaves}};
  for (const auto& [alias, node] : aliases) api.register_alias(alias, node);
}

// A world that generates its map: the fixture nodes, the settings given, then generation on.
class MapgenWorld {
 public:
  using Settings = std::initializer_list<std::pair<std::string, std::string>>;
  // Settings go in before init() so that the builtin code starts with them. w.restart() repeats
  // the settings and init() but not the two calls after it, so a test that restarts has to
  // register the nodes and enable generation again.
  explicit MapgenWorld(Settings settings = {}) {
    for (const auto& [k, v] : settings) w.set(k, v);
    w.init();
    register_mapgen_nodes(w.api());
    w.api().enable_map_generation();
  }
  EngineApi& api() { return w.api(); }
  // Reads the map with no emerge call of its own; at() is for positions whose chunk may not exist
  // yet.
  std::string node(NodePos p) { return api().map.get_node(p).name; }
  // The node at p, generating its chunk when needed.
  std::string at(NodePos p) {
    api().map.emerge_block(block_of(p));
    return node(p);
  }
  TestWorld w;
};

}  // namespace kel::test
