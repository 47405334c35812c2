// "help": the commands the caller may run, one command's help, or the privileges.
#include <algorithm>
#include <vector>

#include "builtin/game/chatcommands.hpp"
#include "builtin/game/chatcommands_builtin.hpp"
#include "platform/core/text.hpp"

namespace builtin::game {

namespace {

// Parameters and description are each left out together with their separator when empty, so a
// command with neither shows as just its coloured name.
std::string help_line(const std::string& name, const kel::ChatCommandDef& def) {
  std::string command = "/";
  command += name;
  std::string line = kel::EngineApi::colorize("#00ffff", command);
  if (!def.params.empty()) {
    line += ' ';
    line += kel::EngineApi::colorize("#eeeeee", def.params);
  }
  if (!def.description.empty()) {
    line += ": ";
    line += def.description;
  }
  return line;
}

// std::includes needs both ranges sorted in the same order, which holds as long as PrivSet is an
// ordered set. An empty need is included in anything, so commands without required privileges are
// listed for everyone.
bool holds_all(const kel::PrivSet& have, const kel::PrivSet& need) {
  return std::includes(have.begin(), have.end(), need.begin(), need.end());
}

kel::CmdResult help(kel::EngineApi& api, const std::string& caller, const std::string& param) {
  // The registry is ordered by name, which is the order every listing wants: sorting the
  // coloured lines would let the colour codes decide.
  if (param.empty() || param == "all") {
    const kel::PrivSet have = api.get_player_privs(caller);
    std::vector<std::string> items;
    // An empty parameter gives bare names joined on one line; "all" gives a full help line for
    // each. The privilege filter is the same for both.
    for (const auto& [name, def] : api.registered_chatcommands)
      if (holds_all(have, def.privs)) items.push_back(param.empty() ? name : help_line(name, def));
    if (param.empty())
      return kel::CmdResult::success("Available commands: " + kel::join(items, " ") + "\n" +
                                     "Use '/help <cmd>' to get more information," +
                                     " or '/help all' to list everything.");
    return kel::CmdResult::success("Available commands:\n" + kel::join(items, "\n"));
  }
  // This comes before the registry lookup, so "/help privs" lists the privileges and does not show
  // the help of the "privs" command. "all" is reserved in the same way.
  if (param == "privs") {
    std::vector<std::string> lines;
    for (const auto& [name, def] : api.registered_privileges)
      lines.push_back(name + ": " + def.description.value_or(""));
    // Entire lines are compared, so the colon takes part in the order: "fly2: x" comes before
    // "fly: x", because '2' sorts below ':'.
    std::sort(lines.begin(), lines.end());
    return kel::CmdResult::success("Available privileges:\n" + kel::join(lines, "\n"));
  }
  // One command's help is looked up by its exact name, without a leading slash, and is not
  // filtered by the caller's privileges as the listings are.
  const auto it = api.registered_chatcommands.find(param);
  if (it == api.registered_chatcommands.end())
    return kel::CmdResult::failure("Command not available: " + param);
  return kel::CmdResult::success(help_line(it->first, it->second));
}

}  // namespace

void register_help_command(kel::EngineApi& api) {
  register_chatcommand(api, "help",
                       {.params = "[all/privs/<cmd>]",
                        .description = "Get help for commands or list privileges",
                        .func = [&api](const std::string& name, const std::string& param) {
                          return help(api, name, param);
                        }});
}

}  // namespace builtin::game
