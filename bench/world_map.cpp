// Map hot paths, each against the bare memory work it comes down to, in the same run (the
// "ratio" counter is path time over baseline time; "goal" is the ratio it should stay within):
// node reads (named, and landing in another block each time), node writes (the map alone,
// through the engine, and with the rollback journal recording), the area search, and the
// block serialisation. Also the nearest-node search and the light query.
#include <benchmark/benchmark.h>

#include <optional>
#include <vector>

#include "bench/alloc_count.hpp"
#include "bench/bench_world.hpp"
#include "bench/compare.hpp"
#include "platform/world/block_serialize.hpp"
#include "platform/world/map.hpp"

namespace {

using namespace kel;

// The map area: 8 x 4 x 8 blocks, x and z in -64..63, y in -32..31.
constexpr int kSx = 128, kSy = 64, kSz = 128;
constexpr int kBatch = 1 << 16;

NodePos walk_pos(int i) {  // x fastest, as a loop over an area goes
  return {(i & 127) - 64, ((i >> 7) & 63) - 32, ((i >> 13) & 127) - 64};
}
int bare_index(NodePos p) { return ((p.z + 64) * kSy + (p.y + 32)) * kSx + (p.x + 64); }

// Positions that land in another block each time (a random walk over the area).
std::vector<NodePos> scattered_positions() {
  std::vector<NodePos> out(kBatch);
  uint32_t s = 12345;
  for (auto& p : out) {
    s = s * 1664525u + 1013904223u;
    p = {int(s % kSx) - 64, int((s >> 8) % kSy) - 32, int((s >> 16) % kSz) - 64};
  }
  return out;
}

struct World {
  ItemRegistry reg;
  std::unique_ptr<Map> map;
  content_t stone = 0, dirt = 0, long_name = 0;
  std::vector<MapNode> bare;  // the same nodes in one plain array
  World() {
    ItemDef d;
    d.name = "default:stone";
    d.groups = {{"cracky", 3}};
    reg.register_node(d);
    d.name = "default:dirt";
    d.groups = {{"crumbly", 3}};
    reg.register_node(d);
    d.name = "default:dirt_with_snow_and_grass";  // a name over 15 bytes
    d.groups = {};
    reg.register_node(d);
    stone = reg.get_content_id("default:stone");
    dirt = reg.get_content_id("default:dirt");
    long_name = reg.get_content_id("default:dirt_with_snow_and_grass");
    map = std::make_unique<Map>(reg);
    // Stone below y = 0, some dirt.
    map->set_generator([this](MapBlock& b) {
      if (b.pos().y < 0) b.fill(MapNode{stone, 0, 0});
    });
    map->emerge_area({-64, -32, -64}, {63, 31, 63});
    for (int x = -64; x < 64; x += 3) {
      for (int z = -64; z < 64; z += 5) map->set_node_raw({x, -1, z}, MapNode{dirt, 0, 0});
    }
    bare.resize(size_t(kSx) * kSy * kSz);
    for (int i = 0; i < kSx * kSy * kSz; ++i)
      bare[bare_index(walk_pos(i))] = map->get_raw(walk_pos(i));
  }
};

World& world() {
  static World w;
  return w;
}

// A named read against a bare array read of the same position; arg 1 reads a node whose name
// is over 15 bytes. "allocations" counts those of the named reads (goal: none).
void BM_GetNodeVsBareRead(benchmark::State& st) {
  World& w = world();
  Map& m = *w.map;
  if (st.range(0)) {
    for (int i = 0; i < kBatch; ++i) m.set_node_raw(walk_pos(i), MapNode{w.long_name, 0, 0});
    for (int i = 0; i < kBatch; ++i) w.bare[bare_index(walk_pos(i))] = MapNode{w.long_name, 0, 0};
  }
  uint64_t sum = 0, allocs = 0;
  bench::compare(
      st,
      [&] {
        for (int i = 0; i < kBatch; ++i) {
          const MapNode n = w.bare[bare_index(walk_pos(i))];
          sum += n.content + n.param2;
        }
        benchmark::DoNotOptimize(sum);
      },
      [&] {
        allocs += bench::allocations_in([&] {
          for (int i = 0; i < kBatch; ++i) {
            const auto n = m.get_node(walk_pos(i));
            sum += n.name.size() + n.param2;
          }
        });
        benchmark::DoNotOptimize(sum);
      },
      kBatch, 3);
  st.counters["allocations"] = double(allocs);
  st.SetLabel(st.range(0) ? "name over 15 bytes" : "short name");
  if (st.range(0)) {
    for (int i = 0; i < kBatch; ++i) m.set_node_raw(walk_pos(i), w.bare[0]);
    for (int i = 0; i < kBatch; ++i) w.bare[bare_index(walk_pos(i))] = m.get_raw(walk_pos(i));
  }
}
BENCHMARK(BM_GetNodeVsBareRead)->Arg(0)->Arg(1)->UseManualTime();

// Reads that land in another block each time against bare reads of the same positions.
void BM_ReadOtherBlockVsBareRead(benchmark::State& st) {
  World& w = world();
  Map& m = *w.map;
  const std::vector<NodePos> pos = scattered_positions();
  uint64_t sum = 0;
  bench::compare(
      st,
      [&] {
        for (const NodePos& p : pos) sum += w.bare[bare_index(p)].content;
        benchmark::DoNotOptimize(sum);
      },
      [&] {
        for (const NodePos& p : pos) sum += m.get_raw(p).content;
        benchmark::DoNotOptimize(sum);
      },
      kBatch, 5);
}
BENCHMARK(BM_ReadOtherBlockVsBareRead)->UseManualTime();

// Named writes (air and stone in turn over a 64 x 16 x 64 box) against bare array writes of
// the same nodes: the map alone (arg 0), an engine's map (1). Arg 2 is not a ratio but the
// rollback journal's sustained throughput: a player's writes without end, so the journal's
// writer falls behind and recording waits for it, as it would in a game that never stops
// writing; its time is the store's, given as rows a second. Arg 3 is one burst of 65,536
// recorded writes that fits the journal's backlog; the writer catches up between bursts,
// outside the timing (a game between explosions).
void BM_SetNodeVsBareWrite(benchmark::State& st) {
  const int mode = int(st.range(0));
  std::unique_ptr<bench::BenchWorld> engine;
  std::optional<ActorScope> actor;  // declared after the engine: ends before it
  std::unique_ptr<ItemRegistry> own_reg;
  std::unique_ptr<Map> own_map;
  Map* m = nullptr;
  if (mode == 0) {
    own_reg = std::make_unique<ItemRegistry>();
    ItemDef d;
    d.name = "default:stone";
    own_reg->register_node(d);
    own_map = std::make_unique<Map>(*own_reg);
    m = own_map.get();
  } else {
    engine = std::make_unique<bench::BenchWorld>();
    engine->api().register_node(":default:stone", {});
    m = &engine->api().map;
    if (mode >= 2) {
      engine->api().settings.set("enable_rollback_recording", "true");
      actor.emplace(engine->api(), "player:bencher");
    }
  }
  m->emerge_area({0, 0, 0}, {63, 15, 63});
  const Node nodes[2] = {{"air"}, {"default:stone"}};
  const MapNode raw[2] = {m->to_map_node(nodes[0]), m->to_map_node(nodes[1])};
  std::vector<MapNode> bare(64 * 16 * 64);
  const auto box_pos = [](int i) { return NodePos{i & 63, (i >> 6) & 15, (i >> 10) & 63}; };
  int round = 0;
  const auto baseline = [&] {
    for (int i = 0; i < 65536; ++i) {
      const NodePos p = box_pos(i);
      bare[size_t((p.z * 16 + p.y) * 64 + p.x)] = raw[(i + round) & 1];
    }
    benchmark::DoNotOptimize(bare.data());
  };
  const auto path = [&] {
    for (int i = 0; i < 65536; ++i) m->set_node(box_pos(i), nodes[(i + round) & 1]);
    ++round;
  };
  if (mode == 3) {
    bench::Totals t(st);
    for (auto _ : st) {
      st.SetIterationTime(bench::time_pair(
          t, [&] { return bench::seconds_of(baseline); }, [&] { return bench::seconds_of(path); }));
      engine->api().rollback.flush();  // between bursts
    }
    bench::report(st, t, 65536, 10);
  } else if (mode == 2) {
    double seconds = 0;
    for (auto _ : st) {
      const double s = bench::seconds_of(path);
      seconds += s;
      st.SetIterationTime(s);
    }
    const double rows = double(st.iterations()) * 65536;
    if (seconds > 0) {
      st.counters["rows_per_s"] = benchmark::Counter(rows / seconds);
      st.counters["us_per_row"] = benchmark::Counter(seconds / rows * 1e6);
    }
  } else {
    bench::compare(st, baseline, path, 65536, 5);
  }
  static const char* const labels[] = {"map", "engine",
                                       "engine, rollback journal on, sustained: paced by the store",
                                       "engine, rollback journal on, one burst"};
  st.SetLabel(labels[mode]);
}
BENCHMARK(BM_SetNodeVsBareWrite)->Arg(0)->Arg(1)->Arg(2)->UseManualTime();
// Fixed iterations: only the bursts are timed, and every one adds 65,536 rows to the file.
BENCHMARK(BM_SetNodeVsBareWrite)->Arg(3)->Iterations(20)->UseManualTime();

// A 32^3 area search (2 x 2 x 2 blocks) for a group and a name against a scan of the same
// blocks in storage order that collects the matching positions.
void BM_AreaSearchVsStorageScan(benchmark::State& st) {
  World& w = world();
  Map& m = *w.map;
  const std::vector<std::string> names = {"group:crumbly", "default:glass"};
  std::vector<uint8_t> match(w.reg.content_count() + 8, 0);
  for (const content_t id : w.reg.content_ids_for(names)) match[id] = 1;
  std::vector<NodePos> found;
  size_t n = 0;
  bench::compare(
      st,
      [&] {
        found.clear();
        for (int bz = -1; bz <= 0; ++bz)
          for (int by = -1; by <= 0; ++by)
            for (int bx = -1; bx <= 0; ++bx) {
              const MapBlock* b = m.get_block({bx, by, bz});
              const NodePos o = block_origin({bx, by, bz});
              for (int i = 0; i < BLOCK_VOLUME; ++i)
                if (match[b->node(i).content]) found.push_back(o + local_pos(i));
            }
        benchmark::DoNotOptimize(found.data());
      },
      [&] {
        auto r = m.find_nodes_in_area({-16, -16, -16}, {15, 15, 15}, names);
        n = r.positions.size();
        benchmark::DoNotOptimize(r.positions.data());
      },
      32768, 2);
  st.counters["found"] = double(n);
}
BENCHMARK(BM_AreaSearchVsStorageScan)->UseManualTime();

// Serialising a block of mixed nodes against a bare pass over its 4,096 nodes;
// "allocations_per_block" counts those of the serialisation.
void BM_SerializeBlockVsBarePass(benchmark::State& st) {
  World& w = world();
  MapBlock* b = w.map->get_block({0, -1, 0});  // stone with dirt spots
  uint64_t sum = 0, allocs = 0, blocks = 0;
  constexpr int kBlocks = 64;
  bench::compare(
      st,
      [&] {
        for (int k = 0; k < kBlocks; ++k) {
          for (const MapNode& n : b->nodes()) sum += n.content ^ n.param1 ^ n.param2;
          benchmark::DoNotOptimize(sum);
        }
      },
      [&] {
        allocs += bench::allocations_in([&] {
          for (int k = 0; k < kBlocks; ++k) {
            const std::string blob = serialize_block(*b, w.reg);
            benchmark::DoNotOptimize(blob.data());
          }
        });
        blocks += kBlocks;
      },
      kBlocks, 3);
  if (blocks) st.counters["allocations_per_block"] = double(allocs) / double(blocks);
}
BENCHMARK(BM_SerializeBlockVsBarePass)->UseManualTime();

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
