// Falling nodes, attached nodes and the neighbour update walk.
#include "builtin/game/falling.hpp"

#include <algorithm>
#include <array>

#include "builtin/game/item_entity.hpp"
#include "platform/core/serialize.hpp"
#include "platform/core/text.hpp"

namespace builtin::game {

namespace {

using kel::EngineApi;
using kel::ItemDef;
using kel::ItemStack;
using kel::Node;
using kel::NodePos;
using kel::Object;
using kel::Vec3;

constexpr Vec3 kGravity{0, -10, 0};
constexpr NodePos kUp{0, 1, 0};
// A falling step longer than this makes the module's removals take the fast write path.
constexpr double kSlowStep = 0.2;

// The cells below first, then the sides, the cell itself and the cell above last, so that
// everything above a changed cell is handled after it and a column falls as a whole.
constexpr std::array<NodePos, 11> kNeighbours{{
    {-1, -1, 0},
    {1, -1, 0},
    {0, -1, -1},
    {0, -1, 1},
    {0, -1, 0},
    {-1, 0, 0},
    {1, 0, 0},
    {0, 0, 1},
    {0, 0, -1},
    {0, 0, 0},
    {0, 1, 0},
}};

kel::WriteMode removal_mode(EngineApi& api) { return api.table<FallingState>().remove_fast; }

bool is_liquid(const ItemDef& def) { return def.node.liquidtype != "none"; }

// The drops as stacks that each fit one dropped item.
std::vector<ItemStack> drop_stacks(EngineApi& api, const std::vector<std::string>& drops) {
  std::vector<ItemStack> out;
  for (const std::string& text : drops) {
    ItemStack s = to_item_stack(api, text);
    const uint32_t max = s.get_stack_max(&api.items);
    while (!s.empty()) out.push_back(s.take_item(max));
  }
  return out;
}

// Spawns every drop or none: when one cannot be spawned, those already spawned are taken back
// and the answer is false, so the caller can keep the node instead of losing its items.
template <class PosFn>
bool spawn_all_drops(EngineApi& api, const std::vector<std::string>& drops, PosFn pos_of) {
  std::vector<Object*> spawned;
  for (const ItemStack& s : drop_stacks(api, drops)) {
    Object* o = spawn_item(api, pos_of(), s);
    if (!o) {
      for (Object* done : spawned) done->remove();
      return false;
    }
    spawned.push_back(o);
  }
  return true;
}

void warn_kept(EngineApi& api, const std::string& name, NodePos p) {
  api.log.warning("Kept " + name + " at " + kel::pos_to_string(p) +
                  ": its drops could not be spawned");
}

// drop_attached_node; false when the node was kept because its drops could not be spawned.
bool drop_attached(EngineApi& api, NodePos p) {
  const std::string name = api.map.get_node(p).name;
  const auto scatter = [&api, p] {
    const auto r = [&api] { return api.random.next_double() * 0.5 - 0.25; };
    const double x = r();
    const double y = r();
    const double z = r();
    return p.to_vec() + Vec3{x, y, z};
  };
  if (!spawn_all_drops(api, api.get_node_drops(name, std::string()), scatter)) {
    warn_kept(api, name, p);
    return false;
  }
  api.map.remove_node(p, removal_mode(api));
  return true;
}

// node_drop without the warning; false when the cell was kept because the drops of its node could
// not be spawned.
bool clear_landing_cell(EngineApi& api, NodePos np, kel::WriteMode mode) {
  const Node n = api.map.get_node(np);
  const ItemDef* def = api.map.node_def_at(np);
  if (n.name == "air" || (def && is_liquid(*def))) return true;
  if (def && !def->node.buildable_to &&
      !spawn_all_drops(api, api.get_node_drops(n.name, std::string()),
                       [np] { return np.to_vec(); }))
    return false;
  api.map.remove_node(np, mode);
  for (const auto& cb : api.on_dignode.snapshot())
    api.run_callback(cb.mod, [&cb, np, n] { cb.fn(np, n, nullptr); });
  return true;
}

int clamp_u8(const kel::Value& v) {
  if (!v.is_number()) return 0;
  return static_cast<int>(std::clamp(v.get<double>(), 0.0, 255.0));
}

}  // namespace

// ---- falling-node record ----

kel::Value FallingNode::to_value() const {
  kel::Value v = kel::Value::object();
  v["name"] = node.name;
  v["param1"] = node.param1;
  v["param2"] = node.param2;
  if (level) v["level"] = *level;
  return v;
}

std::optional<FallingNode> FallingNode::from_value(const kel::Value& v) {
  if (!v.is_object()) return std::nullopt;
  const auto name = v.find("name");
  if (name == v.end() || !name->is_string()) return std::nullopt;
  FallingNode f;
  f.node.name = name->get<std::string>();
  if (const auto it = v.find("param1"); it != v.end()) f.node.param1 = uint8_t(clamp_u8(*it));
  if (const auto it = v.find("param2"); it != v.end()) f.node.param2 = uint8_t(clamp_u8(*it));
  if (const auto it = v.find("level"); it != v.end() && it->is_number())
    f.level = static_cast<int>(std::clamp(it->get<double>(), -1e9, 1e9));
  return f;
}

// ---- the walk ----

bool check_attached_node(EngineApi& api, NodePos p, const Node& n) {
  const ItemDef* def = api.items.get_node_def(n.name);
  Vec3 d{0, -1, 0};
  // An out-of-range param2 (a bulk writer may leave one) counts as fixed to the node above.
  if (def && def->node.paramtype2 == "wallmounted")
    d = api.wallmounted_to_dir(n.param2).value_or(Vec3{0, 1, 0});
  const ItemDef* support = api.map.node_def_at(kel::round_pos(p.to_vec() + d));
  return !(support && !support->node.walkable);
}

bool nodeupdate_single(EngineApi& api, NodePos p) {
  const Node n = api.map.get_node(p);
  if (api.items.get_item_group(n.name, "falling_node") != 0) {
    const NodePos pb = p - kUp;
    const Node below = api.map.get_node(pb);
    const ItemDef* bdef = api.map.node_def_at(pb);
    const bool falls =
        bdef && (api.items.get_item_group(n.name, "float") == 0 || !is_liquid(*bdef)) &&
        (below.name != n.name ||
         (bdef->node.leveled && api.map.get_node_level(pb) < api.map.get_node_max_level(pb))) &&
        (!bdef->node.walkable || bdef->node.buildable_to);
    if (falls) {
      // The entity first: a node whose entity cannot be made stays where it is.
      if (spawn_falling_node(api, p, FallingNode{n, api.map.get_node_level(p)})) {
        api.map.remove_node(p, removal_mode(api));
        return true;
      }
      api.log.warning("Kept " + n.name + " at " + kel::pos_to_string(p) +
                      ": its falling node could not be spawned");
    }
  }
  if (api.items.get_item_group(n.name, "attached_node") != 0 && !check_attached_node(api, p, n))
    return drop_attached(api, p);
  return false;
}

void nodeupdate(EngineApi& api, Vec3 p) {
  // An explicit stack of (cell, next offset): a deep cascade needs no call depth. Every cell
  // pushed changed (a node was removed), so the walk ends.
  struct Frame {
    NodePos cell;
    size_t next;
  };
  std::vector<Frame> stack{{kel::round_pos(p), 0}};
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.next == kNeighbours.size()) {
      stack.pop_back();
      continue;
    }
    const NodePos c = top.cell + kNeighbours[top.next++];
    if (nodeupdate_single(api, c)) stack.push_back({c, 0});
  }
}

void drop_attached_node(EngineApi& api, NodePos p) { drop_attached(api, p); }

void node_drop(EngineApi& api, NodePos np, kel::WriteMode mode) {
  if (!clear_landing_cell(api, np, mode)) warn_kept(api, api.map.get_node(np).name, np);
}

Object* spawn_falling_node(EngineApi& api, NodePos p, const FallingNode& node) {
  return api.spawn_falling_node(p.to_vec(), node.to_value());
}

// ---- the entity ----

void FallingNodeEntity::set_node(FallingNode n) {
  auto& props = object().properties();
  props.is_visible = true;
  props.textures = {n.node.name};
  node = std::move(n);
}

void FallingNodeEntity::on_activate(const std::string& staticdata, double dtime_s) {
  (void)dtime_s;
  object().set_armor_groups({{"immortal", 1}});
  if (const auto data = kel::deserialize(staticdata)) {
    if (auto n = FallingNode::from_value(*data)) set_node(std::move(*n));
  } else if (!staticdata.empty()) {
    // The plain form: the node name alone.
    set_node(FallingNode{Node{staticdata}, std::nullopt});
  }
}

std::string FallingNodeEntity::get_staticdata() {
  return node ? kel::serialize(node->to_value()) : std::string();
}

void FallingNodeEntity::on_step(double dtime) {
  FallingState& state = api_.table<FallingState>();
  state.remove_fast = dtime > kSlowStep ? kel::WriteMode::fast : kel::WriteMode::normal;
  Object& o = object();
  if (!node) {
    // Nothing to become.
    o.remove();
    return;
  }
  if (o.get_acceleration() != kGravity) o.set_acceleration(kGravity);

  const Vec3 pos = o.get_pos();
  const NodePos bcp = kel::round_pos(pos - Vec3{0, 0.7, 0});
  const Node bcn = api_.map.get_node(bcp);
  const ItemDef* bdef = api_.map.node_def_at(bcp);
  const bool floats = api_.items.get_item_group(node->node.name, "float") != 0;
  const bool on_liquid = floats && bdef && is_liquid(*bdef);
  if (bdef && !bdef->node.walkable && !on_liquid) {
    if (o.get_velocity() == Vec3{}) o.set_pos(kel::round_pos(pos).to_vec());
    return;
  }

  std::optional<int> overflow;
  if (bdef && bdef->node.leveled.value_or(0) > 0 && bcn.name == node->node.name) {
    const int add = node->level.value_or(0) > 0 ? *node->level : *bdef->node.leveled;
    const int rest = api_.map.add_node_level(bcp, add);
    if (rest == 0) {
      o.remove();
      return;
    }
    // Only what did not fit is left to be written.
    overflow = rest;
  } else if (bdef && bdef->node.buildable_to && !on_liquid) {
    api_.map.remove_node(bcp, state.remove_fast);
    return;
  }

  const NodePos np = bcp + kUp;
  if (!clear_landing_cell(api_, np, state.remove_fast)) {
    // Tried again on the next step; nothing is lost meanwhile.
    if (!warned_) warn_kept(api_, api_.map.get_node(np).name, np);
    warned_ = true;
    return;
  }
  if (api_.items.get_node_def(node->node.name)) {
    Node write = node->node;
    if (overflow) {
      const int level = std::clamp(*overflow, 0, kel::LEVELED_MAX);
      write.param2 = static_cast<uint8_t>((write.param2 & ~kel::LEVELED_MASK) | level);
    }
    api_.map.set_node(np, write);
  }
  o.remove();
  nodeupdate(api_, np.to_vec());
}

// ---- loading ----

void load_falling(EngineApi& api) {
  api.table<FallingState>().remove_fast = kel::WriteMode::normal;
  kel::ObjectProperties props;
  props.visual = "wielditem";
  props.visual_size = {0.667, 0.667};
  props.textures.clear();
  props.physical = true;
  props.is_visible = false;
  props.collide_with_objects = false;
  props.collisionbox = {-0.5, -0.5, -0.5, 0.5, 0.5, 0.5};
  api.register_entity(std::string(":") + kFallingNodeEntityName, std::move(props),
                      [&api] { return std::make_unique<FallingNodeEntity>(api); });

  const std::string origin = api.mods.current_origin();
  api.on_placenode.add(origin,
                       [&api](NodePos p, Node, Object*, Node, ItemStack, kel::PointedThing) {
                         nodeupdate(api, p.to_vec());
                         return false;
                       });
  api.on_dignode.add(origin, [&api](NodePos p, Node, Object*) { nodeupdate(api, p.to_vec()); });
  api.on_punchnode.add(origin, [&api](NodePos p, Node, Object*, std::optional<kel::PointedThing>) {
    nodeupdate(api, p.to_vec());
  });
}

}  // namespace builtin::game
