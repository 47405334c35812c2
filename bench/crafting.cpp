// The craft result query with the base world's recipes registered: the indexed query against
// trying every recipe in order (the "ratio" counter: indexed time over the full scan's), over
// a mix of grids players make: a tool, planks, a block of nine, a repair, a miss, a cooking
// and a fuel query.
#include <benchmark/benchmark.h>

#include "bench/bench_world.hpp"
#include "bench/compare.hpp"
#include "mods/catalogue.hpp"

namespace {

using namespace kel;

std::vector<CraftGrid> grids(const ItemRegistry& reg) {
  const auto g = [&](CraftMethod m, int width, std::vector<std::string> cells) {
    CraftGrid grid{m, width, {}};
    for (const auto& c : cells) grid.items.push_back(ItemStack::parse(c, &reg));
    return grid;
  };
  const std::string w = "default:wood", s = "default:stick", i = "default:steel_ingot";
  return {
      g(CraftMethod::normal, 3, {w, w, w, "", s, "", "", s, ""}),
      g(CraftMethod::normal, 3, {"", "", "", "", "default:tree", "", "", "", ""}),
      g(CraftMethod::normal, 3, {i, i, i, i, i, i, i, i, i}),
      g(CraftMethod::normal, 3, {"default:pick_steel 1 30000", "", "default:pick_steel 1 20000"}),
      g(CraftMethod::normal, 3, {"default:dirt", "default:dirt", "", "default:sand"}),
      g(CraftMethod::cooking, 1, {"default:iron_lump"}),
      g(CraftMethod::fuel, 1, {"default:aspen_tree"}),
  };
}

void BM_CraftResultIndexedAgainstFullScan(benchmark::State& st) {
  bench::BenchWorld world;
  EngineApi& api = world.api();
  mods::register_catalogue(api.mods);
  api.mods.load_all(api, std::vector<std::string>{"default"});
  const auto queries = grids(api.items);
  const CraftRegistry& crafts = api.crafts;
  st.counters["recipes"] = double(crafts.recipes().size());
  constexpr int kBatch = 200;
  bench::compare(
      st,
      [&] {
        for (int n = 0; n < kBatch; ++n)
          for (const auto& q : queries)
            benchmark::DoNotOptimize(crafts.scan_craft_result(q, api.items));
      },
      [&] {
        for (int n = 0; n < kBatch; ++n)
          for (const auto& q : queries)
            benchmark::DoNotOptimize(crafts.get_craft_result(q, api.items));
      },
      double(kBatch * queries.size()), 0.25);
}
BENCHMARK(BM_CraftResultIndexedAgainstFullScan)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
