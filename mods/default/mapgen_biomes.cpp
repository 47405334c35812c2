// The biomes: the ground's dust, top, filler and stone by climate and height. Each land biome
// and its beach, dunes, swamp and ocean share one climate point; their heights join from -112
// up, and "underground" holds everything below.
#include <optional>
#include <string>
#include <string_view>

#include "mods/default/loader.hpp"

namespace mods::default_ {

namespace {

// Rows fill these fields by position, so a field that is added or moved must be matched in each
// row of kBiomes. Node names stand without their "default:" prefix, which node() adds; the biome's
// own name is used as it is.
struct BiomeRow {
  std::string_view name;
  std::string_view dust;  // "" for none, as for every node field below
  std::string_view top;
  // A depth is passed on even when the name before it is empty, so such rows carry 0 here, as
  // "underground" does for top, filler and riverbed.
  int depth_top;
  std::string_view filler;
  int depth_filler;
  std::string_view stone;
  std::string_view riverbed;
  int depth_riverbed;
  // Both ends belong to the biome, and the rows of one climate meet without a gap or an overlap:
  // tundra_ocean covers -112 to -4, tundra_beach -3 to 1 and tundra 2 to 31000. Moving one bound
  // means moving its neighbour's too.
  int y_min, y_max;
  // The rows of one family must repeat the same pair, or a coast would follow another climate than
  // its land. The three savanna rows, for example, all hold 85 and 50.
  double heat, humidity;
};

// clang-format off
constexpr BiomeRow kBiomes[] = {
    // name                          dust         top                     filler              stone           riverbed     y_min   y_max  heat humidity
    {"glacier",                     "snowblock", "snowblock", 1,           "snowblock", 3,     "ice",          "gravel", 2, -8,     31000, 0,   50},
    {"glacier_ocean",               "snowblock", "sand", 1,                "sand", 3,          "",             "", 0,       -112,   -9,    0,   50},
    {"tundra",                      "",          "dirt_with_snow", 1,      "dirt", 1,          "",             "gravel", 2, 2,      31000, 15,  35},
    {"tundra_beach",                "",          "gravel", 1,              "gravel", 2,        "",             "gravel", 2, -3,     1,     15,  35},
    {"tundra_ocean",                "",          "sand", 1,                "sand", 3,          "",             "gravel", 2, -112,   -4,    15,  35},
    {"taiga",                       "snow",      "dirt_with_snow", 1,      "dirt", 3,          "",             "sand", 2,   2,      31000, 15,  65},
    {"taiga_ocean",                 "",          "sand", 1,                "sand", 3,          "",             "sand", 2,   -112,   1,     15,  65},
    {"stone_grassland",             "",          "dirt_with_grass", 1,     "dirt", 1,          "",             "sand", 2,   6,      31000, 40,  35},
    {"stone_grassland_dunes",       "",          "sand", 1,                "sand", 2,          "",             "sand", 2,   5,      5,     40,  35},
    {"stone_grassland_ocean",       "",          "sand", 1,                "sand", 3,          "",             "sand", 2,   -112,   4,     40,  35},
    {"coniferous_forest",           "",          "dirt_with_grass", 1,     "dirt", 3,          "",             "sand", 2,   6,      31000, 40,  65},
    {"coniferous_forest_dunes",     "",          "sand", 1,                "sand", 3,          "",             "sand", 2,   5,      5,     40,  65},
    {"coniferous_forest_ocean",     "",          "sand", 1,                "sand", 3,          "",             "sand", 2,   -112,   4,     40,  65},
    {"sandstone_grassland",         "",          "dirt_with_grass", 1,     "dirt", 1,          "sandstone",    "sand", 2,   6,      31000, 60,  35},
    {"sandstone_grassland_dunes",   "",          "sand", 1,                "sand", 2,          "sandstone",    "sand", 2,   5,      5,     60,  35},
    {"sandstone_grassland_ocean",   "",          "sand", 1,                "sand", 3,          "sandstone",    "sand", 2,   -112,   4,     60,  35},
    {"deciduous_forest",            "",          "dirt_with_grass", 1,     "dirt", 3,          "",             "sand", 2,   1,      31000, 60,  65},
    {"deciduous_forest_swamp",      "",          "dirt", 1,                "dirt", 3,          "",             "sand", 2,   -3,     0,     60,  65},
    {"deciduous_forest_ocean",      "",          "sand", 1,                "sand", 3,          "",             "sand", 2,   -112,   -4,    60,  65},
    {"desert",                      "",          "desert_sand", 1,         "desert_sand", 1,   "desert_stone", "sand", 2,   5,      31000, 85,  20},
    {"desert_ocean",                "",          "sand", 1,                "sand", 3,          "desert_stone", "sand", 2,   -112,   4,     85,  20},
    {"savanna",                     "",          "dirt_with_dry_grass", 1, "dirt", 1,          "",             "sand", 2,   1,      31000, 85,  50},
    {"savanna_swamp",               "",          "dirt", 1,                "dirt", 3,          "",             "sand", 2,   -3,     0,     85,  50},
    {"savanna_ocean",               "",          "sand", 1,                "sand", 3,          "",             "sand", 2,   -112,   -4,    85,  50},
    {"rainforest",                  "",          "dirt_with_grass", 1,     "dirt", 3,          "",             "sand", 2,   1,      31000, 85,  80},
    {"rainforest_swamp",            "",          "dirt", 1,                "dirt", 3,          "",             "sand", 2,   -3,     0,     85,  80},
    {"rainforest_ocean",            "",          "sand", 1,                "sand", 3,          "",             "sand", 2,   -112,   -4,    85,  80},
    {"underground",                 "",          "", 0,                    "", 0,              "",             "", 0,       -31000, -113,  50,  50},
};
// clang-format on

// A node of the base world, or nothing for an empty field (which is then not passed).
std::optional<std::string> node(std::string_view name) {
  // Without this test an empty field would become the bare name "default:" instead of an unset
  // one.
  if (name.empty()) return std::nullopt;
  // The prefix is added unconditionally, so "sand" gives "default:sand", but a name that already
  // has a mod prefix would get a second one. Rows can therefore name only nodes of this mod.
  return "default:" + std::string(name);
}

// Turns one row into the definition the generator takes. The biome's name stays unprefixed because
// the decoration rows list biomes by exactly this text; renaming a biome here means renaming it
// there as well.
kel::mapgen::BiomeDef biome_def(const BiomeRow& r) {
  kel::mapgen::BiomeDef d;
  d.name = std::string(r.name);
  d.node_dust = node(r.dust);
  d.node_top = node(r.top);
  d.depth_top = r.depth_top;
  d.node_filler = node(r.filler);
  d.depth_filler = r.depth_filler;
  d.node_stone = node(r.stone);
  d.node_riverbed = node(r.riverbed);
  d.depth_riverbed = r.depth_riverbed;
  d.y_min = r.y_min;
  d.y_max = r.y_max;
  d.heat_point = r.heat;
  d.humidity_point = r.humidity;
  // The whole name is compared, so "glacier_ocean" does not match and keeps the water settings a
  // new definition starts with.
  if (r.name == "glacier") {
    // Its seas and rivers freeze.
    d.node_water_top = "default:ice";
    d.depth_water_top = 10;
    d.node_river_water = "default:ice";
  }
  return d;
}

}  // namespace

// Registers nothing by itself: it stores a function in the shared table, which load_mapgen calls
// later, and only for generators other than "v6" and "indev". The function holds api by reference,
// so api must outlive it.
void define_biomes(kel::EngineApi& api) {
  table(api).register_biomes = [&api] {
    // Starting from an empty list lets a repeated call replace the biomes instead of adding them
    // twice. Biomes registered earlier by anyone else go as well.
    api.mapgen.clear_registered_biomes();
    for (const BiomeRow& r : kBiomes) api.mapgen.register_biome(biome_def(r));
  };
}

}  // namespace mods::default_
