/*
 * Alternates between the main menu and the games started from it, until the input ends or the menu
 * asks to close. Each round builds a new engine for the menu and destroys it before the game runs,
 * so only the copied MenuOutcome passes from run_menu_session to start_game. An error from
 * start_game goes back into the next menu session to be shown there. The front end outlives the
 * rounds: it serves the menu and also supplies the game's input. The form state is built when
 * first needed and replaced when the host has a new form.
 */
#include "platform/console/menu_front.hpp"

#include <unistd.h>

#include <charconv>
#include <cstdlib>
#include <fstream>
#include <iostream>

#include "builtin/init.hpp"
#include "builtin/mainmenu/settings_example.hpp"
#include "platform/api/engine_api.hpp"
#include "platform/console/printer.hpp"
#include "platform/console/start.hpp"
#include "platform/core/text.hpp"
#include "platform/menu/setting_types.hpp"

namespace kel::console {

namespace {

std::filesystem::path home_of(const Options& opts) {
  if (opts.home) return *opts.home;
  const char* home = std::getenv("HOME");
  // An empty HOME counts as unset, since it would otherwise make the folder a path at the root.
  if (!home || !*home)
    throw std::runtime_error("HOME is not set: give the menu's folder with --home");
  return std::filesystem::path(home) / ".kelvane";
}

bool valid_port(std::string_view text) {
  const std::string t = trim(text);
  int port = 0;
  const auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), port);
  // Blanks around the number are allowed, so " 30000 " passes. "30000x" fails because parsing
  // stops before the end, and 65536 fails the range.
  return ec == std::errc() && p == t.data() + t.size() && port >= 1 && port <= 65535;
}

// What a menu session ended with.
struct MenuOutcome {
  // Either of these two flags ends run_main_menu; with neither set, the outcome goes to
  // start_game.
  bool input_ended = false;
  bool closed = false;
  menu::GameStartRecord record;
  std::optional<menu::WorldInfo> world;  // the world the record names, if it names one
};

// Holds references to the options and the front end, so both must outlive it; run_main_menu makes
// one and uses it for all its rounds.
struct MenuRun {
  const Options& opts;
  std::filesystem::path home;
  std::filesystem::path config;
  MenuFrontEnd& front;
  bool terminal;  // the menu owns the screen: its log lines stay in debug.txt
};

MenuOutcome run_menu_session(const MenuRun& run, const std::optional<std::string>& error) {
  EngineConfig config;
  config.world = run.home;  // the menu has no world: its folder is the home
  config.start_mode = "mainmenu";
  config.seed = run.opts.seed;
  EngineApi api(std::move(config));
  // Only a config file named in the options must be readable; the default one in the home folder
  // is not checked here.
  if (run.opts.config && !std::ifstream(run.config))
    throw std::runtime_error("cannot read the config file " + run.config.string());
  api.settings.load_file(run.config);
  if (run.opts.name && !api.settings.set_transient("name", *run.opts.name))
    throw std::runtime_error("cannot set the name " + *run.opts.name);

  if (!run.terminal) {
    api.log.set_console(
        [](LogLevel level, std::string_view text) { ConsolePrinter(std::cout).log(level, text); },
        run.opts.log_level);
  }

  // The host is declared after the engine it uses, so it is destroyed first. The error, the
  // engine's pointer to the host and the front end are all set up before builtin::init, so they
  // are in place when the menu's own code starts.
  menu::MenuHost host(run.home, api);
  host.gamedata().errormessage = error;
  api.menu_host = &host;
  run.front.attach(host);
  builtin::init(api);

  MenuOutcome out;
  out.input_ended = !run.front.run(host);
  out.closed = host.close_requested();
  // Copied, because the host ends with this function.
  out.record = host.gamedata();
  const int index = out.record.selected_world;
  // Worlds count from 1, so a selection of 2 takes worlds[1]. An index past the end of the list
  // leaves out.world empty, which start_game reports as a world that is gone.
  if (host.start_requested() && index >= 1) {
    const auto worlds = host.get_worlds();
    if (size_t(index) <= worlds.size()) out.world = worlds[size_t(index) - 1];
  }
  return out;
}

// Plays or hosts the world the menu chose; gives the error to show in the menu, if any.
// Sets `input_ended` when the input ended during the game.
std::optional<std::string> start_game(const MenuRun& run, const MenuOutcome& out,
                                      bool& input_ended) {
  const menu::GameStartRecord& r = out.record;
  // Tested before out.world, which is empty in this case too and would give the wrong message.
  if (r.selected_world == 0)
    return "Connect is not available: would join " + r.address + ":" + r.port + " as " +
           r.playername;
  if (!out.world) return "The chosen world is gone";
  GameRun game;
  game.world = out.world->path;
  game.config = run.config;
  game.seed = run.opts.seed;
  game.log_level = run.opts.log_level;
  std::string line;
  if (r.singleplayer) {
    game.player = "singleplayer";
    line = "game start: " + quote_q(out.world->name) + " as singleplayer";
  } else {
    // Only a hosted game needs a port, so singleplayer starts whatever the port field holds.
    if (!valid_port(r.port)) return "The port must be a number from 1 to 65535";
    game.server = true;
    // The host is this game's administrator; the setting "name" stays as it is.
    game.name = r.playername;
    game.player = r.playername;
    game.password = r.password;
    line = "game start: " + quote_q(out.world->name) + " hosted on port " + trim(r.port) + " as " +
           r.playername;
  }
  run.front.enter_game();
  run.front.say(line);
  ConsolePrinter printer(std::cout);
  std::optional<std::string> error;
  try {
    // If run_game throws, this assignment does not happen: input_ended keeps the caller's false
    // and the menu opens again with the error. Catching it here also lets leave_game follow
    // enter_game after a failed game.
    input_ended = run_game(game, run.front.game_input(), printer);
  } catch (const std::exception& e) {
    // A game that cannot begin (a refused join, a world in use) sends the person back.
    error = e.what();
  }
  run.front.say(error ? "game not started: " + *error : "game end: back to the main menu");
  run.front.leave_game();
  return error;
}

}  // namespace

int run_main_menu(const Options& opts) {
  // Both ends must be a terminal: with the output sent to a file or pipe, the script front end is
  // used even if someone is typing.
  const bool terminal = !opts.script && ::isatty(STDIN_FILENO) && ::isatty(STDOUT_FILENO);
  std::unique_ptr<MenuFrontEnd> front;
  if (terminal) {
    front = terminal_front_end();
  } else {
    front = script_front_end(opts.script ? script_lines(*opts.script) : stdin_lines());
  }
  const std::filesystem::path home = home_of(opts);
  const MenuRun run{opts, home, opts.config ? *opts.config : home / "kelvane.conf", *front,
                    terminal};

  std::optional<std::string> error;
  while (true) {
    const MenuOutcome out = run_menu_session(run, error);
    error.reset();
    if (out.input_ended || out.closed) return 0;
    bool input_ended = false;
    // A game that ended normally gives no error, so the next menu opens without one.
    error = start_game(run, out, input_ended);
    if (input_ended) return 0;
  }
}

int run_settings_example(const std::filesystem::path& types_file) {
  const auto entries = menu::read_setting_types(types_file);
  // The example is written to the directory the program was started in, not to the menu's home.
  builtin::mainmenu::write_settings_example(entries, std::filesystem::current_path());
  return 0;
}

forms::FormState& MenuClient::state() {
  // The state is kept while the host's form count stays the same, so text typed by one command is
  // still there for the next. When the count moves on, say from 3 to 4, the state is rebuilt from
  // the new form, what was entered is dropped and references from earlier calls no longer hold.
  if (!state_ || seen_ != host_.form_count()) {
    state_.emplace(host_.form());
    seen_ = host_.form_count();
  }
  return *state_;
}

}  // namespace kel::console
