#pragma once
// Map blocks: 16x16x16 nodes stored as content ids, with the node metadata, node timers and
// static objects of the block.
#include <array>
#include <bitset>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/core/vector.hpp"
#include "platform/items/registry.hpp"
#include "platform/world/block_index.hpp"
#include "platform/world/node_meta.hpp"

namespace kel {

constexpr int BLOCK_SIZE = 16;
constexpr int BLOCK_VOLUME = BLOCK_SIZE * BLOCK_SIZE * BLOCK_SIZE;
// Positions beyond this on any axis are outside the world: reads give "ignore", writes fail.
constexpr int32_t MAP_LIMIT = 31007;

// A node as stored: content id and the two parameters.
struct MapNode {
  content_t content = CONTENT_AIR;
  uint8_t param1 = 0;
  uint8_t param2 = 0;
  bool operator==(const MapNode&) const = default;
};

// An object stored with a block while the block is not active (entity static data).
struct StaticObject {
  std::string name;        // the entity type name
  std::string staticdata;  // the entity's static data text
  Vec3 pos;
  bool operator==(const StaticObject&) const = default;
};

inline NodePos block_of(NodePos p) { return {p.x >> 4, p.y >> 4, p.z >> 4}; }
inline int local_index(NodePos p) { return ((p.z & 15) << 8) | ((p.y & 15) << 4) | (p.x & 15); }
inline NodePos local_pos(int i) { return {i & 15, (i >> 4) & 15, (i >> 8) & 15}; }
inline NodePos block_origin(NodePos bp) { return {bp.x * 16, bp.y * 16, bp.z * 16}; }
inline bool over_limit(NodePos p) {
  return p.x < -MAP_LIMIT || p.x > MAP_LIMIT || p.y < -MAP_LIMIT || p.y > MAP_LIMIT ||
         p.z < -MAP_LIMIT || p.z > MAP_LIMIT;
}

// Whether any node of the block lies within MAP_LIMIT.
inline bool block_in_limits(NodePos bp) {
  const auto axis = [](int32_t b) {
    return int64_t(b) * 16 + 15 >= -MAP_LIMIT && int64_t(b) * 16 <= MAP_LIMIT;
  };
  return axis(bp.x) && axis(bp.y) && axis(bp.z);
}

class MapBlock {
 public:
  explicit MapBlock(NodePos bp) : pos_(bp) { nodes_.fill(MapNode{}); }

  NodePos pos() const { return pos_; }
  const MapNode& node(int i) const { return nodes_[i]; }
  [[gnu::always_inline]] void set_node(int i, MapNode n) {
    nodes_[i] = n;
    touch();
  }
  std::array<MapNode, BLOCK_VOLUME>& nodes() { return nodes_; }
  const std::array<MapNode, BLOCK_VOLUME>& nodes() const { return nodes_; }
  void fill(MapNode n) {
    nodes_.fill(n);
    touch();
  }

  // Metadata and timers by local index (ordered, so saving and stepping are deterministic).
  // These references fill a block that is not in a map yet; a block in a map gets new
  // metadata and timers through the map (its writes skip blocks that have none).
  std::map<uint16_t, NodeMetadata>& metadata() { return meta_; }
  const std::map<uint16_t, NodeMetadata>& metadata() const { return meta_; }
  std::map<uint16_t, NodeTimer>& timers() { return timers_; }
  const std::map<uint16_t, NodeTimer>& timers() const { return timers_; }
  std::vector<StaticObject>& static_objects() { return static_objects_; }
  const std::vector<StaticObject>& static_objects() const { return static_objects_; }
  // Names of the load-time block modifiers that already ran on this block.
  std::set<std::string>& lbms_done() { return lbms_done_; }
  const std::set<std::string>& lbms_done() const { return lbms_done_; }

  // Game time at which the block was last saved (for "seconds stored" on activation).
  double timestamp = 0;
  // Set by a generator on blocks that lie under the ground: when the block above is not
  // loaded, no sunlight enters from above (else an unloaded block above counts as open sky).
  bool underground = false;
  // Changed since the last save (nodes, metadata, timers, objects: callers that change the
  // latter three through the references above should call mark_modified()). A block that
  // becomes modified joins its map's list of modified blocks, so a save costs what changed,
  // not what is loaded.
  bool is_modified() const { return modified_; }
  void mark_modified() {
    if (!modified_) first_modified();
  }
  // After the block was written to the store.
  void mark_saved() { modified_ = false; }

  // Changes whenever a node changes (caches compare it).
  uint64_t version() const { return version_; }

  // The sorted list of content ids present in the block (cached; for periodic node actions,
  // so a block without a matching node costs nothing).
  const std::vector<content_t>& contents() const { return index_.contents(version_, nodes_); }
  bool contains_any(const std::vector<content_t>& sorted_ids) const;
  // The local indices of the block's nodes of content c, ascending (cached like contents();
  // the view lasts until a node of the block changes).
  std::span<const uint16_t> positions_of(content_t c) const {
    return index_.positions_of(c, version_, nodes_);
  }
  // Builds contents and positions together when both are stale (cheaper than one by one).
  void prepare_positions() const { index_.prepare_positions(version_, nodes_); }

 private:
  friend class Map;
  [[gnu::always_inline]] void touch() {
    ++version_;
    mark_modified();
  }
  [[gnu::noinline]] void first_modified() {
    modified_ = true;
    if (modified_list_) modified_list_->push_back(pos_);
  }

  // What a node write looks at comes first, together, before the nodes.
  NodePos pos_;
  uint64_t version_ = 1;
  bool modified_ = true;
  bool watched_ = false;  // something sleeps until a node here changes: report every write
  std::vector<NodePos>* modified_list_ = nullptr;  // the map's, while the block is in one
  std::map<uint16_t, NodeMetadata> meta_;
  std::map<uint16_t, NodeTimer> timers_;
  std::array<MapNode, BLOCK_VOLUME> nodes_;
  std::vector<StaticObject> static_objects_;
  std::set<std::string> lbms_done_;

  mutable BlockIndex index_;

  // Sunlight cache (see Map::sunlight_of).
  mutable uint64_t sun_version_ = 0;
  mutable uint64_t sun_above_epoch_ = 0;
  mutable uint64_t sun_epoch_ = 0;
  mutable std::bitset<BLOCK_VOLUME> sunlit_;
};

}  // namespace kel
