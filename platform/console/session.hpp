#pragma once
// What the driver commands work on: the engine, the printer and the current player.
#include <optional>
#include <string>
#include <string_view>

#include "platform/api/engine_api.hpp"
#include "platform/console/command_table.hpp"
#include "platform/console/printer.hpp"

namespace kel::console {

struct Session {
  EngineApi& api;
  ConsolePrinter& out;
  const CommandTable& commands;
  // The player whose chat lines and actions the input is; none until someone joins.
  std::optional<std::string> current;
  bool quit = false;

  // The current player; throws CommandError when there is none.
  const std::string& current_player() const {
    if (!current) throw CommandError("no current player (use .join NAME or .as NAME)");
    return *current;
  }
};

// Runs one input line: a driver command, a comment, or a chat message of the current player.
void handle_line(Session& session, std::string_view line);

}  // namespace kel::console
