#pragma once
// The rotating placement of trunks and cactus: the node's axis follows the face it is put
// against. On top of a node it stands upright, turned to the placer's facing (facedir 0 to 3);
// under a node it hangs upside down (20 to 23); against a side it lies along that side's axis
// (facedir 4, 8, 12 or 16 for +z, -z, +x, -x). A pointed node with a right-click hook is
// right-clicked instead while the placer does not sneak, as default placing does.
#include "platform/api/engine_api.hpp"

namespace kel {

// Places through item_place_node and gives back the stack left in the hand.
ItemStack rotate_node(EngineApi& api, ItemStack& itemstack, Object* placer, const PointedThing& pt);

// The facedir rotate_node gives for a face (above - under) and the placer's facing (0..3).
int rotated_facedir(NodePos face, int facing);

}  // namespace kel
