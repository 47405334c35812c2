#include <algorithm>

#include "platform/console/session.hpp"

namespace kel::console {

namespace {

void run_command(Session& session, std::string_view line) {
  const size_t name_end = line.find(' ');
  const std::string_view name =
      line.substr(1, name_end == std::string_view::npos ? std::string_view::npos : name_end - 1);
  std::string_view args;
  if (name_end != std::string_view::npos) {
    args = line.substr(name_end);
    args.remove_prefix(std::min(args.find_first_not_of(' '), args.size()));
  }
  const DriverCommand* command = session.commands.find(name);
  if (!command) {
    session.out.error("unknown command ." + std::string(name) + " (see .help)");
    return;
  }
  try {
    command->run(session, args);
  } catch (const UsageError&) {
    session.out.error(usage(*command));
  } catch (const std::exception& e) {
    session.out.error(e.what());
  }
}

// What the console does after each line, as a client does after each action: it tells the
// engine where its players are (so the blocks around them are there at once), forgets a
// current player who was disconnected, and lets the engine save when a save is due.
void after_line(Session& session) {
  EngineApi& api = session.api;
  api.mark_dirty();
  api.activate_blocks_around_players();
  if (session.current && !api.is_connected(*session.current)) session.current.reset();
  api.autosave();
}

void run_line(Session& session, std::string_view line) {
  if (line.front() == '.') {
    run_command(session, line);
    return;
  }
  try {
    if (!session.api.handle_chat(session.current_player(), std::string(line)))
      session.out.error(session.current_player() + " is not connected");
  } catch (const std::exception& e) {
    session.out.error(e.what());
  }
}

}  // namespace

void handle_line(Session& session, std::string_view line) {
  // A line end written by another system leaves a carriage return behind.
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  if (line.empty() || line.front() == '#') return;
  run_line(session, line);
  after_line(session);
}

}  // namespace kel::console
