#pragma once
// The command-line options of `kelvane`.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/script/log.hpp"

namespace CLI {
class App;
}

namespace kel::console {

struct Options {
  std::filesystem::path world = "worlds/world";
  std::string mode = "game";
  std::optional<std::string> name;
  bool server = false;
  std::optional<std::filesystem::path> config;
  std::optional<std::filesystem::path> script;
  std::optional<uint64_t> seed;
  LogLevel log_level = LogLevel::none;
  // The main menu's home folder (default: ~/.kelvane).
  std::optional<std::filesystem::path> home;
  // Writes the example settings file from this settings type file, then exits.
  std::optional<std::filesystem::path> settings_example;
};

// Declares every option on the app; parsing fills `opts`.
void add_options(CLI::App& app, Options& opts);

}  // namespace kel::console
