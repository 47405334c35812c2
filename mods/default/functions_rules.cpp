// The base world's periodic rules: lava cooling, cactus and papyrus growth, leaf decay, grass
// spread and covering, moss and coral death. The table holds what is data; the actions below
// it hold what behaves.
#include <optional>

#include "builtin/game/falling.hpp"
#include "mods/default/loader.hpp"

namespace mods::default_ {

namespace {

using kel::EngineApi;
using kel::Node;
using kel::NodePos;

constexpr NodePos kUp{0, 1, 0};

using Action = void (*)(EngineApi& api, NodePos pos, const Node& node);

struct RuleRow {
  std::string label;
  std::vector<std::string> nodenames;
  std::vector<std::string> neighbors;
  std::optional<int> neighbor_range;
  double interval;
  int chance;
  std::optional<bool> catch_up;
  bool only_without_weather;  // the weather mod's rules take their place
  Action action;
};

void lava_cooling(EngineApi& api, NodePos pos, const Node& node) {
  table(api).cool_lava(pos, node);
}

// Lava under the open sky; deep caves and springs never cool this way.
void lava_sky_cooling(EngineApi& api, NodePos pos, const Node& node) {
  if (pos.y < -100) return;
  if (node.param2 >= 128) return;
  const std::optional<int> light = api.map.get_node_light(pos + kUp, 0.5);
  if (!light || *light < Table::LIGHT_MAX) return;
  table(api).cool_lava(pos, node);
}

void grow_cactus(EngineApi& api, NodePos pos, const Node& node) {
  table(api).grow_cactus(pos, node);
}

void grow_papyrus(EngineApi& api, NodePos pos, const Node& node) {
  table(api).grow_papyrus(pos, node);
}

void leaf_decay(EngineApi& api, NodePos pos, const Node& node) {
  if (node.param2 != 0) return;  // placed by a player
  const int radius = api.items.get_item_group(node.name, "leafdecay");
  // An unloaded place counts as a trunk, so leaves at the border of the loaded area stay.
  if (api.map.find_node_near(pos, radius, {"ignore", "group:tree"})) return;
  const bool drops_itself = api.items.get_item_group(node.name, "leafdecay_drop") != 0;
  const std::optional<std::string> no_tool;  // decay digs with nothing
  for (const std::string& item : api.get_node_drops(node.name, no_tool)) {
    if (item == node.name && !drops_itself) continue;
    const kel::Vec3 at{pos.x + api.random.next_double() - 0.5,
                       pos.y + api.random.next_double() - 0.5,
                       pos.z + api.random.next_double() - 0.5};
    api.add_item(at, kel::ItemStack::parse(item, &api.items));
  }
  api.map.remove_node(pos);
  builtin::game::nodeupdate(api, pos.to_vec());
}

// Bare dirt in the light takes the cover of a neighbour, else of what lies on it.
void grass_spread(EngineApi& api, NodePos pos, const Node&) {
  const NodePos above = pos + kUp;
  const std::optional<int> light = api.map.get_node_light(above);
  if (!light || *light < 13) return;
  if (const auto near = api.map.find_node_near(pos, 1, {"group:spreading_dirt_type"})) {
    api.map.set_node(pos, Node{api.map.get_node(*near).name, 0, 0});
    return;
  }
  const std::string on_top = api.map.get_node(above).name;
  const char* cover = nullptr;
  if (on_top == "default:snow") {
    cover = "default:dirt_with_snow";
  } else if (api.items.get_item_group(on_top, "grass") != 0) {
    cover = "default:dirt_with_grass";
  } else if (api.items.get_item_group(on_top, "dry_grass") != 0) {
    cover = "default:dirt_with_dry_grass";
  }
  if (cover) api.map.set_node(pos, Node{cover, 0, 0});
}

// An opaque node or a liquid on top takes the cover away; an unloaded place or an unknown
// node changes nothing.
void grass_covered(EngineApi& api, NodePos pos, const Node&) {
  const std::string on_top = api.map.get_node(pos + kUp).name;
  if (on_top == "ignore") return;
  const kel::ItemDef* def = api.items.get_node_def(on_top);
  if (!def) return;
  const bool lets_light_through = def->node.sunlight_propagates || def->node.paramtype == "light";
  if (lets_light_through && def->node.liquidtype == "none") return;
  api.map.set_node(pos, Node{"default:dirt", 0, 0});
}

void moss_growth(EngineApi& api, NodePos pos, const Node& node) {
  if (node.name == "default:cobble") {
    api.map.set_node(pos, Node{"default:mossycobble", 0, 0});
  } else if (node.name == "stairs:slab_cobble") {
    api.map.set_node(pos, Node{"stairs:slab_mossycobble", 0, node.param2});  // keeps its facing
  } else if (node.name == "stairs:stair_cobble") {
    api.map.set_node(pos, Node{"stairs:stair_mossycobble", 0, node.param2});
  }
}

void coral_death(EngineApi& api, NodePos pos, const Node&) {
  api.map.set_node(pos, Node{"default:coral_skeleton", 0, 0});
}

// clang-format off
std::vector<RuleRow> rules() {
  return {
      // label             nodes                                                 neighbours                                                                range     interval chance catch_up  no weather
      {"Lava cooling",     {"default:lava_source", "default:lava_flowing"},      {"group:water"},                                                          {},       1,       1,     {},       false, lava_cooling},
      {"",                 {"default:lava_source", "default:lava_flowing"},      {},                                                                       {},       100,     10,    {},       false, lava_sky_cooling},
      {"Grow cactus",      {"default:cactus"},                                   {"group:sand", "default:dirt_dry", "default:dirt_with_dry_grass"},        {},       12,      83,    {},       false, grow_cactus},
      {"Grow papyrus",     {"default:papyrus"},                                  {"default:dirt", "default:dirt_with_grass"},                              {},       14,      71,    {},       false, grow_papyrus},
      {"Leaf decay",       {"group:leafdecay"},                                  {"air"},                                                                  {},       2,       10,    {},       false, leaf_decay},
      {"Grass spread",     {"default:dirt"},                                     {"air", "group:grass", "group:dry_grass", "default:snow"},                {},       6,       50,    {},       true,  grass_spread},
      {"Grass covered",    {"group:spreading_dirt_type"},                        {},                                                                       {},       8,       50,    {},       true,  grass_covered},
      {"Moss growth",      {"default:cobble", "stairs:slab_cobble", "stairs:stair_cobble"}, {"group:water"},                                               2,        16,      200,   {},       false, moss_growth},
      {"",                 {"default:coral_brown", "default:coral_orange"},      {"air"},                                                                  {},       17,      5,     false,    false, coral_death},
  };
}
// clang-format on

}  // namespace

void register_periodic_rules(EngineApi& api) {
  const bool weather = table(api).weather_on();
  for (const RuleRow& row : rules()) {
    if (row.only_without_weather && weather) continue;
    kel::AbmDef def;
    def.label = row.label;
    def.nodenames = row.nodenames;
    def.neighbors = row.neighbors;
    def.neighbor_range = row.neighbor_range;
    def.interval = row.interval;
    def.chance = row.chance;
    def.catch_up = row.catch_up;
    def.action = [&api, action = row.action](NodePos pos, const Node& node) {
      action(api, pos, node);
    };
    api.register_abm(std::move(def));
  }
}

}  // namespace mods::default_
