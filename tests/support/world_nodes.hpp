#pragma once
// A few node kinds for world tests, registered outside any mod (so any name is taken), and
// small helpers to build with them.
#include <string>

#include "platform/api/engine_api.hpp"

namespace kel::test {

// Names of the kinds register_world_nodes makes.
namespace nodes {
inline constexpr const char* stone = "test:stone";    // walkable, drops itself
inline constexpr const char* sand = "test:sand";      // falls
inline constexpr const char* snow = "test:snow";      // falls, floats, leveled (8)
inline constexpr const char* torch = "test:torch";    // wallmounted, attached
inline constexpr const char* grass = "test:grass";    // plant: attached, buildable_to
inline constexpr const char* ice = "test:ice";        // slippery
inline constexpr const char* water = "test:water";    // liquid source
inline constexpr const char* turf = "test:turf";      // walkable and buildable_to
inline constexpr const char* gravel = "test:gravel";  // falls, drops "test:flint"
}  // namespace nodes

inline void register_world_nodes(EngineApi& api) {
  ItemDef stone;
  stone.groups = {{"cracky", 3}};
  api.register_node(nodes::stone, stone);

  ItemDef sand;
  sand.groups = {{"crumbly", 3}, {"falling_node", 1}};
  api.register_node(nodes::sand, sand);

  ItemDef gravel = sand;
  gravel.node.drop = std::string("test:flint");
  api.register_node(nodes::gravel, gravel);
  api.register_craftitem("test:flint", {});

  ItemDef snow;
  snow.groups = {{"crumbly", 3}, {"falling_node", 1}, {"float", 1}};
  snow.node.paramtype2 = "leveled";
  snow.node.leveled = 8;
  api.register_node(nodes::snow, snow);

  ItemDef torch;
  torch.groups = {{"dig_immediate", 3}, {"attached_node", 1}};
  torch.node.drawtype = "torchlike";
  torch.node.paramtype = "light";
  torch.node.paramtype2 = "wallmounted";
  torch.node.walkable = false;
  torch.node.sunlight_propagates = true;
  api.register_node(nodes::torch, torch);

  ItemDef grass;
  grass.groups = {{"snappy", 3}, {"attached_node", 1}};
  grass.node.drawtype = "plantlike";
  grass.node.walkable = false;
  grass.node.buildable_to = true;
  grass.node.sunlight_propagates = true;
  api.register_node(nodes::grass, grass);

  ItemDef ice;
  ice.groups = {{"cracky", 3}, {"slippery", 3}};
  api.register_node(nodes::ice, ice);

  ItemDef water;
  water.node.drawtype = "liquid";
  water.node.liquidtype = "source";
  water.node.walkable = false;
  water.node.buildable_to = true;
  water.node.pointable = false;
  water.node.diggable = false;
  api.register_node(nodes::water, water);

  ItemDef turf;
  turf.groups = {{"crumbly", 3}};
  turf.node.buildable_to = true;
  api.register_node(nodes::turf, turf);
}

inline void put(EngineApi& api, NodePos p, const std::string& name, uint8_t param2 = 0) {
  api.map.set_node(p, Node{name, 0, param2});
}

// Every node of the box from a to b (corners included).
inline void fill(EngineApi& api, NodePos a, NodePos b, const std::string& name) {
  for (int32_t x = a.x; x <= b.x; ++x)
    for (int32_t y = a.y; y <= b.y; ++y)
      for (int32_t z = a.z; z <= b.z; ++z) put(api, {x, y, z}, name);
}

inline std::string name_at(const EngineApi& api, NodePos p) { return api.map.get_node(p).name; }

}  // namespace kel::test
