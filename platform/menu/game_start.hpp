#pragma once
// The game start record: what the main menu asks the engine to start, and the error that
// comes back when a start fails.
#include <optional>
#include <string>

namespace kel::menu {

struct GameStartRecord {
  int selected_world = 0;  // raw index of the world to start; 0: no local world (join a server)
  bool singleplayer = false;
  std::string playername;
  std::string password;
  std::string address;  // "" for a game hosted here
  std::string port;     // as typed; the engine checks it
  std::string servername;
  std::string serverdescription;
  std::optional<std::string> errormessage;
  int worldindex = 0;
};

}  // namespace kel::menu
