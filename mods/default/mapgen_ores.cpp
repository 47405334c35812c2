// The ore rules: lumps of clay, sand, dirt and gravel, the ores and the mese block in bands of
// height, and the water and lava springs, in the order the generator lays them.
#include <optional>
#include <string_view>
#include <vector>

#include "mods/default/loader.hpp"

namespace mods::default_ {

namespace {

using kel::mapgen::NoiseParams;

// The ore noise sets differ only in their seed.
constexpr NoiseParams ore_noise(int32_t seed) {
  return NoiseParams{0, 1, {100, 100, 100}, seed, 3, 0.7, 2.0};
}
constexpr NoiseParams blob_noise(int32_t seed) {
  return NoiseParams{0.5, 0.2, {5, 5, 5}, seed, 1, 0, 2.0};
}

constexpr NoiseParams kCoal = ore_noise(42);
constexpr NoiseParams kIron = ore_noise(43);
constexpr NoiseParams kMese = ore_noise(44);
constexpr NoiseParams kGold = ore_noise(45);
constexpr NoiseParams kDiamond = ore_noise(46);
constexpr NoiseParams kCopper = ore_noise(47);

struct OreRow {
  std::string_view kind;  // "blob" or "scatter"
  std::string_view ore;
  std::vector<std::string_view> wherein;
  int scarcity_side;  // one cluster per side³ nodes
  int per_cluster;    // scatter only
  int size;
  int y_min, y_max;
  std::optional<NoiseParams> noise;
  double threshold;
  std::optional<uint8_t> param2;
  std::string_view flags;
};

constexpr auto none = std::nullopt;
constexpr uint8_t kSpring = 128;  // a spring's liquid, left alone by the rules of open lava

const std::vector<std::string_view> kStone{"default:stone"};

// clang-format off
const OreRow kOres[] = {
    // kind       ore                           wherein  side per size  heights          noise                threshold param2  flags
    // Lumps first, so no ore lands inside them; clay before sand, so sand lumps hold none.
    {"blob",    "default:clay",               {"default:sand"}, 16, 0, 5,  -15,  0,     blob_noise(-316),   0.0, none,    ""},
    {"blob",    "default:sand",               {"default:stone", "default:sandstone", "default:desert_stone"},
                                                                16, 0, 5,  -31,  0,     blob_noise(2316),   0.0, none,    ""},
    {"blob",    "default:dirt",               kStone,           16, 0, 5,  -31,  31000, blob_noise(17676),  0.0, none,    ""},
    {"blob",    "default:gravel",             kStone,           16, 0, 5,  -31000, 31000, blob_noise(766),  0.0, none,    ""},
    // The ores, each family's high band first.
    {"scatter", "default:stone_with_coal",    kStone,  8,  9,  3,  1025,   31000, kCoal,    0.2, none, ""},
    {"scatter", "default:stone_with_coal",    kStone,  8,  8,  3,  -31000, 64,    kCoal,    0.2, none, ""},
    {"scatter", "default:stone_with_coal",    kStone,  24, 27, 6,  -31000, 0,     kCoal,    0.2, none, ""},
    {"scatter", "default:stone_with_iron",    kStone,  9,  12, 3,  1025,   31000, kIron,    0.4, none, ""},
    {"scatter", "default:stone_with_iron",    kStone,  7,  5,  3,  -31000, 0,     kIron,    0.4, none, ""},
    {"scatter", "default:stone_with_iron",    kStone,  24, 27, 6,  -31000, -64,   kIron,    0.4, none, ""},
    // High copper lies where high iron does: the iron noise and threshold.
    {"scatter", "default:stone_with_copper",  kStone,  9,  5,  3,  1025,   31000, kIron,    0.4, none, ""},
    {"scatter", "default:stone_with_copper",  kStone,  12, 4,  3,  -63,    -16,   kCopper,  0.5, none, ""},
    {"scatter", "default:stone_with_copper",  kStone,  9,  5,  3,  -31000, -64,   kCopper,  0.5, none, ""},
    {"scatter", "default:stone_with_gold",    kStone,  13, 5,  3,  1025,   31000, kGold,    0.6, none, ""},
    {"scatter", "default:stone_with_gold",    kStone,  15, 3,  2,  -255,   -64,   kGold,    0.6, none, "absheight"},
    {"scatter", "default:stone_with_gold",    kStone,  13, 5,  3,  -31000, -256,  kGold,    0.6, none, "absheight"},
    {"scatter", "default:stone_with_mese",    kStone,  14, 5,  3,  1025,   31000, kMese,    1.0, none, ""},
    {"scatter", "default:stone_with_mese",    kStone,  18, 3,  2,  -255,   -64,   kMese,    0.7, none, "absheight"},
    {"scatter", "default:stone_with_mese",    kStone,  14, 5,  3,  -31000, -256,  kMese,    0.7, none, "absheight"},
    {"scatter", "default:stone_with_diamond", kStone,  15, 4,  3,  1025,   31000, kDiamond, 0.8, none, ""},
    {"scatter", "default:stone_with_diamond", kStone,  17, 4,  3,  -255,   -128,  kDiamond, 0.8, none, ""},
    {"scatter", "default:stone_with_diamond", kStone,  8,  4,  3,  -31000, -256,  kDiamond, 0.8, none, ""},
    {"scatter", "default:mese",               kStone,  36, 3,  2,  1025,   31000, kMese,    0.7, none, ""},
    {"scatter", "default:mese",               kStone,  36, 3,  2,  -31000, -1024, kMese,    0.7, none, ""},
    // Without noise: springs, then large sand, gravel and dirt clusters, then deep springs.
    {"scatter", "default:water_source",       kStone,  40, 8,   3, 0,      31000, none, 0, kSpring, ""},
    {"scatter", "default:lava_source",        kStone,  60, 5,   2, 10000,  31000, none, 0, kSpring, ""},
    {"scatter", "default:lava_source",        kStone,  90, 35,  4, -31000, 10000, none, 0, kSpring, ""},
    {"scatter", "default:sand",               kStone,  20, 100, 6, -31000, 31000, none, 0, none,    ""},
    {"scatter", "default:gravel",             kStone,  25, 100, 5, -31000, 31000, none, 0, none,    ""},
    {"scatter", "default:dirt",               kStone,  30, 125, 5, -31000, 31000, none, 0, none,    ""},
    {"scatter", "default:water_source",       kStone,  25, 12,  3, -10000, 7,     none, 0, kSpring, ""},
    {"scatter", "default:lava_source",        kStone,  35, 5,   2, -31000, -100,  none, 0, kSpring, ""},
};
// clang-format on

kel::mapgen::OreDef ore_def(const OreRow& r) {
  kel::mapgen::OreDef d;
  d.ore_type = std::string(r.kind);
  d.ore = std::string(r.ore);
  d.ore_param2 = r.param2;
  for (const std::string_view w : r.wherein) d.wherein.emplace_back(w);
  d.clust_scarcity = r.scarcity_side * r.scarcity_side * r.scarcity_side;
  if (r.kind == "scatter") d.clust_num_ores = r.per_cluster;
  d.clust_size = r.size;
  d.y_min = r.y_min;
  d.y_max = r.y_max;
  d.flags = std::string(r.flags);
  d.noise_params = r.noise;
  d.noise_threshold = r.threshold;
  return d;
}

}  // namespace

void define_ores(kel::EngineApi& api) {
  table(api).register_ores = [&api] {
    for (const OreRow& r : kOres) api.mapgen.register_ore(ore_def(r));
  };
}

}  // namespace mods::default_
