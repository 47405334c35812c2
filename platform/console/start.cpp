#include "platform/console/start.hpp"

#include <unistd.h>

#include <cmath>
#include <fstream>
#include <iostream>
#include <stdexcept>

#include "builtin/init.hpp"
#include "mods/catalogue.hpp"
#include "platform/api/engine_api.hpp"
#include "platform/console/commands.hpp"
#include "platform/console/menu_front.hpp"
#include "platform/console/session.hpp"
#include "platform/console/signals.hpp"

namespace kel::console {

namespace {

constexpr const char* kDefaultConfig = "kelvane.conf";

void load_settings(Settings& settings, const GameRun& run) {
  if (run.config) {
    // load_file takes a missing or unreadable file for an empty one; a named file must be there.
    if (run.config_must_exist && !std::ifstream(*run.config))
      throw std::runtime_error("cannot read the config file " + run.config->string());
    settings.load_file(*run.config);
  }
  if (run.name && !settings.set_transient("name", *run.name))
    throw std::runtime_error("cannot set the name " + *run.name);
}

// Lines until `.quit`, a shutdown, a signal or the end of the input; true at the end of the
// input and on a signal (both end the whole session).
bool read_commands(Session& session, const LineSource& input, SignalWatch& signals) {
  InputWait wait;
  // Waiting for input is when the world is saved, at most once a second.
  wait.timeout_ms = [&session] {
    const auto ms = session.api.ms_until_autosave();
    return ms ? int(std::ceil(*ms)) : -1;
  };
  wait.on_timeout = [&session] { session.api.autosave(); };
  wait.stop_fd = signals.fd();
  wait.prompt = [&session] { return (session.current ? *session.current : std::string()) + "> "; };
  std::string line;
  while (!session.quit && !session.api.shutdown_requested()) {
    const Input got = input.next(line, wait);
    if (got == Input::end) return true;
    if (got == Input::stopped) {
      if (const auto signo = signals.take()) session.stopped_by = signo;
      if (session.stopped_by) break;
      continue;
    }
    handle_line(session, line);
  }
  if (!session.stopped_by) return false;
  session.api.log.action(std::string("Stopping on ") + signal_name(*session.stopped_by) +
                         ": saving the world");
  return true;
}

}  // namespace

bool run_game(const GameRun& run, const LineSource& input, ConsolePrinter& printer) {
  SignalWatch signals;
  EngineConfig config;
  config.world = run.world;
  config.start_mode = "game";
  config.singleplayer = !run.server;
  config.seed = run.seed;
  EngineApi api(std::move(config));
  if (!std::filesystem::is_directory(api.world_path()))
    throw std::runtime_error("cannot create the world folder " + api.world_path().string());

  load_settings(api.settings, run);
  api.set_output(&printer);
  // Every line reaches the printer, which shows those of the chosen level and keeps the
  // latest, so a refused driver command can say why.
  printer.set_log_threshold(run.log_level);
  api.log.set_console(
      [&printer](LogLevel level, std::string_view text) { printer.log(level, text); },
      LogLevel::info);

  builtin::init(api);
  // Before the mods load: the base world registers by the world's generator.
  api.enable_map_generation();

  // The game's mods: each loads after the mods it depends on. A mod kept out of real games
  // loads when the setting "load_mod_<name>" is true.
  mods::register_catalogue(api.mods);
  api.mods.load_all(api, std::nullopt, [&api](const std::string& mod) {
    return api.settings.get_bool_or("load_mod_" + mod, false);
  });

  CommandTable commands;
  register_driver_commands(commands);
  Session session{api, printer, commands};
  session.terminal = input.is_terminal() && ::isatty(STDOUT_FILENO);
  session.interrupted = [&signals, &session] {
    if (const auto signo = signals.take()) session.stopped_by = signo;
    return session.stopped_by.has_value();
  };
  if (run.player) {
    const JoinResult joined = api.join_player(*run.player, run.password);
    if (!joined.ok) throw GameStartError(joined.message);
    session.current = *run.player;
  }

  const bool input_ended = read_commands(session, input, signals);

  api.run_shutdown_callbacks();
  // Stopping the game disconnects everyone, so leave callbacks see every player go.
  const std::vector<std::string> still_connected = api.connected_players();
  for (const auto& name : still_connected) api.leave_player(name);
  const bool saved = api.save_world();
  std::cout.flush();
  if (!saved)
    throw std::runtime_error("the world could not be saved (see " +
                             (api.world_path() / "debug.txt").string() + ")");
  return input_ended;
}

int run_console(const Options& opts) {
  if (opts.settings_example) return run_settings_example(*opts.settings_example);
  if (opts.mode == "mainmenu") return run_main_menu(opts);

  // Opened first, so a missing script stops the start before the world is touched.
  const LineSource input = opts.script ? script_lines(*opts.script) : stdin_lines();

  ConsolePrinter printer(std::cout);
  GameRun run;
  run.world = opts.world;
  run.server = opts.server;
  if (opts.config) {
    run.config = *opts.config;
    run.config_must_exist = true;
  } else if (std::filesystem::exists(kDefaultConfig)) {
    run.config = kDefaultConfig;
    run.config_must_exist = true;
  }
  run.name = opts.name;
  if (!opts.server) run.player = EngineApi::singleplayer_name;
  run.seed = opts.seed;
  run.log_level = opts.log_level;
  try {
    run_game(run, input, printer);
  } catch (const GameStartError& e) {
    throw std::runtime_error("the single player could not join: " + std::string(e.what()));
  }
  return 0;
}

}  // namespace kel::console
