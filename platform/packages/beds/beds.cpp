/*
 * Returns the engine's one Beds table; the first call creates it and adds the join hook, so
 * repeated calls never add it twice.
 */
#include "platform/packages/beds/beds.hpp"

namespace kel::packages::beds {

Beds& install(EngineApi& api) {
  if (Beds* t = api.find_table<Beds>()) return *t;
  Beds& t = api.table<Beds>();
  api.on_joinplayer.add("beds", [&api](const std::string& name) {
    Beds& beds = api.table<Beds>();
    Player* p = api.get_player_by_name(name);
    // read_spawns is looked up at each join, so it may be set after install, or not at all.
    if (p && beds.read_spawns) beds.read_spawns(*p);
  });
  return t;
}

}  // namespace kel::packages::beds
