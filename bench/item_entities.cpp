// A server step with many dropped items resting on the ground: each costs a couple of node
// reads, never a search over the other items.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>

#include "builtin/game/item_entity.hpp"
#include "builtin/init.hpp"
#include "platform/api/engine_api.hpp"

namespace {

// An engine on a temporary world folder, removed afterwards.
class BenchWorld {
 public:
  BenchWorld() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "kel-bench-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    dir_ = tmpl;
    kel::EngineConfig config;
    config.world = dir_;
    config.seed = 1;
    api_ = std::make_unique<kel::EngineApi>(config);
    builtin::init(*api_);
  }
  ~BenchWorld() {
    api_.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  kel::EngineApi& api() { return *api_; }

 private:
  std::filesystem::path dir_;
  std::unique_ptr<kel::EngineApi> api_;
};

// n items on a square of stone, one per node, all resting when this returns.
void lay_items(kel::EngineApi& api, int64_t n) {
  kel::ItemDef stone;
  api.register_node("bench:stone", stone);
  int side = 1;
  while (int64_t(side) * side < n) ++side;
  api.map.emerge_area({0, -1, 0}, {side, 2, side});
  for (int x = 0; x < side; ++x)
    for (int z = 0; z < side; ++z) api.map.set_node({x, 0, z}, kel::Node{"bench:stone"});
  for (int64_t i = 0; i < n; ++i)
    builtin::game::spawn_item(api, {double(i % side), 1.0, double(i / side)}, "bench:thing 5");
  for (int i = 0; i < 30; ++i) api.step(0.1);
}

void BM_StepRestingItems(benchmark::State& state) {
  BenchWorld world;
  lay_items(world.api(), state.range(0));
  for (const kel::Object* o : world.api().objects.all()) {
    const auto* item = o->entity_as<builtin::game::ItemEntity>();
    if (!item || item->physical_state) {
      state.SkipWithError("an item is not resting");
      return;
    }
  }
  for (auto _ : state) world.api().step(0.1);
  state.SetComplexityN(state.range(0));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_StepRestingItems)->RangeMultiplier(10)->Range(100, 10000)->Complexity();

}  // namespace
