#pragma once
// What a client sends back about forms and inventories, as the engine takes it: form
// submissions and inventory actions (move, put, take). The engine routes a submission only
// to the form the player has open, and lets a player act on a node's lists only while that
// node's form (or a form showing its lists) is open and the node is within reach. Every
// refusal changes nothing and is logged at "info".
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/api/client_actions.hpp"
#include "platform/api/engine_api.hpp"

namespace kel {

// Sends the fields for a form. The empty name is the player's inventory form and the form
// shown by name go to the receive-fields callbacks; a node form ("nodemeta:x,y,z") goes to
// that node type's on_receive_fields. "quit" = "true" closes the form it answered.
ActionResult client_receive_fields(EngineApi& api, const std::string& name,
                                   const std::string& formname, const FormFields& fields);

// Where an inventory list lives, as forms write it: "current_player", "player:NAME",
// "nodemeta:x,y,z", "context" or "current_name" (the node of the open node form), and
// "detached:NAME".
struct InventoryLocation {
  enum class Kind { current_player, player, node, context, detached };
  Kind kind = Kind::current_player;
  std::string name;  // player or detached inventory
  NodePos pos;       // node
  static std::optional<InventoryLocation> parse(std::string_view text);
  std::string to_string() const;
};

struct InventorySlot {
  InventoryLocation location;
  std::string list;
  int index = 0;  // from 0
};

struct InventoryActionResult {
  bool ok = true;
  std::string refusal;
  ItemStack moved;  // what went from the source slot to the target slot
  bool swapped = false;
};

// Moves `count` items (all of the stack without a count) from one slot to another; putting
// into a node or detached list and taking from one are moves too. Onto a slot holding
// another item only a whole stack moves, and the two stacks swap. The permission hooks
// decide the count (0 refuses; a take hook's -1 leaves the source as it was), then the
// items move, then the change hooks run. The player's "craftpreview" and "craftresult" are
// filled by crafting, and "armor" by the detached armour inventory: they take no moves.
InventoryActionResult client_inventory_move(EngineApi& api, const std::string& name,
                                            const InventorySlot& from, const InventorySlot& to,
                                            std::optional<uint32_t> count = std::nullopt);

}  // namespace kel
