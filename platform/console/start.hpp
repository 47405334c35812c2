#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

#include "platform/console/line_input.hpp"
#include "platform/console/options.hpp"
#include "platform/console/printer.hpp"

namespace kel::console {

// Starts the engine as the options say and drives it until `.quit` or the end of the
// input. Returns the exit status; throws when the engine cannot start.
int run_console(const Options& opts);

// A game: the engine in the "game" start mode on a world, driven by input lines.
struct GameRun {
  std::filesystem::path world;
  bool server = false;
  std::optional<std::filesystem::path> config;  // the settings file
  bool config_must_exist = false;
  std::optional<std::string> name;  // the setting "name" for this run only
  // The player joined at the start, with the password.
  std::optional<std::string> player;
  std::string password;
  std::optional<uint64_t> seed;
  LogLevel log_level = LogLevel::none;
};

// A game that could not begin for a reason the player can mend (a refused join).
class GameStartError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Runs the game until `.quit`, a shutdown or the end of the input (then true). Throws
// GameStartError or, when the engine cannot start, std::runtime_error.
bool run_game(const GameRun& run, const LineSource& input, ConsolePrinter& printer);

}  // namespace kel::console
