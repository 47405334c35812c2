// The protection query with 1,000 protectors in the world against one get_node, for radius 5
// and radius 20 (goal: within 10 times), at positions far from protectors and inside the
// cubes of other owners; and digging 10,000 nodes, half inside protected cubes and half
// outside, against the same digging with a protection query that protects nothing.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "bench/bench_world.hpp"
#include "bench/compare.hpp"
#include "mods/catalogue.hpp"
#include "platform/api/client_actions.hpp"

namespace {

using namespace kel;

constexpr int kProtectors = 1000;
constexpr int kQueries = 4096;

// The base world and the protection mod with the given radius, and two players.
class ProtectedWorld {
 public:
  explicit ProtectedWorld(int radius) : w_(false) {
    EngineApi& api = w_.api();
    api.settings.set("protector_radius", std::to_string(radius));
    mods::register_catalogue(api.mods);
    api.mods.load_all(api, std::vector<std::string>{"default", "protector"});
    ItemDef soil;
    soil.groups = {{"dig_immediate", 3}};
    soil.node.drop = std::string();  // nothing piles up in the digger's inventory
    api.register_node(":bench:soil", soil);
    for (const char* name : {"owner", "digger"})
      if (!api.join_player(name, "").ok) throw std::runtime_error("join failed");
  }
  EngineApi& api() { return w_.api(); }

  // Protectors of "owner" on a grid over a square of the world, 4 radii apart (so no cubes
  // overlap), the first ones over the area (0..99, 0, 0..99).
  std::vector<NodePos> place_protectors(int radius) {
    std::vector<NodePos> at;
    const int step = std::max(4 * radius, 11);
    const int side = 32;  // 32 x 32 > 1000
    for (int i = 0; i < kProtectors; ++i)
      at.push_back({(i % side) * step + radius, 0, (i / side) * step + radius});
    for (const NodePos& p : at) {
      api().map.set_node(p, {"protector:protect", 0, 0});
      api().map.meta(p).set_string("owner", "owner");
    }
    return at;
  }

 private:
  bench::BenchWorld w_;
};

void BM_ProtectionQuery(benchmark::State& st, bool near) {
  const int radius = static_cast<int>(st.range(0));
  ProtectedWorld world(radius);
  EngineApi& api = world.api();
  const std::vector<NodePos> protectors = world.place_protectors(radius);
  std::mt19937 rng(7);
  std::vector<NodePos> queries;
  for (int i = 0; i < kQueries; ++i) {
    const NodePos& p = protectors[rng() % protectors.size()];
    // Inside a cube, or in the middle between four of them (out of every cube).
    const int off = near ? static_cast<int>(rng() % (2 * radius + 1)) - radius : 2 * radius;
    queries.push_back({p.x + off, static_cast<int>(rng() % 3), p.z + (near ? 0 : 2 * radius)});
  }
  for (const NodePos& q : queries) api.map.emerge_block(block_of(q));
  size_t refused = 0;
  bench::compare(
      st,
      [&] {
        for (const NodePos& q : queries) benchmark::DoNotOptimize(api.map.get_node(q));
      },
      [&] {
        for (const NodePos& q : queries) refused += api.is_protected(q.to_vec(), "digger");
      },
      kQueries, 10);
  if ((refused > 0) != near) st.SkipWithError("the queries did not land where meant");
}

void BM_ProtectionQueryFar(benchmark::State& st) { BM_ProtectionQuery(st, false); }
void BM_ProtectionQueryInsideCubes(benchmark::State& st) { BM_ProtectionQuery(st, true); }
BENCHMARK(BM_ProtectionQueryFar)->Arg(5)->Arg(20)->UseManualTime();
BENCHMARK(BM_ProtectionQueryInsideCubes)->Arg(5)->Arg(20)->UseManualTime();

// 10,000 digs of the digger, half of them inside the protectors' cubes.
void BM_DigInAndOutOfProtectedAreas(benchmark::State& st) {
  ProtectedWorld world(5);
  EngineApi& api = world.api();
  world.place_protectors(5);
  api.map.emerge_area({-16, -16, -16}, {220, 15, 220});
  // The protectors at (5 + 20i, 0, 5 + 20j) cover x and z 0..10 of every 20: 5,000 cells in
  // their cubes, 5,000 in the gaps between them.
  std::vector<NodePos> cells;
  for (int i = 0; i < 5; ++i)
    for (int dx = 0; dx < 10; ++dx)
      for (int z = 0; z < 200; ++z)
        if (z % 20 < 10) cells.push_back({20 * i + dx, 1, z});
  for (int i = 0; i < 10 && cells.size() < 10000; ++i)
    for (int dx = 11; dx < 20 && cells.size() < 10000; ++dx)
      for (int z = 0; z < 56 && cells.size() < 10000; ++z) cells.push_back({20 * i + dx, 1, z});
  const auto fill = [&] {
    for (const NodePos& p : cells) api.map.set_node(p, {"bench:soil", 0, 0});
  };
  const auto dig_all = [&] {
    for (const NodePos& p : cells) client_dig(api, "digger", p);
  };
  const auto rule = api.is_protected.get();
  const auto nothing = [](Vec3, const std::string&) { return false; };
  bench::Totals t(st);
  size_t left = 0;
  for (auto _ : st) {
    const double s = bench::time_pair(
        t,
        [&] {
          fill();
          api.is_protected.set(nothing);
          return bench::seconds_of(dig_all);
        },
        [&] {
          fill();
          api.is_protected.set(rule);
          const double dig = bench::seconds_of(dig_all);
          left = 0;
          for (const NodePos& p : cells) left += api.map.get_node(p).name == "bench:soil";
          return dig;
        });
    st.SetIterationTime(s);
  }
  api.is_protected.set(rule);
  bench::report(st, t, double(cells.size()), 0);
  st.counters["left_protected"] = benchmark::Counter(double(left));
}
BENCHMARK(BM_DigInAndOutOfProtectedAreas)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
