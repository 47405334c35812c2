#pragma once
// The beds package's table `beds`: the bed spawns and the players in bed. The bed spawn
// operations (read_spawns, set_spawns, save_spawns) are put into it by the mod that keeps the
// spawn records; the package calls them: read_spawns for each joining player.
#include <functional>
#include <map>
#include <set>
#include <string>

#include "platform/api/engine_api.hpp"

namespace kel::packages::beds {

struct Beds {
  // A player's bed spawn position (a point, not rounded to a node).
  std::map<std::string, Vec3> spawn;
  // The names of the players in bed.
  std::set<std::string> player;

  std::function<void(Player& player)> read_spawns;
  std::function<void()> set_spawns;
  std::function<void()> save_spawns;
};

// The engine's table; the first call also has the package read each joining player's spawn.
Beds& install(EngineApi& api);

}  // namespace kel::packages::beds
