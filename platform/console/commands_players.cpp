// Driver commands that connect, disconnect and switch players.
#include "platform/console/commands.hpp"
#include "platform/console/session.hpp"
#include "platform/core/text.hpp"

namespace kel::console {

namespace {

void join_cmd(Session& s, std::string_view args) {
  // The password is the rest of the line after the name and one blank, blanks and all.
  const auto [name, password] = first_word(args);
  // A missing name is answered with the command's usage line, because run_command turns a
  // UsageError into that.
  if (name.empty()) throw UsageError();
  const JoinResult result = s.api.join_player(name, password, s.address_of(name));
  if (!result.ok) {
    // A refusal is an answer, not an error, and it leaves s.current alone: whoever was the current
    // player before stays so.
    s.out.result("join refused: " + result.message);
    return;
  }
  s.current = name;
  s.out.result("joined " + name);
}

void leave_cmd(Session& s, std::string_view args) {
  const auto w = expect_words(args, 0, 1);
  // The name is held as a copy, so it still serves the answer below after s.current has been
  // reset.
  const std::string name = w.empty() ? s.current_player() : w[0];
  if (!s.api.is_connected(name)) throw CommandError(name + " is not connected");
  s.api.leave_player(name);
  // Only the departure of the current player clears the choice; when someone else leaves, the
  // current player stays.
  if (s.current == name) s.current.reset();
  s.out.result("left " + name);
}

void as_cmd(Session& s, std::string_view args) {
  const auto w = expect_words(args, 1, 1);
  // Checked before s.current changes, so a failed switch keeps the former current player.
  if (!s.api.is_connected(w[0])) throw CommandError(w[0] + " is not connected");
  s.current = w[0];
  s.out.result("current player: " + w[0]);
}

void players_cmd(Session& s, std::string_view args) {
  expect_words(args, 0, 0);
  const auto& names = s.api.connected_players();
  s.out.result("players: " + (names.empty() ? std::string("<none>") : join(names, ", ")));
}

}  // namespace

void register_player_commands(CommandTable& table) {
  table.add(
      {"join", "NAME [PASSWORD]", "connect a player and make them the current player", join_cmd});
  table.add({"leave", "[NAME]", "disconnect a player (default: the current player)", leave_cmd});
  table.add({"as", "NAME", "make a connected player the current player", as_cmd});
  table.add({"players", "", "list the connected players", players_cmd});
}

}  // namespace kel::console
