#pragma once
// Detached inventories: inventories that belong to no node, addressed by name, with their
// permission hooks (the count allowed back) and change hooks. One made for a player (its
// player name set) takes actions from that player only. Slot indices are 0-based, as in
// Inventory.
#include <functional>
#include <map>
#include <string>

#include "platform/items/inventory.hpp"
#include "platform/items/item_def.hpp"

namespace kel {

struct DetachedCallbacks {
  // A missing permission hook allows the whole count. A take hook may answer -1: the
  // taker gets the items and the inventory keeps them (an endless source).
  std::function<int(Inventory& inv, std::string from_list, int from_index, std::string to_list,
                    int to_index, int count, Object* player)>
      allow_move;
  std::function<int(Inventory& inv, std::string listname, int index, ItemStack stack,
                    Object* player)>
      allow_put;
  std::function<int(Inventory& inv, std::string listname, int index, ItemStack stack,
                    Object* player)>
      allow_take;
  std::function<void(Inventory& inv, std::string from_list, int from_index, std::string to_list,
                     int to_index, int count, Object* player)>
      on_move;
  std::function<void(Inventory& inv, std::string listname, int index, ItemStack stack,
                     Object* player)>
      on_put;
  std::function<void(Inventory& inv, std::string listname, int index, ItemStack stack,
                     Object* player)>
      on_take;
};

struct DetachedInventory {
  std::string name;
  Inventory inventory;
  DetachedCallbacks callbacks;
  // The only player whose actions it takes; empty: every player's.
  std::string player_name;
  std::string mod;  // the mod that made it, for errors its hooks raise
};

class DetachedInventories {
 public:
  // Makes the inventory, or gives an existing one of that name new hooks and a new player
  // (its lists stay, so nothing in it is lost).
  DetachedInventory& create(const std::string& name, DetachedCallbacks callbacks,
                            const std::string& player_name, const std::string& mod,
                            const ItemRegistry* reg);
  DetachedInventory* find(const std::string& name);
  bool remove(const std::string& name) { return map_.erase(name) != 0; }

 private:
  std::map<std::string, DetachedInventory> map_;
};

}  // namespace kel
