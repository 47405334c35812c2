#pragma once
// What the world save keeps between saves (engine_save.cpp): what was written last, so a save
// writes only what changed, and which blocks are in memory and which wait to leave it.
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/api/engine_api.hpp"

namespace kel {

// A player's stored state, read and checked; absent fields keep the new player's defaults.
struct StoredPlayer {
  std::optional<Vec3> pos;
  std::optional<double> yaw, pitch;
  std::optional<int> hp, breath, wield;
  std::optional<Inventory> inventory;
};

struct SaveState {
  bool dirty = false;
  double last_save_ms = 0;  // processor clock
  // The state text of each player as last written (connected players are compared to it).
  std::map<std::string, std::string> saved_players;
  // Players who left since the last save: their state, to be written by the next one.
  std::map<std::string, std::string> departed;
  // Records committed whose copy to players.sqlite failed; a join reads them first.
  std::map<std::string, std::string> unapplied;
  std::string saved_env_meta;
  // The objects of each block as last written with it (their static data).
  std::unordered_map<NodePos, std::vector<StaticObject>, NodePosHash> saved_objects;
  std::vector<SaveParticipant> participants;
  // Unloading of far blocks, kept by events (a block loaded away from the players, players
  // moving to other blocks), so the cost follows what changes, not what is loaded.
  // far_since: the game time each loaded block became far from every player.
  std::unordered_map<NodePos, double, NodePosHash> far_since;
  // The far_since entries in the order they were made (an entry whose time no longer
  // matches far_since is stale and skipped).
  std::deque<std::pair<NodePos, double>> far_queue;
  // The blocks within the active range of a player, and the player blocks they came from.
  std::unordered_set<NodePos, NodePosHash> near;
  std::vector<NodePos> near_centres;
  double sweep_timer = 0;
  std::vector<NodePos> unload_due;
  // Due blocks a save could not take out yet (changed since): looked at again by the sweep.
  std::vector<NodePos> unload_retry;
  // Where the players' blocks were when the blocks around them were last brought in.
  struct Activated {
    std::vector<NodePos> centres;
    uint64_t removed = 0;
  } activated;
};

}  // namespace kel
