#pragma once
// What the driver commands work on: the engine, the printer and the current player.
#include <functional>
#include <map>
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
  // Input and output are a terminal (long steps show their progress there).
  bool terminal = false;
  // True when a signal asked the session to end; long commands ask it as they go.
  std::function<bool()> interrupted;
  std::optional<int> stopped_by;  // that signal
  // Each player name gets an address of its own (127.0.0.2, .3, ... in the order first seen),
  // so banning one console player does not ban them all.
  std::map<std::string, std::string> addresses;
  const std::string& address_of(const std::string& name) {
    auto it = addresses.find(name);
    if (it == addresses.end())
      it = addresses.emplace(name, "127.0.0." + std::to_string(2 + addresses.size() % 250)).first;
    return it->second;
  }

  // The current player; throws CommandError when there is none.
  const std::string& current_player() const {
    if (!current) throw CommandError("no current player (use .join NAME or .as NAME)");
    return *current;
  }
};

// Runs one input line: a driver command, a comment, or a chat message of the current player.
void handle_line(Session& session, std::string_view line);

}  // namespace kel::console
