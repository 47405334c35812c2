#include "platform/packages/trees/trees.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <map>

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

// Where a tree's nodes go: into the map, or into a structure template.
class Sink {
 public:
  virtual ~Sink() = default;
  // Offsets are from the sapling's position.
  virtual void trunk(NodePos rel, std::string_view name) = 0;
  virtual void put(NodePos rel, std::string_view name) = 0;  // only where nothing stands
  virtual int random(int lo, int hi) = 0;
  virtual bool one_in(int n) = 0;
};

class MapSink final : public Sink {
 public:
  MapSink(EngineApi& api, NodePos base) : api_(api), base_(base) {}
  void trunk(NodePos rel, std::string_view name) override {
    const NodePos p = base_ + rel;
    const ItemDef* def = api_.map.node_def_at(p);
    if (p == base_ || (def && def->node.buildable_to))
      api_.map.set_node(p, Node{std::string(name), 0, 0});
  }
  void put(NodePos rel, std::string_view name) override {
    const NodePos p = base_ + rel;
    if (api_.map.get_node(p).name == "air") api_.map.set_node(p, Node{std::string(name), 0, 0});
  }
  int random(int lo, int hi) override { return static_cast<int>(api_.random.next_int(lo, hi)); }
  bool one_in(int n) override { return api_.random.next_int(1, n) == 1; }

 private:
  EngineApi& api_;
  NodePos base_;
};

// A template holds one fixed tree: the lowest height, and apples from a fixed sequence.
class TemplateSink final : public Sink {
 public:
  void trunk(NodePos rel, std::string_view name) override { put(rel, name); }
  void put(NodePos rel, std::string_view name) override {
    cells_.emplace(std::array<int32_t, 3>{rel.y, rel.z, rel.x}, std::string(name));
  }
  int random(int lo, int) override { return lo; }
  bool one_in(int n) override {
    state_ = state_ * 1103515245u + 12345u;
    return (state_ >> 16) % uint32_t(n) == 0;
  }
  mapgen::Schematic build() const {
    int32_t lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};  // x, y, z
    for (const auto& [key, name] : cells_) {
      const int32_t v[3] = {key[2], key[0], key[1]};
      for (int i = 0; i < 3; ++i) lo[i] = std::min(lo[i], v[i]), hi[i] = std::max(hi[i], v[i]);
    }
    mapgen::Schematic s;
    // One layer more at the bottom: the ground, kept as it is.
    s.size = {hi[0] - lo[0] + 1, hi[1] - lo[1] + 2, hi[2] - lo[2] + 1};
    s.cells.assign(size_t(s.size.x) * size_t(s.size.y) * size_t(s.size.z),
                   mapgen::SchematicCell{"air", 0, uint8_t(0)});
    for (const auto& [key, name] : cells_)
      s.cells[s.index(key[2] - lo[0], key[0] - lo[1] + 1, key[1] - lo[2])] = {name, 0, {}};
    return s;
  }

 private:
  std::map<std::array<int32_t, 3>, std::string> cells_;  // by (y, z, x)
  uint32_t state_ = 1;
};

// Writes one tree around its base.
class Grower {
 public:
  Grower(Sink& sink, Kind kind) : sink_(sink), nodes_(nodes_of(kind)) {}

  void trunk(int x, int y, int z) { sink_.trunk({x, y, z}, nodes_.trunk); }
  void leaf(int x, int y, int z) { put(x, y, z, nodes_.leaves); }
  void put(int x, int y, int z, std::string_view name) { sink_.put({x, y, z}, name); }
  // A square layer of leaves of the radius, without its four corners when `round`.
  void layer(int y, int radius, bool round) {
    for (int z = -radius; z <= radius; ++z)
      for (int x = -radius; x <= radius; ++x)
        if (!round || radius == 0 || std::abs(x) != radius || std::abs(z) != radius) leaf(x, y, z);
  }
  int random(int lo, int hi) { return sink_.random(lo, hi); }
  bool one_in(int n) { return sink_.one_in(n); }

 private:
  Sink& sink_;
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

void grow(Grower& g, Kind kind) {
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

}  // namespace

std::optional<Kind> kind_of_sapling(std::string_view sapling_name) {
  for (const Kind k : kKinds)
    if (nodes_of(k).sapling == sapling_name) return k;
  return std::nullopt;
}

void grow_tree(EngineApi& api, NodePos pos, Kind kind) {
  MapSink sink(api, pos);
  Grower g(sink, kind);
  grow(g, kind);
}

mapgen::Schematic tree_template(Kind kind) {
  TemplateSink sink;
  Grower g(sink, kind);
  grow(g, kind);
  return sink.build();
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
