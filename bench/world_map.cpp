// Map hot paths: node reads, node writes and the area search.
#include <benchmark/benchmark.h>

#include "platform/world/map.hpp"

namespace {

using namespace kel;

struct World {
  ItemRegistry reg;
  std::unique_ptr<Map> map;
  content_t stone = 0, dirt = 0;
  World() {
    ItemDef d;
    d.name = "default:stone";
    d.groups = {{"cracky", 3}};
    reg.register_node(d);
    d.name = "default:dirt";
    d.groups = {{"crumbly", 3}};
    reg.register_node(d);
    stone = reg.get_content_id("default:stone");
    dirt = reg.get_content_id("default:dirt");
    map = std::make_unique<Map>(reg);
    // 8 x 4 x 8 blocks: stone below y = 0, some dirt.
    map->set_generator([this](MapBlock& b) {
      if (b.pos().y < 0) b.fill(MapNode{stone, 0, 0});
    });
    map->emerge_area({-64, -32, -64}, {63, 31, 63});
    for (int x = -64; x < 64; x += 3) {
      for (int z = -64; z < 64; z += 5) map->set_node_raw({x, -1, z}, MapNode{dirt, 0, 0});
    }
  }
};

World& world() {
  static World w;
  return w;
}

void BM_NodeReadRaw(benchmark::State& st) {
  Map& m = *world().map;
  int i = 0;
  for (auto _ : st) {
    const NodePos p{(i & 127) - 64, ((i >> 7) & 63) - 32, ((i >> 13) & 127) - 64};
    benchmark::DoNotOptimize(m.get_raw(p));
    ++i;
  }
}
BENCHMARK(BM_NodeReadRaw);

void BM_NodeReadNamed(benchmark::State& st) {
  Map& m = *world().map;
  int i = 0;
  for (auto _ : st) {
    const NodePos p{(i & 127) - 64, ((i >> 7) & 63) - 32, ((i >> 13) & 127) - 64};
    benchmark::DoNotOptimize(m.get_node(p));
    ++i;
  }
}
BENCHMARK(BM_NodeReadNamed);

void BM_NodeReadScattered(benchmark::State& st) {
  // Every read in another block (no cache hits).
  Map& m = *world().map;
  uint32_t i = 0;
  for (auto _ : st) {
    i = i * 1664525u + 1013904223u;
    const NodePos p{int(i % 128) - 64, int((i >> 8) % 64) - 32, int((i >> 16) % 128) - 64};
    benchmark::DoNotOptimize(m.get_raw(p));
  }
}
BENCHMARK(BM_NodeReadScattered);

void BM_NodeWriteRaw(benchmark::State& st) {
  World& w = world();
  int i = 0;
  for (auto _ : st) {
    const NodePos p{(i & 63), 5 + ((i >> 6) & 15), ((i >> 10) & 63)};
    w.map->set_node_raw(p, MapNode{(i & 1) ? w.stone : CONTENT_AIR, 0, 0});
    ++i;
  }
}
BENCHMARK(BM_NodeWriteRaw);

void BM_NodeWriteNamed(benchmark::State& st) {
  World& w = world();
  const Node nodes[2] = {{"air"}, {"default:stone"}};
  int i = 0;
  for (auto _ : st) {
    const NodePos p{(i & 63), 5 + ((i >> 6) & 15), ((i >> 10) & 63)};
    w.map->set_node(p, nodes[i & 1]);
    ++i;
  }
}
BENCHMARK(BM_NodeWriteNamed);

void BM_AreaSearch(benchmark::State& st) {
  // A 32^3 area (32768 nodes) for a group and a name.
  Map& m = *world().map;
  const std::vector<std::string> names = {"group:crumbly", "default:glass"};
  for (auto _ : st) {
    auto r = m.find_nodes_in_area({-16, -16, -16}, {15, 15, 15}, names);
    benchmark::DoNotOptimize(r.positions.data());
  }
  st.SetItemsProcessed(st.iterations() * 32768);
}
BENCHMARK(BM_AreaSearch);

void BM_FindNodeNear(benchmark::State& st) {
  Map& m = *world().map;
  const std::vector<std::string> names = {"default:dirt"};
  for (auto _ : st) benchmark::DoNotOptimize(m.find_node_near({1, 4, 1}, 8, names));
}
BENCHMARK(BM_FindNodeNear);

void BM_LightQuery(benchmark::State& st) {
  Map& m = *world().map;
  for (auto _ : st) benchmark::DoNotOptimize(m.get_node_light({0, 2, 0}, 0.5));
}
BENCHMARK(BM_LightQuery);

}  // namespace
