#pragma once
// players.sqlite in the world folder: each player's state (position, look, hit points, breath,
// wielded slot, inventory lists) as one JSON text, written by the world save (from its
// journal, see MapStore) in one transaction.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/stored_data.hpp"

namespace kel {

class PlayerStore {
 public:
  explicit PlayerStore(std::filesystem::path file);
  ~PlayerStore();
  PlayerStore(const PlayerStore&) = delete;
  PlayerStore& operator=(const PlayerStore&) = delete;

  // Opens the file when it exists and checks that it can be read; throws WorldError when
  // not. A missing file is created at the first write.
  void open_existing();
  // Writes the records (name, JSON text) in one transaction; throws WorldError when it fails
  // (nothing is then written).
  void save_all(const std::vector<std::pair<std::string, std::string>>& records);
  // The stored text of a player; nothing when none is stored. Throws WorldError when the
  // store cannot be read.
  std::optional<std::string> load(const std::string& name);

  const std::filesystem::path& path() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace kel
