// The freeze-melt step: a node becomes the target its definition names for freezing or melting.
#include "platform/world/map.hpp"

namespace kel {

bool Map::freeze_melt(NodePos p, int direction) {
  if (direction == 0) return false;
  const auto cur = get_raw_or_nil(p);
  if (!cur) return false;
  const ItemDef* def = reg_.node_def(cur->content);
  if (!def) return false;
  const std::string& target = direction < 0 ? def->node.freeze : def->node.melt;
  if (target.empty()) return false;
  const ItemDef* tdef = reg_.get_node_def(target);
  const bool same_param2 = tdef && tdef->node.paramtype2 == def->node.paramtype2;
  return set_node(p, Node{target, 0, same_param2 ? cur->param2 : uint8_t(0)});
}

}  // namespace kel
