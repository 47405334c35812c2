// Map generation: one chunk of the biome-driven generator with the base world's biomes, ores
// and decorations, against the baseline of filling the same chunk with its final contents
// through the block arrays (goal: within 5x); and the peak memory while a player walks 2000
// nodes in a line.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>

#include "mods/catalogue.hpp"
#include "tests/support/test_world.hpp"

namespace {

using namespace kel;

double now_s() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// A world of the default generator with the base world's rules: 28 biomes, 32 ores and 25
// decorations.
struct GameMap {
  GameMap() {
    w.set("mg_name", "hills");
    w.init();
    w.api().enable_map_generation();
    mods::register_catalogue(w.api().mods);
    w.api().mods.load_all(w.api(), std::vector<std::string>{"default"});
  }
  EngineApi& api() { return w.api(); }
  kel::test::TestWorld w;
};

// The chunk's final contents in one array, column by column (y runs fastest).
struct ChunkContents {
  NodePos minp;
  std::vector<MapNode> nodes;
  explicit ChunkContents(const mapgen::ChunkData& data)
      : minp(data.minp), nodes(size_t(80) * 80 * 80) {
    for (int z = 0; z < 80; ++z)
      for (int x = 0; x < 80; ++x)
        for (int y = 0; y < 80; ++y) nodes[index(x, y, z)] = data.local(x, y, z);
  }
  static size_t index(int x, int y, int z) { return (size_t(z) * 80 + size_t(x)) * 80 + size_t(y); }
};

// The 125 blocks of the chunk filled through their arrays from contents known beforehand.
void fill_blocks(const ChunkContents& data, std::vector<std::unique_ptr<MapBlock>>& out) {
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
              nodes[size_t((z << 8) | (y << 4) | x)] =
                  data.nodes[ChunkContents::index(bx * 16 + x, by * 16 + y, bz * 16 + z)];
        out.push_back(std::move(b));
      }
}

// The final contents of the chunk at the origin.
ChunkContents origin_chunk(const mapgen::GenContext& ctx) {
  mapgen::ChunkData data({0, 0, 0});
  mapgen::ColumnGrid cols(ctx.land, data.minp, mapgen::column_margin(ctx));
  mapgen::generate_nodes(ctx, data, cols);
  return ChunkContents(data);
}

void BM_ChunkFillBaseline(benchmark::State& st) {
  GameMap m;
  const ChunkContents data = origin_chunk(m.api().mapgen.context());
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
  GameMap m;
  const mapgen::GenContext ctx = m.api().mapgen.context();
  // The baseline, measured in this program on contents of the same kind.
  const ChunkContents data = origin_chunk(ctx);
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

// The steps of one chunk apart: the ore rules, and the decorations on the landscape.
void BM_ChunkSteps(benchmark::State& st) {
  GameMap m;
  const mapgen::GenContext ctx = m.api().mapgen.context();
  const int step = int(st.range(0));
  int32_t x = 0;
  for (auto _ : st) {
    st.PauseTiming();
    mapgen::ChunkData data({x++, 0, 0});
    mapgen::ColumnGrid cols(ctx.land, data.minp, mapgen::column_margin(ctx));
    const mapgen::GenContext none{ctx.land, {}, {}, ctx.replaceable, ctx.items, ctx.seed};
    mapgen::generate_nodes(none, data, cols);  // the landscape alone
    st.ResumeTiming();
    if (step == 0) {
      mapgen::place_ores(ctx, data);
    } else {
      mapgen::place_decorations(ctx, data, cols);
    }
    benchmark::DoNotOptimize(data.blocks.data());
  }
  st.SetLabel(step == 0 ? "ores" : "decorations");
}
BENCHMARK(BM_ChunkSteps)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

double peak_rss_mb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

// A player walks 2000 nodes along x at the ground, one node per server step of 0.1 s; the peak
// resident size after 500, 1000 and 2000 nodes. Flat when blocks far from every player are
// saved and leave memory.
void BM_WalkMemory(benchmark::State& st) {
  for (auto _ : st) {
    GameMap m;
    if (!m.w.join("walker").ok) throw std::runtime_error("join failed");
    Player* p = m.api().get_player_by_name("walker");
    double at_500 = 0, at_1000 = 0, blocks_at_500 = 0;
    for (int32_t step = 0; step <= 2000; ++step) {
      const int32_t x = step;
      const int32_t ground = m.api().mapgen.ground_height(x, 0).value_or(0);
      p->set_pos({double(x), std::max(ground, 1) + 0.5, 0});
      m.api().step(0.1);
      // The console saves once a second of its time (and then unloads far blocks); the walk
      // runs faster than that, so it saves once per second of game time.
      if (step % 10 == 0) m.api().save_world();
      if (step == 500) {
        at_500 = peak_rss_mb();
        blocks_at_500 = double(m.api().map.block_count());
      }
      if (step == 1000) at_1000 = peak_rss_mb();
    }
    const double at_2000 = peak_rss_mb();
    st.counters["peak_rss_mb_at_500"] = at_500;
    st.counters["peak_rss_mb_at_1000"] = at_1000;
    st.counters["loaded_blocks_at_500"] = blocks_at_500;
    st.counters["peak_rss_mb_at_2000"] = at_2000;
    st.counters["loaded_blocks_at_2000"] = double(m.api().map.block_count());
  }
}
BENCHMARK(BM_WalkMemory)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
