/*
 * Keeps the detached inventories in a map by name, where create overwrites hooks, player and mod
 * on every call, and find gives null for an unknown name.
 */
#include "platform/api/detached_inventory.hpp"

namespace kel {

DetachedInventory& DetachedInventories::create(const std::string& name, DetachedCallbacks callbacks,
                                               const std::string& player_name,
                                               const std::string& mod, const ItemRegistry* reg) {
  auto it = map_.find(name);
  // Only a new name uses reg; an existing inventory keeps its own.
  if (it == map_.end())
    it = map_.emplace(name, DetachedInventory{name, Inventory(reg), {}, {}, {}}).first;
  DetachedInventory& d = it->second;
  d.callbacks = std::move(callbacks);
  d.player_name = player_name;
  d.mod = mod;
  return d;
}

DetachedInventory* DetachedInventories::find(const std::string& name) {
  const auto it = map_.find(name);
  return it == map_.end() ? nullptr : &it->second;
}

}  // namespace kel
