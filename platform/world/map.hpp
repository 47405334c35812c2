#pragma once
// The map: loaded blocks of nodes in a hash map keyed by block position, with node metadata,
// node timers, node levels, searches and a light query.
//
// Node writes (set_node / add_node / remove_node) in every write mode:
//   1. the old node's on_destruct(pos) runs (the node still stands);
//   2. the node is written, and the position's metadata and timer are cleared;
//   3. the old node's after_destruct(pos, oldnode) runs (oldnode as read before step 1);
//   4. the new node's on_construct(pos) runs.
// Hooks may change the map again (nested writes are safe: nothing is held across a hook; the
// block is looked up again after every hook). The fast mode (WriteMode::fast, "2") differs only
// in what it skips: there is no eager lighting or neighbour work in this map (light is computed
// when asked), so both modes do the same work. swap_node writes without hooks and keeps
// metadata and the timer.
//
// Writes resolve aliases; a write of "ignore" or outside MAP_LIMIT is refused (false). A write
// into a block that is not loaded first brings it in (emerge_block: the store, else the
// generator, else air).
//
// Orders (fixed, independent of hashing): area searches and metadata searches visit positions
// in ascending (x, y, z) order, x first (the order of NodePos); find_node_near returns the
// nearest match by Euclidean distance, ties in that same order; timers fire in that order too.
#include <array>
#include <climits>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/items/registry.hpp"
#include "platform/world/map_block.hpp"
#include "platform/world/protector_index.hpp"

namespace kel {

class MapStore;
class Map;

enum class WriteMode { normal = 0, fast = 2 };

// One node change as the map reports it: the node before and after the write.
struct NodeChange {
  NodePos pos;
  MapNode oldnode, newnode;
};

// Hears of node changes through a plain virtual call: for the listener of every write of a
// player's action (the engine's rollback journal), where a std::function and its argument
// copies would cost more than the write.
class NodeChangeListener {
 public:
  virtual void node_changed(NodePos pos, MapNode oldnode, MapNode newnode) = 0;
  // Changes the map held back and hands over together, in the order they were made (see
  // Map::hand_over_node_changes). By default, one node_changed each.
  virtual void nodes_changed(const NodeChange* changes, size_t count) {
    for (size_t k = 0; k < count; ++k)
      node_changed(changes[k].pos, changes[k].oldnode, changes[k].newnode);
  }
  // Room of the listener's own where the map holds the next changes, so they are handed over
  // where the listener keeps them (nodes_changed with this room): nullptr for none, else
  // `size` changes fit. Asked at the first held change after a hand-over; the room is the
  // map's to write until it hands over.
  virtual NodeChange* lend_room(size_t& size) {
    size = 0;
    return nullptr;
  }

 protected:
  ~NodeChangeListener() = default;
};

// A node as the map gives it: the name is the registry's own text (it lives as long as the
// registry), so a read copies nothing. Converts to Node where a caller keeps the node.
struct NodeRead {
  const std::string& name;
  uint8_t param1 = 0;
  uint8_t param2 = 0;
  operator Node() const { return Node{name, param1, param2}; }
  Node to_node() const { return *this; }
  bool operator==(const Node& n) const {
    return name == n.name && param1 == n.param1 && param2 == n.param2;
  }
};

// The highest level of a leveled node (param2 & LEVELED_MASK); see Map::get_node_level.
constexpr int LEVELED_MAX = 127;
constexpr int LEVELED_MASK = 0x7F;
constexpr int LIQUID_LEVEL_MAX = 7;
constexpr int LIQUID_LEVEL_MASK = 0x07;
constexpr int LIQUID_LEVEL_SOURCE = 8;

// A handle on the metadata of one position that looks the position up on every call, so it
// stays safe across node writes (a removed node's metadata is simply gone).
class MetaRef {
 public:
  MetaRef(Map& map, NodePos pos) : map_(&map), pos_(pos) {}
  NodePos pos() const { return pos_; }
  std::string get_string(const std::string& key) const;
  void set_string(const std::string& key, const std::string& value);
  int64_t get_int(const std::string& key) const;
  void set_int(const std::string& key, int64_t v);
  double get_float(const std::string& key) const;
  void set_float(const std::string& key, double v);
  // The inventory (metadata created when missing). Do not keep the reference across writes.
  Inventory& inventory();
  MetaTable to_table() const;
  void from_table(const MetaTable& t);  // an empty table removes the metadata
  bool exists() const;

 private:
  Map* map_;
  NodePos pos_;
};

// A handle on the node timer of one position (looked up on every call).
class NodeTimerRef {
 public:
  NodeTimerRef(Map& map, NodePos pos) : map_(&map), pos_(pos) {}
  void set(double timeout, double elapsed);
  void start(double timeout) { set(timeout, 0); }
  void stop();
  double get_timeout() const;  // 0 when not started
  double get_elapsed() const;  // 0 when not started
  bool is_started() const;

 private:
  Map* map_;
  NodePos pos_;
};

class Map final : private WriteIdsWatcher {
 public:
  explicit Map(const ItemRegistry& reg);
  ~Map();
  Map(const Map&) = delete;
  Map& operator=(const Map&) = delete;

  const ItemRegistry& registry() const { return reg_; }

  // --- blocks --------------------------------------------------------------------------------
  // Fills a new block (all air on entry) that is neither loaded nor stored.
  using Generator = std::function<void(MapBlock& block)>;
  void set_generator(Generator g) { generator_ = std::move(g); }
  // Called for a block that is neither loaded nor stored, before the per-block generator: it
  // may bring in that block and others around it with add_block (a map generator making a
  // whole chunk). When the block is still missing afterwards, the per-block generator runs.
  std::function<void(NodePos bp)> on_block_missing;
  // Puts a block that is not loaded into memory (marked modified, so it gets saved) and runs
  // on_block_loaded; a loaded block of that position is kept instead. Returns the block in
  // memory, or nullptr outside the map limits.
  MapBlock* add_block(std::unique_ptr<MapBlock> block);
  // Blocks are loaded from and saved to the store when one is set (not owned).
  // Setting a store also loads the protector index it keeps.
  void set_store(MapStore* store);
  MapStore* store() const { return store_; }
  // Called after a block came into memory (loaded, generated or created), and before a block
  // leaves memory (unload_block), e.g. to activate and store its objects. They may read the map.
  std::function<void(MapBlock& block)> on_block_loaded;
  std::function<void(MapBlock& block)> on_block_unloading;
  // Called once for a stored block that cannot be read (`what` says why). Such a block stays
  // out of memory and untouched in the store: its positions read as "ignore" and writes to
  // them are refused, while the rest of the world goes on.
  std::function<void(NodePos bp, const std::string& what)> on_block_damaged;
  bool is_block_damaged(NodePos bp) const { return damaged_.count(bp) != 0; }
  // Called for every node change (write, removal, swap, bulk write) with the node before and
  // after, right after the node is stored and before the write's hooks run. It must not change
  // the map.
  using NodeChangedFn = std::function<void(NodePos pos, MapNode oldnode, MapNode newnode)>;
  void set_on_node_changed(NodeChangedFn fn) {
    hand_over_node_changes();  // what was held comes before what it hears
    on_node_changed_ = std::move(fn);
    update_report_gate();
  }
  // Told of the same changes as on_node_changed, before it (not owned; nullptr: nobody).
  // While on_node_changed is not set, the plain writes it hears of are held back (no call
  // per write) and handed over together (in the listener's room when it lends one): when the
  // room is full, before any hook or callback the map runs, before a write that is not plain
  // and at hand_over_node_changes. An owner that reads what the listener made of them calls
  // that first.
  void set_node_listener(NodeChangeListener* listener) {
    hand_over_node_changes();
    node_listener_ = listener;
    update_report_gate();
  }
  // Hands the node changes held back to the listener (nothing when none are held) and gives
  // back the room it lent.
  void hand_over_node_changes() {
    if (held_room_ != 0) [[unlikely]]  // changes held, or room to hold them in
      hand_over_held();
  }
  // Whether on_node_changed and the listener are called (on by default). A listener that
  // wants changes only at times turns it off meanwhile, so writes nobody records cost no call.
  // Writes into a watched block are reported all the same. The changes held back are handed
  // over first.
  void set_report_node_changes(bool on) {
    hand_over_node_changes();
    report_node_changes_ = on;
    update_report_gate();
  }
  bool reports_node_changes() const { return report_node_changes_; }
  // Marks a loaded block as watched: something waits for a node in it to change (no effect on
  // a block not loaded; a block comes in unwatched).
  void set_block_watched(NodePos bp, bool on) {
    if (MapBlock* b = get_block(bp)) b->watched_ = on;
    no_plain_writes();  // writes into it are no longer plain
  }

  bool is_loaded(NodePos pos) const { return get_block(block_of(pos)) != nullptr; }
  bool is_block_loaded(NodePos bp) const { return get_block(bp) != nullptr; }
  MapBlock* get_block(NodePos bp);
  const MapBlock* get_block(NodePos bp) const;
  // The block, brought in when not loaded: from the store, else made by the generator (or
  // left as air). Over the map limit, or stored but damaged: nullptr.
  MapBlock* emerge_block(NodePos bp);
  // Emerges every block touching the node area.
  void emerge_area(NodePos minp, NodePos maxp);
  std::vector<NodePos> loaded_blocks() const;  // sorted
  size_t block_count() const { return blocks_.size(); }
  // Grows whenever blocks leave memory: a caller that brought blocks in can tell whether they
  // may be gone since.
  uint64_t blocks_removed() const { return blocks_removed_; }
  // Takes a block out of memory, saving it first when `save` and a store is set.
  bool unload_block(NodePos bp, bool save = true);
  // Takes a block out of memory as it is, running no hook and saving nothing: for a block
  // whose stored copy is current.
  bool drop_block(NodePos bp);
  // Removes a block from memory and from the store.
  bool delete_block(NodePos bp);
  void clear();  // every block out of memory, nothing saved

  // --- the protector index (see protector_index.hpp) -----------------------------------------
  const ProtectorIndex& protectors() const { return protectors_; }
  // The node kinds the index keeps (the protection mod names them while it loads).
  void set_protector_nodes(const std::vector<std::string>& names);
  // Writes the rows of the blocks whose protectors changed, inside the caller's transaction
  // of the store, and, once it is committed, notes them as written. save_block and
  // save_modified do both themselves.
  void save_protector_rows();
  void protector_rows_saved();

  // --- persistence (needs a store) ------------------------------------------------------------
  bool save_block(NodePos bp);
  // Saves every modified block in one transaction; returns how many.
  size_t save_modified();
  // The loaded blocks changed since they were last saved, sorted. Costs what the changed
  // blocks cost, not what the loaded ones do.
  std::vector<NodePos> modified_blocks();
  // Whether a block may have changed since it was saved (cheap; modified_blocks() tells).
  bool has_modified_blocks() const { return !modified_list_.empty(); }
  // Loads the block from the store (replacing the loaded one); false when not stored.
  bool load_block(NodePos bp);
  // Game time written into blocks as they are saved.
  void set_game_time(double t) { game_time_ = t; }

  // --- node reads (hot path: ids, a one-entry block cache) -----------------------------------
  MapNode get_raw(NodePos p) const {
    uint32_t i = 0;
    if (!in_read_block(p, i)) [[unlikely]]
      return get_raw_slow(p.x, p.y, p.z);
    return read_block_->node(int(i));
  }
  std::optional<MapNode> get_raw_or_nil(NodePos p) const {
    uint32_t i = 0;
    if (!in_read_block(p, i)) [[unlikely]] {
      get_raw_slow(p.x, p.y, p.z);  // makes p's block the read block
      in_read_block(p, i);
    }
    if (read_block_ == unloaded_.get()) return std::nullopt;
    return read_block_->node(int(i));
  }
  content_t get_content(NodePos p) const { return get_raw(p).content; }
  // Name "ignore" when not loaded.
  NodeRead get_node(NodePos p) const {
    const MapNode n = get_raw(p);
    return {reg_.content_name(n.content), n.param1, n.param2};
  }
  std::optional<Node> get_node_or_nil(NodePos p) const;
  const std::string& node_name(NodePos p) const { return reg_.content_name(get_content(p)); }
  // The node definition at p (nullptr for unknown names and unloaded positions).
  const ItemDef* node_def_at(NodePos p) const { return reg_.node_def(get_content(p)); }
  Node to_node(MapNode n) const { return {reg_.content_name(n.content), n.param1, n.param2}; }
  // An empty name maps to "ignore", so writes of it are refused.
  MapNode to_map_node(const Node& n) const { return {id_for_write(n.name), n.param1, n.param2}; }

  // --- node writes (hot path: a plain write is done inline, the rest in write_full) -----------
  bool set_node(NodePos p, const Node& n, WriteMode mode = WriteMode::normal) {
    return set_node_raw(p, to_map_node(n), mode);  // to_map_node leaves the write tables current
  }
  [[gnu::always_inline]] bool set_node_raw(NodePos p, MapNode n,
                                           WriteMode mode = WriteMode::normal) {
    uint32_t i = 0;
    if (MapBlock* b = plain_write_block(p, n, i)) [[likely]] {
      if (reports_plain_changes()) return write_reported(*b, p, int(i), n);
      b->set_node(int(i), n);
      return true;
    }
    return write_full_at(p.x, p.y, p.z, n.content, n.param1, n.param2, mode);
  }
  bool add_node(NodePos p, const Node& n, WriteMode mode = WriteMode::normal) {
    return set_node(p, n, mode);
  }
  bool remove_node(NodePos p, WriteMode mode = WriteMode::normal) {
    return set_node_raw(p, MapNode{CONTENT_AIR, 0, 0}, mode);
  }
  // No hooks; metadata and timer kept. A position that is not loaded is refused.
  bool swap_node(NodePos p, const Node& n);
  bool swap_node_raw(NodePos p, MapNode n);
  // Bulk write without hooks, metadata kept (for generators and tools that fill areas).
  bool set_raw_no_hooks(NodePos p, MapNode n);

  // --- metadata --------------------------------------------------------------------------------
  NodeMetadata* get_meta(NodePos p);
  const NodeMetadata* get_meta(NodePos p) const;
  // Creates the metadata (and brings in the block) when missing; nullptr over the limit.
  NodeMetadata* get_or_create_meta(NodePos p);
  MetaRef meta(NodePos p) { return MetaRef(*this, p); }
  void remove_meta(NodePos p);
  // Marks the block of p modified (after changing metadata through a pointer).
  void mark_modified(NodePos p);
  std::vector<NodePos> find_nodes_with_meta(NodePos minp, NodePos maxp) const;

  // --- node timers -----------------------------------------------------------------------------
  void timer_set(NodePos p, double timeout, double elapsed = 0);
  void timer_stop(NodePos p);
  std::optional<NodeTimer> timer_get(NodePos p) const;
  bool timer_is_started(NodePos p) const { return timer_get(p).has_value(); }
  NodeTimerRef timer(NodePos p) { return NodeTimerRef(*this, p); }
  // Called for each timer that ran out: (pos, elapsed). true restarts it with its timeout.
  // Without a callback the node definition's on_timer is called (no hook: the timer stops).
  using TimerCallback = std::function<bool(NodePos pos, double elapsed)>;
  // Advances every timer of every loaded block by dt; runs out timers are removed, then their
  // callbacks run in (x, y, z) order. A timer started by a callback stays; returns the count.
  size_t step_timers(double dt, const TimerCallback& cb = {});

  // --- node levels -----------------------------------------------------------------------------
  // Levels:
  //   max level: flowing liquids LIQUID_LEVEL_MAX (7); leveled nodes (definition `leveled` set,
  //   or paramtype2 "leveled") LEVELED_MAX (127), but a granular node its own `leveled` value;
  //   others 0.
  //   level: a liquid source (liquidtype "source" with a flowing alternative; granular nodes
  //   without one are leveled nodes) 8; a flowing liquid param2 & 7; a leveled node param2 & 0x7F
  //   when that is not 0, else its definition's `leveled` value (at most 127); others 0. set: a
  //   leveled node's level is clamped to 0..127, param2's high bit is kept and the part that did
  //   not fit is returned (negative below 0); liquids turn into their source (level 8 or more, the
  //   excess returned), flowing alternative or air (0 or less).
  // A write that keeps the content id is a swap (metadata kept, no hooks); one that changes the
  // content (liquids) is a set_node.
  int get_node_max_level(NodePos p) const;
  int get_node_level(NodePos p) const;
  int set_node_level(NodePos p, int level);  // returns the rest
  int add_node_level(NodePos p, int add);    // returns the overflow (0 = all added)

  // --- freeze and melt -------------------------------------------------------------------------
  // The freeze-melt step: direction < 0 writes the node's `freeze` target, > 0 its `melt` target
  // (a node write). param2 is kept when both kinds read it the same way (equal paramtype2), else
  // 0. False when there is no target or the write failed.
  bool freeze_melt(NodePos p, int direction);

  // --- searches --------------------------------------------------------------------------------
  struct AreaResult {
    std::vector<NodePos> positions;
    // Per node name found (and every plainly named, found or not): the number of positions.
    std::map<std::string, int> counts;
  };
  // Names may be "group:x". Corners in any order; at most MAX_SEARCH_VOLUME positions, else
  // std::invalid_argument. Unloaded positions count as "ignore".
  static constexpr int64_t MAX_SEARCH_VOLUME = 4096000;
  AreaResult find_nodes_in_area(NodePos a, NodePos b, const std::vector<std::string>& names) const;
  // Matching positions whose node above is "air".
  AreaResult find_nodes_in_area_under_air(NodePos a, NodePos b,
                                          const std::vector<std::string>& names) const;
  // Within the cube of the radius around pos (the centre only with search_center).
  std::optional<NodePos> find_node_near(NodePos pos, int radius,
                                        const std::vector<std::string>& names,
                                        bool search_center = false) const;

  // --- light -----------------------------------------------------------------------------------
  // Light 0..15 at a position; nullopt when it is not loaded. Sunlight is 15 at a node that
  // propagates sunlight (air, sunlight_propagates) with only such nodes above it up to the top
  // of the loaded blocks (an unloaded block above counts as open sky, unless the block is
  // marked underground). Light spreads through light-propagating nodes (paramtype "light" or
  // sunlight_propagates), losing 1 per node (6-neighbour steps); light sources give their
  // light_source. Day light = max(sun, sources); night light = sources; the value for a time
  // of day (0..1, 0.5 noon) blends them with the day-night ratio. Without a
  // time of day the map's own (set_time_of_day, default 0.5) is used.
  std::optional<int> get_node_light(NodePos p, std::optional<double> time_of_day = {}) const;
  std::optional<int> get_node_light_noon(NodePos p) const { return get_node_light(p, 0.5); }
  struct LightBanks {
    int day = 0;
    int night = 0;
  };
  std::optional<LightBanks> get_light_banks(NodePos p) const;
  void set_time_of_day(double t) { time_of_day_ = t; }
  double time_of_day() const { return time_of_day_; }
  // 0..1000, smooth over the day.
  static int day_night_ratio(double time_of_day);

 private:
  friend class MetaRef;
  friend class NodeTimerRef;

  ProtectorEntry protector_entry_at(NodePos p) const;
  void protector_node_changed(NodePos p, content_t oldc, content_t newc);
  void protector_meta_changed(NodePos p);
  void check_block_protectors(MapBlock& b);

  // The origin of no block. Positions far outside the limits match it (16 a side); their
  // block is then unloaded_, so they read as "ignore" and their writes are refused.
  static constexpr NodePos kNoOrigin{INT32_MIN, INT32_MIN, INT32_MIN};
  // Whether p lies in the block starting at o; i is then its index in the block. Bitwise
  // rather than short-circuit, so the three axes are one branch.
  [[gnu::always_inline]] static bool in_block_at(NodePos o, NodePos p, uint32_t& i) {
    const uint32_t dx = uint32_t(p.x) - uint32_t(o.x);
    const uint32_t dy = uint32_t(p.y) - uint32_t(o.y);
    const uint32_t dz = uint32_t(p.z) - uint32_t(o.z);
    i = dz << 8 | dy << 4 | dx;
    return ((dx | dy | dz) & ~uint32_t(BLOCK_SIZE - 1)) == 0;
  }
  // Reads look at the read block first: the cached block, or unloaded_ (all "ignore") when
  // that is not loaded or nothing is cached.
  [[gnu::always_inline]] bool in_read_block(NodePos p, uint32_t& i) const {
    return in_block_at(read_origin_, p, i);
  }
  // Coordinates apart, so the inline path need not pack a NodePos for the call.
  [[gnu::noinline]] MapNode get_raw_slow(int32_t x, int32_t y, int32_t z) const;
  void set_cached(NodePos bp, const MapBlock* b) const {
    cache_pos_ = bp;
    cache_valid_ = true;
    cache_block_ = b;
    read_origin_ = block_origin(bp);
    read_block_ = b ? b : unloaded_.get();
  }
  // The registry changed ids or features: the name memo goes at once, and the next plain
  // write looks at the block again (cache_block_at), which rebuilds the write tables.
  void write_ids_changed() override {
    name_memo_ = {};
    no_plain_writes();
  }
  // A block may have stopped taking plain writes (metadata, a timer, a watcher, new write
  // tables, blocks gone): the next write looks at its block again.
  void no_plain_writes() const {
    cache_origin_ = kNoOrigin;
    write_block_ = unloaded_.get();
    plain_blocks_.fill({kNoOrigin, unloaded_.get()});
  }

  // Block lookups: the last block, then a direct-mapped table of recent lookups (a read that
  // lands in another block each time costs one slot, not a hash-map search), then the map.
  // Every change of blocks_ at bp calls invalidate_cache(bp), which empties the last block
  // and bp's slot (clear() empties every slot).
  [[gnu::always_inline]] const MapBlock* cached_block(NodePos bp) const {
    if (bp == cache_pos_ && cache_valid_) return cache_block_;
    return lookup_block(bp);
  }
  // The block from its slot, else from the map (which fills the slot).
  [[gnu::always_inline]] const MapBlock* lookup_block(NodePos bp) const {
    const LookupSlot& slot = lookup_[lookup_slot(bp)];
    if (!(slot.pos == bp)) [[unlikely]]
      return lookup_block_slow(bp);
    set_cached(bp, slot.block);  // the write block stays: writes keep their own
    return slot.block;
  }
  [[gnu::noinline]] const MapBlock* lookup_block_slow(NodePos bp) const;
  [[gnu::always_inline]] MapBlock* cached_block(NodePos bp) {
    return const_cast<MapBlock*>(std::as_const(*this).cached_block(bp));
  }
  void invalidate_cache(NodePos bp) const {
    cache_valid_ = false;
    cache_block_ = nullptr;
    no_plain_writes();
    read_origin_ = kNoOrigin;
    read_block_ = unloaded_.get();
    lookup_[lookup_slot(bp)] = LookupSlot{};
  }
  void invalidate_all() const {
    invalidate_cache({});
    lookup_.fill(LookupSlot{});
  }
  // The low four bits of each block coordinate: blocks within 16 of each other on every axis
  // (a box of 256 nodes a side) never share a slot, and the index costs no multiplication.
  [[gnu::always_inline]] static size_t lookup_slot(NodePos bp) {
    return size_t(bp.x & 15) | size_t(bp.y & 15) << 4 | size_t(bp.z & 15) << 8;
  }
  // The block of a write that needs nothing but the store itself and maybe the report, else
  // nullptr: the block is the plain one cached for writes (see cache_origin_) and both nodes
  // are plain (see plain_ids_). Such a write (with write_reported when a listener is told) is
  // exactly what write_full does for it; i is then the node's index in the block. While
  // cache_origin_ is set, the write tables are current (a registry change resets it). A
  // position that matches kNoOrigin lands in unloaded_, whose "ignore" is never plain.
  [[gnu::always_inline]] MapBlock* plain_write_block(NodePos p, MapNode n, uint32_t& i) {
    // cache_origin_ is kNoOrigin unless the cached block takes plain writes.
    if (!in_block_at(cache_origin_, p, i)) [[unlikely]] {
      // Another block (a fill crosses one every 16 nodes): the lookup alone, not write_full.
      if (!cache_block_at(p.x, p.y, p.z)) return nullptr;
      in_block_at(cache_origin_, p, i);
    }
    MapBlock* b = write_block_;
    if ((plain_ids_[b->node(int(i)).content] & plain_ids_[n.content]) == 0) return nullptr;
    return b;
  }
  // Makes the block of (x, y, z) the write block; true when it takes plain writes
  // (cache_origin_ is then its origin, and the write tables are current). Coordinates apart,
  // so the inline path need not pack a NodePos for the call.
  [[gnu::noinline]] bool cache_block_at(int32_t x, int32_t y, int32_t z) const;
  // Whether a loaded block takes plain writes: it lies wholly within the limits (no limit
  // check inline), holds no metadata or timers (none to clear) and nobody watches it.
  static bool takes_plain_writes(const MapBlock& b, bool inside) {
    return inside && b.meta_.empty() && b.timers_.empty() && !b.watched_;
  }
  void set_write_origin(NodePos bp, bool inside) const {
    if (cache_block_ && takes_plain_writes(*cache_block_, inside)) {
      cache_origin_ = block_origin(bp);
      write_block_ = const_cast<MapBlock*>(cache_block_);
    } else {
      no_plain_writes();
    }
  }
  [[gnu::noinline]] bool write_full_at(int32_t x, int32_t y, int32_t z, content_t c, uint8_t p1,
                                       uint8_t p2, WriteMode mode) {
    return write_full({x, y, z}, MapNode{c, p1, p2}, mode);
  }
  bool write_full(NodePos p, MapNode n, WriteMode mode);
  // A plain write that a listener hears of (the rollback journal during a player's action):
  // held back for the listener alone, else reported at once.
  // Out of line: inlined, it costs every plain write that nobody hears of ~0.6 ns in spills.
  [[gnu::noinline]] bool write_reported(MapBlock& b, NodePos p, int i, MapNode n) {
    if (held_count_ == held_room_) [[unlikely]]  // no room (or nothing is held)
      return write_reported_slow(b, p, i, n);
    NodeChange& c = held_[held_count_++];
    c.pos = p;
    c.oldnode = b.node(i);
    c.newnode = n;
    b.set_node(i, n);
    return true;
  }
  // The room is full or not there yet: hands over what is held and finds room, or reports the
  // write at once when nothing is held back.
  [[gnu::noinline]] bool write_reported_slow(MapBlock& b, NodePos p, int i, MapNode n);
  // Whether a listener hears of a write into the block.
  [[gnu::always_inline]] bool reports_changes_in(const MapBlock& b) const {
    return (report_node_changes_ || b.watched_) && (node_listener_ || on_node_changed_);
  }
  // The same for a block that takes plain writes (it is never watched): one flag, kept by
  // the three setters.
  [[gnu::always_inline]] bool reports_plain_changes() const { return report_plain_; }
  void update_report_gate() {
    report_plain_ = report_node_changes_ && (node_listener_ || on_node_changed_);
  }
  // Reported at once, after the changes held back.
  void report_change(NodePos p, MapNode old, MapNode n) {
    hand_over_node_changes();
    if (node_listener_) node_listener_->node_changed(p, old, n);
    if (on_node_changed_) on_node_changed_(p, old, n);
  }
  [[gnu::noinline]] void hand_over_held();
  // The last names written map to ids without the registry's hash lookup: a table of two
  // slots per name length (mod 8), each keyed by the name's first and last bytes, which for
  // a name of up to 16 bytes is the whole name. Longer names have a memo of their own, looked
  // at out of line. The registry empties the memo whenever a name may map to another id.
  static constexpr size_t kEmptySlotSize = SIZE_MAX;   // an empty slot matches no name
  static constexpr size_t kNoNameSize = SIZE_MAX - 1;  // a key that matches no slot
  struct NameKey {
    uint64_t lo = 0, hi = 0;
    size_t size = kEmptySlotSize;
  };
  [[gnu::always_inline]] static NameKey name_key(const std::string& name) {
    const char* s = name.data();
    const size_t n = name.size();
    const auto load = [](const char* at, auto w) {
      std::memcpy(&w, at, sizeof w);
      return uint64_t(w);
    };
    if (n >= 8) return {load(s, uint64_t{}), load(s + n - 8, uint64_t{}), n};
    if (n >= 4) return {load(s, uint32_t{}), load(s + n - 4, uint32_t{}), n};
    if (n == 0) return {0, 0, kNoNameSize};  // "" is ignore: the slow path says so
    // 1 to 3 bytes: the first two (s[n] is the terminating NUL) and the last.
    return {load(s, uint16_t{}), uint64_t(uint8_t(s[n - 1])), n};
  }
  [[gnu::always_inline]] content_t id_for_write(const std::string& name) const {
    const NameKey k = name_key(name);
    const NameMemo* set = &name_memo_[2 * (k.size & (kNameSets - 1))];
    if (set[0].key.size == k.size && set[0].key.lo == k.lo && set[0].key.hi == k.hi) [[likely]]
      return set[0].id;
    if (set[1].key.size == k.size && set[1].key.lo == k.lo && set[1].key.hi == k.hi)
      return set[1].id;
    return id_for_write_slow(name);
  }
  content_t id_for_write_slow(const std::string& name) const;
  // The name memo and plain_ids_ follow the registry's write_ids_epoch and the protector
  // kinds; refresh_write_tables rebuilds them when either changed. The inline paths need not
  // compare epochs: the registry tells the map of every change (write_ids_changed).
  bool write_tables_current() const { return write_tables_epoch_ == reg_.write_ids_epoch(); }
  void refresh_write_tables() const;
  MapBlock* insert_block(std::unique_ptr<MapBlock> b);
  // The stored block, or nullptr when none is stored or it is damaged (reported once).
  std::unique_ptr<MapBlock> read_stored(NodePos bp);
  const std::bitset<BLOCK_VOLUME>& sunlight_of(const MapBlock& b) const;
  LightBanks compute_light(NodePos p, bool need_night) const;
  std::vector<uint8_t> match_table(const std::vector<std::string>& names) const;
  AreaResult area_search(NodePos a, NodePos b, const std::vector<std::string>& names,
                         bool under_air) const;

  const ItemRegistry& reg_;
  std::unordered_map<NodePos, std::unique_ptr<MapBlock>, NodePosHash> blocks_;
  // Blocks that became modified since the list was last compacted (may hold duplicates and
  // blocks saved or gone meanwhile).
  std::vector<NodePos> modified_list_;
  std::unordered_set<NodePos, NodePosHash> damaged_;
  // Blocks that may hold running timers (a superset: the timer step drops the others), so a
  // step costs what the timers cost, not what the loaded blocks do.
  std::unordered_set<NodePos, NodePosHash> timer_blocks_;
  uint64_t blocks_removed_ = 0;
  mutable NodePos cache_pos_{};
  mutable const MapBlock* cache_block_ = nullptr;
  mutable bool cache_valid_ = false;
  // The cached block's first node while it takes plain writes (see takes_plain_writes), else
  // kNoOrigin: a write checks one thing to know it may store the node alone. Whatever gives
  // the cached block metadata, timers or a watcher resets it.
  mutable NodePos cache_origin_ = kNoOrigin;
  // Every node of it is "ignore": the read block of a block not loaded, and the write block
  // while the cached block takes no plain writes.
  const std::unique_ptr<MapBlock> unloaded_;
  mutable MapBlock* write_block_ = nullptr;  // the cached block while cache_origin_ is set
  // The last blocks that took plain writes (a fill goes back and forth between a few): a
  // write switching among them costs no lookup. Emptied by no_plain_writes.
  struct PlainBlock {
    NodePos origin = kNoOrigin;
    MapBlock* block = nullptr;  // unloaded_ while empty
  };
  mutable std::array<PlainBlock, 4> plain_blocks_{};
  mutable uint32_t plain_next_ = 0;
  mutable NodePos read_origin_ = kNoOrigin;
  mutable const MapBlock* read_block_ = nullptr;
  // An empty slot holds kNoBlock, which no block position equals (block coordinates lie
  // within +-2^27).
  static constexpr NodePos kNoBlock{INT32_MIN, INT32_MIN, INT32_MIN};
  struct LookupSlot {
    NodePos pos = kNoBlock;
    bool inside = false;              // the block lies wholly within the limits
    const MapBlock* block = nullptr;  // nullptr: not loaded
  };
  static constexpr size_t kLookupSlots = 4096;
  mutable std::array<LookupSlot, kLookupSlots> lookup_{};
  struct NameMemo {
    NameKey key;
    content_t id = CONTENT_IGNORE;
  };
  static constexpr size_t kNameSets = 8;
  mutable std::array<NameMemo, 2 * kNameSets> name_memo_{};
  struct LongNameMemo {
    std::string name;  // "" while empty
    content_t id = CONTENT_IGNORE;
  };
  mutable std::array<LongNameMemo, 4> long_name_memo_{};
  mutable size_t long_name_next_ = 0;
  // Per content id, 1 when a write of it needs no look at anything but the block: a known id,
  // not ignore, without write hooks, not a protector. Indexed by any id (ids past the known
  // ones are 0).
  mutable std::array<uint8_t, size_t(1) << 16> plain_ids_{};
  // The registry's epoch the tables were built under; 0 when they must be rebuilt (a
  // registry's epoch is never 0: it registers the hand and air as it is made).
  mutable uint64_t write_tables_epoch_ = 0;
  bool report_node_changes_ = true;
  bool report_plain_ = false;  // see reports_plain_changes
  NodeChangeListener* node_listener_ = nullptr;
  // Plain writes the listener has not been told of yet (see set_node_listener).
  // They are held in the room the listener lent, else in the map's own buffer; held_room_ is
  // 0 after each hand-over, so the next held change asks for room again.
  static constexpr uint32_t kHeldChanges = 128;
  NodeChange* held_ = nullptr;
  uint32_t held_count_ = 0;
  uint32_t held_room_ = 0;
  uint32_t hand_over_depth_ = 0;  // hand-overs under way (a listener that writes as it hears)
  std::array<NodeChange, kHeldChanges> own_held_;
  NodeChangedFn on_node_changed_;

  Generator generator_;
  MapStore* store_ = nullptr;
  ProtectorIndex protectors_;
  double game_time_ = 0;
  double time_of_day_ = 0.5;
  mutable uint64_t sun_epoch_counter_ = 0;
  // Scratch for the light search (no hooks run during it, so re-entrancy is not a concern).
  mutable std::vector<uint32_t> light_stamp_;
  mutable uint32_t light_gen_ = 0;
};

}  // namespace kel
