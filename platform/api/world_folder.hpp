#pragma once
// The world folder as one engine holds it for a run: the exclusive lock (so a second process
// cannot write the same world), the map store and the player store, and the completion of
// a save that a crash interrupted after its commit.
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/api/player_store.hpp"
#include "platform/world/map_store.hpp"

namespace kel {

// The files a save writes through its journal besides the players' records.
inline constexpr std::string_view kEnvMetaFile = "env_meta.txt";
inline constexpr std::string_view kStatsFile = "stats.txt";

// Writes the journal's records to players.sqlite and to their files in the world folder,
// then clears the journal. Throws (WorldError, StoreError) when a record cannot be written;
// the journal then stays, to be written again.
void apply_save_journal(MapStore& map_store, PlayerStore& players,
                        const std::filesystem::path& world);

class WorldFolder {
 public:
  // Creates the folder when missing. In the "game" start mode, takes the folder's exclusive
  // lock first (WorldError "the world DIR is in use by another process" when another holds
  // it), checks that players.sqlite can be read and finishes an interrupted save. The main
  // menu's folder is no world: it gets no map store.
  WorldFolder(const std::filesystem::path& dir, const std::string& start_mode);
  ~WorldFolder();
  WorldFolder(const WorldFolder&) = delete;
  WorldFolder& operator=(const WorldFolder&) = delete;

  MapStore* map_store() { return map_store_.get(); }
  PlayerStore& players() { return players_; }

 private:
  int lock_fd_ = -1;
  std::unique_ptr<MapStore> map_store_;
  PlayerStore players_;
};

}  // namespace kel
