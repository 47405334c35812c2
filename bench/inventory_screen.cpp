// The inventory screen with the whole base world registered: building the all-items page for
// a creative player, and a filtered search ("wood"), per call. The search is measured against
// a baseline that does what the screen would do without its sorted index (lower-case every
// name and description of the registry, then sort the matches): "ratio" is search time over
// baseline time, and should stay well below 1.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>

#include "bench/compare.hpp"
#include "builtin/init.hpp"
#include "mods/catalogue.hpp"
#include "mods/inventory_screen/screen.hpp"
#include "platform/core/text.hpp"

namespace {

using namespace kel;

class Engine {
 public:
  Engine() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "kel-bench-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    dir_ = tmpl;
    EngineConfig config;
    config.world = dir_;
    config.seed = 1;
    api_ = std::make_unique<EngineApi>(config);
    builtin::init(*api_);
    mods::register_catalogue(api_->mods);
    api_->mods.load_all(*api_, std::vector<std::string>{"default", "inventory_screen"});
    if (!api_->join_player("bencher", "").ok) throw std::runtime_error("join failed");
    api_->get_auth_handler()->set_privileges("bencher", {"interact", "creative"});
    player_ = api_->get_player_by_name("bencher");
  }
  ~Engine() {
    api_.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  EngineApi& api() { return *api_; }
  Player* player() { return player_; }
  mods::inventory_screen::InventoryScreen& screen() {
    return mods::inventory_screen::screen(*api_);
  }

 private:
  std::filesystem::path dir_;
  std::unique_ptr<EngineApi> api_;
  Player* player_ = nullptr;
};

void BM_AllItemsPage(benchmark::State& st) {
  Engine e;
  e.screen().apply_filter(e.player(), "", "nochange");
  for (auto _ : st) {
    e.screen().set_inventory_formspec(e.player(), "craft");
    benchmark::DoNotOptimize(e.player()->get_inventory_formspec().size());
  }
  st.counters["items"] = double(e.screen().state("bencher").filtered_items_list.size());
}
BENCHMARK(BM_AllItemsPage)->Unit(benchmark::kMicrosecond);

void BM_FilteredSearchAgainstUnindexed(benchmark::State& st) {
  Engine e;
  const std::string text = "wood";
  std::vector<std::string> found;
  const auto baseline = [&] {
    found.clear();
    for (const ItemDef* def : e.api().items.all()) {
      if (def->description.empty() || def->group("not_in_creative_inventory")) continue;
      if (to_lower_ascii(def->name).find(text) != std::string::npos ||
          to_lower_ascii(def->description).find(text) != std::string::npos)
        found.push_back(def->name);
    }
    std::sort(found.begin(), found.end());
    benchmark::DoNotOptimize(found.data());
    // The search re-renders the page too.
    e.screen().set_inventory_formspec(e.player(), "craft");
  };
  const auto path = [&] { e.screen().apply_filter(e.player(), text, "nochange"); };
  bench::compare(st, baseline, path, 1, 1.0);
  st.counters["matches"] = double(e.screen().state("bencher").filtered_items_list.size());
}
BENCHMARK(BM_FilteredSearchAgainstUnindexed)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
