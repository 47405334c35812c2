// The chat dispatcher on a command, and a join on a world with many accounts on file
// (every login rewrites the account file).
#include <benchmark/benchmark.h>

#include <fstream>

#include "platform/core/text.hpp"
#include "platform/script/password.hpp"
#include "tests/support/test_world.hpp"

namespace {

using kel::test::TestWorld;

// Drops the output, so a long run does not pile up recorded lines.
void quiet(TestWorld& w, kel::NullOutput& null_out) {
  w.api().set_output(&null_out);
  w.api().log.set_console(nullptr, kel::LogLevel::none);
}

void BM_DispatchPrivs(benchmark::State& state) {
  TestWorld w;
  w.set("name", "admin");
  w.init();
  w.join("bob");
  kel::NullOutput null_out;
  quiet(w, null_out);
  for (auto _ : state) w.api().handle_chat("bob", "/privs");
}
BENCHMARK(BM_DispatchPrivs);

void BM_DispatchUnknownCommand(benchmark::State& state) {
  TestWorld w;
  w.init();
  w.join("bob");
  kel::NullOutput null_out;
  quiet(w, null_out);
  for (auto _ : state) w.api().handle_chat("bob", "/nosuch x");
}
BENCHMARK(BM_DispatchUnknownCommand);

// A world whose auth.txt holds `accounts` accounts with ready-made hashes; "joiner" has no
// password, so the join measures the account handling and not the password check.
void write_accounts(TestWorld& w, int accounts) {
  const std::string hash = kel::hash_password("someone", "password");
  std::ofstream out(w.file("auth.txt"), std::ios::binary);
  for (int i = 0; i < accounts; ++i)
    out << kel::format("player%05d", i) << ':' << hash << ":interact,shout:1454281509\n";
  out << "joiner::interact,shout:1454281509\n";
}

void BM_JoinExistingAccount(benchmark::State& state) {
  TestWorld w({.singleplayer = false});
  write_accounts(w, int(state.range(0)));
  w.init();
  kel::NullOutput null_out;
  quiet(w, null_out);
  for (auto _ : state) {
    if (!w.join("joiner").ok) state.SkipWithError("join refused");
    w.api().leave_player("joiner");
  }
}
BENCHMARK(BM_JoinExistingAccount)->Arg(10000)->Unit(benchmark::kMillisecond);

// The case check that refuses a new name differing from an account only in case.
void BM_JoinRefusedByCase(benchmark::State& state) {
  TestWorld w({.singleplayer = false});
  write_accounts(w, int(state.range(0)));
  w.init();
  kel::NullOutput null_out;
  quiet(w, null_out);
  for (auto _ : state) {
    if (w.join("PLAYER05000").ok) state.SkipWithError("join let through");
  }
}
BENCHMARK(BM_JoinRefusedByCase)->Arg(10000);

}  // namespace
