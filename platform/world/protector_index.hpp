#pragma once
// The protector index: every protector node of the world with its owner and members, loaded
// or not. A protection question asks it instead of reading nodes, so it costs what the
// protectors near the position cost and never depends on which blocks are in memory.
//
// The map keeps it exact: a write, swap or bulk write that puts a protector node somewhere
// adds an entry, one that replaces a protector removes it, a metadata change of a protector
// refreshes its fields, and a block that comes into memory is checked against it. The map
// store keeps it with the blocks (in the same transaction), so it comes back after a restart
// without reading any block.
//
// Entries are grouped in cells of CELL nodes per side; a cube query visits the cells it
// touches (one to eight for the usual radii) and gives the entries in ascending (x, y, z)
// order, the order of an area search.
#include <cstdint>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/core/vector.hpp"
#include "platform/items/registry.hpp"

namespace kel {

struct ProtectorEntry {
  NodePos pos;
  std::string owner;    // the metadata field "owner" ("" when missing)
  std::string members;  // the metadata field "members" as stored
  bool operator==(const ProtectorEntry&) const = default;
};

class ProtectorIndex {
 public:
  static constexpr int CELL = 64;
  static constexpr const char* kOwnerField = "owner";
  static constexpr const char* kMembersField = "members";

  // The node kinds that are protectors (content ids). Without any, the map leaves the index
  // alone (a world opened without the protection mod keeps its entries as stored).
  void set_node_ids(std::vector<content_t> ids);
  bool active() const { return !ids_.empty(); }
  bool is_protector(content_t id) const { return id < is_protector_.size() && is_protector_[id]; }
  const std::vector<content_t>& node_ids() const { return ids_; }

  // Adds or replaces the entry of entry.pos; marks its block changed when it differs.
  void put(ProtectorEntry entry);
  // Removes the entry of pos, if any; marks its block changed.
  void erase(NodePos pos);
  const ProtectorEntry* find(NodePos pos) const;
  bool empty() const { return count_ == 0; }
  size_t size() const { return count_; }

  // The entries inside the box (corners included, in any order), sorted by (x, y, z).
  // The pointers stay valid until the index changes.
  void find_in_area(NodePos a, NodePos b, std::vector<const ProtectorEntry*>& out) const;
  std::vector<const ProtectorEntry*> find_in_area(NodePos a, NodePos b) const {
    std::vector<const ProtectorEntry*> out;
    find_in_area(a, b, out);
    return out;
  }
  // Whether any entry lies inside the box (cheaper than listing them).
  bool any_in_area(NodePos a, NodePos b) const;

  // The entries of one map block, sorted.
  std::vector<ProtectorEntry> entries_in_block(NodePos bp) const;
  // Replaces the entries of one map block (a block that came into memory, checked against
  // what it holds); marks the block changed only when they differ.
  void replace_block(NodePos bp, std::vector<ProtectorEntry> entries);
  // Drops the entries of one map block without marking it (the block left the store too).
  void forget_block(NodePos bp);

  // Blocks whose entries changed since they were last written to the store.
  bool is_block_changed(NodePos bp) const { return changed_blocks_.count(bp) != 0; }
  void mark_block_written(NodePos bp) { changed_blocks_.erase(bp); }
  const std::set<NodePos>& changed_blocks() const { return changed_blocks_; }

  // Everything replaced by what a store holds (nothing marked changed).
  void load(std::vector<ProtectorEntry> entries);
  void clear();

 private:
  static NodePos cell_of(NodePos p) { return {floor_div(p.x), floor_div(p.y), floor_div(p.z)}; }
  static int32_t floor_div(int32_t v) { return v >= 0 ? v / CELL : -((-v + CELL - 1) / CELL); }
  void mark_block(NodePos pos);

  std::vector<content_t> ids_;
  std::vector<bool> is_protector_;
  // Per cell, its entries sorted by position.
  std::unordered_map<NodePos, std::vector<ProtectorEntry>, NodePosHash> cells_;
  size_t count_ = 0;
  std::set<NodePos> changed_blocks_;
};

}  // namespace kel
