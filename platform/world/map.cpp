/*
 * Keeps the loaded blocks and carries out the work on them: finding, loading, generating, writing,
 * saving and unloading. A position is resolved through small caches in front of the block table,
 * so whatever adds or removes a block must invalidate them. A full write runs the nodes' hooks,
 * drops metadata and timers, updates the protector index and reports the change. Reported changes
 * may be held back in a batch, which is handed over before hooks that could look at the map.
 * Blocks and protector rows are saved in one transaction, and their marks are cleared after the
 * commit. MetaRef and NodeTimerRef hold just a position and look it up at each call.
 */
#include "platform/world/map.hpp"

#include <algorithm>
#include <utility>

#include "platform/world/block_serialize.hpp"
#include "platform/world/map_store.hpp"

namespace kel {

// --- MapBlock ------------------------------------------------------------------------------------

bool MapBlock::contains_any(const std::vector<content_t>& sorted_ids) const {
  const auto& c = contents();
  auto a = c.begin();
  auto b = sorted_ids.begin();
  // Both lists must be sorted, as the walk advances whichever side is smaller. For {2, 5, 9} and
  // {3, 5} it steps past 2, then past 3, and meets at 5.
  while (a != c.end() && b != sorted_ids.end()) {
    if (*a == *b) return true;
    if (*a < *b) {
      ++a;
    } else {
      ++b;
    }
  }
  return false;
}

// --- Map: blocks ---------------------------------------------------------------------------------

namespace {
// Stands in for any block that is not loaded, so a read there finds CONTENT_IGNORE without a null
// test for each node.
std::unique_ptr<MapBlock> unloaded_block() {
  auto b = std::make_unique<MapBlock>(NodePos{0, 0, 0});
  b->fill(MapNode{CONTENT_IGNORE, 0, 0});
  return b;
}
}  // namespace

// The read block is valid from the start, so the first read needs no special case. The registry
// keeps this address until the destructor runs, so the map must not move.
Map::Map(const ItemRegistry& reg) : reg_(reg), unloaded_(unloaded_block()) {
  read_block_ = unloaded_.get();
  no_plain_writes();
  reg_.watch_write_ids(this);
}
// The last batch goes out here, so a listener still attached has to outlive the map.
Map::~Map() {
  hand_over_node_changes();
  reg_.unwatch_write_ids(this);
}

void Map::hand_over_held() {
  // The batch is detached before the listener hears of it: a write it makes then starts a new
  // batch and does not append to the one being read. Without a listener the held changes are
  // dropped.
  const uint32_t n = std::exchange(held_count_, 0);
  NodeChange* const held = std::exchange(held_, nullptr);
  held_room_ = 0;
  if (!node_listener_ || n == 0) return;
  // A guard object, so the depth comes down again even if the listener throws.
  struct Depth {
    uint32_t& depth;
    explicit Depth(uint32_t& d) : depth(++d) {}
    ~Depth() { --depth; }
  } depth(hand_over_depth_);
  if (held != own_held_.data()) {  // the listener's own room: handed over in place
    node_listener_->nodes_changed(held, n);
    return;
  }
  // A copy: the listener may write again, and what it writes is held anew.
  NodeChange out[kHeldChanges];
  std::copy_n(held, n, out);
  node_listener_->nodes_changed(out, n);
}

// Reached when a change cannot simply be appended to the batch. It is reported at once, or the
// full batch is handed over, or a new room is opened; in the last two cases the write is then
// tried again.
bool Map::write_reported_slow(MapBlock& b, NodePos p, int i, MapNode n) {
  if (!node_listener_ || on_node_changed_) {  // nothing is held back
    const MapNode old = b.node(i);
    b.set_node(i, n);
    report_change(p, old, n);
    return true;
  }
  if (held_count_ != 0) {  // the room is full
    hand_over_held();
    // Into the room what the listener wrote as it heard went to, else as from the start
    // (the listener may have changed as it heard).
    return write_reported(b, p, i, n);
  }
  // While a hand-over is under way its room is still the listener's to read: the map's own
  // buffer holds what is written meanwhile.
  size_t size = 0;
  NodeChange* room = hand_over_depth_ == 0 ? node_listener_->lend_room(size) : nullptr;
  if (room == nullptr || size == 0) {
    room = own_held_.data();
    size = kHeldChanges;
  }
  held_ = room;
  held_room_ = uint32_t(std::min<size_t>(size, UINT32_MAX));
  return write_reported(b, p, i, n);
}

MapNode Map::get_raw_slow(int32_t x, int32_t y, int32_t z) const {
  // p's block becomes the read block. Only the read block moves: the block cached for
  // lookups and writes stays (it is still loaded, or nullptr), so a read that lands in another
  // block each time stores little and leaves a write's block in place.
  const NodePos p{x, y, z};
  const NodePos bp = block_of(p);
  const LookupSlot& slot = lookup_[lookup_slot(bp)];
  // The slot holds another block. The miss path fills it and starts over, and the second attempt
  // hits.
  if (!(slot.pos == bp)) [[unlikely]] {
    // Out of line, called last: a hit keeps nothing across a call.
    const auto miss = [this](int32_t mx, int32_t my, int32_t mz) __attribute__((noinline, cold)) {
      lookup_block_slow(block_of({mx, my, mz}));  // fills the slot
      return get_raw_slow(mx, my, mz);
    };
    return miss(x, y, z);
  }
  // A slot may record that the block is not loaded; the read then falls on the block of ignore
  // nodes.
  const MapBlock* b = slot.block ? slot.block : unloaded_.get();
  read_origin_ = block_origin(bp);
  read_block_ = b;
  return b->node(local_index(p));
}

// Absence is recorded too, as a null block, so asking again for a block that is not loaded does
// not search the table. That is why inserting a block has to invalidate its slot as much as
// erasing one.
const MapBlock* Map::lookup_block_slow(NodePos bp) const {
  LookupSlot& slot = lookup_[lookup_slot(bp)];
  const auto it = blocks_.find(bp);
  const NodePos o = block_origin(bp);
  // True only if the whole block lies within the limit; a block the limit cuts through also has
  // nodes that may not be written.
  const bool inside = o.x >= -MAP_LIMIT && o.y >= -MAP_LIMIT && o.z >= -MAP_LIMIT &&
                      o.x + 15 <= MAP_LIMIT && o.y + 15 <= MAP_LIMIT && o.z + 15 <= MAP_LIMIT;
  slot = {bp, inside, it == blocks_.end() ? nullptr : it->second.get()};
  return lookup_block(bp);
}

// Makes the block at this position the one cached for writes and tells whether it takes plain
// writes. The few blocks that recently did are tried first, then the lookup table.
bool Map::cache_block_at(int32_t x, int32_t y, int32_t z) const {
  uint32_t i = 0;
  for (const PlainBlock& e : plain_blocks_) {
    // An empty entry matches only far positions, and its unloaded_ is never written.
    if (in_block_at(e.origin, {x, y, z}, i)) {
      cache_origin_ = e.origin;
      write_block_ = e.block;
      return true;
    }
  }
  const NodePos bp = block_of({x, y, z});
  const LookupSlot& slot = lookup_[lookup_slot(bp)];
  if (slot.pos == bp) {
    set_cached(bp, slot.block);  // the lookup table's hit, without the rest of lookup_block
  } else {
    lookup_block(bp);  // fills the slot
  }
  if (!write_tables_current()) refresh_write_tables();  // an inline write trusts them
  set_write_origin(bp, slot.inside);  // looked at again: it may take plain writes now
  if (cache_origin_.x == kNoOrigin.x) return false;
  // The remembered blocks form a ring: the counter modulo its size picks the oldest entry to
  // replace.
  plain_blocks_[plain_next_++ % plain_blocks_.size()] = {cache_origin_, write_block_};
  return true;
}

MapBlock* Map::get_block(NodePos bp) { return cached_block(bp); }
const MapBlock* Map::get_block(NodePos bp) const { return cached_block(bp); }

// Takes ownership and enters the block in the lists the map keeps beside the table. A block
// already at that position is replaced and freed, so pointers to it end here.
MapBlock* Map::insert_block(std::unique_ptr<MapBlock> b) {
  const NodePos bp = b->pos();
  b->modified_list_ = &modified_list_;
  // The block had no list to report to until now, so an earlier modification is entered by hand.
  if (b->modified_) modified_list_.push_back(bp);
  if (!b->timers_.empty()) timer_blocks_.insert(bp);
  auto& slot = blocks_[bp];
  slot = std::move(b);
  invalidate_cache(bp);
  check_block_protectors(*slot);
  return slot.get();
}

// --- Map: the protector index ---------------------------------------------------------------

void Map::set_store(MapStore* store) {
  store_ = store;
  // Entries of the previous store must not mix with those of the new one. clear() also relies on
  // this to return to the saved state.
  protectors_.clear();
  if (store_) protectors_.load(store_->load_protectors());
}

void Map::set_protector_nodes(const std::vector<std::string>& names) {
  protectors_.set_node_ids(reg_.content_ids_for(names));
  write_tables_epoch_ = 0;  // protectors are not plain writes
  no_plain_writes();        // so the next plain write rebuilds the tables first
  // Blocks already in memory may hold protectors the index has not seen as such.
  for (auto& [bp, b] : blocks_) check_block_protectors(*b);
}

// A protector without metadata still gets an entry, with an empty owner and no members.
ProtectorEntry Map::protector_entry_at(NodePos p) const {
  const NodeMetadata* m = get_meta(p);
  if (!m) return {p, {}, {}};
  return {p, m->get_string(ProtectorIndex::kOwnerField),
          m->get_string(ProtectorIndex::kMembersField)};
}

// Call it after the node and its metadata have changed, as the entry is read from the map.
// write_full has erased the metadata by then, so a new protector starts without an owner, while
// swap_node_raw keeps the metadata and with it the owner.
void Map::protector_node_changed(NodePos p, content_t oldc, content_t newc) {
  if (!protectors_.active()) return;
  if (protectors_.is_protector(newc))
    protectors_.put(protector_entry_at(p));
  else if (protectors_.is_protector(oldc))
    protectors_.erase(p);
}

void Map::protector_meta_changed(NodePos p) {
  if (!protectors_.active() || !protectors_.is_protector(get_content(p))) return;
  protectors_.put(protector_entry_at(p));
}

// Makes the index agree with the block's nodes. The content list is tested first, so a block
// without protectors is not scanned; its empty result still goes to the index and removes rows
// that no longer apply.
void Map::check_block_protectors(MapBlock& b) {
  if (!protectors_.active()) return;
  std::vector<ProtectorEntry> found;
  if (b.contains_any(protectors_.node_ids())) {
    const NodePos o = block_origin(b.pos());
    for (int i = 0; i < BLOCK_VOLUME; ++i) {
      if (!protectors_.is_protector(b.node(i).content)) continue;
      const NodePos p = o + local_pos(i);
      ProtectorEntry e{p, {}, {}};
      if (const auto it = b.meta_.find(static_cast<uint16_t>(i)); it != b.meta_.end()) {
        e.owner = it->second.get_string(ProtectorIndex::kOwnerField);
        e.members = it->second.get_string(ProtectorIndex::kMembersField);
      }
      found.push_back(std::move(e));
    }
  }
  // Taken before the replacement, to tell a difference found now from one already waiting to be
  // saved.
  const bool had = protectors_.is_block_changed(b.pos());
  protectors_.replace_block(b.pos(), std::move(found));
  // The index differed from the block: the block is written again with its rows.
  if (!had && protectors_.is_block_changed(b.pos())) b.mark_modified();
}

// Runs inside the caller's transaction and leaves the changed marks alone. They go in
// protector_rows_saved, after the commit, so a failed save is tried again.
void Map::save_protector_rows() {
  if (!store_) return;
  for (const NodePos& bp : protectors_.changed_blocks())
    store_->save_protectors(bp, protectors_.entries_in_block(bp));
}

void Map::protector_rows_saved() {
  // A copy, since marking a block as written may alter the set being walked.
  const std::vector<NodePos> written(protectors_.changed_blocks().begin(),
                                     protectors_.changed_blocks().end());
  for (const NodePos& bp : written) protectors_.mark_block_written(bp);
}

// Null means no store, nothing stored, or data that cannot be read. Callers tell the last case
// apart by looking in damaged_.
std::unique_ptr<MapBlock> Map::read_stored(NodePos bp) {
  if (!store_ || damaged_.count(bp)) return nullptr;
  try {
    auto blob = store_->load_block(bp);
    if (!blob) return nullptr;
    auto b = deserialize_block(*blob, bp, reg_);
    // The block now equals its stored form; left marked, each load would lead to another save.
    b->modified_ = false;
    return b;
  } catch (const std::exception& e) {
    // Writing over it would lose whatever could still be recovered from it.
    damaged_.insert(bp);
    if (on_block_damaged) on_block_damaged(bp, e.what());
    return nullptr;
  }
}

// Tries memory, then the store, then the on_block_missing hook, and at last makes a new block with
// the generator if one is set. Null means outside the limits, damaged, or removed again by the
// loading hook.
MapBlock* Map::emerge_block(NodePos bp) {
  if (MapBlock* b = cached_block(bp)) return b;
  hand_over_node_changes();  // the generator and the hooks below may look
  // A damaged block is never generated anew, as the next save would overwrite the stored data.
  if (!block_in_limits(bp) || damaged_.count(bp)) return nullptr;
  std::unique_ptr<MapBlock> b = read_stored(bp);
  if (!b && !damaged_.count(bp) && on_block_missing) {
    // Called through a copy, because the hook may replace itself while it runs. The other hooks
    // are called the same way.
    const auto fn = on_block_missing;
    fn(bp);
    // The hook may have put the block in itself; generating another would replace it.
    if (MapBlock* made = cached_block(bp)) return made;
  }
  if (!b) {
    if (damaged_.count(bp)) return nullptr;
    b = std::make_unique<MapBlock>(bp);
    if (generator_) generator_(*b);
    // Set directly, as the block belongs to no map yet; insert_block then puts it on the modified
    // list.
    b->modified_ = true;
  }
  MapBlock* raw = insert_block(std::move(b));
  if (on_block_loaded) {
    const auto fn = on_block_loaded;
    fn(*raw);
  }
  // Looked up again, because the hook may have unloaded or replaced the block behind raw.
  return get_block(bp);
}

// A block already loaded wins: it is returned and the one passed in is discarded. Outside the
// limits the result is null.
MapBlock* Map::add_block(std::unique_ptr<MapBlock> block) {
  const NodePos bp = block->pos();
  if (MapBlock* b = cached_block(bp)) return b;
  if (!block_in_limits(bp)) return nullptr;
  block->modified_ = true;
  hand_over_node_changes();  // before on_block_loaded
  MapBlock* raw = insert_block(std::move(block));
  if (on_block_loaded) {
    const auto fn = on_block_loaded;
    fn(*raw);
  }
  return get_block(bp);
}

// The corners may come in any order. A block that cannot be loaded or made is passed over without
// a report.
void Map::emerge_area(NodePos minp, NodePos maxp) {
  const NodePos a =
      block_of({std::min(minp.x, maxp.x), std::min(minp.y, maxp.y), std::min(minp.z, maxp.z)});
  const NodePos b =
      block_of({std::max(minp.x, maxp.x), std::max(minp.y, maxp.y), std::max(minp.z, maxp.z)});
  for (int32_t x = a.x; x <= b.x; ++x) {
    for (int32_t y = a.y; y <= b.y; ++y) {
      for (int32_t z = a.z; z <= b.z; ++z) emerge_block({x, y, z});
    }
  }
}

std::vector<NodePos> Map::loaded_blocks() const {
  std::vector<NodePos> out;
  out.reserve(blocks_.size());
  for (const auto& [bp, b] : blocks_) out.push_back(bp);
  // Sorted, so callers do not depend on the order of the table.
  std::sort(out.begin(), out.end());
  return out;
}

bool Map::unload_block(NodePos bp, bool save) {
  MapBlock* b = get_block(bp);
  if (!b) return false;
  hand_over_node_changes();  // before on_block_unloading
  if (on_block_unloading) {
    // The hook runs before the save, so what it changes in the block is still stored. It may also
    // remove the block, in which case the work is done.
    const auto fn = on_block_unloading;
    fn(*b);
    b = get_block(bp);
    if (!b) return true;
  }
  if (save && store_ && b->is_modified()) save_block(bp);
  // Entries for this block in timer_blocks_ and modified_list_ may stay behind; step_timers and
  // modified_blocks drop them when they next come by.
  blocks_.erase(bp);
  ++blocks_removed_;
  invalidate_cache(bp);
  return true;
}

// Neither saves nor calls the unloading hook, so unsaved changes to the block are lost.
bool Map::drop_block(NodePos bp) {
  const bool found = blocks_.erase(bp) > 0;
  ++blocks_removed_;
  invalidate_cache(bp);
  return found;
}

// Removes the block from memory, store and protector index, and forgets that it was damaged, so
// the next emerge starts afresh. True if memory or the store had it.
bool Map::delete_block(NodePos bp) {
  protectors_.forget_block(bp);
  protectors_.mark_block_written(bp);
  bool found = blocks_.erase(bp) > 0;
  ++blocks_removed_;
  damaged_.erase(bp);
  invalidate_cache(bp);
  if (store_) found = store_->delete_block(bp) || found;
  return found;
}

void Map::clear() {
  blocks_.clear();
  ++blocks_removed_;
  invalidate_all();
  // What was not saved is gone, so the index goes back to what the store holds.
  set_store(store_);
}

// --- Map: persistence ----------------------------------------------------------------------------

bool Map::save_block(NodePos bp) {
  MapBlock* b = get_block(bp);
  if (!b || !store_) return false;
  // Set before serializing, as the time is part of the stored block.
  b->timestamp = game_time_;
  // The block and the protector rows become visible together. If anything throws before the
  // commit, the marks below are untouched and a later save picks the block up again.
  MapStore::Transaction tx(*store_);
  store_->save_block(bp, serialize_block(*b, reg_));
  save_protector_rows();
  tx.commit();
  b->mark_saved();
  protector_rows_saved();
  return true;
}

// The list is only a log: it may name a block twice, or one that was saved or unloaded since. It
// is cleaned here, so what stays is sorted, unique, loaded and still modified.
std::vector<NodePos> Map::modified_blocks() {
  std::sort(modified_list_.begin(), modified_list_.end());
  modified_list_.erase(std::unique(modified_list_.begin(), modified_list_.end()),
                       modified_list_.end());
  std::erase_if(modified_list_, [this](NodePos bp) {
    const MapBlock* b = get_block(bp);
    return !b || !b->is_modified();
  });
  return modified_list_;
}

size_t Map::save_modified() {
  if (!store_) return 0;
  const std::vector<NodePos> changed = modified_blocks();
  MapStore::Transaction tx(*store_);
  for (const NodePos& bp : changed) {
    // Not null: modified_blocks has just left out what is not loaded.
    MapBlock* b = get_block(bp);
    b->timestamp = game_time_;
    store_->save_block(bp, serialize_block(*b, reg_));
  }
  save_protector_rows();
  tx.commit();
  // Only once the transaction holds them.
  for (const NodePos& bp : changed) get_block(bp)->mark_saved();
  protector_rows_saved();
  return changed.size();
}

bool Map::load_block(NodePos bp) {
  // Memory is not consulted first. If the block is loaded, the stored copy takes its place and
  // unsaved changes are lost.
  auto b = read_stored(bp);
  if (!b) return false;
  MapBlock* raw = insert_block(std::move(b));
  if (on_block_loaded) {
    const auto fn = on_block_loaded;
    fn(*raw);
  }
  return true;
}

// --- Map: nodes ----------------------------------------------------------------------------------

std::optional<Node> Map::get_node_or_nil(NodePos p) const {
  const auto n = get_raw_or_nil(p);
  if (!n) return std::nullopt;
  return to_node(*n);
}

// Works out for each content whether writing it can skip hooks and protector index, and empties
// the name memos, whose ids may be out of date. The epoch is recorded last; setting it to 0, as
// set_protector_nodes does, forces a rebuild.
void Map::refresh_write_tables() const {
  if (write_tables_current()) return;
  name_memo_ = {};
  long_name_memo_ = {};
  plain_ids_.fill(0);
  for (size_t id = 0; id < reg_.content_count(); ++id) {
    const auto c = static_cast<content_t>(id);
    plain_ids_[id] =
        c != CONTENT_IGNORE && !reg_.features(c).write_hooks && !protectors_.is_protector(c);
  }
  write_tables_epoch_ = reg_.write_ids_epoch();
}

content_t Map::id_for_write_slow(const std::string& name) const {
  if (name.empty()) {
    refresh_write_tables();
    return CONTENT_IGNORE;
  }
  const bool is_long = name.size() > 16;
  // The memo is consulted only while the tables are current, as its ids date from the epoch they
  // were built for.
  if (is_long && write_tables_current()) {
    for (const LongNameMemo& m : long_name_memo_)
      if (m.name == name) return m.id;
  }
  const content_t id = reg_.content_id_for_write(name);  // may give a new id: a new epoch
  // Must come before the new entry is stored: if the lookup began a new epoch, the refresh empties
  // the memos and would take the entry with it.
  refresh_write_tables();
  if (is_long) {
    long_name_memo_[long_name_next_] = {name, id};
    long_name_next_ = (long_name_next_ + 1) % long_name_memo_.size();
    return id;
  }
  // The newest name goes first in its set, the one it displaces second.
  const NameKey k = name_key(name);
  // The mask acts as a modulo only while kNameSets is a power of two. Each set is a pair of
  // neighbours: set 3 is entries 6 and 7.
  NameMemo* set = &name_memo_[2 * (k.size & (kNameSets - 1))];
  set[1] = set[0];
  set[0] = {k, id};
  return id;
}

// The general write, which loads or makes the block if needed. The order matters: on_destruct
// still sees the old node and its metadata, after_destruct and on_construct see the new one. False
// means the position or content is not allowed, or the block is not available.
bool Map::write_full(NodePos p, MapNode n, WriteMode /*mode: both modes do the same work*/) {
  hand_over_node_changes();  // before any hook, and in the order written
  refresh_write_tables();    // so the next writes take the inline path
  if (over_limit(p) || n.content == CONTENT_IGNORE || n.content >= reg_.content_count()) {
    return false;
  }
  const NodePos bp = block_of(p);
  const int i = local_index(p);
  MapBlock* b = cached_block(bp);
  if (!b) b = emerge_block(bp);
  if (!b) return false;
  // Read before any hook, so after_destruct and the report get the node this write set out to
  // replace, even if on_destruct altered it.
  const MapNode old = b->node(i);
  if (!reg_.features(old.content).write_hooks && !reg_.features(n.content).write_hooks) {
    // No hooks on either side: the write alone.
    b->set_node(i, n);
    if (!b->meta_.empty()) b->meta_.erase(static_cast<uint16_t>(i));
    if (!b->timers_.empty()) b->timers_.erase(static_cast<uint16_t>(i));
    protector_node_changed(p, old.content, n.content);
    if (reports_changes_in(*b)) report_change(p, old, n);
    return true;
  }
  if (const ItemDef* d = reg_.node_def(old.content); d && d->on_destruct) {
    const auto fn = d->on_destruct;  // a copy: the hook may replace the definition
    fn(p);
    // The hook may have unloaded the block, which would leave b dangling.
    b = emerge_block(bp);
    if (!b) return false;
  }
  b->set_node(i, n);
  // Metadata and timers belong to the old node. They go before on_construct, so that what it sets
  // up for the new node is kept.
  if (!b->meta_.empty()) b->meta_.erase(static_cast<uint16_t>(i));
  if (!b->timers_.empty()) b->timers_.erase(static_cast<uint16_t>(i));
  protector_node_changed(p, old.content, n.content);
  if (reports_changes_in(*b)) report_change(p, old, n);
  // The definition is looked up again, since an earlier hook may have changed the registry.
  if (const ItemDef* d = reg_.node_def(old.content); d && d->after_destruct) {
    const auto fn = d->after_destruct;
    fn(p, to_node(old));
  }
  if (const ItemDef* d = reg_.node_def(n.content); d && d->on_construct) {
    const auto fn = d->on_construct;
    fn(p);
  }
  return true;
}

bool Map::swap_node(NodePos p, const Node& n) { return swap_node_raw(p, to_map_node(n)); }

// Replaces the node alone: no hooks run, and metadata and timers stay. It does not load anything,
// so a block not in memory gives false.
bool Map::swap_node_raw(NodePos p, MapNode n) {
  if (over_limit(p) || n.content == CONTENT_IGNORE || n.content >= reg_.content_count()) {
    return false;
  }
  MapBlock* b = cached_block(block_of(p));
  if (!b) return false;
  const MapNode old = b->node(local_index(p));
  b->set_node(local_index(p), n);
  protector_node_changed(p, old.content, n.content);
  if (reports_changes_in(*b)) report_change(p, old, n);
  return true;
}

// Like swap_node_raw, but loads or makes the block first.
bool Map::set_raw_no_hooks(NodePos p, MapNode n) {
  if (over_limit(p) || n.content == CONTENT_IGNORE || n.content >= reg_.content_count()) {
    return false;
  }
  MapBlock* b = emerge_block(block_of(p));
  if (!b) return false;
  const MapNode old = b->node(local_index(p));
  b->set_node(local_index(p), n);
  protector_node_changed(p, old.content, n.content);
  if (reports_changes_in(*b)) report_change(p, old, n);
  return true;
}

// --- Map: metadata -------------------------------------------------------------------------------

NodeMetadata* Map::get_meta(NodePos p) {
  // Null covers both a block that is not loaded and a node without metadata; asking never loads or
  // creates.
  MapBlock* b = cached_block(block_of(p));
  if (!b) return nullptr;
  const auto it = b->meta_.find(static_cast<uint16_t>(local_index(p)));
  return it == b->meta_.end() ? nullptr : &it->second;
}

const NodeMetadata* Map::get_meta(NodePos p) const {
  const MapBlock* b = cached_block(block_of(p));
  if (!b) return nullptr;
  const auto it = b->meta_.find(static_cast<uint16_t>(local_index(p)));
  return it == b->meta_.end() ? nullptr : &it->second;
}

// The block is marked modified at once, because writes through the returned pointer go unnoticed.
// They do not reach the protector index either: the field setters of MetaRef call
// protector_meta_changed afterwards. Null if the position is over the limit or the block is not
// available.
NodeMetadata* Map::get_or_create_meta(NodePos p) {
  if (over_limit(p)) return nullptr;
  MapBlock* b = emerge_block(block_of(p));
  if (!b) return nullptr;
  b->mark_modified();
  no_plain_writes();  // the block takes no plain writes now
  return &b->meta_.try_emplace(static_cast<uint16_t>(local_index(p)), &reg_).first->second;
}

void Map::remove_meta(NodePos p) {
  MapBlock* b = cached_block(block_of(p));
  if (b && b->meta_.erase(static_cast<uint16_t>(local_index(p)))) b->mark_modified();
  // Needed for a protector that stays in place: its entry is read again and loses owner and
  // members.
  protector_meta_changed(p);
}

void Map::mark_modified(NodePos p) {
  if (MapBlock* b = cached_block(block_of(p))) b->mark_modified();
}

std::vector<NodePos> Map::find_nodes_with_meta(NodePos a, NodePos c) const {
  const NodePos lo{std::min(a.x, c.x), std::min(a.y, c.y), std::min(a.z, c.z)};
  const NodePos hi{std::max(a.x, c.x), std::max(a.y, c.y), std::max(a.z, c.z)};
  std::vector<NodePos> out;
  const NodePos blo = block_of(lo), bhi = block_of(hi);
  const auto scan = [&](const MapBlock& b) {
    const NodePos o = block_origin(b.pos());
    for (const auto& [i, m] : b.meta_) {
      const NodePos p = o + local_pos(i);
      if (p.x >= lo.x && p.x <= hi.x && p.y >= lo.y && p.y <= hi.y && p.z >= lo.z && p.z <= hi.z) {
        out.push_back(p);
      }
    }
  };
  // Takes whichever walk is shorter. An area of 3 by 3 by 3 blocks means 27 lookups, so with 10
  // blocks loaded those 10 are filtered instead. The product is taken in 64 bits, as a large area
  // would overflow 32.
  const int64_t nblocks = int64_t(bhi.x - blo.x + 1) * (bhi.y - blo.y + 1) * (bhi.z - blo.z + 1);
  if (nblocks > int64_t(blocks_.size())) {
    for (const auto& [bp, b] : blocks_) {
      if (bp.x >= blo.x && bp.x <= bhi.x && bp.y >= blo.y && bp.y <= bhi.y && bp.z >= blo.z &&
          bp.z <= bhi.z) {
        scan(*b);
      }
    }
  } else {
    for (int32_t x = blo.x; x <= bhi.x; ++x) {
      for (int32_t y = blo.y; y <= bhi.y; ++y) {
        for (int32_t z = blo.z; z <= bhi.z; ++z) {
          if (const MapBlock* b = get_block({x, y, z})) scan(*b);
        }
      }
    }
  }
  // Both walks give the same order after this.
  std::sort(out.begin(), out.end());
  return out;
}

// --- Map: timers ---------------------------------------------------------------------------------

void Map::timer_set(NodePos p, double timeout, double elapsed) {
  if (over_limit(p)) return;
  MapBlock* b = emerge_block(block_of(p));
  if (!b) return;
  // Replaces a timer already running on the node.
  b->timers_[static_cast<uint16_t>(local_index(p))] = NodeTimer{timeout, elapsed};
  b->mark_modified();
  no_plain_writes();  // the block takes no plain writes now
  // step_timers visits only the blocks in this set, so a timer in a block left out of it would not
  // advance.
  timer_blocks_.insert(b->pos());
}

void Map::timer_stop(NodePos p) {
  MapBlock* b = cached_block(block_of(p));
  // The block stays in timer_blocks_ even if this was its last timer; the next step removes it.
  if (b && b->timers_.erase(static_cast<uint16_t>(local_index(p)))) b->mark_modified();
}

std::optional<NodeTimer> Map::timer_get(NodePos p) const {
  const MapBlock* b = cached_block(block_of(p));
  if (!b) return std::nullopt;
  const auto it = b->timers_.find(static_cast<uint16_t>(local_index(p)));
  if (it == b->timers_.end()) return std::nullopt;
  return it->second;
}

// Works in two phases: first all timers advance and the due ones are taken out, then the callbacks
// run. A callback may set timers or unload blocks, which would upset the loops over them. Returns
// how many timers were due.
size_t Map::step_timers(double dt, const TimerCallback& cb) {
  hand_over_node_changes();  // before the timers' callbacks
  struct Due {
    NodePos pos;
    double elapsed;
    double timeout;
  };
  std::vector<Due> due;
  for (auto it_bp = timer_blocks_.begin(); it_bp != timer_blocks_.end();) {
    const NodePos bp = *it_bp;
    MapBlock* b = get_block(bp);
    if (!b || b->timers_.empty()) {
      it_bp = timer_blocks_.erase(it_bp);
      continue;
    }
    ++it_bp;
    // A running timer's progress is part of what a save keeps.
    if (dt > 0) b->mark_modified();
    const NodePos o = block_origin(bp);
    for (auto it = b->timers_.begin(); it != b->timers_.end();) {
      it->second.elapsed += dt;
      // With timeout 2, elapsed 1.5 and dt 1 the timer is due at 2.5, and the callback is told
      // 2.5. It fires once however many timeouts dt covers.
      if (it->second.elapsed >= it->second.timeout) {
        due.push_back({o + local_pos(it->first), it->second.elapsed, it->second.timeout});
        it = b->timers_.erase(it);
      } else {
        ++it;
      }
    }
  }
  // Callbacks run in order of position, whatever order the blocks and timers were visited in.
  std::sort(due.begin(), due.end(), [](const Due& a, const Due& b) { return a.pos < b.pos; });
  for (const Due& d : due) {
    bool restart = false;
    if (cb) {
      // A callback passed in takes the place of the nodes' own on_timer.
      restart = cb(d.pos, d.elapsed);
    } else if (const ItemDef* def = node_def_at(d.pos); def && def->on_timer) {
      const auto fn = def->on_timer;
      restart = fn(d.pos, d.elapsed);
    }
    if (restart) {
      // The callback may have unloaded the block; the timer is then not started again. Otherwise
      // it starts from 0 with the old timeout, replacing one the callback set on this node.
      if (MapBlock* b = cached_block(block_of(d.pos))) {
        b->timers_[static_cast<uint16_t>(local_index(d.pos))] = NodeTimer{d.timeout, 0};
        b->mark_modified();
        no_plain_writes();  // the block takes no plain writes now
        timer_blocks_.insert(b->pos());
      }
    }
  }
  return due.size();
}

// --- MetaRef / NodeTimerRef ----------------------------------------------------------------------

std::string MetaRef::get_string(const std::string& key) const {
  const NodeMetadata* m = std::as_const(*map_).get_meta(pos_);
  return m ? m->get_string(key) : std::string();
}
void MetaRef::set_string(const std::string& key, const std::string& value) {
  // An empty value on a node without metadata changes nothing a reader could see, so none is
  // created for it. set_int and set_float have no such shortcut.
  if (value.empty() && !map_->get_meta(pos_)) return;
  if (NodeMetadata* m = map_->get_or_create_meta(pos_)) m->set_string(key, value);
  map_->protector_meta_changed(pos_);
}
int64_t MetaRef::get_int(const std::string& key) const {
  const NodeMetadata* m = std::as_const(*map_).get_meta(pos_);
  return m ? m->get_int(key) : 0;
}
void MetaRef::set_int(const std::string& key, int64_t v) {
  if (NodeMetadata* m = map_->get_or_create_meta(pos_)) m->set_int(key, v);
  map_->protector_meta_changed(pos_);
}
double MetaRef::get_float(const std::string& key) const {
  const NodeMetadata* m = std::as_const(*map_).get_meta(pos_);
  return m ? m->get_float(key) : 0;
}
void MetaRef::set_float(const std::string& key, double v) {
  if (NodeMetadata* m = map_->get_or_create_meta(pos_)) m->set_float(key, v);
  map_->protector_meta_changed(pos_);
}
// Creates the metadata if there is none and marks the block modified, even when the caller just
// reads.
Inventory& MetaRef::inventory() {
  NodeMetadata* m = map_->get_or_create_meta(pos_);
  if (!m) throw std::out_of_range("node metadata position outside the map");
  return m->inventory();
}
MetaTable MetaRef::to_table() const {
  const NodeMetadata* m = std::as_const(*map_).get_meta(pos_);
  return m ? m->to_table() : MetaTable{};
}
void MetaRef::from_table(const MetaTable& t) {
  // An empty table removes the metadata altogether, so exists() is false afterwards.
  if (t.fields.empty() && t.inventory.empty()) {
    map_->remove_meta(pos_);
    return;
  }
  if (NodeMetadata* m = map_->get_or_create_meta(pos_)) m->from_table(t);
  map_->protector_meta_changed(pos_);
}
bool MetaRef::exists() const { return std::as_const(*map_).get_meta(pos_) != nullptr; }

void NodeTimerRef::set(double timeout, double elapsed) { map_->timer_set(pos_, timeout, elapsed); }
void NodeTimerRef::stop() { map_->timer_stop(pos_); }
// 0 also stands for no timer; is_started tells the two apart.
double NodeTimerRef::get_timeout() const {
  const auto t = map_->timer_get(pos_);
  return t ? t->timeout : 0;
}
double NodeTimerRef::get_elapsed() const {
  const auto t = map_->timer_get(pos_);
  return t ? t->elapsed : 0;
}
bool NodeTimerRef::is_started() const { return map_->timer_is_started(pos_); }

// --- Map: levels ---------------------------------------------------------------------------------

namespace {
// A liquid source has a flowing form; a granular node (sand, dirt: liquidtype "source" without
// one) is leveled, not liquid.
bool is_liquid_source(const ItemDef& d) {
  return d.node.liquidtype == "source" && !d.node.liquid_alternative_flowing.empty();
}
bool is_liquid(const ItemDef& d) {
  return d.node.paramtype2 == "flowingliquid" || d.node.liquidtype == "flowing" ||
         is_liquid_source(d);
}
bool is_leveled(const ItemDef& d) {
  return d.node.leveled.has_value() || d.node.paramtype2 == "leveled";
}
int leveled_max(const ItemDef& d) {
  // A "leveled_max" extra field (newer engines' field) lowers the maximum.
  if (const auto it = d.extra.find("leveled_max");
      it != d.extra.end() && it->second.is_number_integer()) {
    // The field comes from the definition and may hold any integer, so it is brought into 0 to
    // LEVELED_MAX.
    return std::clamp(it->second.get<int>(), 0, LEVELED_MAX);
  }
  // A granular node is full at its own level: what lands on it goes on top, not into it.
  if (d.node.liquidtype == "source" && !is_liquid_source(d) && d.node.leveled.value_or(0) > 0)
    return std::min(*d.node.leveled, LEVELED_MAX);
  return LEVELED_MAX;
}
}  // namespace

int Map::get_node_max_level(NodePos p) const {
  const ItemDef* d = node_def_at(p);
  if (!d) return 0;
  if (d->node.liquidtype == "flowing" || d->node.paramtype2 == "flowingliquid") {
    return LIQUID_LEVEL_MAX;
  }
  if (is_leveled(*d)) return leveled_max(*d);
  return 0;
}

int Map::get_node_level(NodePos p) const {
  const MapNode n = get_raw(p);
  const ItemDef* d = reg_.node_def(n.content);
  if (!d) return 0;
  if (is_liquid_source(*d)) return LIQUID_LEVEL_SOURCE;
  if (d->node.paramtype2 == "flowingliquid" || d->node.liquidtype == "flowing") {
    // The other bits of param2 are not part of the level.
    return n.param2 & LIQUID_LEVEL_MASK;
  }
  if (is_leveled(*d)) {
    const int level = n.param2 & LEVELED_MASK;
    // A stored level of 0 means none was set, and the level in the definition applies.
    if (level) return level;
    return std::clamp(d->node.leveled.value_or(0), 0, leveled_max(*d));
  }
  return 0;
}

// Returns the part of the level that did not fit: above 0 for a surplus, below 0 for a shortfall
// in a leveled node. The result is 0 if the block is not loaded or the node has no levels.
int Map::set_node_level(NodePos p, int level) {
  const auto cur = get_raw_or_nil(p);
  if (!cur) return 0;
  MapNode n = *cur;
  const ItemDef* d = reg_.node_def(n.content);
  if (!d) return 0;
  int rest = 0;
  if (is_liquid(*d)) {
    // A liquid with nothing left turns into air, and no shortfall is returned.
    if (level <= 0) {
      set_node_raw(p, MapNode{CONTENT_AIR, 0, 0});
      return 0;
    }
    // From this level up the node becomes the source form: LIQUID_LEVEL_SOURCE + 2 makes a source
    // and returns 2. Below it, the flowing form takes the level.
    if (level >= LIQUID_LEVEL_SOURCE) {
      rest = level - LIQUID_LEVEL_SOURCE;
      if (!d->node.liquid_alternative_source.empty()) {
        n.content = reg_.content_id_for_write(d->node.liquid_alternative_source);
      }
      n.param2 = 0;
    } else {
      if (!d->node.liquid_alternative_flowing.empty()) {
        n.content = reg_.content_id_for_write(d->node.liquid_alternative_flowing);
      }
      n.param2 =
          static_cast<uint8_t>((level & LIQUID_LEVEL_MASK) | (n.param2 & ~LIQUID_LEVEL_MASK));
    }
  } else if (is_leveled(*d)) {
    const int max = leveled_max(*d);
    if (level < 0) {
      // A level of -3 stores 0 and returns -3.
      rest = level;
      level = 0;
    } else if (level > max) {
      // With a maximum of 8, a level of 10 stores 8 and returns 2.
      rest = level - max;
      level = max;
    }
    // The bits outside the mask are kept.
    n.param2 = static_cast<uint8_t>((level & LEVELED_MASK) | (n.param2 & ~LEVELED_MASK));
  } else {
    return 0;
  }
  // When only the level changes, the swap keeps metadata and timers and runs no hooks.
  if (n.content != cur->content) {
    set_node_raw(p, n);
  } else {
    swap_node_raw(p, n);
  }
  return rest;
}

int Map::add_node_level(NodePos p, int add) {
  // Nothing can be added to a node that is not loaded, so the whole amount comes back. Otherwise
  // level 5 plus 4 with a maximum of 8 stores 8 and returns 1.
  if (!is_loaded(p)) return add;
  return set_node_level(p, get_node_level(p) + add);
}

}  // namespace kel
