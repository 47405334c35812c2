// "/rollback_check" as a player uses it: arm the check with the command, then punch a node,
// over a journal of 100,000 recorded actions.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "builtin/init.hpp"
#include "platform/api/engine_api.hpp"

namespace {

namespace fs = std::filesystem;

constexpr int kActions = 100'000;
constexpr int64_t kNow = 1'000'000;

struct TempDir {
  fs::path path;
  TempDir() {
    std::string tmpl = (fs::temp_directory_path() / "kel-bench-rbcmd-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) std::abort();
    path = tmpl;
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

void BM_RollbackCheckCommand(benchmark::State& state) {
  const TempDir dir;
  kel::EngineConfig config;
  config.world = dir.path;
  config.singleplayer = false;
  config.seed = 1;
  kel::EngineApi api(config);
  api.time_now = [] { return kNow; };
  api.settings.set("name", "admin");
  api.settings.set("enable_rollback_recording", "true");
  builtin::init(api);
  if (!api.join_player("admin", "").ok) std::abort();
  kel::Player* admin = api.get_player_by_name("admin");

  // Spread over a 200 x 40 x 200 area and the last 100,000 seconds, by 20 actors.
  std::mt19937 gen(42);
  std::uniform_int_distribution<int32_t> xz(-100, 99), y(-20, 19), actor(0, 19);
  const kel::RollbackNode air{"air", 0, 0}, stone{"default:stone", 0, 0};
  for (int i = 0; i < kActions; ++i)
    api.rollback.record("player:p" + std::to_string(actor(gen)), {xz(gen), y(gen), xz(gen)}, air,
                        stone, kNow - kActions + i);
  api.rollback.flush();

  const std::string command = "/rollback_check " + std::to_string(state.range(0)) + " 86400 100";
  const kel::Node node{"default:stone", 0, 0};
  for (auto _ : state) {
    api.handle_chat("admin", command);
    const kel::NodePos pos{xz(gen), y(gen), xz(gen)};
    for (const auto& cb : api.on_punchnode.snapshot()) cb.fn(pos, node, admin, std::nullopt);
  }
}
// Fixed iterations: the 100,000 actions are recorded once per run, outside the timing.
BENCHMARK(BM_RollbackCheckCommand)
    ->Arg(0)
    ->Arg(2)
    ->Arg(8)
    ->Iterations(2000)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
