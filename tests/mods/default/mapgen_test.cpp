// The base world's map-generation rules: generator aliases, the layer table, the ore, biome and
// decoration registrations chosen by the generator, and what they make of a world.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <initializer_list>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "mods/catalogue.hpp"
#include "mods/default/loader.hpp"
#include "mods/default/table.hpp"
#include "platform/core/text.hpp"
#include "platform/mapgen/chunk.hpp"
#include "platform/packages/trees/trees.hpp"
#include "tests/support/plain_ores.hpp"
#include "tests/support/test_world.hpp"

namespace kel::test {
namespace {

using mapgen::ClimatePoint;
using Settings = std::initializer_list<std::pair<std::string, std::string>>;

// A world with map generation on, the settings given, and the base world (and `extra` mods,
// loaded in catalogue order around it) loaded.
struct GameMap {
  // The order of steps matters. Settings are written before init, map generation is switched on
  // before mods load, and a forced climate is in place before the first block can be generated.
  // The mod called "early" is added ahead of the catalogue and the other extras behind it, so a
  // test picks a mod's place by its name. The names of the extras and "default" are what load_all
  // is asked to load.
  explicit GameMap(Settings settings = {}, std::vector<ModDef> extra = {},
                   std::optional<ClimatePoint> climate = std::nullopt) {
    for (const auto& [k, v] : settings) w.set(k, v);
    w.init();
    w.api().enable_map_generation();
    if (climate) w.api().mapgen.climate().set_override(climate);
    std::vector<std::string> names;
    for (ModDef& m : extra) {
      // The name is copied out before the move on the next line, because the mod's own name may no
      // longer be there afterwards.
      names.push_back(m.name);
      if (m.name == "early") w.api().mods.add(std::move(m));
    }
    mods::register_catalogue(w.api().mods);
    // A moved-from "early" mod is still an element of the vector, with an unspecified name.
    // Testing for both the empty name and "early" passes over it whichever of the two the move has
    // left behind.
    for (ModDef& m : extra)
      if (!m.name.empty() && m.name != "early") w.api().mods.add(std::move(m));
    names.push_back("default");
    w.api().mods.load_all(w.api(), names);
  }
  EngineApi& api() { return w.api(); }
  // The block holding the position is emerged first, so the node read is the generated one even
  // when nothing has touched that part of the map. Tests that read large areas emerge them in one
  // go and call get_node directly instead.
  std::string at(NodePos p) {
    api().map.emerge_block(block_of(p));
    return api().map.get_node(p).name;
  }
  Node node(NodePos p) {
    api().map.emerge_block(block_of(p));
    return api().map.get_node(p);
  }
  TestWorld w;
};

// Counts by node name and height over generated chunks.
struct Census {
  // Node name, then world height, then the number of nodes. The inner map is ordered by height,
  // which count() relies on for its range walk.
  std::map<std::string, std::map<int32_t, int64_t>> by_height;
  std::map<std::string, std::map<int, int64_t>> by_param2;
  // Generates one chunk and tallies the blocks in the result, so the totals build up over several
  // calls. The wanted names are first turned into a table indexed by content id, which makes the
  // test for each node a single lookup rather than a string search. A name without a content id is
  // passed over, and count() then gives 0 for it.
  void add(GameMap& m, NodePos chunk, const std::set<std::string>& names) {
    const auto generated = m.api().mapgen.generate(chunk);
    std::vector<int> wanted(m.api().items.content_count(), 0);
    for (const std::string& n : names)
      if (const auto id = m.api().items.find_content_id(n)) wanted.at(*id) = 1;
    for (const auto& block : generated.blocks) {
      const int32_t base_y = block->pos().y * BLOCK_SIZE;
      const auto& nodes = block->nodes();
      for (size_t i = 0; i < nodes.size(); ++i) {
        const MapNode& n = nodes[i];
        // The size test must come first: it keeps an id beyond the table from being used as an
        // index.
        if (n.content >= wanted.size() || !wanted[n.content]) continue;
        const std::string& name = m.api().items.content_name(n.content);
        // The node index holds the height within the block in its second group of four bits. For i
        // = 291, 291 >> 4 is 18 and 18 & 15 is 2, so in a block whose base_y is -16 the node lies
        // at height -14.
        ++by_height[name][base_y + int32_t((i >> 4) & 15)];
        ++by_param2[name][n.param2];
      }
    }
  }
  // Both ends of the range are included. The walk starts at the first recorded height not below lo
  // and stops after hi, so heights where nothing was counted cost nothing, and a name never seen
  // gives 0.
  int64_t count(const std::string& name, int32_t lo, int32_t hi) const {
    const auto it = by_height.find(name);
    if (it == by_height.end()) return 0;
    int64_t n = 0;
    for (auto h = it->second.lower_bound(lo); h != it->second.end() && h->first <= hi; ++h)
      n += h->second;
    return n;
  }
};

std::vector<std::string> names_of_ores(EngineApi& api) {
  std::vector<std::string> out;
  for (const auto& o : api.mapgen.registered_ores()) out.push_back(o.ore);
  return out;
}

// ---- registrations ----

TEST(BaseMapgen, BiomeGeneratorsGetBiomesOresAndDecorations) {
  // Three different generators must end up with the same totals, since the full set of biomes and
  // decorations is not tied to one of them. V6 is the exception and has its own test below.
  for (const char* mg_name : {"hills", "flat", "layered"}) {
    GameMap m({{"mg_name", mg_name}});
    const auto& g = m.api().mapgen;
    EXPECT_EQ(g.registered_ores().size(), 32u) << mg_name;
    EXPECT_EQ(g.registered_biomes().size(), 28u) << mg_name;
    EXPECT_EQ(g.registered_decorations().size(), 25u) << mg_name;
  }
}

// Checks the order of the whole list first, then picked rows in full, then the param2, flags and
// host nodes by row number. Inserting or moving a registration shifts every later row number used
// here.
TEST(BaseMapgen, OresInOrderWithTheirIrregularRows) {
  GameMap m;
  const auto& ores = m.api().mapgen.registered_ores();
  ASSERT_EQ(ores.size(), 32u);
  const std::vector<std::string> want{"default:clay",
                                      "default:sand",
                                      "default:dirt",
                                      "default:gravel",
                                      "default:stone_with_coal",
                                      "default:stone_with_coal",
                                      "default:stone_with_coal",
                                      "default:stone_with_iron",
                                      "default:stone_with_iron",
                                      "default:stone_with_iron",
                                      "default:stone_with_copper",
                                      "default:stone_with_copper",
                                      "default:stone_with_copper",
                                      "default:stone_with_gold",
                                      "default:stone_with_gold",
                                      "default:stone_with_gold",
                                      "default:stone_with_mese",
                                      "default:stone_with_mese",
                                      "default:stone_with_mese",
                                      "default:stone_with_diamond",
                                      "default:stone_with_diamond",
                                      "default:stone_with_diamond",
                                      "default:mese",
                                      "default:mese",
                                      "default:water_source",
                                      "default:lava_source",
                                      "default:lava_source",
                                      "default:sand",
                                      "default:gravel",
                                      "default:dirt",
                                      "default:water_source",
                                      "default:lava_source"};
  EXPECT_EQ(names_of_ores(m.api()), want);
  // Rows by number (from 1): kind, scarcity, per cluster, size, heights, seed, threshold.
  const struct {
    // Counted from 1, so row 5 is ores[4]. The checks after the table index the list directly and
    // count from 0.
    int row;
    const char* kind;
    int scarcity, per_cluster, size, y_min, y_max;
    int seed;  // -1: no noise
    double threshold;
  } rows[] = {
      {1, "blob", 4096, 1, 5, -15, 0, -316, 0.0},
      {2, "blob", 4096, 1, 5, -31, 0, 2316, 0.0},
      {4, "blob", 4096, 1, 5, -31000, 31000, 766, 0.0},
      {5, "scatter", 512, 9, 3, 1025, 31000, 42, 0.2},
      {7, "scatter", 13824, 27, 6, -31000, 0, 42, 0.2},
      {10, "scatter", 13824, 27, 6, -31000, -64, 43, 0.4},
      {11, "scatter", 729, 5, 3, 1025, 31000, 43, 0.4},  // copper on the iron noise
      {12, "scatter", 1728, 4, 3, -63, -16, 47, 0.5},
      {15, "scatter", 3375, 3, 2, -255, -64, 45, 0.6},
      {17, "scatter", 2744, 5, 3, 1025, 31000, 44, 1.0},  // the high mese ore's threshold
      {22, "scatter", 512, 4, 3, -31000, -256, 46, 0.8},
      {24, "scatter", 46656, 3, 2, -31000, -1024, 44, 0.7},
      {27, "scatter", 729000, 35, 4, -31000, 10000, -1, 0},
      {30, "scatter", 27000, 125, 5, -31000, 31000, -1, 0},
      {32, "scatter", 42875, 5, 2, -31000, -100, -1, 0},
  };
  // The cluster count is compared for scatter ores only, so the 1 in the blob rows is a filler. In
  // the same way the threshold is read only when the ore has noise: the 0 in rows 27, 30 and 32 is
  // not compared with anything.
  for (const auto& r : rows) {
    const mapgen::OreDef& o = ores[size_t(r.row - 1)];
    EXPECT_EQ(o.ore_type, r.kind) << r.row;
    EXPECT_EQ(o.clust_scarcity, r.scarcity) << r.row;
    if (o.ore_type == "scatter") {
      EXPECT_EQ(o.clust_num_ores, r.per_cluster) << r.row;
    }
    EXPECT_EQ(o.clust_size, r.size) << r.row;
    EXPECT_EQ(o.y_min, r.y_min) << r.row;
    EXPECT_EQ(o.y_max, r.y_max) << r.row;
    // A seed of -1 in the table demands that the noise be absent, and any other seed demands that
    // it be present. A real noise seeded with -1 could therefore not be described by this table.
    EXPECT_EQ(o.noise_params.has_value(), r.seed != -1) << r.row;
    if (o.noise_params) {
      EXPECT_EQ(o.noise_params->seed, r.seed) << r.row;
      EXPECT_EQ(o.noise_threshold, r.threshold) << r.row;
    }
  }
  // The ore noise sets and the blob noise.
  EXPECT_EQ(*ores[4].noise_params, (mapgen::NoiseParams{0, 1, {100, 100, 100}, 42, 3, 0.7, 2.0}));
  EXPECT_EQ(*ores[0].noise_params, (mapgen::NoiseParams{0.5, 0.2, {5, 5, 5}, -316, 1, 0, 2.0}));
  EXPECT_EQ(ores[1].wherein, (std::vector<std::string>{"default:stone", "default:sandstone",
                                                       "default:desert_stone"}));
  EXPECT_EQ(ores[0].wherein, std::vector<std::string>{"default:sand"});
  // Rows 25, 26, 27, 31 and 32 are the water and lava ores, the only ones that set a param2. The
  // value 128 is what the ore census further down looks for on each liquid node. The absheight
  // rows are the second and third gold and mese ores, while the first of each, for the high band,
  // goes without the flag.
  for (size_t i = 0; i < ores.size(); ++i) {
    const int row = int(i) + 1;
    const bool spring = row == 25 || row == 26 || row == 27 || row == 31 || row == 32;
    EXPECT_EQ(ores[i].ore_param2, spring ? std::optional<uint8_t>(128) : std::nullopt) << row;
    const bool absheight = row == 15 || row == 16 || row == 18 || row == 19;
    EXPECT_EQ(ores[i].flags, absheight ? "absheight" : "") << row;
    // From row 5 on, stone is the only host. Rows 1 and 2 have lists of their own, checked above.
    if (row > 4) {
      EXPECT_EQ(ores[i].wherein, std::vector<std::string>{"default:stone"}) << row;
    }
  }
}

// Pins the order of the list, then the fields of the biomes that stand out, and last the way the
// height ranges of the land biomes fit together. The fixed indexes 0 and 19 used below depend on
// the order checked first.
TEST(BaseMapgen, BiomesInOrder) {
  GameMap m;
  const auto& biomes = m.api().mapgen.registered_biomes();
  std::vector<std::string> names;
  for (const auto& b : biomes) names.push_back(b.name);
  EXPECT_EQ(names, (std::vector<std::string>{"glacier",
                                             "glacier_ocean",
                                             "tundra",
                                             "tundra_beach",
                                             "tundra_ocean",
                                             "taiga",
                                             "taiga_ocean",
                                             "stone_grassland",
                                             "stone_grassland_dunes",
                                             "stone_grassland_ocean",
                                             "coniferous_forest",
                                             "coniferous_forest_dunes",
                                             "coniferous_forest_ocean",
                                             "sandstone_grassland",
                                             "sandstone_grassland_dunes",
                                             "sandstone_grassland_ocean",
                                             "deciduous_forest",
                                             "deciduous_forest_swamp",
                                             "deciduous_forest_ocean",
                                             "desert",
                                             "desert_ocean",
                                             "savanna",
                                             "savanna_swamp",
                                             "savanna_ocean",
                                             "rainforest",
                                             "rainforest_swamp",
                                             "rainforest_ocean",
                                             "underground"}));
  const auto& glacier = biomes[0];
  EXPECT_EQ(glacier.node_dust, "default:snowblock");
  EXPECT_EQ(glacier.node_stone, "default:ice");
  EXPECT_EQ(glacier.node_water_top, "default:ice");
  EXPECT_EQ(glacier.depth_water_top, 10);
  EXPECT_EQ(glacier.node_river_water, "default:ice");
  EXPECT_EQ(glacier.node_riverbed, "default:gravel");
  // Only the glacier passes a water top; empty fields are not passed.
  for (size_t i = 1; i < biomes.size(); ++i) {
    EXPECT_FALSE(biomes[i].node_water_top) << biomes[i].name;
    EXPECT_FALSE(biomes[i].node_river_water) << biomes[i].name;
  }
  const auto& underground = biomes.back();
  // The fields are optionals, so each one counts as set as soon as it holds a value, even an empty
  // string. Joining them with || makes the single check fail if any of the five was passed.
  EXPECT_FALSE(underground.node_top || underground.node_filler || underground.node_stone ||
               underground.node_dust || underground.node_riverbed);
  // The range ends at -113, one below the -112 where the land biomes start, so the two meet
  // without overlap.
  EXPECT_EQ(underground.y_min, -31000);
  EXPECT_EQ(underground.y_max, -113);
  const auto& desert = biomes[19];
  EXPECT_EQ(desert.node_top, "default:desert_sand");
  EXPECT_EQ(desert.depth_filler, 1);
  EXPECT_EQ(desert.node_stone, "default:desert_stone");
  EXPECT_EQ(desert.heat_point, 85);
  EXPECT_EQ(desert.humidity_point, 20);
  // Each land biome's variants share its climate and join without gap from -112 up.
  std::map<std::pair<double, double>, std::vector<std::pair<int32_t, int32_t>>> ranges;
  // Variants are grouped by their exact heat and humidity pair. Comparing doubles for equality
  // works because the variants of a land biome are expected to carry identical numbers; one that
  // differed would open a group of its own.
  for (const auto& b : biomes)
    if (b.name != "underground")
      ranges[{b.heat_point, b.humidity_point}].push_back({b.y_min, b.y_max});
  // The 27 biomes other than underground fall into ten climates, each with two or three variants.
  // An eleventh group would mean that a variant has strayed from its land biome's climate, and a
  // ninth at most that two land biomes share one.
  EXPECT_EQ(ranges.size(), 10u);
  for (auto& [climate, list] : ranges) {
    // Sorting by lower end puts neighbours side by side, so one pass finds both gaps and overlaps.
    // If a range ends at 3, the next has to begin at exactly 4: 5 would leave a gap and 3 an
    // overlap. With the two outer ends fixed as well, every height from -112 to 31000 has exactly
    // one variant.
    std::sort(list.begin(), list.end());
    EXPECT_EQ(list.front().first, -112);
    EXPECT_EQ(list.back().second, 31000);
    for (size_t i = 1; i < list.size(); ++i) EXPECT_EQ(list[i].first, list[i - 1].second + 1);
  }
}

// The first check turns each decoration into a short text and compares the whole list, which fixes
// the indexes used afterwards: trees at 0, 2, 4, 6 and 8, each followed by its log, then the
// cacti, the papyrus, the grasses, the junglegrass and the dry shrub.
TEST(BaseMapgen, BiomeDecorationsInOrder) {
  GameMap m;
  const auto& decos = m.api().mapgen.registered_decorations();
  // An assertion that stops the test, because the lines below index the list up to 22 without
  // further checks.
  ASSERT_EQ(decos.size(), 25u);
  // What each places: a template's size, or a simple decoration's node.
  std::vector<std::string> places;
  for (const auto& d : decos)
    places.push_back(d.def.deco_type == "simple" ? d.def.decoration
                                                 : "template " + pos_to_string(d.schematic->size));
  // The expected size is asked of the trees package rather than written out, so reshaping a tree
  // there does not break this list. The logs, the large cactus and the papyrus have their sizes
  // written out.
  const auto tree = [](packages::trees::Kind k) {
    return "template " + pos_to_string(packages::trees::tree_template(k).size);
  };
  using packages::trees::Kind;
  EXPECT_EQ(places, (std::vector<std::string>{
                        tree(Kind::apple),     "template (3,3,1)",    tree(Kind::jungle),
                        "template (3,3,1)",    tree(Kind::pine),      "template (3,3,1)",
                        tree(Kind::acacia),    "template (3,2,1)",    tree(Kind::aspen),
                        "template (3,3,1)",    "template (5,6,1)",    "default:cactus",
                        "template (3,5,3)",    "default:grass_5",     "default:grass_4",
                        "default:grass_3",     "default:grass_2",     "default:grass_1",
                        "default:dry_grass_5", "default:dry_grass_4", "default:dry_grass_3",
                        "default:dry_grass_2", "default:dry_grass_1", "default:junglegrass",
                        "default:dry_shrub"}));
  // Jungle trees and logs go by a fill ratio on 80-node divisions; the pine log too is on 80.
  EXPECT_FALSE(decos[2].def.noise_params);
  EXPECT_EQ(decos[2].def.fill_ratio, 0.1);
  EXPECT_EQ(decos[2].def.sidelen, 80);
  EXPECT_EQ(decos[2].def.y_min, 0);
  EXPECT_EQ(decos[3].def.fill_ratio, 0.005);
  EXPECT_EQ(decos[5].def.sidelen, 80);
  ASSERT_TRUE(decos[5].def.noise_params);
  // Aspen noise scales are negative; the biome cactus shares the large cactus's noise.
  EXPECT_EQ(decos[8].def.noise_params->scale, -0.015);
  EXPECT_EQ(decos[9].def.noise_params->scale, -0.0008);
  // Index 10 is the large cactus template and 11 the simple cactus column. The whole noise is
  // compared, so a change to one has to be made to the other too.
  EXPECT_EQ(decos[10].def.noise_params, decos[11].def.noise_params);
  EXPECT_EQ(decos[11].def.height, 2);
  EXPECT_EQ(decos[11].def.height_max, 5);
  EXPECT_EQ(decos[11].def.y_min, 5);
  // The papyrus template: on dirt at height 0 of the savanna swamp.
  EXPECT_EQ(decos[12].def.place_on, std::vector<std::string>{"default:dirt"});
  EXPECT_EQ(decos[12].def.biomes, std::vector<std::string>{"savanna_swamp"});
  EXPECT_EQ(decos[12].def.y_min, 0);
  EXPECT_EQ(decos[12].def.y_max, 0);
  // Grass also on sand, in its seven biomes; dry grass in the savanna.
  EXPECT_EQ(decos[13].def.place_on,
            (std::vector<std::string>{"default:dirt_with_grass", "default:sand"}));
  EXPECT_EQ(decos[13].def.biomes.size(), 7u);
  EXPECT_EQ(*decos[13].def.noise_params,
            (mapgen::NoiseParams{-0.03, 0.09, {200, 200, 200}, 329, 3, 0.6, 2.0}));
  // Index 22 is default:dry_grass_1, the shortest by its number. Its offset and scale are those of
  // default:grass_5 at index 13 swapped round: 0.09 and -0.03 against -0.03 and 0.09.
  EXPECT_EQ(decos[22].def.noise_params->offset, 0.09);
  EXPECT_EQ(decos[22].def.noise_params->scale, -0.03);
  // Flags and rotation.
  EXPECT_EQ(decos[0].def.flags, "place_center_x, place_center_z");
  EXPECT_EQ(decos[0].def.rotation, "0");
  EXPECT_EQ(decos[1].def.flags, "place_center_x");
  EXPECT_EQ(decos[1].def.rotation, "random");
  EXPECT_EQ(decos[6].def.rotation, "random");
}

// A stand-in for the flowers mod: its two mushrooms.
ModDef flowers_mod() {
  ModDef m;
  m.name = "flowers";
  // Depending on the base world means that the mushrooms are registered after it has loaded, so
  // they are not yet nodes at the time the base world registers its log templates.
  m.depends = {"default"};
  m.load = [](EngineApi& api) {
    for (const char* name : {"flowers:mushroom_brown", "flowers:mushroom_red"}) {
      ItemDef d;
      d.node.walkable = false;
      d.node.buildable_to = true;
      d.node.sunlight_propagates = true;
      api.register_node(name, d);
    }
  };
  return m;
}

// Compares the log templates cell by cell, once with the flowers mod loaded and once without. A
// cell is written as node name, param2 and an optional number. The param2 of 12 is what lays a
// trunk on its side, and the cactus and log test looks for its turnings in the generated world.
TEST(BaseMapgen, LogTemplatesKeepTheGroundAndLieFallen) {
  using Cell = mapgen::SchematicCell;
  // The cell that leaves the map as it is. Its last field holds a 0, which is not the same as the
  // unset optional of the middle trunk cells, and the comparison tells the two apart.
  const Cell keep{"air", 0, uint8_t(0)};
  // The indexes are the odd places 1 to 9 of the decoration list, where each log follows its tree.
  // The acacia log is only two high and so has no top row. The aspen log differs at both ends: its
  // first trunk cell has no number, and it carries two mushrooms.
  const struct {
    size_t index;
    const char* trunk;
    std::optional<uint8_t> first;
    std::vector<Cell> top;
  } logs[] = {
      {1, "default:tree", 191, {keep, {"flowers:mushroom_brown", 0, 63}, keep}},
      {3, "default:jungletree", 191, {keep, {"flowers:mushroom_brown", 0, 127}, keep}},
      {5, "default:pine_tree", 191, {keep, {"flowers:mushroom_red", 0, 63}, keep}},
      {7, "default:acacia_tree", 191, {}},
      {9,
       "default:aspen_tree",
       std::nullopt,
       {{"flowers:mushroom_red", 0, 63}, {"flowers:mushroom_brown", 0, 63}, keep}},
  };
  for (const bool with_flowers : {true, false}) {
    GameMap m({}, with_flowers ? std::vector<ModDef>{flowers_mod()} : std::vector<ModDef>{});
    const auto& decos = m.api().mapgen.registered_decorations();
    for (const auto& l : logs) {
      const mapgen::Schematic& s = *decos[l.index].schematic;
      // The lowest row of each template lies in the ground, so keeping all three of its cells is
      // what leaves the soil under a fallen log untouched.
      for (int x = 0; x < 3; ++x) EXPECT_EQ(s.at(x, 0, 0), keep) << l.trunk;
      EXPECT_EQ(s.at(0, 1, 0), (Cell{l.trunk, 12, l.first})) << l.trunk;
      EXPECT_EQ(s.at(1, 1, 0), (Cell{l.trunk, 12, std::nullopt})) << l.trunk;
      EXPECT_EQ(s.at(2, 1, 0), (Cell{l.trunk, 12, 127})) << l.trunk;
      std::vector<Cell> top;
      // The height stands in the loop condition so that a template two high is never read at y =
      // 2. For the acacia log the list stays empty and equals its empty expected row.
      for (int x = 0; s.size.y == 3 && x < 3; ++x) top.push_back(s.at(x, 2, 0));
      // Without the flowers mod the mushrooms' cells keep what is there.
      std::vector<Cell> want = l.top;
      // The keep cells stay as they are and the mushrooms turn into keep cells. For the acacia's
      // empty list this does nothing.
      if (!with_flowers) std::fill(want.begin(), want.end(), keep);
      EXPECT_EQ(top, want) << l.trunk;
    }
    // Either way, generating logs no error about their names.
    m.api().map.emerge_block({0, 0, 0});
    for (const auto& line : m.w.logs()) EXPECT_NE(line.level, LogLevel::error) << line.text;
  }
}

// The tree files shipped with the base world and the templates built in code have to stay equal,
// or a tree placed by the generator would differ from one grown from a sapling. Whoever changes a
// tree has to change both.
TEST(BaseMapgen, TreeTemplateFilesAreTheGrowingTrees) {
  GameMap m;
  const auto folder = m.api().get_modpath("default");
  ASSERT_TRUE(folder);
  using packages::trees::Kind;
  const std::pair<const char*, Kind> files[] = {{"apple_tree", Kind::apple},
                                                {"jungle_tree", Kind::jungle},
                                                {"pine_tree", Kind::pine},
                                                {"acacia_tree", Kind::acacia},
                                                {"aspen_tree", Kind::aspen}};
  for (const auto& [file, kind] : files) {
    const auto loaded =
        mapgen::load_schematic_file(*folder / "schematics" / (std::string(file) + ".kts"));
    // A failed load yields the error text instead of a schematic. The text is fetched only when
    // the assertion fails, which matters because std::get throws if the variant holds the other
    // type.
    ASSERT_TRUE(std::holds_alternative<mapgen::Schematic>(loaded)) << std::get<std::string>(loaded);
    EXPECT_EQ(std::get<mapgen::Schematic>(loaded), packages::trees::tree_template(kind)) << file;
  }
  // The decorations placing them read those files.
  const auto& decos = m.api().mapgen.registered_decorations();
  EXPECT_EQ(decos[0].def.schematic, (std::variant<std::monostate, std::string, mapgen::Schematic>(
                                        (*folder / "schematics" / "apple_tree.kts").string())));
  // The definition keeps the path as it was given, while the registered decoration beside it holds
  // the schematic read from that path. Both are checked, so the file is known to have been loaded.
  EXPECT_EQ(decos[0].schematic, std::optional(packages::trees::tree_template(Kind::apple)));
}

// Puts one mod before the base world and one after it, to show what the base world clears. Under
// v6 the biomes of both survive, but the early decoration is gone. Under a biome generator the
// early biome is gone as well, and only what is registered later is added to the base world's own.
TEST(BaseMapgen, V6GetsOresAndItsOwnDecorationsAndKeepsOthersBiomes) {
  // A mod loading before the base world registers a biome and a decoration.
  ModDef early;
  // This exact name makes GameMap add the mod ahead of the catalogue. Under another name it would
  // be added behind it.
  early.name = "early";
  early.load = [](EngineApi& api) {
    api.mapgen.register_biome({.name = "early_biome"});
    mapgen::DecorationDef d;
    d.place_on = {"default:dirt"};
    d.decoration = "default:dirt";
    api.mapgen.register_decoration(d);
  };
  ModDef late;
  late.name = "late";
  late.depends = {"default"};
  late.load = [](EngineApi& api) { api.mapgen.register_biome({.name = "late_biome"}); };
  for (const char* mg_name : {"v6", "hills"}) {
    // The two definitions are copied into the list on each pass. GameMap moves out of its own
    // copies, so the second generator gets them whole again.
    GameMap m({{"mg_name", mg_name}}, {early, late});
    const auto& g = m.api().mapgen;
    std::vector<std::string> biomes;
    for (const auto& b : g.registered_biomes()) biomes.push_back(b.name);
    EXPECT_EQ(g.registered_ores().size(), 32u);
    if (std::string(mg_name) == "v6") {
      EXPECT_EQ(biomes, (std::vector<std::string>{"early_biome", "late_biome"}));
      // Eight are left and all of them are the base world's own. The early mod's default:dirt
      // decoration would have made nine.
      ASSERT_EQ(g.registered_decorations().size(), 8u);
      const auto& papyrus = g.registered_decorations()[0].def;
      EXPECT_EQ(papyrus.decoration, "default:papyrus");
      EXPECT_EQ(papyrus.place_on, std::vector<std::string>{"default:dirt_with_grass"});
      EXPECT_EQ(papyrus.y_min, 1);
      EXPECT_EQ(papyrus.y_max, 1);
      EXPECT_EQ(papyrus.height, 2);
      EXPECT_EQ(papyrus.height_max, 4);
      EXPECT_EQ(papyrus.spawn_by, "default:water_source");
      EXPECT_EQ(papyrus.num_spawn_by, 1);
      std::vector<std::string> nodes;
      for (const auto& d : g.registered_decorations()) {
        nodes.push_back(d.def.decoration);
        EXPECT_EQ(d.def.sidelen, 16);
        EXPECT_TRUE(d.def.biomes.empty());
      }
      EXPECT_EQ(nodes,
                (std::vector<std::string>{"default:papyrus", "default:cactus", "default:grass_1",
                                          "default:grass_2", "default:grass_3", "default:grass_4",
                                          "default:grass_5", "default:dry_shrub"}));
    } else {
      // The base world's 28 and the late one. The early biome would have stood at the front, where
      // the glacier is now.
      EXPECT_EQ(biomes.size(), 29u);
      EXPECT_EQ(biomes.front(), "glacier");
      EXPECT_EQ(biomes.back(), "late_biome");
      EXPECT_EQ(g.registered_decorations().size(), 25u);
    }
  }
}

TEST(BaseMapgen, GeneratorAliases) {
  GameMap m;
  const ItemRegistry& items = m.api().items;
  EXPECT_EQ(items.aliases().size() >= 28, true);
  // River water resolves to plain water, as this base world has one kind. The two stair rows name
  // nodes of another mod, which is why the loop further down looks up only the targets that start
  // with "default:".
  const std::pair<const char*, const char*> rows[] = {
      {"mapgen_stone", "default:stone"},
      {"mapgen_water_source", "default:water_source"},
      {"mapgen_river_water_source", "default:water_source"},
      {"mapgen_sandstone", "default:sandstone"},
      {"mapgen_pine_needles", "default:pine_needles"},
      {"mapgen_stair_cobble", "stairs:stair_cobble"},
      {"mapgen_stair_sandstonebrick", "stairs:stair_sandstonebrick"},
      {"mapgen_sandstonebrick", "default:sandstonebrick"},
  };
  for (const auto& [alias, node] : rows) EXPECT_EQ(items.resolve_alias(alias), node) << alias;
  // Every alias to a base-world node names a registered node.
  for (const auto& [alias, node] : items.aliases())
    if (alias.starts_with("mapgen_") && node.starts_with("default:")) {
      EXPECT_NE(items.get_node_def(node), nullptr) << alias;
    }
}

// ---- the layer table ----

TEST(BaseMapgen, LayerTableIsStoredOnlyIntoAnEmptySetting) {
  // The expected text is dumped from the same table the mod uses, so the cases check only when it
  // is stored. What the table holds is checked after them.
  const std::string table = mods::default_::layer_table().dump();
  // Here nullopt means that the test never sets mg_params, while an empty string sets it to
  // nothing; both count as empty and get the table. Anything else is left alone, even "x", which
  // is not JSON. The hills and v6 rows show that the table is stored whichever generator runs.
  const struct {
    const char* mg_name;
    std::optional<std::string> before;
    std::string after;
  } cases[] = {
      {"hills", std::nullopt, table},  // a fresh install: the setting is empty
      {"v6", std::string(""), table},
      {"hills", std::string("{\"layers\": []}"), "{\"layers\": []}"},
      {"flat", std::string("x"), "x"},
  };
  for (const auto& c : cases) {
    // Repeats the steps of GameMap by hand, because mg_params has to be left out altogether in the
    // first case.
    TestWorld w;
    w.set("mg_name", c.mg_name);
    if (c.before) w.set("mg_params", *c.before);
    w.init();
    w.api().enable_map_generation();
    mods::register_catalogue(w.api().mods);
    w.api().mods.load_all(w.api(), std::vector<std::string>{"default"});
    EXPECT_EQ(w.api().settings.get("mg_params"), c.after) << c.mg_name;
  }
  const Value v = mods::default_::layer_table();
  EXPECT_EQ(v["layer_default_thickness"], 1);
  EXPECT_EQ(v["layer_thickness_multiplier"], 1);
  ASSERT_EQ(v["layers"].size(), 20u);
  EXPECT_EQ(v["layers"][0], (Value{{"name", "default:stone"}, {"thickness", 25}}));
  EXPECT_EQ(v["layers"][1], (Value{{"name", "default:stone_with_coal"}, {"y_max", -1000}}));
  EXPECT_EQ(
      v["layers"][2],
      (Value{
          {"name", "default:water_source"}, {"thickness", 3}, {"y_min", -3000}, {"y_max", -70}}));
  EXPECT_EQ(v["layers"][16],
            (Value{{"name", "air"}, {"thickness", 20}, {"y_min", -20000}, {"y_max", -500}}));
  EXPECT_EQ(v["layers"][19], (Value{{"name", "air"}, {"thickness", 2}}));
  // The y_max of picked layers falls from row to row, so the further down the table one of them
  // stands, the deeper the world has to be before it appears.
  std::vector<int> ore_depths;
  for (const int i : {1, 6, 8, 10, 12, 15, 18}) ore_depths.push_back(v["layers"][i]["y_max"]);
  EXPECT_EQ(ore_depths, (std::vector<int>{-1000, -2000, -3000, -5000, -7000, -10000, -15000}));
}

// Layers whose height range does not include the current height are skipped, so near the top the
// stack is much shorter than the table's 20 rows. Counting down from 0: stone to -24, dirt at -25,
// desert stone to -28, gravel at -29, clay from -30 to -33, stone to -53, air at -54 and -55, then
// stone again.
TEST(BaseMapgen, TheLayeredWorldStacksTheTable) {
  GameMap m({{"mg_name", "layered"}});
  // From height 0 down, only the layers that hold near the top: 25 stone, dirt, 3 desert
  // stone, gravel, 4 clay, 20 stone, 2 air, and again from the first.
  const std::pair<int32_t, const char*> rows[] = {{1, "air"},
                                                  {-25, "default:dirt"},
                                                  {-29, "default:gravel"},
                                                  {-30, "default:clay"},
                                                  {-33, "default:clay"},
                                                  {-54, "air"},
                                                  {-55, "air"}};
  for (const auto& [y, name] : rows) EXPECT_EQ(m.at({7, y, 7}), name) << y;
  // Height -45 lies in the 20 layers of stone, but ores are laid in this world too and may have
  // replaced the stone just here. The check therefore asks only that it is not air.
  EXPECT_EQ(m.at({7, -45, 7}) == "air", false);
}

// ---- the world they make ----

TEST(BaseMapgen, OreCensusKeepsToTheHeightsOfTheRules) {
  // Stone all the way up to 2000, so every band has stone to lie in.
  GameMap m({{"mg_name", "flat"}, {"mg_flat_height", "2000"}});
  Census c;
  const std::set<std::string> names{"default:stone_with_coal",
                                    "default:stone_with_iron",
                                    "default:stone_with_copper",
                                    "default:stone_with_diamond",
                                    "default:mese",
                                    "default:clay",
                                    "default:water_source",
                                    "default:lava_source",
                                    "default:stone"};
  // The limits used below fit chunks of 80 nodes with row 0 starting at -32: row -2 starts at -192
  // and row 13 covers 1008 to 1087. Row 13 is there to straddle 1025, where the high ore bands
  // begin. Nothing between 208 and 1007 is generated, so the zero counts up to 1024 speak only for
  // the rows listed.
  for (const int32_t cy : {-2, -1, 0, 1, 2, 13})
    for (const int32_t cx : {0, 1})
      for (const int32_t cz : {0, 1}) c.add(m, {cx, cy, cz}, names);
  const std::string coal = "default:stone_with_coal", iron = "default:stone_with_iron";
  EXPECT_GT(c.count("default:stone", -192, 1087), 0);
  EXPECT_GT(c.count(coal, -192, 0), 0);
  EXPECT_GT(c.count(coal, 1, 64), 0);
  EXPECT_EQ(c.count(coal, 65, 1024), 0);
  EXPECT_GT(c.count(coal, 1025, 1087), 0);
  EXPECT_GT(c.count(iron, -192, 0), 0);
  EXPECT_EQ(c.count(iron, 1, 1024), 0);
  EXPECT_GT(c.count(iron, 1025, 1087), 0);
  // Copper has one band that starts at 1025 and another whose top is -16, so the heights from -15
  // to 1024 must be free of it. The next line makes sure that the zero is not due to copper
  // missing altogether.
  EXPECT_EQ(c.count("default:stone_with_copper", -15, 1024), 0);
  EXPECT_GT(c.count("default:stone_with_copper", -192, -16), 0);
  EXPECT_EQ(c.count("default:stone_with_diamond", -127, 1024), 0);
  EXPECT_EQ(c.count("default:mese", -1023, 1024), 0);
  // No sand lies where clay may go, so there is none.
  EXPECT_EQ(c.count("default:clay", -31000, 31000), 0);
  // Springs in stone: every water and lava node carries the spring mark.
  for (const char* liquid : {"default:water_source", "default:lava_source"})
    for (const auto& [param2, n] : c.by_param2[liquid]) EXPECT_EQ(param2, 128) << liquid;
  // The loop above has nothing to check for a liquid that was never counted. This line makes sure
  // that at least water was met.
  EXPECT_GT(c.count("default:water_source", -192, 1087), 0);
}

// The clay ore takes only sand as its host and reaches from -15 to 0. Forcing the climate and
// setting the ground at -5 gives a sand bed from -5 down to -8, so clay has to turn up in those
// four heights and nowhere else.
TEST(BaseMapgen, ClayLiesOnlyInTheSandOfTheSeaFloor) {
  // An ocean floor of sand at -5 (over 3 more sand) on stone.
  GameMap m({{"mg_name", "flat"}, {"mg_flat_height", "-5"}}, {}, ClimatePoint{40, 35});
  Census c;
  const std::set<std::string> names{"default:clay", "default:sand"};
  for (const int32_t cx : {0, 1, 2})
    for (const int32_t cz : {0, 1, 2}) c.add(m, {cx, 0, cz}, names);
  EXPECT_GT(c.count("default:clay", -8, -5), 0);
  EXPECT_EQ(c.count("default:clay", -31000, -9) + c.count("default:clay", -4, 31000), 0);
}

// Nodes of the column from y_hi down to y_lo.
std::vector<std::string> column(GameMap& m, int32_t x, int32_t z, int32_t y_hi, int32_t y_lo) {
  // Listed from the top down, the same way round as the columns in the biome table. If y_hi is
  // below y_lo the list is empty.
  std::vector<std::string> out;
  for (int32_t y = y_hi; y >= y_lo; --y) out.push_back(m.at({x, y, z}));
  return out;
}

// The forced climate picks the land biome and the ground height picks its variant: heat 85 and
// humidity 50 give the savanna at height 5 and its swamp at 0. Each case builds a world of its
// own, since both values are fixed when the GameMap is made.
TEST(BaseMapgen, BiomeRowsOnAFlatWorldWithAForcedClimate) {
  const struct {
    int32_t height;
    ClimatePoint climate;
    const char* biome;
    const char* dust;                 // "" none: the cell above is air or a plant
    std::vector<std::string> column;  // from the ground down
  } cases[] = {
      {10,
       {85, 20},
       "desert",
       "",
       {"default:desert_sand", "default:desert_sand", "default:desert_stone"}},
      {10,
       {0, 50},
       "glacier",
       "default:snowblock",
       {"default:snowblock", "default:snowblock", "default:snowblock", "default:snowblock",
        "default:ice"}},
      {10,
       {15, 65},
       "taiga",
       "default:snow",
       {"default:dirt_with_snow", "default:dirt", "default:dirt", "default:dirt", "default:stone"}},
      {10, {15, 35}, "tundra", "", {"default:dirt_with_snow", "default:dirt", "default:stone"}},
      {5,
       {40, 35},
       "stone_grassland_dunes",
       "",
       {"default:sand", "default:sand", "default:sand", "default:stone"}},
      {10,
       {60, 35},
       "sandstone_grassland",
       "",
       {"default:dirt_with_grass", "default:dirt", "default:sandstone"}},
      {5,
       {85, 50},
       "savanna",
       "",
       {"default:dirt_with_dry_grass", "default:dirt", "default:stone"}},
      {0,
       {85, 50},
       "savanna_swamp",
       "",
       {"default:dirt", "default:dirt", "default:dirt", "default:dirt", "default:stone"}},
      {-3,
       {15, 35},
       "tundra_beach",
       "",
       {"default:gravel", "default:gravel", "default:gravel", "default:stone"}},
      {-113, {85, 20}, "underground", "", {"default:stone"}},
  };
  for (const auto& c : cases) {
    GameMap m({{"mg_name", "flat"}, {"mg_flat_height", std::to_string(c.height)}}, {}, c.climate);
    EXPECT_EQ(m.api().mapgen.get_biome_at({3, c.height, 3}), c.biome);
    // Decorations never take the ground: every column of a patch has the biome's top and
    // filler. Below them ores (lumps of dirt, sand, gravel) take some of the stone.
    int dusted = 0, stone = 0;
    // All but the last entry, which is the stone. The layers must match in each column, while the
    // stone is only counted, because ores may have taken its place. For the underground case the
    // list is empty.
    const std::vector<std::string> layers(c.column.begin(), c.column.end() - 1);
    for (int32_t x = 0; x < 8; ++x)
      for (int32_t z = 0; z < 8; ++z) {
        // For the desert at height 10 there are two layers, so heights 10 and 9 are compared and
        // the stone is looked for at 8. With no layers the lower end is one above the ground, and
        // column() gives an empty list to match.
        EXPECT_EQ(column(m, x, z, c.height, c.height + 1 - int32_t(layers.size())), layers)
            << c.biome << " at " << x << "," << z;
        stone += m.at({x, c.height - int32_t(layers.size()), z}) == c.column.back();
        // An empty dust never equals a node's name, so the count stays 0 in those cases and is not
        // checked.
        dusted += m.at({x, c.height + 1, z}) == c.dust;
      }
    // More than half of the 64 columns. Ores may take some of the stone, and plants may stand
    // where the dust would be.
    EXPECT_GT(stone, 32) << c.biome;
    if (*c.dust) {
      EXPECT_GT(dusted, 32) << c.biome;
    }
  }
  // Any column whose ground lies at -113 or lower is underground, whatever the climate.
  GameMap m({{"mg_name", "hills"}});
  for (const int32_t x : {0, 500, 1000})
    EXPECT_EQ(m.api().mapgen.get_biome_at({x, -113, 0}), "underground");
}

// Counts nodes by name over an area of the surface (y from y_lo to y_hi).
std::map<std::string, int> surface_census(GameMap& m, int32_t size, int32_t y_lo, int32_t y_hi) {
  // Emerging the whole area once lets the loops read nodes directly, without asking for a block at
  // each step.
  m.api().map.emerge_area({0, y_lo, 0}, {size - 1, y_hi, size - 1});
  std::map<std::string, int> out;
  for (int32_t x = 0; x < size; ++x)
    for (int32_t z = 0; z < size; ++z)
      for (int32_t y = y_lo; y <= y_hi; ++y) ++out[m.api().map.get_node({x, y, z}).name];
  return out;
}

// Only presence is checked, not numbers, since the density depends on noise and chance. The area
// of 160 by 160 gives sparse decorations room to appear, and the 16 heights above the ground take
// in trunks as well as leaves.
TEST(BaseMapgen, DecorationsOfTheBiomes) {
  const struct {
    int32_t height;
    ClimatePoint climate;
    std::vector<std::string> present;
  } cases[] = {
      {10, {85, 20}, {"default:cactus", "default:dry_shrub"}},
      {5,
       {85, 50},
       {"default:acacia_tree", "default:acacia_leaves", "default:dry_grass_1",
        "default:dry_grass_5"}},
      {5, {85, 80}, {"default:jungletree", "default:jungleleaves", "default:junglegrass"}},
      {10, {60, 65}, {"default:tree", "default:leaves", "default:aspen_tree", "default:grass_1"}},
      {10, {15, 65}, {"default:pine_tree", "default:pine_needles"}},
      {0, {85, 50}, {"default:papyrus"}},
  };
  for (const auto& c : cases) {
    GameMap m({{"mg_name", "flat"}, {"mg_flat_height", std::to_string(c.height)}}, {}, c.climate);
    const auto census = surface_census(m, 160, c.height + 1, c.height + 16);
    // The census is keyed by name, so count() is 1 if the node was met at all and 0 if not.
    for (const std::string& n : c.present) EXPECT_GT(census.count(n), 0u) << n;
  }
}

// Looks at two finished worlds rather than at the registrations: a desert for the cacti, then a
// savanna for the fallen acacia logs. It is here that the param2 of the log templates shows up as
// turned nodes on the map.
TEST(BaseMapgen, CactusColumnsAndFallenLogs) {
  GameMap m({{"mg_name", "flat"}, {"mg_flat_height", "10"}}, {}, ClimatePoint{85, 20});
  m.api().map.emerge_area({0, 0, 0}, {159, 40, 159});
  // Simple cactus columns stand 2 to 5 high on the desert sand (the large ones have arms).
  std::set<int> heights;
  for (int32_t x = 1; x < 159; ++x)
    for (int32_t z = 1; z < 159; ++z) {
      // The ground is at 10, so a column of cactus has its foot at 11. An arm that hangs clear of
      // the ground is not taken for a column.
      if (m.api().map.get_node({x, 11, z}).name != "default:cactus") continue;
      int h = 0;
      while (m.api().map.get_node({x, 11 + h, z}).name == "default:cactus") ++h;
      heights.insert(h);
    }
  // Stops the test if no cactus was found, because the next line dereferences the last element of
  // the set. The set is ordered, so that element is the tallest column.
  ASSERT_FALSE(heights.empty());
  EXPECT_LE(*heights.rbegin(), 5);
  // Large cacti: five in a row across the trunk, three above the ground.
  int large = 0;
  const auto cactus = [&m](int32_t x, int32_t z) {
    return m.api().map.get_node({x, 13, z}).name == "default:cactus";
  };
  // The bound leaves room for the five cells: x = 154 reads up to 158, inside the emerged area
  // that ends at 159.
  for (int32_t x = 0; x < 155; ++x)
    for (int32_t z = 0; z < 155; ++z) {
      bool along_x = true, along_z = true;
      for (int32_t k = 0; k < 5; ++k) {
        along_x = along_x && cactus(x + k, z);
        along_z = along_z && cactus(x, z + k);
      }
      // A template turned by a quarter lies along z instead of x, so either direction will do.
      large += along_x || along_z;
    }
  EXPECT_GT(large, 0);

  // Savanna: acacia trunks stand (upright) or lie fallen (12, turned with the log), and the
  // ground under them stays.
  GameMap s({{"mg_name", "flat"}, {"mg_flat_height", "5"}}, {}, ClimatePoint{85, 50});
  s.api().map.emerge_area({0, 0, 0}, {159, 30, 159});
  std::set<uint8_t> fallen;
  // All the values that a trunk laid with 12 can take after a turn of the whole log by zero to
  // three quarters.
  for (int k = 0; k < 4; ++k) fallen.insert(mapgen::rotate_facedir(12, k));
  int logs = 0;
  for (int32_t x = 0; x < 160; ++x)
    for (int32_t z = 0; z < 160; ++z) {
      // Checked in every column, whether or not a tree or log stands on it, so a template that
      // replaced the ground anywhere would be found.
      EXPECT_EQ(s.api().map.get_node({x, 5, z}).name, "default:dirt_with_dry_grass");
      const Node n = s.api().map.get_node({x, 6, z});
      // Standing trunks: upright, turned about the vertical only (0 to 3).
      if (n.name != "default:acacia_tree" || n.param2 < 4) continue;
      // Counts trunk nodes and not whole logs, so a log three nodes long can add three.
      ++logs;
      EXPECT_TRUE(fallen.count(n.param2)) << int(n.param2);
    }
  EXPECT_GT(logs, 0);
}

// Scans a large v6 world for plant columns and checks the ground, height and surroundings of each
// against the v6 registrations. The world is wide because it has to hold shores, deserts and
// grassland, and the three totals at the end make sure that each kind was met.
TEST(BaseMapgen, V6PapyrusOnlyAtHeightOneBesideWater) {
  GameMap m({{"mg_name", "v6"}});
  // With v6 no biome is reported for a position, hence the unset result.
  EXPECT_FALSE(m.api().mapgen.get_biome_at({0, 5, 0}));
  const int32_t size = 320;
  m.api().map.emerge_area({-size, -8, -size}, {size, 40, size});
  int papyrus_columns = 0, cactus_columns = 0, grass = 0;
  // The loops stay one node inside the emerged area, because the water check reads the neighbours
  // at x and z plus or minus one. The height starts at -7 for the same reason: the node below it
  // is read as well.
  for (int32_t x = -size + 1; x < size; ++x)
    for (int32_t z = -size + 1; z < size; ++z) {
      for (int32_t y = -7; y < 40; ++y) {
        const std::string n = m.api().map.get_node({x, y, z}).name;
        // The commonest nodes are dropped before the second lookup, which keeps the scan of
        // several million nodes affordable.
        if (n == "air" || n == "default:water_source" || n == "default:stone") continue;
        const std::string below = m.api().map.get_node({x, y - 1, z}).name;
        if (n.starts_with("default:grass_")) {
          ++grass;
          EXPECT_EQ(below, "default:dirt_with_grass");
        }
        // A plant with the same plant below it is the middle of a column. Skipping it means that
        // each column is measured once, from its foot.
        if ((n != "default:papyrus" && n != "default:cactus") || below == n) continue;
        int h = 0;
        while (m.api().map.get_node({x, y + h, z}).name == n) ++h;
        if (n == "default:papyrus") {
          ++papyrus_columns;
          EXPECT_EQ(y, 2) << x << "," << z;  // on ground at height 1
          EXPECT_EQ(below, "default:dirt_with_grass");
          EXPECT_GE(h, 2);
          EXPECT_LE(h, 4);
          bool water = false;
          // Looks at the nine columns around and including the plant's own, at the height of the
          // ground (1) and of the plant's foot (2).
          for (int32_t dx = -1; dx <= 1; ++dx)
            for (int32_t dz = -1; dz <= 1; ++dz)
              for (const int32_t wy : {1, 2})
                water |= m.api().map.get_node({x + dx, wy, z + dz}).name == "default:water_source";
          EXPECT_TRUE(water) << x << "," << z;
        } else {
          ++cactus_columns;
          EXPECT_EQ(below, "default:desert_sand");
          // y is the foot of the cactus, so y - 1 is the height of the sand it stands on, and that
          // has to lie between 1 and 30.
          EXPECT_GE(y - 1, 1);
          EXPECT_LE(y - 1, 30);
          EXPECT_GE(h, 3);
          EXPECT_LE(h, 4);
        }
      }
    }
  EXPECT_GT(papyrus_columns, 0);
  EXPECT_GT(cactus_columns, 0);
  EXPECT_GT(grass, 0);
}

// Builds the world twice from nothing, with no seed set by the test, and compares a sample of
// each. The area crosses zero on all three axes and takes in ground, air and the upper ores.
TEST(BaseMapgen, TheSameSeedGivesTheSameMap) {
  const auto map_of = [] {
    GameMap m({{"mg_name", "hills"}});
    std::string out;
    m.api().map.emerge_area({-40, -40, -40}, {119, 60, 39});
    // Every third column and every second height are read, 54 by 27 columns with 50 nodes each, so
    // 72,900 nodes stand for the whole area. Each adds its name and the last digit of its param2
    // to the text.
    for (int32_t x = -40; x < 120; x += 3)
      for (int32_t z = -40; z < 40; z += 3)
        for (int32_t y = -40; y < 60; y += 2) {
          const Node n = m.api().map.get_node({x, y, z});
          out += n.name + char('0' + n.param2 % 10);
        }
    return out;
  };
  const std::string first = map_of();
  EXPECT_EQ(first, map_of());
  // Two empty or featureless maps would be equal as well. Finding stone in the text shows that
  // there was ground to compare.
  EXPECT_NE(first.find("default:stone"), std::string::npos);
}

// The ore step lays every rule of the base world as the plain cell-by-cell rules do, at the
// heights of every band (the high ones, the mirrored absheight ones, the deep springs).
TEST(BaseMapgen, OresAreTheSameAsThePlainRules) {
  GameMap m({{"mg_name", "hills"}});
  const mapgen::GenContext ctx = m.api().mapgen.context();
  // With 80-node chunks starting at -32, each row straddles or lies near a limit in the ore table.
  // Row 13 covers 1008 to 1087 and so crosses 1025, row -13 crosses -1024, row -1 crosses -64, row
  // -3 crosses -256, and row 125 covers 9968 to 10047 and crosses the 10000 at which one lava ore
  // ends. The two x values give the columns (-1, 2) and (2, -1).
  for (const int32_t y : {-125, -13, -4, -3, -1, 0, 1, 3, 13, 125})
    for (const int32_t x : {-1, 2}) expect_ores_as_plain(ctx, {x, y, 1 - x});
}

// Joins a player to a generated world with default settings and looks at three nodes: the one
// underfoot has to be solid, and those at the feet and the head must not be.
TEST(BaseMapgen, ANewPlayerStandsOnTheSurface) {
  GameMap m;
  ASSERT_TRUE(m.w.join("p1").ok);
  const Vec3 pos = m.api().get_player_by_name("p1")->get_pos();
  // A node reaches half a unit above and below its own height, so half is added before rounding
  // down. A player standing on the node at 8 is at 8.5, which gives 9 for the feet and 8 for the
  // ground.
  const NodePos feet{int32_t(std::floor(pos.x)), int32_t(std::floor(pos.y + 0.5)),
                     int32_t(std::floor(pos.z))};
  const ItemDef* ground = m.api().items.get_node_def(m.at(feet - NodePos{0, 1, 0}));
  ASSERT_NE(ground, nullptr);
  EXPECT_TRUE(ground->node.walkable);
  EXPECT_FALSE(m.api().items.get_node_def(m.at(feet))->node.walkable);
  EXPECT_FALSE(m.api().items.get_node_def(m.at(feet + NodePos{0, 1, 0}))->node.walkable);
}

}  // namespace
}  // namespace kel::test
