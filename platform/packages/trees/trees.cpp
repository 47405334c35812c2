#include "platform/packages/trees/trees.hpp"

#include <cstdlib>

#include "platform/core/text.hpp"

namespace kel::packages::trees {

namespace {

struct KindNodes {
  std::string_view sapling, trunk, leaves;
};

KindNodes nodes_of(Kind kind) {
  switch (kind) {
    case Kind::apple:
      return {"default:sapling", "default:tree", "default:leaves"};
    case Kind::jungle:
      return {"default:junglesapling", "default:jungletree", "default:jungleleaves"};
    case Kind::pine:
      return {"default:pine_sapling", "default:pine_tree", "default:pine_needles"};
    case Kind::acacia:
      return {"default:acacia_sapling", "default:acacia_tree", "default:acacia_leaves"};
    case Kind::aspen:
      return {"default:aspen_sapling", "default:aspen_tree", "default:aspen_leaves"};
  }
  return {};
}

constexpr Kind kKinds[] = {Kind::apple, Kind::jungle, Kind::pine, Kind::acacia, Kind::aspen};

// Writes one tree around its base; offsets are from the sapling's position.
class Grower {
 public:
  Grower(EngineApi& api, NodePos base, Kind kind)
      : api_(api), base_(base), nodes_(nodes_of(kind)) {}

  void trunk(int x, int y, int z) {
    const NodePos p = base_ + NodePos{x, y, z};
    const ItemDef* def = api_.map.node_def_at(p);
    if (p == base_ || (def && def->node.buildable_to))
      api_.map.set_node(p, Node{std::string(nodes_.trunk), 0, 0});
  }
  void leaf(int x, int y, int z) { put(x, y, z, nodes_.leaves); }
  void put(int x, int y, int z, std::string_view name) {
    const NodePos p = base_ + NodePos{x, y, z};
    if (api_.map.get_node(p).name == "air") api_.map.set_node(p, Node{std::string(name), 0, 0});
  }
  // A square layer of leaves of the radius, without its four corners when `round`.
  void layer(int y, int radius, bool round) {
    for (int z = -radius; z <= radius; ++z)
      for (int x = -radius; x <= radius; ++x)
        if (!round || radius == 0 || std::abs(x) != radius || std::abs(z) != radius) leaf(x, y, z);
  }
  int random(int lo, int hi) { return static_cast<int>(api_.random.next_int(lo, hi)); }
  bool one_in(int n) { return api_.random.next_int(1, n) == 1; }

 private:
  EngineApi& api_;
  NodePos base_;
  KindNodes nodes_;
};

// Trunk 4 or 5 high under a round crown; now and then an apple in place of a leaf.
void apple_tree(Grower& g) {
  const int h = g.random(4, 5);
  for (int y = 0; y < h; ++y) g.trunk(0, y, 0);
  for (int y = h - 2; y <= h + 1; ++y) {
    const int radius = y == h + 1 ? 1 : 2;
    for (int z = -radius; z <= radius; ++z)
      for (int x = -radius; x <= radius; ++x) {
        const bool corner = std::abs(x) == radius && std::abs(z) == radius;
        if (corner && (y == h - 2 || y == h + 1)) continue;
        if (y < h && (x != 0 || z != 0) && g.one_in(10)) {
          g.put(x, y, z, "default:apple");
        } else {
          g.leaf(x, y, z);
        }
      }
  }
}

// A tall trunk (8 to 12) with a wide crown at the top.
void jungle_tree(Grower& g) {
  const int h = g.random(8, 12);
  for (int y = 0; y < h; ++y) g.trunk(0, y, 0);
  for (int y = h - 3; y <= h + 1; ++y) g.layer(y, y == h + 1 ? 1 : 2, y != h - 1);
}

// A cone of needles around a trunk of 9 to 11, with a tip on top.
void pine_tree(Grower& g) {
  const int h = g.random(9, 11);
  for (int y = 0; y < h; ++y) g.trunk(0, y, 0);
  g.leaf(0, h, 0);
  g.leaf(0, h + 1, 0);
  for (int y = h - 1; y >= h - 7; --y) {
    const int depth = h - 1 - y;
    if (depth % 3 == 2) continue;  // gaps between the tiers
    g.layer(y, depth < 3 ? 1 : 2, true);
  }
}

// A short trunk under a flat, wide canopy.
void acacia_tree(Grower& g) {
  for (int y = 0; y < 5; ++y) g.trunk(0, y, 0);
  g.layer(5, 3, true);
  g.layer(6, 2, true);
}

// A slim trunk of 8 to 10 with a narrow crown.
void aspen_tree(Grower& g) {
  const int h = g.random(8, 10);
  for (int y = 0; y < h; ++y) g.trunk(0, y, 0);
  for (int y = h - 4; y <= h + 1; ++y) {
    const bool wide = y == h - 2 || y == h - 1;
    g.layer(y, wide ? 2 : 1, true);
  }
}

}  // namespace

std::optional<Kind> kind_of_sapling(std::string_view sapling_name) {
  for (const Kind k : kKinds)
    if (nodes_of(k).sapling == sapling_name) return k;
  return std::nullopt;
}

void grow_tree(EngineApi& api, NodePos pos, Kind kind) {
  Grower g(api, pos, kind);
  switch (kind) {
    case Kind::apple:
      apple_tree(g);
      break;
    case Kind::jungle:
      jungle_tree(g);
      break;
    case Kind::pine:
      pine_tree(g);
      break;
    case Kind::acacia:
      acacia_tree(g);
      break;
    case Kind::aspen:
      aspen_tree(g);
      break;
  }
}

bool grow_sapling(EngineApi& api, NodePos pos) {
  const auto kind = kind_of_sapling(api.map.get_node(pos).name);
  if (!kind) return false;
  const NodePos below = pos - NodePos{0, 1, 0};
  if (api.items.get_item_group(api.map.get_node(below).name, "soil") == 0) {
    api.map.timer(pos).start(kRetrySeconds);
    return false;
  }
  api.log.action("A sapling grows into a tree at " + pos_to_string(pos));
  grow_tree(api, pos, *kind);
  return false;
}

ItemStack sapling_on_place(EngineApi& api, ItemStack& itemstack, Object* placer,
                           const PointedThing& pt, const std::string& sapling_name,
                           NodePos minp_rel, NodePos maxp_rel, double interval,
                           const BoxProtected& box_protected) {
  if (pt.type != PointedThing::Type::node) return itemstack;
  if (!kel::is_sneaking(placer)) {
    const ItemDef* under = api.map.node_def_at(pt.under);
    if (under && under->on_rightclick)
      return api.item_place(itemstack, placer, pt, std::nullopt).stack;
  }
  // Where the sapling would stand: in the pointed node when that can be built into.
  const ItemDef* under = api.map.node_def_at(pt.under);
  const NodePos pos = under && under->node.buildable_to ? pt.under : pt.above;
  const std::string name = placer ? placer->get_player_name() : std::string();
  if (box_protected &&
      box_protected((pos + minp_rel).to_vec(), (pos + maxp_rel).to_vec(), name, interval)) {
    api.log.action(name + " tried to place " + sapling_name + " at " + pos_to_string(pos) +
                   ", where it would grow into a protected area");
    api.chat_send_player(name, "This sapling would grow into a protected area.");
    api.record_protection_violation(pos.to_vec(), name);
    return itemstack;
  }
  return api.item_place_node(itemstack, placer, pt, std::nullopt).stack;
}

}  // namespace kel::packages::trees
