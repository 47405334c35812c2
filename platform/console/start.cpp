#include "platform/console/start.hpp"

#include <fstream>
#include <iostream>
#include <stdexcept>

#include "builtin/init.hpp"
#include "mods/catalogue.hpp"
#include "platform/api/engine_api.hpp"
#include "platform/console/commands.hpp"
#include "platform/console/line_input.hpp"
#include "platform/console/session.hpp"

namespace kel::console {

namespace {

constexpr const char* kDefaultConfig = "kelvane.conf";
constexpr const char* kSingleplayerName = "singleplayer";

void load_settings(Settings& settings, const Options& opts) {
  std::filesystem::path file;
  if (opts.config) {
    file = *opts.config;
  } else if (std::filesystem::exists(kDefaultConfig)) {
    file = kDefaultConfig;
  }
  if (!file.empty()) {
    // load_file takes a missing or unreadable file for an empty one; here that is an error.
    if (!std::ifstream(file))
      throw std::runtime_error("cannot read the config file " + file.string());
    settings.load_file(file);
  }
  if (opts.name && !settings.set_transient("name", *opts.name))
    throw std::runtime_error("cannot set the name " + *opts.name);
}

void read_commands(Session& session, const LineSource& input) {
  while (!session.quit && !session.api.shutdown_requested()) {
    const auto line = input();
    if (!line) break;
    handle_line(session, *line);
  }
}

}  // namespace

int run_console(const Options& opts) {
  // Opened first, so a missing script stops the start before the world is touched.
  const LineSource input = opts.script ? script_lines(*opts.script) : stdin_lines();

  ConsolePrinter printer(std::cout);
  EngineConfig config;
  config.world = opts.world;
  config.start_mode = opts.mode;
  config.singleplayer = !opts.server;
  config.seed = opts.seed;
  EngineApi api(std::move(config));
  if (!std::filesystem::is_directory(api.world_path()))
    throw std::runtime_error("cannot create the world folder " + api.world_path().string());

  load_settings(api.settings, opts);
  api.set_output(&printer);
  api.log.set_console(
      [&printer](LogLevel level, std::string_view text) { printer.log(level, text); },
      opts.log_level);

  builtin::init(api);
  if (opts.mode == "mainmenu") return 0;  // the menu runs no session of its own yet

  // The game's mods: each loads after the mods it depends on. A mod kept out of real games
  // loads when the setting "load_mod_<name>" is true.
  mods::register_catalogue(api.mods);
  api.mods.load_all(api, std::nullopt, [&api](const std::string& mod) {
    return api.settings.get_bool_or("load_mod_" + mod, false);
  });

  CommandTable commands;
  register_driver_commands(commands);
  Session session{api, printer, commands};
  if (!opts.server) {
    const JoinResult joined = api.join_player(kSingleplayerName, "");
    if (!joined.ok) throw std::runtime_error("the single player could not join: " + joined.message);
    session.current = kSingleplayerName;
  }

  read_commands(session, input);

  // Stopping the game disconnects everyone, so leave callbacks see every player go.
  const std::vector<std::string> still_connected = api.connected_players();
  for (const auto& name : still_connected) api.leave_player(name);
  api.save_world();
  std::cout.flush();
  return 0;
}

}  // namespace kel::console
