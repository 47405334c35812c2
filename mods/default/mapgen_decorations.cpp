// The decorations: plants, cacti, trees and fallen logs on the surface. One list for the "v6"
// generator (no biomes) and one for the biome-driven generators.
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mods/default/loader.hpp"
#include "platform/core/text.hpp"

namespace mods::default_ {

namespace {

using kel::mapgen::DecorationDef;
using kel::mapgen::NoiseParams;
using kel::mapgen::Schematic;
using kel::mapgen::SchematicCell;
using Names = std::vector<std::string_view>;

// Uses one spread for all three axes and ends each noise with the same 2.0, so the tables state
// only what differs. Being constexpr, it can build the constant noises below.
constexpr NoiseParams noise(double offset, double scale, double spread, int32_t seed, int octaves,
                            double persistence) {
  return NoiseParams{offset, scale, {spread, spread, spread}, seed, octaves, persistence, 2.0};
}

// Completes node names, keeping their order. A name without a colon gets the base mod's prefix, so
// "cactus" becomes "default:cactus", while "flowers:mushroom_red" would pass unchanged. An empty
// name would become "default:", so callers must test for that first.
std::vector<std::string> names(const Names& list) {
  std::vector<std::string> out;
  for (const std::string_view n : list)
    out.push_back(n.find(':') == std::string_view::npos ? "default:" + std::string(n)
                                                        : std::string(n));
  return out;
}

// ---- "v6" ----

struct V6Row {
  // Written without the prefix; v6_def completes it, as it does place_on and spawn_by.
  std::string_view node;
  Names place_on;
  NoiseParams noise;
  int y_min, y_max;
  int height, height_max;  // a column height drawn from height..height_max (0: just height)
  // Empty when the plant needs no particular neighbour; num_spawn_by is then not read, and the -1
  // in those rows only fills the column.
  std::string_view spawn_by;
  int num_spawn_by;
};

// The five grass lengths share this noise, seed included, so their density rises and falls in the
// same places.
constexpr NoiseParams kV6Grass = noise(0, 0.007, 100, 329, 3, 0.6);

// clang-format off
const V6Row kV6Decorations[] = {
    // node      placed on                          noise                                   heights  column  neighbours
    {"papyrus",  {"dirt_with_grass"},               noise(-0.3, 0.7, 100, 354, 3, 0.7),     1, 1,    2, 4,   "water_source", 1},
    {"cactus",   {"desert_sand"},                   noise(-0.012, 0.024, 100, 230, 3, 0.6), 1, 30,   3, 4,   "", -1},
    {"grass_1",  {"dirt_with_grass"},               kV6Grass,                               1, 30,   1, 0,   "", -1},
    {"grass_2",  {"dirt_with_grass"},               kV6Grass,                               1, 30,   1, 0,   "", -1},
    {"grass_3",  {"dirt_with_grass"},               kV6Grass,                               1, 30,   1, 0,   "", -1},
    {"grass_4",  {"dirt_with_grass"},               kV6Grass,                               1, 30,   1, 0,   "", -1},
    {"grass_5",  {"dirt_with_grass"},               kV6Grass,                               1, 30,   1, 0,   "", -1},
    {"dry_shrub", {"desert_sand", "dirt_with_snow"}, noise(0, 0.035, 100, 329, 3, 0.6),     1, 30,   1, 0,   "", -1},
};
// clang-format on

DecorationDef v6_def(const V6Row& r) {
  // No biomes are set, because load_mapgen registers none for the generators that use this list.
  // The fill ratio is left alone too: the noise sets the density.
  DecorationDef d;
  d.deco_type = "simple";
  d.place_on = names(r.place_on);
  d.sidelen = 16;
  d.noise_params = r.noise;
  d.y_min = r.y_min;
  d.y_max = r.y_max;
  // One name in gives one name out, so front() always has an element here.
  d.decoration = names({r.node}).front();
  d.height = r.height;
  d.height_max = r.height_max;
  // The guard keeps an empty name from turning into "default:". Papyrus is the row that passes it,
  // asking for one "default:water_source".
  if (!r.spawn_by.empty()) {
    d.spawn_by = names({r.spawn_by}).front();
    d.num_spawn_by = r.num_spawn_by;
  }
  return d;
}

// ---- fallen logs ----

// A cell of a log template; a chance of nothing means always placed.
struct LogCell {
  std::string_view name;
  // An unset chance and a chance of 0 are opposites: the first always places the cell, the second
  // never does.
  std::optional<uint8_t> chance;
};

constexpr uint8_t kFallen = 12;     // the trunk lies along x
// The name "air" is only a filler here: with chance 0 the cell clears nothing.
constexpr LogCell kKeep{"air", 0};  // chance 0: whatever is there stays

// Describes a log without its ground row, which log_template adds below the trunk.
struct LogRow {
  std::string_view trunk;
  // The centre cell has no chance in any of the logs and so always lies, while the ends may be
  // missing. An apple log is thus one to three nodes long, an aspen log two or three.
  LogCell middle[3];  // trunk cells, x = 0 to 2
  // When false, top is not read and the template is two rows high instead of three.
  bool has_top;
  LogCell top[3];
};

// clang-format off
const LogRow kApple{"default:tree",
    {{"default:tree", 191}, {"default:tree", {}}, {"default:tree", 127}},
    true, {kKeep, {"flowers:mushroom_brown", 63}, kKeep}};
// Its mushroom has about twice the chance of the one on the apple log, 127 against 63.
const LogRow kJungle{"default:jungletree",
    {{"default:jungletree", 191}, {"default:jungletree", {}}, {"default:jungletree", 127}},
    true, {kKeep, {"flowers:mushroom_brown", 127}, kKeep}};
const LogRow kPine{"default:pine_tree",
    {{"default:pine_tree", 191}, {"default:pine_tree", {}}, {"default:pine_tree", 127}},
    true, {kKeep, {"flowers:mushroom_red", 63}, kKeep}};
// The only log without a top row, so its template has 3 x 2 x 1 = 6 cells, where the others have
// 9.
const LogRow kAcacia{"default:acacia_tree",
    {{"default:acacia_tree", 191}, {"default:acacia_tree", {}}, {"default:acacia_tree", 127}},
    false, {}};
// Its first trunk cell always lies, and it carries two mushrooms.
const LogRow kAspen{"default:aspen_tree",
    {{"default:aspen_tree", {}}, {"default:aspen_tree", {}}, {"default:aspen_tree", 127}},
    true, {{"flowers:mushroom_red", 63}, {"flowers:mushroom_brown", 63}, kKeep}};
// clang-format on

// Mushrooms come from the flowers mod; a game without it gets logs without them (the cells
// then keep what is there) and no error for a mod it never had.
Schematic log_template(const LogRow& r, bool with_flowers) {
  // Cells are appended row by row from the bottom, x running fastest, and their number must equal
  // the product of the sizes. That is why has_top decides both the height here and whether the
  // last row is added below.
  Schematic s;
  s.size = {3, r.has_top ? 3 : 2, 1};
  const auto cell = [with_flowers](const LogCell& c, uint8_t param2) {
    // The mushroom is replaced by a cell that is never placed, not skipped, so the cell count
    // still fits the size.
    if (!with_flowers && c.name.starts_with("flowers:")) return SchematicCell{"air", 0, 0};
    return SchematicCell{std::string(c.name), param2, c.chance};
  };
  // The lowest row lies in the ground and leaves it untouched, so the trunk rests on the surface
  // instead of replacing it.
  for (int x = 0; x < 3; ++x) s.cells.push_back(cell(kKeep, 0));  // the ground row
  // Only trunk cells are turned; the ground and top rows get param2 0.
  for (const LogCell& c : r.middle) s.cells.push_back(cell(c, kFallen));
  if (r.has_top)
    for (const LogCell& c : r.top) s.cells.push_back(cell(c, 0));
  return s;
}

// ---- the biome-driven generators ----

// A structure template: a file of the mod's "schematics" folder, or a log.
struct Template {
  // The bare file name; decoration_def adds the folder and the ".kts" ending.
  std::string_view file;  // "" for the log
  // When set, it wins over file. It points at one of the log constants above and owns nothing.
  const LogRow* log;
};

// The kind decides which fields count: for "simple", decoration_def returns before it reads the
// template, flags or rotation; any other kind is handled as a schematic and ignores node and both
// heights.
struct DecorationRow {
  std::string_view kind;  // "simple" or "schematic"
  std::string_view node;  // simple
  int height, height_max;
  Template tmpl;  // schematic
  Names place_on;
  int sidelen;
  // Each row sets its density in one of two ways: with a noise and a fill_ratio of 0, or with no
  // noise and a fill_ratio above 0, as the jungle tree does with 0.1.
  std::optional<NoiseParams> noise;
  double fill_ratio;
  // Must match the biome names in mapgen_biomes.cpp letter for letter; these names take no prefix.
  Names biomes;
  int y_min, y_max;
  std::string_view flags;
  std::string_view rotation;
};

constexpr auto none = std::nullopt;
constexpr Template kNoTemplate{"", nullptr};
constexpr NoiseParams kTreeNoise = noise(0.036, 0.022, 250, 2, 3, 0.66);
// Offset and scale are a twentieth of those in kTreeNoise, with the same seed and spread, so logs
// are much rarer than trees but follow the same pattern. The jungle rows keep the same ratio
// through their fill ratios, 0.005 to 0.1.
constexpr NoiseParams kTreeLogNoise = noise(0.0018, 0.0011, 250, 2, 3, 0.66);
constexpr NoiseParams kCactusNoise = noise(-0.0003, 0.0009, 200, 230, 3, 0.6);
// For trees. Logs are centred along x only, since their template is three cells wide but one deep.
constexpr std::string_view kCentred = "place_center_x, place_center_z";

// The dunes in this list have sand as their top node, which is why grass_row lets grass stand on
// sand as well as on dirt_with_grass.
const Names kGrassBiomes{"stone_grassland",        "sandstone_grassland",
                         "deciduous_forest",       "coniferous_forest",
                         "stone_grassland_dunes",  "sandstone_grassland_dunes",
                         "coniferous_forest_dunes"};

// Grass and dry grass: offset and scale by length, longest first.
struct LengthRow {
  // In each row offset plus scale is 0.06, for grass and dry grass alike, and all lengths share a
  // seed. Where the noise reaches 1 the five lengths are therefore equally dense; at 0, grass gets
  // -0.03 for length 5 but 0.03 for length 1, so short blades prevail. Keep the sums equal when
  // tuning a row.
  int length;
  double grass_offset, grass_scale;
  double dry_offset, dry_scale;
};

// clang-format off
constexpr LengthRow kLengths[] = {
    {5, -0.03,  0.09,  0.01, 0.05},
    {4, -0.015, 0.075, 0.03, 0.03},
    {3, 0,      0.06,  0.05, 0.01},
    {2, 0.015,  0.045, 0.07, -0.01},
    {1, 0.03,   0.03,  0.09, -0.03},
};

// The decorations before the grass families and those after them.
const DecorationRow kTrees[] = {
    // kind        node     column  template                    placed on                           side noise                                  fill   biomes                                  heights     flags      rotation
    {"schematic", "", 0, 0, {"apple_tree", nullptr},   {"dirt_with_grass"},                   16, kTreeNoise,                              0,     {"deciduous_forest"},                   1, 31000,  kCentred,  "0"},
    {"schematic", "", 0, 0, {"", &kApple},             {"dirt_with_grass"},                   16, kTreeLogNoise,                           0,     {"deciduous_forest"},                   1, 31000,  "place_center_x", "random"},
    {"schematic", "", 0, 0, {"jungle_tree", nullptr},  {"dirt_with_grass", "dirt"},           80, none,                                    0.1,   {"rainforest", "rainforest_swamp"},     0, 31000,  kCentred,  "random"},
    {"schematic", "", 0, 0, {"", &kJungle},            {"dirt_with_grass", "dirt"},           80, none,                                    0.005, {"rainforest", "rainforest_swamp"},     1, 31000,  "place_center_x", "random"},
    {"schematic", "", 0, 0, {"pine_tree", nullptr},    {"dirt_with_snow", "dirt_with_grass"}, 16, kTreeNoise,                              0,     {"taiga", "coniferous_forest"},         2, 31000,  kCentred,  "0"},
    {"schematic", "", 0, 0, {"", &kPine},              {"dirt_with_snow", "dirt_with_grass"}, 80, kTreeLogNoise,                           0,     {"taiga", "coniferous_forest"},         1, 31000,  "place_center_x", "random"},
    {"schematic", "", 0, 0, {"acacia_tree", nullptr},  {"dirt_with_dry_grass"},               16, noise(0, 0.002, 250, 2, 3, 0.66),        0,     {"savanna"},                            1, 31000,  kCentred,  "random"},
    {"schematic", "", 0, 0, {"", &kAcacia},            {"dirt_with_dry_grass"},               16, noise(0, 0.001, 250, 2, 3, 0.66),        0,     {"savanna"},                            1, 31000,  "place_center_x", "random"},
    {"schematic", "", 0, 0, {"aspen_tree", nullptr},   {"dirt_with_grass"},                   16, noise(0, -0.015, 250, 2, 3, 0.66),       0,     {"deciduous_forest"},                   1, 31000,  kCentred,  "0"},
    {"schematic", "", 0, 0, {"", &kAspen},             {"dirt_with_grass"},                   16, noise(0, -0.0008, 250, 2, 3, 0.66),      0,     {"deciduous_forest"},                   1, 31000,  "place_center_x", "random"},
    {"schematic", "", 0, 0, {"large_cactus", nullptr}, {"desert_sand"},                       16, kCactusNoise,                            0,     {"desert"},                             5, 31000,  "place_center_x", "random"},
    {"simple", "cactus", 2, 5, kNoTemplate,            {"desert_sand"},                       16, kCactusNoise,                            0,     {"desert"},                             5, 31000,  "",        "0"},
    {"schematic", "", 0, 0, {"papyrus", nullptr},      {"dirt"},                              16, noise(-0.3, 0.7, 200, 354, 3, 0.7),      0,     {"savanna_swamp"},                      0, 0,      "",        "0"},
};
// The dry shrub's lower bound of 2 is where the tundra begins; the desert starts only at 5, so
// there the biome's own range is the tighter limit.
const DecorationRow kAfterGrass[] = {
    {"simple", "junglegrass", 1, 0, kNoTemplate,       {"dirt_with_grass"},                   80, none,                                    0.1,   {"rainforest"},                         1, 31000,  "",        "0"},
    {"simple", "dry_shrub", 1, 0, kNoTemplate,         {"desert_sand", "dirt_with_snow"},     16, noise(0, 0.02, 200, 329, 3, 0.6),        0,     {"desert", "tundra"},                   2, 31000,  "",        "0"},
};
// clang-format on

DecorationRow grass_row(const LengthRow& l, bool dry) {
  // A stem ending in an underscore, to which decoration_def appends the length. Both stems are
  // literals, so the view in the returned row stays valid.
  const std::string_view node = dry ? std::string_view("dry_grass_") : std::string_view("grass_");
  return DecorationRow{"simple",
                       node,
                       l.length,
                       0,
                       kNoTemplate,
                       dry ? Names{"dirt_with_dry_grass"} : Names{"dirt_with_grass", "sand"},
                       16,
                       dry ? noise(l.dry_offset, l.dry_scale, 200, 329, 3, 0.6)
                           : noise(l.grass_offset, l.grass_scale, 200, 329, 3, 0.6),
                       0,
                       dry ? Names{"savanna"} : kGrassBiomes,
                       1,
                       31000,
                       "",
                       "0"};
}

// The definition, or nothing when its template file cannot be found.
std::optional<DecorationDef> decoration_def(kel::EngineApi& api, const DecorationRow& r) {
  DecorationDef d;
  d.deco_type = std::string(r.kind);
  d.place_on = names(r.place_on);
  d.sidelen = r.sidelen;
  d.noise_params = r.noise;
  d.fill_ratio = r.fill_ratio;
  // Copied as they stand: names() would turn "savanna" into "default:savanna", which no biome is
  // called.
  for (const std::string_view b : r.biomes) d.biomes.emplace_back(b);
  d.y_min = r.y_min;
  d.y_max = r.y_max;
  if (r.kind == "simple") {
    // Grass rows name the stem; the column height then is the grass length.
    const bool stem = r.node.ends_with('_');
    // For a stem the height supplies the end of the name: "dry_grass_" with 3 gives
    // "default:dry_grass_3", while "cactus" stays "default:cactus".
    d.decoration = names({r.node}).front() + (stem ? std::to_string(r.height) : "");
    // The length is already in the node's name, so the plant is a single node; passing it on as a
    // height would stack five nodes of grass_5.
    d.height = stem ? 1 : r.height;
    d.height_max = r.height_max;
    return d;
  }
  // Logs must be caught first: their file name is empty and would give a path ending in "/.kts".
  if (r.tmpl.log) {
    // The flowers mod is looked up when the decoration is registered, not when define_decorations
    // runs.
    d.schematic = log_template(*r.tmpl.log, api.mods.has("flowers"));
  } else {
    const auto folder = api.get_modpath("default");
    // Only an unknown mod folder is reported this way. Whether the file exists is not tested here;
    // such a failure shows up as an exception in register_decoration.
    if (!folder) return std::nullopt;
    d.schematic = (*folder / "schematics" / (std::string(r.tmpl.file) + ".kts")).string();
  }
  d.flags = std::string(r.flags);
  d.rotation = std::string(r.rotation);
  return d;
}

// Registers one row or logs why it could not, and returns normally in both cases, so the loops in
// define_decorations go on with the next row.
void register_decoration(kel::EngineApi& api, const DecorationRow& r) {
  const auto def = decoration_def(api, r);
  if (!def) {
    api.log.error("Map generation: the folder of the mod default is unknown; the decoration " +
                  std::string(r.tmpl.file) + " is left out");
    return;
  }
  // A template file that is missing or damaged costs that decoration, not the start.
  try {
    api.mapgen.register_decoration(*def);
  } catch (const std::exception& e) {
    api.log.error("Map generation: the decoration " + std::string(r.tmpl.file) +
                  " is left out: " + kel::escape_control(e.what()));
  }
}

}  // namespace

// Only stores the two functions in the shared table; load_mapgen then calls the one that suits the
// generator. It must run before that choice is made.
void define_decorations(kel::EngineApi& api) {
  Table& t = table(api);
  t.register_mgv6_decorations = [&api] {
    // Both functions fill the same list and empty it first, so the one called last decides what
    // grows, and a repeated call adds no duplicates.
    api.mapgen.clear_registered_decorations();
    // These rows use no template files, so they are registered directly, without the error
    // handling of register_decoration.
    for (const V6Row& r : kV6Decorations) api.mapgen.register_decoration(v6_def(r));
  };
  t.register_decorations = [&api] {
    // In load_mapgen the biomes named by these rows are registered before this function runs.
    api.mapgen.clear_registered_decorations();
    for (const DecorationRow& r : kTrees) register_decoration(api, r);
    // Registration order is trees and logs, grass from long to short, dry grass likewise, then the
    // rest: 13 + 5 + 5 + 2 = 25 decorations when none is left out.
    for (const LengthRow& l : kLengths) register_decoration(api, grass_row(l, false));
    for (const LengthRow& l : kLengths) register_decoration(api, grass_row(l, true));
    for (const DecorationRow& r : kAfterGrass) register_decoration(api, r);
  };
}

}  // namespace mods::default_
