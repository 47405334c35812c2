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

}  // namespace

void handle_line(Session& session, std::string_view line) {
  // A line end written by another system leaves a carriage return behind.
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  if (line.empty() || line.front() == '#') return;
  if (line.front() == '.') {
    run_command(session, line);
    return;
  }
  try {
    session.api.handle_chat(session.current_player(), std::string(line));
  } catch (const std::exception& e) {
    session.out.error(e.what());
  }
}

}  // namespace kel::console
