#pragma once
// players.sqlite in the world folder: each player's state (position, look, hit points, breath,
// wielded slot, inventory lists) as one JSON record, written when the player leaves and when
// the world is saved.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/core/value.hpp"

namespace kel {

class PlayerStore {
 public:
  explicit PlayerStore(std::filesystem::path file);
  ~PlayerStore();
  PlayerStore(const PlayerStore&) = delete;
  PlayerStore& operator=(const PlayerStore&) = delete;

  bool save(const std::string& name, const Value& state);
  std::optional<Value> load(const std::string& name);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace kel
