// The `mapgen` file: the generator aliases through which the engine's generators find the
// game's nodes, the layered generator's table, and the choice of rules by the generator in use.
#include <optional>
#include <string_view>
#include <utility>

#include "mods/default/loader.hpp"
#include "platform/core/value.hpp"

namespace mods::default_ {

namespace {

using Alias = std::pair<const char*, const char*>;

// clang-format off
constexpr Alias kGeneratorAliases[] = {
    // Terrain.
    {"mapgen_stone", "default:stone"},
    {"mapgen_dirt", "default:dirt"},
    {"mapgen_dirt_with_grass", "default:dirt_with_grass"},
    {"mapgen_sand", "default:sand"},
    {"mapgen_water_source", "default:water_source"},
    {"mapgen_river_water_source", "default:water_source"},  // rivers and seas are one water
    {"mapgen_lava_source", "default:lava_source"},
    {"mapgen_gravel", "default:gravel"},
    {"mapgen_desert_stone", "default:desert_stone"},
    {"mapgen_desert_sand", "default:desert_sand"},
    {"mapgen_dirt_with_snow", "default:dirt_with_snow"},
    {"mapgen_snowblock", "default:snowblock"},
    {"mapgen_snow", "default:snow"},
    {"mapgen_ice", "default:ice"},
    {"mapgen_sandstone", "default:sandstone"},
    // Trees and plants.
    {"mapgen_tree", "default:tree"},
    {"mapgen_leaves", "default:leaves"},
    {"mapgen_apple", "default:apple"},
    {"mapgen_jungletree", "default:jungletree"},
    {"mapgen_jungleleaves", "default:jungleleaves"},
    {"mapgen_junglegrass", "default:junglegrass"},
    {"mapgen_pine_tree", "default:pine_tree"},
    {"mapgen_pine_needles", "default:pine_needles"},
    // Dungeon walls and stairs (the stairs belong to the stairs mod).
    {"mapgen_cobble", "default:cobble"},
    {"mapgen_stair_cobble", "stairs:stair_cobble"},
    {"mapgen_mossycobble", "default:mossycobble"},
    {"mapgen_sandstonebrick", "default:sandstonebrick"},
    {"mapgen_stair_sandstonebrick", "stairs:stair_sandstonebrick"},
};
// clang-format on

struct Layer {
  std::string_view name;
  std::optional<int> thickness, y_min, y_max;
};

constexpr auto none = std::nullopt;

// clang-format off
constexpr Layer kLayers[] = {
    // name                          thickness  y_min   y_max
    {"default:stone",                25,        none,   none},
    {"default:stone_with_coal",      none,      none,   -1000},
    {"default:water_source",         3,         -3000,  -70},
    {"default:stone",                none,      -3000,  -70},
    {"default:dirt",                 none,      -50,    50},
    {"default:desert_stone",         3,         none,   none},
    {"default:stone_with_iron",      none,      none,   -2000},
    {"default:gravel",               none,      none,   -1},
    {"default:stone_with_copper",    none,      none,   -3000},
    {"default:clay",                 4,         none,   none},
    {"default:stone_with_gold",      none,      none,   -5000},
    {"default:lava_source",          none,      none,   -3000},
    {"default:stone_with_diamond",   none,      none,   -7000},
    {"default:obsidian",             5,         none,   -5000},
    {"default:stone",                20,        none,   none},
    {"default:stone_with_mese",      none,      none,   -10000},
    {"air",                          20,        -20000, -500},   // a hollow layer
    {"default:lava_source",          15,        none,   -20000},
    {"default:mese",                 none,      none,   -15000},
    {"air",                          2,         none,   none},
};
// clang-format on

}  // namespace

kel::Value layer_table() {
  kel::Value layers = kel::Value::array();
  for (const Layer& l : kLayers) {
    kel::Value row = kel::Value::object();
    row["name"] = std::string(l.name);
    // A member the row leaves empty is not written at all.
    if (l.thickness) row["thickness"] = *l.thickness;
    if (l.y_min) row["y_min"] = *l.y_min;
    if (l.y_max) row["y_max"] = *l.y_max;
    layers.push_back(std::move(row));
  }
  kel::Value table = kel::Value::object();
  table["layer_default_thickness"] = 1;
  table["layer_thickness_multiplier"] = 1;
  table["layers"] = std::move(layers);
  return table;
}

void load_mapgen(kel::EngineApi& api) {
  for (const auto& [alias, node] : kGeneratorAliases) api.register_alias(alias, node);

  // Only an empty value is taken as "nothing stored yet": an operator's parameters stay.
  if (api.settings.get("mg_params") == std::optional<std::string>("")) {
    if (!api.settings.set("mg_params", layer_table().dump()))
      api.log.error("Could not store the layer table in the setting mg_params");
  }

  define_ores(api);
  define_biomes(api);
  define_decorations(api);

  Table& t = table(api);
  const std::optional<std::string> mg_name = api.mapgen.get_mapgen_setting("mg_name");
  if (mg_name == "v6" || mg_name == "indev") {
    t.register_ores();
    t.register_mgv6_decorations();
  } else {
    t.register_biomes();
    t.register_ores();
    t.register_decorations();
  }
}

}  // namespace mods::default_
