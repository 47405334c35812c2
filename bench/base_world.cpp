// The base world's costs: a place-then-dig cycle through the full player road (client action,
// place hook, item_place_node, place callbacks, sounds; dig gating, node_dig, drops, dig
// callbacks) with the base world loaded, against the bare node writes and reads it comes down
// to on the same map (the "ratio" counter: road time over bare time); and starting an engine
// with the base world until it is ready.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>

#include "builtin/init.hpp"
#include "mods/catalogue.hpp"
#include "platform/api/client_actions.hpp"

namespace {

using namespace kel;
using Clock = std::chrono::steady_clock;

std::filesystem::path temp_world() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "kel-bench-XXXXXX").string();
  if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  return tmpl;
}

// An engine on a temporary world with the base world loaded.
class Engine {
 public:
  Engine() : dir_(temp_world()) {
    EngineConfig config;
    config.world = dir_;
    config.seed = 1;
    api_ = std::make_unique<EngineApi>(config);
    builtin::init(*api_);
    mods::register_catalogue(api_->mods);
    api_->mods.load_all(*api_, std::vector<std::string>{"default"});
  }
  ~Engine() {
    api_.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  EngineApi& api() { return *api_; }

 private:
  std::filesystem::path dir_;
  std::unique_ptr<EngineApi> api_;
};

double ns_between(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double, std::nano>(b - a).count();
}

void BM_PlaceDigRoadAgainstBareWrites(benchmark::State& st) {
  Engine e;
  EngineApi& api = e.api();
  api.map.emerge_area({-16, -16, -16}, {15, 15, 15});
  api.map.set_node({0, 0, 0}, {"default:stone"});
  if (!api.join_player("bencher", "").ok) {
    st.SkipWithError("join failed");
    return;
  }
  Player* p = api.get_player_by_name("bencher");
  p->set_pos({0, 1, -3});
  // The dug dirt comes back onto the wielded stack, so the stack never runs out.
  p->set_wielded_item(ItemStack("default:dirt", 50));
  const PointedThing pt = PointedThing::node({0, 0, 0}, {0, 1, 0});
  const NodePos bare_pos{2, 1, 0};
  const Node dirt{"default:dirt", 0, 0};
  double road_ns = 0, bare_ns = 0;
  for (auto _ : st) {
    const auto t0 = Clock::now();
    client_place(api, "bencher", pt);
    client_dig(api, "bencher", {0, 1, 0});
    const auto t1 = Clock::now();
    api.map.set_node(bare_pos, dirt);
    benchmark::DoNotOptimize(api.map.get_node(bare_pos));
    api.map.remove_node(bare_pos);
    benchmark::DoNotOptimize(api.map.get_node(bare_pos));
    const auto t2 = Clock::now();
    road_ns += ns_between(t0, t1);
    bare_ns += ns_between(t1, t2);
  }
  if (api.map.get_node({0, 1, 0}).name != "air") st.SkipWithError("the cycle left a node");
  const double n = double(st.iterations());
  st.counters["road_ns"] = road_ns / n;
  st.counters["bare_ns"] = bare_ns / n;
  st.counters["ratio"] = bare_ns > 0 ? road_ns / bare_ns : 0;
  st.SetItemsProcessed(st.iterations());
}
BENCHMARK(BM_PlaceDigRoadAgainstBareWrites);

// From engine start to a ready base world: the engine, the runtime and the mod load.
void BM_StartWithBaseWorld(benchmark::State& st) {
  double load_us = 0;
  for (auto _ : st) {
    const auto dir = temp_world();
    {
      EngineConfig config;
      config.world = dir;
      config.seed = 1;
      EngineApi api(config);
      builtin::init(api);
      mods::register_catalogue(api.mods);
      const auto t0 = Clock::now();
      api.mods.load_all(api, std::vector<std::string>{"default"});
      load_us += ns_between(t0, Clock::now()) / 1000;
      benchmark::DoNotOptimize(api.items.size());
      st.PauseTiming();
    }
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    st.ResumeTiming();
  }
  st.counters["default_load_us"] = load_us / double(st.iterations());
}
BENCHMARK(BM_StartWithBaseWorld)->Unit(benchmark::kMillisecond);

}  // namespace
