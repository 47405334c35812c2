// A join (and leave) on a world with 100,000 accounts in auth.txt against one with 1,000: the
// login record is an account change, which the world save writes (at most once a second),
// so a join costs no rewrite of the whole file (goal: within 2x).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>

#include "bench/compare.hpp"
#include "builtin/init.hpp"
#include "platform/api/engine_api.hpp"
#include "platform/core/text.hpp"
#include "platform/script/kv_store.hpp"
#include "platform/script/password.hpp"

namespace {

// A world whose auth.txt holds `accounts` accounts with ready-made hashes; "joiner" has no
// password, so the join measures the account handling and not the password check.
std::filesystem::path accounts_world(int accounts) {
  std::string tmpl = (std::filesystem::temp_directory_path() / "kel-bench-XXXXXX").string();
  if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  const std::string hash = kel::hash_password("someone", "password");
  std::ofstream out(std::filesystem::path(tmpl) / "auth.txt", std::ios::binary);
  for (int i = 0; i < accounts; ++i)
    out << kel::format("player%06d", i) << ':' << hash << ":interact,shout:1454281509\n";
  out << "joiner::interact,shout:1454281509\n";
  return tmpl;
}

class AccountsWorld {
 public:
  explicit AccountsWorld(int accounts, bool kv = false) : dir_(accounts_world(accounts)) {
    kel::EngineConfig config;
    config.world = dir_;
    config.seed = 1;
    config.singleplayer = false;
    api_ = std::make_unique<kel::EngineApi>(config);
    api_->log.set_console(nullptr, kel::LogLevel::none);
    if (kv) api_->settings.set("auth_kv", "true");
    builtin::init(*api_);
  }
  ~AccountsWorld() {
    api_.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  AccountsWorld(const AccountsWorld&) = delete;
  AccountsWorld& operator=(const AccountsWorld&) = delete;

  bool join_and_leave() {
    const bool ok = api_->join_player("joiner", "").ok;
    api_->leave_player("joiner");
    return ok;
  }

 private:
  std::filesystem::path dir_;
  std::unique_ptr<kel::EngineApi> api_;
};

constexpr int kBatch = 64;

void BM_JoinHundredThousandAccountsVsThousand(benchmark::State& st) {
  AccountsWorld few(1000), many(100000);
  bool ok = few.join_and_leave() && many.join_and_leave();  // the blocks around come in once
  bench::compare(
      st,
      [&] {
        for (int i = 0; i < kBatch; ++i) ok = few.join_and_leave() && ok;
      },
      [&] {
        for (int i = 0; i < kBatch; ++i) ok = many.join_and_leave() && ok;
      },
      kBatch, 2);
  if (!ok) st.SkipWithError("a join was refused");
}
BENCHMARK(BM_JoinHundredThousandAccountsVsThousand)->UseManualTime();

// The first join with "auth_kv" on, which converts the 100,000 accounts of auth.txt, against
// writing 100,000 records of that size into the store in one transaction (goal: under 2 s,
// "seconds"; the ratio says how close the conversion comes to the bare writes).
void BM_FirstJoinConvertingHundredThousand(benchmark::State& st) {
  bench::Totals t(st);
  const std::string record(130, 'x');
  for (auto _ : st) {
    const auto bare_writes = [&] {
      std::string tmpl = (std::filesystem::temp_directory_path() / "kel-bench-XXXXXX").string();
      if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
      double s = 0;
      {
        kel::KvStore store(std::filesystem::path(tmpl) / "kv.sqlite");
        s = bench::seconds_of([&] {
          store.begin();
          for (int i = 0; i < 100000; ++i) store.put(kel::format("player%06d", i), record, "auth");
          store.commit();
        });
      }
      std::filesystem::remove_all(tmpl);
      return s;
    };
    const auto first_join = [&] {
      AccountsWorld world(100000, true);
      return bench::seconds_of([&] {
        if (!world.join_and_leave()) st.SkipWithError("the join was refused");
      });
    };
    st.SetIterationTime(bench::time_pair(t, bare_writes, first_join));
  }
  bench::report(st, t, 1, 0);
  st.counters["seconds"] = t.path / double(st.iterations());
  st.counters["goal_seconds"] = 2;
  st.counters.erase("goal");
}
BENCHMARK(BM_FirstJoinConvertingHundredThousand)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
