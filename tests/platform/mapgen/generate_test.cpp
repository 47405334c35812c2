// Chunks made by the generators from fixture nodes: surfaces, biomes, ores, decorations,
// determinism, name resolution and the chunk-generated callbacks.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "tests/support/mapgen_world.hpp"

namespace kel::test {
namespace {

using mapgen::BiomeDef;
using mapgen::ClimatePoint;
using mapgen::DecorationDef;
using mapgen::NoiseParams;
using mapgen::OreDef;
using mapgen::Schematic;
using mapgen::SchematicCell;

// Node names of a column from y_hi down to y_lo.
std::vector<std::string> column(MapgenWorld& m, int32_t x, int32_t z, int32_t y_hi, int32_t y_lo) {
  std::vector<std::string> out;
  for (int32_t y = y_hi; y >= y_lo; --y) out.push_back(m.at({x, y, z}));
  return out;
}

TEST(Generate, ChunksAreEightyNodesFromMinusThirtyTwo) {
  EXPECT_EQ(mapgen::chunk_of_node({-32, 47, -33}), (NodePos{0, 0, -1}));
  EXPECT_EQ(mapgen::chunk_of_block({-2, 2, -3}), (NodePos{0, 0, -1}));
  EXPECT_EQ(mapgen::chunk_minp({1, -1, 0}), (NodePos{48, -112, -32}));
  MapgenWorld m({{"mg_name", "flat"}});
  std::vector<std::pair<NodePos, NodePos>> seen;
  m.api().mapgen.on_generated.add("test", [&](NodePos minp, NodePos maxp, uint64_t) {
    seen.emplace_back(minp, maxp);
    // Every block of the chunk is in the map already.
    EXPECT_TRUE(m.api().map.is_loaded(maxp));
    EXPECT_TRUE(m.api().map.is_loaded(minp));
  });
  m.at({0, 0, 0});
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0], (std::pair{NodePos{-32, -32, -32}, NodePos{47, 47, 47}}));
  EXPECT_EQ(m.api().map.block_count(), 125u);
  m.at({47, 47, 47});  // same chunk: nothing new
  EXPECT_EQ(seen.size(), 1u);
}

TEST(Generate, FlatWorldWithoutBiomesHasGrassDirtStoneAndSea) {
  MapgenWorld dry({{"mg_name", "flat"}, {"mg_flat_height", "8"}});
  EXPECT_EQ(column(dry, 5, -7, 9, 3),
            (std::vector<std::string>{"air", mg::grass, mg::dirt, mg::dirt, mg::dirt, mg::stone,
                                      mg::stone}));
  MapgenWorld wet({{"mg_name", "flat"}, {"mg_flat_height", "-3"}});
  EXPECT_EQ(column(wet, 5, -7, 2, -8),
            (std::vector<std::string>{"air", mg::water, mg::water, mg::water, mg::water, mg::sand,
                                      mg::sand, mg::sand, mg::sand, mg::stone, mg::stone}));
}

// Biome rows of a small table, checked on flat worlds under a forced climate.
void register_fixture_biomes(EngineApi& api) {
  auto& g = api.mapgen;
  g.register_biome({.name = "glacier",
                    .node_dust = mg::snowblock,
                    .node_top = mg::snowblock,
                    .depth_top = 1,
                    .node_filler = mg::snowblock,
                    .depth_filler = 3,
                    .node_stone = mg::ice,
                    .node_water_top = mg::ice,
                    .depth_water_top = 10,
                    .y_min = -8,
                    .y_max = 31000,
                    .heat_point = 0,
                    .humidity_point = 50});
  g.register_biome({.name = "glacier_ocean",
                    .node_dust = mg::snowblock,
                    .node_top = mg::sand,
                    .depth_top = 1,
                    .node_filler = mg::sand,
                    .depth_filler = 3,
                    .y_min = -112,
                    .y_max = -9,
                    .heat_point = 0,
                    .humidity_point = 50});
  g.register_biome({.name = "taiga",
                    .node_dust = mg::snow,
                    .node_top = mg::snowy,
                    .depth_top = 1,
                    .node_filler = mg::dirt,
                    .depth_filler = 3,
                    .y_min = 2,
                    .y_max = 31000,
                    .heat_point = 15,
                    .humidity_point = 65});
  g.register_biome({.name = "grassland",
                    .node_top = mg::grass,
                    .depth_top = 1,
                    .node_filler = mg::dirt,
                    .depth_filler = 1,
                    .y_min = 6,
                    .y_max = 31000,
                    .heat_point = 40,
                    .humidity_point = 35});
  g.register_biome({.name = "grassland_dunes",
                    .node_top = mg::sand,
                    .depth_top = 1,
                    .node_filler = mg::sand,
                    .depth_filler = 2,
                    .y_min = 5,
                    .y_max = 5,
                    .heat_point = 40,
                    .humidity_point = 35});
  g.register_biome({.name = "grassland_ocean",
                    .node_top = mg::sand,
                    .depth_top = 1,
                    .node_filler = mg::sand,
                    .depth_filler = 3,
                    .y_min = -112,
                    .y_max = 4,
                    .heat_point = 40,
                    .humidity_point = 35});
  g.register_biome({.name = "desert",
                    .node_top = mg::desert_sand,
                    .depth_top = 1,
                    .node_filler = mg::desert_sand,
                    .depth_filler = 1,
                    .node_stone = mg::desert_stone,
                    .y_min = 5,
                    .y_max = 31000,
                    .heat_point = 85,
                    .humidity_point = 20});
  g.register_biome({.name = "underground",
                    .y_min = -31000,
                    .y_max = -113,
                    .heat_point = 50,
                    .humidity_point = 50});
}

TEST(Generate, BiomeRowsOnAForcedClimate) {
  const std::string s = mg::stone, a = "air", w = mg::water;
  const struct {
    int32_t height;
    ClimatePoint climate;
    const char* biome;
    std::vector<std::string> column;  // from height + 1 down
  } cases[] = {
      {10,
       {85, 20},
       "desert",
       {a, mg::desert_sand, mg::desert_sand, mg::desert_stone, mg::desert_stone}},
      {10,
       {0, 50},
       "glacier",
       {mg::snowblock, mg::snowblock, mg::snowblock, mg::snowblock, mg::snowblock, mg::ice}},
      {10, {15, 65}, "taiga", {mg::snow, mg::snowy, mg::dirt, mg::dirt, mg::dirt, s}},
      {5, {40, 35}, "grassland_dunes", {a, mg::sand, mg::sand, mg::sand, s}},
      {6, {40, 35}, "grassland", {a, mg::grass, mg::dirt, s}},
      {-2, {40, 35}, "grassland_ocean", {w, mg::sand, mg::sand, mg::sand, mg::sand, s}},
      // The glacier's sea freezes ten deep; its ocean floor is sand under snowblock dust (none:
      // the dust needs air above).
      {-20, {0, 50}, "glacier_ocean", {w, mg::sand, mg::sand, mg::sand, mg::sand, s}},
      {-120, {40, 35}, "underground", {w, s, s}},
  };
  for (const auto& c : cases) {
    MapgenWorld m({{"mg_name", "flat"}, {"mg_flat_height", std::to_string(c.height)}});
    register_fixture_biomes(m.api());
    m.api().mapgen.climate().set_override(c.climate);
    EXPECT_EQ(m.api().mapgen.get_biome_at({3, c.height, 3}), c.biome) << c.biome;
    EXPECT_EQ(column(m, 3, 3, c.height + 1, c.height + 2 - int32_t(c.column.size())), c.column)
        << c.biome;
  }
  // The glacier's sea freezes up to ten nodes down from the water's top.
  MapgenWorld m({{"mg_name", "flat"}, {"mg_flat_height", "-8"}});
  register_fixture_biomes(m.api());
  m.api().mapgen.climate().set_override(ClimatePoint{0, 50});
  std::vector<std::string> want{a};
  want.insert(want.end(), 9, mg::ice);  // 1 down to -7: the whole sea, less than ten deep
  want.push_back(mg::snowblock);
  EXPECT_EQ(column(m, 0, 0, 2, -8), want);
}

TEST(Generate, HeatAndHumidityAreSharedAndCanBeForced) {
  MapgenWorld m;
  auto& g = m.api().mapgen;
  const double heat = g.get_heat({100, 7, -300});
  EXPECT_EQ(g.get_heat({100, -50, -300}), heat);  // the column's climate
  EXPECT_EQ(g.climate().at(100, -300).heat, heat);
  bool varies = false;
  for (int32_t x = 0; x < 5000 && !varies; x += 250) varies = g.get_heat({x, 0, 0}) != heat;
  EXPECT_TRUE(varies);
  g.climate().set_override(ClimatePoint{12, 34});
  EXPECT_EQ(g.get_heat({100, 7, -300}), 12);
  EXPECT_EQ(g.get_humidity({9, 9, 9}), 34);
}

}  // namespace
}  // namespace kel::test
