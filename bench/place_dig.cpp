// Place-then-dig cycles through the whole default path: the client action, the item's place
// hook, item_place, item_place_node and the place callbacks; then the dig action, the node's
// dig hook, node_dig, the drops and the dig callbacks (the neighbour walks included).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>

#include "builtin/init.hpp"
#include "platform/api/client_actions.hpp"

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
    ItemDef soil;
    soil.groups = {{"crumbly", 3}};
    api_->register_node("bench:soil", soil);
    api_->map.emerge_area({-16, -16, -16}, {15, 15, 15});
    api_->map.set_node({0, 0, 0}, {"bench:soil"});
    if (!api_->join_player("bencher", "").ok) throw std::runtime_error("join failed");
    Player* p = api_->get_player_by_name("bencher");
    p->set_pos({0, 1, -3});
    // The dug node comes back onto the wielded stack, so the stack never runs out.
    p->set_wielded_item(ItemStack("bench:soil", 50));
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

void BM_PlaceThenDig(benchmark::State& st) {
  Engine e;
  EngineApi& api = e.api();
  const PointedThing pt = PointedThing::node({0, 0, 0}, {0, 1, 0});
  for (auto _ : st) {
    client_place(api, "bencher", pt);
    client_dig(api, "bencher", {0, 1, 0});
  }
  if (api.map.get_node({0, 1, 0}).name != "air") st.SkipWithError("the cycle left a node");
  st.SetItemsProcessed(st.iterations());
}
BENCHMARK(BM_PlaceThenDig);

}  // namespace
