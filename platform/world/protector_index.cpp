/*
 * Keeps protector entries in cubic cells, each a list sorted by position, so a lookup is a binary
 * search in one cell and a box query visits just the cells it overlaps. count_ follows every
 * insertion and removal, and a cell emptied by a removal is dropped. put, erase and replace_block
 * note the blocks they change in changed_blocks_ for a later write to the store, while load and
 * forget_block leave no mark.
 */
#include "platform/world/protector_index.hpp"

#include <algorithm>

#include "platform/world/map_block.hpp"

namespace kel {

// entries_in_block and forget_block look in a single cell, which is enough only while no block
// straddles two.
static_assert(ProtectorIndex::CELL % BLOCK_SIZE == 0, "a map block lies in one cell");

namespace {

bool by_pos(const ProtectorEntry& a, const ProtectorEntry& b) { return a.pos < b.pos; }

bool inside(NodePos p, NodePos lo, NodePos hi) {
  return p.x >= lo.x && p.x <= hi.x && p.y >= lo.y && p.y <= hi.y && p.z >= lo.z && p.z <= hi.z;
}

}  // namespace

void ProtectorIndex::set_node_ids(std::vector<content_t> ids) {
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  ids_ = std::move(ids);
  // After sorting, the last id is the largest and sets the table size: ids 7, 3, 7 become 3, 7
  // with eight flags.
  is_protector_.assign(ids_.empty() ? 0 : size_t(ids_.back()) + 1, false);
  for (content_t id : ids_) is_protector_[id] = true;
}

void ProtectorIndex::mark_block(NodePos pos) { changed_blocks_.insert(block_of(pos)); }

void ProtectorIndex::put(ProtectorEntry entry) {
  auto& list = cells_[cell_of(entry.pos)];
  const auto it = std::lower_bound(list.begin(), list.end(), entry, by_pos);
  if (it != list.end() && it->pos == entry.pos) {
    // Putting an identical entry leaves the block unmarked, so it causes no needless store write.
    if (*it == entry) return;
    mark_block(entry.pos);
    *it = std::move(entry);
    return;
  }
  mark_block(entry.pos);
  list.insert(it, std::move(entry));
  ++count_;
}

void ProtectorIndex::erase(NodePos pos) {
  const auto cell = cells_.find(cell_of(pos));
  if (cell == cells_.end()) return;
  auto& list = cell->second;
  // by_pos compares positions only, so a probe with empty texts finds the entry.
  const auto it = std::lower_bound(list.begin(), list.end(), ProtectorEntry{pos, {}, {}}, by_pos);
  if (it == list.end() || it->pos != pos) return;
  list.erase(it);
  --count_;
  // This ends the life of list, so nothing below may use it.
  if (list.empty()) cells_.erase(cell);
  mark_block(pos);
}

const ProtectorEntry* ProtectorIndex::find(NodePos pos) const {
  const auto cell = cells_.find(cell_of(pos));
  if (cell == cells_.end()) return nullptr;
  const auto& list = cell->second;
  const auto it = std::lower_bound(list.begin(), list.end(), ProtectorEntry{pos, {}, {}}, by_pos);
  return it != list.end() && it->pos == pos ? &*it : nullptr;
}

void ProtectorIndex::find_in_area(NodePos a, NodePos b,
                                  std::vector<const ProtectorEntry*>& out) const {
  out.clear();
  if (count_ == 0) return;
  const NodePos lo{std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z)};
  const NodePos hi{std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z)};
  // Cells round down for negatives too: x from -1 to 64 covers cells -1, 0 and 1. The loops step
  // through empty cells as well, so a huge box is slow even with few entries.
  const NodePos clo = cell_of(lo), chi = cell_of(hi);
  int cells_with_hits = 0;
  for (int32_t cx = clo.x; cx <= chi.x; ++cx) {
    for (int32_t cy = clo.y; cy <= chi.y; ++cy) {
      for (int32_t cz = clo.z; cz <= chi.z; ++cz) {
        const auto cell = cells_.find({cx, cy, cz});
        if (cell == cells_.end()) continue;
        const size_t before = out.size();
        for (const ProtectorEntry& e : cell->second)
          if (inside(e.pos, lo, hi)) out.push_back(&e);
        if (out.size() != before) ++cells_with_hits;
      }
    }
  }
  // Each cell's list is sorted already; only hits from several cells need sorting.
  if (cells_with_hits > 1)
    std::sort(out.begin(), out.end(),
              [](const ProtectorEntry* x, const ProtectorEntry* y) { return x->pos < y->pos; });
}

// Same walk as find_in_area, but it stops at the first hit and collects nothing.
bool ProtectorIndex::any_in_area(NodePos a, NodePos b) const {
  if (count_ == 0) return false;
  const NodePos lo{std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z)};
  const NodePos hi{std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z)};
  const NodePos clo = cell_of(lo), chi = cell_of(hi);
  for (int32_t cx = clo.x; cx <= chi.x; ++cx)
    for (int32_t cy = clo.y; cy <= chi.y; ++cy)
      for (int32_t cz = clo.z; cz <= chi.z; ++cz) {
        const auto cell = cells_.find({cx, cy, cz});
        if (cell == cells_.end()) continue;
        for (const ProtectorEntry& e : cell->second)
          if (inside(e.pos, lo, hi)) return true;
      }
  return false;
}

std::vector<ProtectorEntry> ProtectorIndex::entries_in_block(NodePos bp) const {
  std::vector<ProtectorEntry> out;
  const NodePos o = block_origin(bp);
  const auto cell = cells_.find(cell_of(o));
  if (cell == cells_.end()) return out;
  // Filtering a sorted list keeps its order, which the comparison in replace_block relies on.
  for (const ProtectorEntry& e : cell->second)
    if (block_of(e.pos) == bp) out.push_back(e);
  return out;
}

void ProtectorIndex::replace_block(NodePos bp, std::vector<ProtectorEntry> entries) {
  // Vector comparison depends on order, so the same entries in another order would otherwise count
  // as a change.
  std::sort(entries.begin(), entries.end(), by_pos);
  if (entries_in_block(bp) == entries) return;
  forget_block(bp);
  for (ProtectorEntry& e : entries) put(std::move(e));
  // put marks only what it adds; when entries were merely removed, as with an empty new list, this
  // line alone marks the block.
  changed_blocks_.insert(bp);
}

// A mark already set on the block stays.
void ProtectorIndex::forget_block(NodePos bp) {
  const auto cell = cells_.find(cell_of(block_origin(bp)));
  if (cell == cells_.end()) return;
  auto& list = cell->second;
  const size_t before = list.size();
  std::erase_if(list, [bp](const ProtectorEntry& e) { return block_of(e.pos) == bp; });
  count_ -= before - list.size();
  if (list.empty()) cells_.erase(cell);
}

void ProtectorIndex::load(std::vector<ProtectorEntry> entries) {
  clear();
  for (ProtectorEntry& e : entries) {
    auto& list = cells_[cell_of(e.pos)];
    // Appending first and sorting each cell once avoids shifting the list at every insertion.
    list.push_back(std::move(e));
    ++count_;
  }
  for (auto& [cell, list] : cells_) {
    std::sort(list.begin(), list.end(), by_pos);
    // A store holds one row per position; keep the first if it ever held more.
    const auto last = std::unique(list.begin(), list.end(),
                                  [](const auto& x, const auto& y) { return x.pos == y.pos; });
    // count_ included the duplicates: three rows with two at one position count 3, then 2.
    count_ -= size_t(list.end() - last);
    list.erase(last, list.end());
  }
}

// The protector ids stay set, so active() does not change.
void ProtectorIndex::clear() {
  cells_.clear();
  count_ = 0;
  changed_blocks_.clear();
}

}  // namespace kel
