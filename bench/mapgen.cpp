// Map generation: one chunk of the biome-driven generator with ores and decorations, against
// the baseline of filling the same chunk with its final contents through the block arrays
// (goal: within 5x); and the peak memory while a player walks 2000 nodes in a line.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>

#include "tests/support/mapgen_world.hpp"

namespace {

using namespace kel;
using kel::test::MapgenWorld;
namespace mg = kel::test::mg;

double now_s() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Rules in the shape of a game's: blob and scatter ores with noise, biomes, grass, trees.
void register_rules(EngineApi& api) {
  auto& g = api.mapgen;
  const mapgen::NoiseParams ore_noise{0, 1, {100, 100, 100}, 42, 3, 0.7, 2.0};
  const mapgen::NoiseParams blob_noise{0.5, 0.2, {5, 5, 5}, 766, 1, 0, 2.0};
  for (int i = 0; i < 4; ++i) {
    mapgen::OreDef blob;
    blob.ore_type = "blob";
    blob.ore = i % 2 ? mg::gravel : mg::dirt;
    blob.wherein = {mg::stone};
    blob.clust_scarcity = 16 * 16 * 16;
    blob.clust_size = 5;
    blob.noise_params = blob_noise;
    g.register_ore(blob);
  }
  for (int i = 0; i < 24; ++i) {
    mapgen::OreDef ore;
    ore.ore = mg::ore;
    ore.wherein = {mg::stone};
    ore.clust_scarcity = (8 + i % 8) * (8 + i % 8) * (8 + i % 8);
    ore.clust_num_ores = 3 + i % 6;
    ore.clust_size = 3;
    ore.noise_params = ore_noise;
    ore.noise_params->seed = 42 + i % 6;
    ore.noise_threshold = 0.2 + (i % 6) * 0.1;
    g.register_ore(ore);
  }
  for (int i = 0; i < 4; ++i) {
    mapgen::OreDef spring;
    spring.ore = mg::water;
    spring.ore_param2 = 128;
    spring.wherein = {mg::stone};
    spring.clust_scarcity = 25 * 25 * 25;
    spring.clust_num_ores = 12;
    g.register_ore(spring);
  }
  g.register_biome({.name = "grassland",
                    .node_top = mg::grass,
                    .depth_top = 1,
                    .node_filler = mg::dirt,
                    .depth_filler = 3,
                    .y_min = 5,
                    .y_max = 31000,
                    .heat_point = 50,
                    .humidity_point = 50});
  g.register_biome({.name = "beach",
                    .node_top = mg::sand,
                    .depth_top = 1,
                    .node_filler = mg::sand,
                    .depth_filler = 3,
                    .y_min = -112,
                    .y_max = 4,
                    .heat_point = 50,
                    .humidity_point = 50});
  g.register_biome({.name = "underground", .y_min = -31000, .y_max = -113});
  mapgen::Schematic tree;
  tree.size = {5, 7, 5};
  tree.cells.assign(175, mapgen::SchematicCell{"air", 0, uint8_t(0)});
  for (int y = 3; y < 7; ++y)
    for (int z = 0; z < 5; ++z)
      for (int x = 0; x < 5; ++x) tree.cells[tree.index(x, y, z)] = {mg::leaves, 0, uint8_t(200)};
  for (int y = 1; y < 6; ++y) tree.cells[tree.index(2, y, 2)] = {mg::log, 0, {}};
  mapgen::DecorationDef trees;
  trees.deco_type = "schematic";
  trees.place_on = {mg::grass};
  trees.sidelen = 16;
  trees.noise_params = mapgen::NoiseParams{0.036, 0.022, {250, 250, 250}, 2, 3, 0.66, 2.0};
  trees.schematic = tree;
  trees.flags = "place_center_x, place_center_z";
  g.register_decoration(trees);
  for (int i = 0; i < 5; ++i) {
    mapgen::DecorationDef grass;
    grass.place_on = {mg::grass, mg::sand};
    grass.sidelen = 16;
    grass.noise_params =
        mapgen::NoiseParams{-0.03 + 0.015 * i, 0.09 - 0.015 * i, {200, 200, 200}, 329, 3, 0.6, 2.0};
    grass.decoration = mg::plant;
    g.register_decoration(grass);
  }
}

// The 125 blocks of the chunk filled through their arrays from contents known beforehand.
void fill_blocks(const mapgen::ChunkData& data, std::vector<std::unique_ptr<MapBlock>>& out) {
  out.clear();
  const NodePos first{data.minp.x / 16, data.minp.y / 16, data.minp.z / 16};
  for (int bx = 0; bx < 5; ++bx)
    for (int by = 0; by < 5; ++by)
      for (int bz = 0; bz < 5; ++bz) {
        auto b = std::make_unique<MapBlock>(first + NodePos{bx, by, bz});
        auto& nodes = b->nodes();
        for (int z = 0; z < 16; ++z)
          for (int x = 0; x < 16; ++x)
            for (int y = 0; y < 16; ++y)
              nodes[size_t((z << 8) | (y << 4) | x)] = data.nodes[data.index(
                  data.minp.x + bx * 16 + x, data.minp.y + by * 16 + y, data.minp.z + bz * 16 + z)];
        out.push_back(std::move(b));
      }
}

void BM_ChunkFillBaseline(benchmark::State& st) {
  MapgenWorld m({{"mg_name", "hills"}});
  register_rules(m.api());
  mapgen::ChunkData data({0, 0, 0});
  const mapgen::GenContext ctx = m.api().mapgen.context();
  mapgen::ColumnGrid cols(ctx.land, data.minp, mapgen::column_margin(ctx));
  mapgen::generate_nodes(ctx, data, cols);
  std::vector<std::unique_ptr<MapBlock>> blocks;
  for (auto _ : st) {
    fill_blocks(data, blocks);
    benchmark::DoNotOptimize(blocks.data());
  }
  st.SetItemsProcessed(st.iterations());
}
BENCHMARK(BM_ChunkFillBaseline)->Unit(benchmark::kMillisecond);

// Chunks along x at the surface, each one new; the label gives the ratio to the baseline.
void BM_ChunkGeneration(benchmark::State& st) {
  MapgenWorld m({{"mg_name", "hills"}});
  register_rules(m.api());
  const mapgen::GenContext ctx = m.api().mapgen.context();
  // The baseline, measured in this program on contents of the same kind.
  mapgen::ChunkData data({0, 0, 0});
  {
    mapgen::ColumnGrid cols(ctx.land, data.minp, mapgen::column_margin(ctx));
    mapgen::generate_nodes(ctx, data, cols);
  }
  std::vector<std::unique_ptr<MapBlock>> blocks;
  constexpr int kBaselineRuns = 40;
  const double b0 = now_s();
  for (int i = 0; i < kBaselineRuns; ++i) fill_blocks(data, blocks);
  const double baseline = (now_s() - b0) / kBaselineRuns;

  int32_t x = 0;
  double spent = 0;
  for (auto _ : st) {
    const double t0 = now_s();
    auto chunk = mapgen::generate_chunk(ctx, {x++, 0, 0});
    spent += now_s() - t0;
    benchmark::DoNotOptimize(chunk.blocks.data());
  }
  st.SetItemsProcessed(st.iterations());  // chunks per second, one core
  const double per_chunk = spent / double(st.iterations());
  st.counters["baseline_ms"] = baseline * 1000;
  st.counters["x_baseline"] = per_chunk / baseline;
  st.SetLabel("goal: x_baseline <= 5");
}
BENCHMARK(BM_ChunkGeneration)->Unit(benchmark::kMillisecond);

double peak_rss_mb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

// A player walks 2000 nodes along x at the ground, one node per server step; the peak resident
// size after 500 and after 2000 nodes. Flat when blocks far from every player leave memory.
void BM_WalkMemory(benchmark::State& st) {
  for (auto _ : st) {
    MapgenWorld m({{"mg_name", "hills"}});
    register_rules(m.api());
    if (!m.w.join("walker").ok) throw std::runtime_error("join failed");
    Player* p = m.api().get_player_by_name("walker");
    double at_500 = 0;
    for (int32_t step = 0; step <= 2000; ++step) {
      const int32_t x = step;
      const int32_t ground = m.api().mapgen.ground_height(x, 0).value_or(0);
      p->set_pos({double(x), std::max(ground, 1) + 0.5, 0});
      m.api().step(0.1);
      if (step == 500) at_500 = peak_rss_mb();
    }
    const double at_2000 = peak_rss_mb();
    st.counters["peak_rss_mb_at_500"] = at_500;
    st.counters["peak_rss_mb_at_2000"] = at_2000;
    st.counters["loaded_blocks_at_2000"] = double(m.api().map.block_count());
  }
}
BENCHMARK(BM_WalkMemory)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
