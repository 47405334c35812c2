// kelvane: starts the engine in a start mode and drives it from a console or a script.
#include <CLI/CLI.hpp>
#include <iostream>

#include "platform/console/options.hpp"
#include "platform/console/start.hpp"

int main(int argc, char** argv) {
  kel::console::Options opts;
  CLI::App app{"Runs the game and drives it like a client: chat lines and .commands.", "kelvane"};
  kel::console::add_options(app, opts);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    return app.exit(e);
  }
  try {
    return kel::console::run_console(opts);
  } catch (const std::exception& e) {
    std::cout.flush();
    std::cerr << "kelvane: " << e.what() << '\n';
    return 1;
  }
}
