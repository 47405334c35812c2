#pragma once
// The client's actions as the engine performs them for a connected player: placing, using,
// right-clicking, dropping, punching and digging with the wielded item, and respawning.
//
// Every action (respawn aside) is refused for a player who is not connected, who is dead, or
// who lacks the privilege "interact"; a refused action changes nothing. An action runs with
// the rollback actor "player:NAME", adds to the player's statistics counter of its kind
// ("place", "use", "drop", "punch", "dig") and calls the item's or node's hook of its
// definition (completed from the defaults at registration), whose default forwards to the
// engine API's slots. A stack returned by an item hook is written back to the wielded slot;
// a hook that returns nothing leaves the slot as it was. An exception from a hook is logged
// at "error" with the mod that registered the item or node.
#include <cstdint>
#include <optional>
#include <string>

#include "platform/api/engine_api.hpp"

namespace kel {

struct ActionResult {
  bool ok = true;
  std::string refusal;  // why the engine refused, when not ok
  // A dig that took the node: the seconds digging took with the tool or hand that dug.
  std::optional<double> dig_time;
};

// The pointed node `under` with the neighbouring cell on the side that faces the player's
// eyes as `above`: the axis of the largest component of (eyes - under) decides, y before x
// before z on a tie, and the side is the sign (above the node when the eyes are inside it).
PointedThing pointed_node_from(const Player& player, NodePos under);
// Whether `above` is one of the six face neighbours of `under`.
bool is_face_neighbour(NodePos under, NodePos above);

// Right-click with the wielded item on a node: its on_place. The returned stack goes back
// into the wielded slot. A node that the placing wrote plays its "place" sound there. A
// player who does not sneak, pointing at a node whose type has no right-click hook and whose
// metadata holds "formspec", gets that form as "nodemeta:x,y,z" instead ("${key}" replaced
// by the metadata field, escaped), and nothing is placed.
ActionResult client_place(EngineApi& api, const std::string& name, const PointedThing& pt);
// Right-click on a node (as client_place), on an object (its right-click hook) or at
// nothing (client_secondary_use).
ActionResult client_rightclick(EngineApi& api, const std::string& name, const PointedThing& pt);
// Right-click at nothing: the wielded item's on_secondary_use.
ActionResult client_secondary_use(EngineApi& api, const std::string& name);
// Left-click: the wielded item's on_use; without one, a punch of the pointed node or object.
ActionResult client_use(EngineApi& api, const std::string& name, const PointedThing& pt);
// Drops `count` items of the wielded stack (all of it without a count) through the item's
// on_drop at the player's position. When the hook gives nothing the slot keeps its stack.
ActionResult client_drop(EngineApi& api, const std::string& name,
                         std::optional<uint32_t> count = std::nullopt);
// The node definition's on_punch with the pointed thing; the position must be loaded.
ActionResult client_punch_node(EngineApi& api, const std::string& name, const PointedThing& pt);
// Object::punch with the wielded tool's capabilities (the hand's when it has none), the time
// since this player's previous punch and the direction from the player's eyes.
ActionResult client_punch_object(EngineApi& api, const std::string& name, uint32_t object_id);
// Digs the node at `pos` when the wielded tool's capabilities, or else the hand's, can dig
// it (by the node's groups): the node definition's on_dig. A node nothing can dig stays.
// The node's "dig" sound plays to the digger as the dig starts; a dig that took the node plays
// its "dug" sound at the position and gives the dig time; one that left the node where it was
// (a protected place, a node refusing the digger) is refused.
ActionResult client_dig(EngineApi& api, const std::string& name, NodePos pos);
// Brings a dead player back: full hit points and breath, at the spawn position, then the
// respawn callbacks (which may move the player elsewhere).
ActionResult client_respawn(EngineApi& api, const std::string& name);

}  // namespace kel
