/*
 * Binds the command line to an Options through CLI11. add_options() only declares the options;
 * values are stored when the caller parses, so `opts` must live until then. An option that is not
 * given leaves its field alone, and the defaults in Options stand.
 */
#include "platform/console/options.hpp"

#include <CLI/CLI.hpp>

namespace kel::console {

void add_options(CLI::App& app, Options& opts) {
  app.add_option("--world", opts.world, "World folder (created on first use)");
  app.add_option("--mode", opts.mode, "Start mode")->check(CLI::IsMember({"game", "mainmenu"}));
  app.add_option("--name", opts.name, "Sets the setting \"name\" (the server's administrator)");
  app.add_flag("--server", opts.server, "Multiplayer game: nobody is joined until .join");
  app.add_option("--config", opts.config, "Settings file (default: kelvane.conf when present)")
      ->check(CLI::ExistingFile);
  app.add_option("--script", opts.script, "Read commands from this file, not standard input")
      ->check(CLI::ExistingFile);
  app.add_option("--seed", opts.seed, "Fixed random seed");
  // The name check runs before this function, which is why the parsed level is used without a
  // test. A name added to the list must also be known to parse_log_level().
  app.add_option_function<std::string>(
         "--log-level",
         [&opts](const std::string& text) { opts.log_level = *parse_log_level(text); },
         "Log lines shown on the console (default none)")
      ->check(CLI::IsMember({"none", "error", "warning", "action", "info"}));
  app.add_option("--home", opts.home,
                 "The main menu's folder of settings, games, worlds and servers (default "
                 "~/.kelvane)");
  app.add_option("--settings-example", opts.settings_example,
                 "Write kelvane.conf.example and its translation file from this settings type "
                 "file into the working folder, then exit")
      ->check(CLI::ExistingFile);
}

}  // namespace kel::console
