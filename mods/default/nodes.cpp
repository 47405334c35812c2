// The `nodes` file: the whole catalogue in its registration order.
#include "mods/default/nodes.hpp"

#include "mods/default/loader.hpp"

namespace mods::default_ {

void load_nodes(kel::EngineApi& api) {
  register_stone_and_soil_nodes(api);
  register_tree_and_ore_nodes(api);
  register_plant_coral_liquid_nodes(api);
  register_torch(api);
  register_containers_and_signs(api);
  register_ladders_to_cloud(api);
}

}  // namespace mods::default_
