/*
 * Turns the pointed face and the placer's facing into a facedir and places the node with it,
 * unless a right-click hook takes over.
 */
#include "platform/api/rotate_node.hpp"

namespace kel {

namespace {

// facedir = axis * 4 + turn; the axis is the direction the node's top faces.
constexpr int kAxisUp = 0, kAxisPlusZ = 1, kAxisMinusZ = 2, kAxisPlusX = 3, kAxisMinusX = 4,
              kAxisDown = 5;

}  // namespace

// Facing matters only for vertical faces: a downward face with facing 2 gives 5 * 4 + 2 = 22,
// while +x gives 12 whatever the facing. A zero face counts as upright.
int rotated_facedir(NodePos face, int facing) {
  const int turn = facing & 3;
  if (face.y > 0) return kAxisUp * 4 + turn;
  if (face.y < 0) return kAxisDown * 4 + turn;
  if (face.x > 0) return kAxisPlusX * 4;
  if (face.x < 0) return kAxisMinusX * 4;
  if (face.z > 0) return kAxisPlusZ * 4;
  if (face.z < 0) return kAxisMinusZ * 4;
  return kAxisUp * 4 + turn;
}

ItemStack rotate_node(EngineApi& api, ItemStack& itemstack, Object* placer,
                      const PointedThing& pt) {
  if (pt.type != PointedThing::Type::node) return itemstack;
  if (!kel::is_sneaking(placer)) {
    const ItemDef* under = api.map.node_def_at(pt.under);
    if (under && under->on_rightclick)
      return api.item_place(itemstack, placer, pt, std::nullopt).stack;
  }
  // Without a placer the facing is 0.
  const int facing = placer ? api.dir_to_facedir(pt.above.to_vec() - placer->get_pos(), false) : 0;
  const int param2 = rotated_facedir(pt.above - pt.under, facing);
  return api.item_place_node(itemstack, placer, pt, param2).stack;
}

}  // namespace kel
