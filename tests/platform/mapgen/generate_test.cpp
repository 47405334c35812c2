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
  // The first read in a chunk makes that whole chunk, so a test has to set its biomes and climate
  // before it calls this. Both ends are included: from 9 down to 3 gives seven names, the highest
  // node first.
  std::vector<std::string> out;
  for (int32_t y = y_hi; y >= y_lo; --y) out.push_back(m.at({x, y, z}));
  return out;
}

// Chunk c spans 80c - 32 to 80c + 47 on each axis. So -32 and 47 are the two ends of chunk 0,
// while -33 already belongs to chunk -1. In blocks of 16 nodes, chunk 0 holds -2 to 2, which puts
// block -3 in chunk -1 too.
TEST(Generate, ChunksAreEightyNodesFromMinusThirtyTwo) {
  EXPECT_EQ(mapgen::chunk_of_node({-32, 47, -33}), (NodePos{0, 0, -1}));
  EXPECT_EQ(mapgen::chunk_of_block({-2, 2, -3}), (NodePos{0, 0, -1}));
  // 80 * 1 - 32 = 48, 80 * -1 - 32 = -112 and 80 * 0 - 32 = -32.
  EXPECT_EQ(mapgen::chunk_minp({1, -1, 0}), (NodePos{48, -112, -32}));
  MapgenWorld m({{"mg_name", "flat"}});
  std::vector<std::pair<NodePos, NodePos>> seen;
  // The callback holds seen by reference and runs inside the read below, so seen has to outlive
  // the last read of a new chunk.
  m.api().mapgen.on_generated.add("test", [&](NodePos minp, NodePos maxp, uint64_t) {
    seen.emplace_back(minp, maxp);
    // Every block of the chunk is in the map already.
    EXPECT_TRUE(m.api().map.is_loaded(maxp));
    EXPECT_TRUE(m.api().map.is_loaded(minp));
  });
  m.at({0, 0, 0});
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0], (std::pair{NodePos{-32, -32, -32}, NodePos{47, 47, 47}}));
  // An edge of 80 nodes is 5 blocks, and 5 * 5 * 5 = 125: one read brings in one chunk and none of
  // its neighbours.
  EXPECT_EQ(m.api().map.block_count(), 125u);
  m.at({47, 47, 47});  // same chunk: nothing new
  EXPECT_EQ(seen.size(), 1u);
}

// The height is that of the topmost ground node. At 8, grass lies at 8, dirt from 7 to 5 and stone
// from 4 down. At -3 the sea fills 1 down to -2, and the ground under it is sand from -3 to -6
// instead of grass and dirt.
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
  // Rows that share a climate point split the heights between them without overlap: at 40/35 the
  // ocean ends at 4, the dunes hold only 5 and grassland starts at 6. A forced climate equal to a
  // row's point therefore leaves one exact match at a given height. Changing a y_min or y_max here
  // moves the borders that the cases below stand on.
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
  // The only row below -112, so it is chosen there whatever the climate: the case at -120 forces
  // 40/35, not 50/50. It names no top or filler, which leaves bare stone as the sea floor.
  g.register_biome({.name = "underground",
                    .y_min = -31000,
                    .y_max = -113,
                    .heat_point = 50,
                    .humidity_point = 50});
}

// A column takes its biome from the height of its surface, and that biome's layers go on below its
// own y_min. The dunes hold only height 5, yet their sand fills 5, 4 and 3. Grassland at 6 has
// dirt at 5, where a choice made node by node would give the dunes' sand.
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
    // Each case needs a world of its own, because a chunk keeps the nodes it was made with and the
    // height is a setting of the world.
    MapgenWorld m({{"mg_name", "flat"}, {"mg_flat_height", std::to_string(c.height)}});
    register_fixture_biomes(m.api());
    m.api().mapgen.climate().set_override(c.climate);
    EXPECT_EQ(m.api().mapgen.get_biome_at({3, c.height, 3}), c.biome) << c.biome;
    // The lower end follows from the length of the list: height 10 with five names reads 11 down
    // to 11 - 5 + 1 = 7.
    EXPECT_EQ(column(m, 3, 3, c.height + 1, c.height + 2 - int32_t(c.column.size())), c.column)
        << c.biome;
  }
  // The glacier's sea freezes up to ten nodes down from the water's top.
  MapgenWorld m({{"mg_name", "flat"}, {"mg_flat_height", "-8"}});
  register_fixture_biomes(m.api());
  m.api().mapgen.climate().set_override(ClimatePoint{0, 50});
  // The node at 2, above the ice, stays air although this biome has dust. Dust belongs right above
  // the ground, here at -7, and that cell is taken by the frozen sea.
  std::vector<std::string> want{a};
  want.insert(want.end(), 9, mg::ice);  // 1 down to -7: the whole sea, less than ten deep
  want.push_back(mg::snowblock);
  EXPECT_EQ(column(m, 0, 0, 2, -8), want);
}

TEST(Generate, HeatAndHumidityAreSharedAndCanBeForced) {
  MapgenWorld m;
  auto& g = m.api().mapgen;
  const double heat = g.get_heat({100, 7, -300});
  // Climate depends on x and z alone, so a different y must give exactly the same number, not just
  // a close one.
  EXPECT_EQ(g.get_heat({100, -50, -300}), heat);  // the column's climate
  EXPECT_EQ(g.climate().at(100, -300).heat, heat);
  // Up to twenty places 250 nodes apart are tried, and the search stops at the first that differs.
  // This guards against a climate that is constant, which would pass the checks above.
  bool varies = false;
  for (int32_t x = 0; x < 5000 && !varies; x += 250) varies = g.get_heat({x, 0, 0}) != heat;
  EXPECT_TRUE(varies);
  // The override replaces the noise at other places as well, so the two reads below use unrelated
  // positions.
  g.climate().set_override(ClimatePoint{12, 34});
  EXPECT_EQ(g.get_heat({100, 7, -300}), 12);
  EXPECT_EQ(g.get_humidity({9, 9, 9}), 34);
}

// The landscape's nodes three ways, for every generator: a range at once, as runs and node by
// node; and the chunk's blocks (before ores and decorations) hold exactly those nodes, with
// the dust on the ground where the cell above is air.
TEST(Generate, RunsSingleNodesAndChunkBlocksAgreeWithTheFill) {
  for (const char* gen : {"hills", "flat", "v6", "layered"}) {
    SCOPED_TRACE(gen);
    MapgenWorld m({{"mg_name", gen}, {"mg_flat_height", "3"}});
    register_fixture_biomes(m.api());
    // Taken after the biomes are registered so that the landscape knows them. land is a reference
    // into ctx, which has to stay alive as long as land is used.
    const mapgen::GenContext ctx = m.api().mapgen.context();
    const mapgen::Landscape& land = ctx.land;
    // Steps of 37 and 41 share no factor with the chunk edge of 80, so the sampled columns fall at
    // varied places within their chunks.
    for (int32_t z = -300; z <= 300; z += 37)
      for (int32_t x = -300; x <= 300; x += 41) {
        const mapgen::Column c = land.column(x, z);
        // Two of the ranges are whole chunk heights, rows 0 and -1. The third, -10 to 12, starts
        // and ends inside a chunk, so the shortcuts can't rely on chunk borders.
        for (const auto& [y0, y1] :
             {std::pair{-32, 47}, std::pair{-112, -33}, std::pair{-10, 12}}) {
          std::vector<MapNode> want(size_t(y1 - y0 + 1)), runs(want.size());
          land.fill(c, y0, y1, want.data());
          // There can be no more runs than nodes, so one slot per node is enough even if every
          // node differs from the next.
          std::vector<mapgen::NodeRun> r(want.size());
          const int32_t n = land.runs(c, y0, y1, r.data());
          ASSERT_GT(n, 0);
          ASSERT_EQ(r[size_t(n - 1)].lo, y0);
          // Runs go from the top down and store only their lowest node; the upper end is one below
          // the run before. With lows of 9, 5 and -32 under a top of 47, they cover 47 to 9, 8 to
          // 5 and 4 to -32. A low above top would be an empty run or one out of order.
          int32_t top = y1;
          for (int32_t k = 0; k < n; ++k) {
            ASSERT_LE(r[size_t(k)].lo, top);
            for (int32_t y = r[size_t(k)].lo; y <= top; ++y)
              runs[size_t(y - y0)] = r[size_t(k)].node;
            top = r[size_t(k)].lo - 1;
          }
          for (int32_t y = y0; y <= y1; ++y) {
            ASSERT_EQ(runs[size_t(y - y0)], want[size_t(y - y0)]) << x << " " << y << " " << z;
            // node_at gives only the content id, so param values are compared through the runs
            // alone.
            ASSERT_EQ(land.node_at(c, y), want[size_t(y - y0)].content)
                << x << " " << y << " " << z;
          }
        }
      }
    if (!land.own_decorations().empty()) continue;  // v6 plants its own trees with the land
    // The two empty lists leave out ores and decorations, so the blocks should hold the bare
    // landscape. The rest is taken from ctx to keep the same seed and lookups.
    const mapgen::GenContext none{land, {}, {}, ctx.replaceable, ctx.items, ctx.seed};
    for (const NodePos chunk : {NodePos{0, 0, 0}, NodePos{-2, -1, 3}}) {
      mapgen::ChunkData data(chunk);
      mapgen::ColumnGrid cols(land, data.minp, mapgen::column_margin(ctx));
      mapgen::generate_nodes(none, data, cols);
      // One buffer serves all the columns, as fill writes the full height of the chunk each time
      // and leaves nothing from the column before.
      std::vector<MapNode> want(mapgen::kChunkEdge);
      for (int32_t z = data.minp.z; z <= data.maxp.z; ++z)
        for (int32_t x = data.minp.x; x <= data.maxp.x; ++x) {
          const mapgen::Column& c = cols.get(x, z);
          land.fill(c, data.minp.y, data.maxp.y, want.data());
          // The dust cell can lie outside this chunk: ground at 47 in chunk row 0 puts it at 48,
          // in the chunk above. The range test has to come before the index into want. Under water
          // the cell is not air, and no dust is expected.
          const int32_t dy = c.height + 1;
          if (c.dust != CONTENT_IGNORE && dy >= data.minp.y && dy <= data.maxp.y &&
              want[size_t(dy - data.minp.y)].content == CONTENT_AIR)
            want[size_t(dy - data.minp.y)] = MapNode{c.dust, 0, 0};
          for (int32_t y = data.minp.y; y <= data.maxp.y; ++y)
            ASSERT_EQ(data.at(x, y, z), want[size_t(y - data.minp.y)]) << x << " " << y << " " << z;
        }
    }
  }
}

}  // namespace
}  // namespace kel::test
