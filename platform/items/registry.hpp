#pragma once
// The definitions registry: items of every kind by name, aliases, group queries, and the
// content-id table that lets the map store nodes as 16-bit ids.
//
// - The hand is the item with the empty name; a bare hand (type none) is registered at start
//   and a later registration of "" replaces it.
// - "air" (content id 0) is registered at start: buildable_to, not walkable, not pointable, not
//   diggable, sunlight_propagates, paramtype "light", drops nothing (a drop table without items).
// - "ignore" (content id 1) stands for positions that are not loaded. It has a content id but
//   no definition: get("ignore") is nullptr.
// - A later registration of the same name replaces the definition in place, so pointers from
//   get() stay valid and see the new fields. Registering a name removes an alias of that name;
//   an alias of a registered name is ignored.
// - Aliases are resolved wherever a name is read (get, group query, content ids for writes).
//   Chains are followed up to 16 steps; the first registered name on the way ends the chain.
// - Content ids: any node name may get an id, registered or not (a stored world can hold nodes
//   whose mod is gone); ids are given in order of first use. The id table is a cache that
//   may grow from const methods (it is not part of the definitions).
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/items/item_def.hpp"

namespace kel {

using content_t = uint16_t;
constexpr content_t CONTENT_AIR = 0;
constexpr content_t CONTENT_IGNORE = 1;

constexpr int LIGHT_MAX = 14;  // brightest artificial light
constexpr int LIGHT_SUN = 15;  // full sunlight

// Per-content facts the map reads on its hot paths (no name lookups).
struct ContentFeatures {
  const ItemDef* def = nullptr;  // the node definition; nullptr for unknown names and ignore
  bool walkable = false;
  bool sunlight_propagates = false;  // sunlight goes down through it undiminished
  bool light_propagates = false;     // light spreads through it (paramtype "light" or the above)
  uint8_t light_source = 0;          // 0..LIGHT_MAX
  // Any of on_destruct, after_destruct, on_construct: a write of a node without them needs
  // no look at its definition.
  bool write_hooks = false;
};

// Told at once whenever the registry's write_ids_epoch changes, so a holder of write tables
// (a map) need not compare epochs at every write.
class WriteIdsWatcher {
 public:
  virtual void write_ids_changed() = 0;

 protected:
  ~WriteIdsWatcher() = default;
};

class ItemRegistry {
 public:
  ItemRegistry();
  ItemRegistry(const ItemRegistry&) = delete;
  ItemRegistry& operator=(const ItemRegistry&) = delete;

  // Stores the definition under def.name (kind taken from def.type). Returns the stored record.
  const ItemDef& register_item(ItemDef def);
  const ItemDef& register_node(ItemDef def);       // type := node
  const ItemDef& register_craftitem(ItemDef def);  // type := craft
  const ItemDef& register_tool(ItemDef def);       // type := tool
  // Changes a registered definition in place; false when the name is not registered.
  bool override_item(const std::string& name, const std::function<void(ItemDef&)>& change);
  bool unregister_item(const std::string& name);

  void register_alias(const std::string& alias, const std::string& target);
  // register_alias keeps an existing alias; this one replaces it. Both ignore an alias whose
  // name is a registered item.
  void register_alias_force(const std::string& alias, const std::string& target);
  const std::unordered_map<std::string, std::string>& aliases() const { return aliases_; }

  std::string resolve_alias(const std::string& name) const;
  // nullptr when unknown (after alias resolution). "" is the hand.
  const ItemDef* get(const std::string& name) const;
  const ItemDef* get_node_def(const std::string& name) const;  // type node only
  bool is_known(const std::string& name) const { return get(name) != nullptr; }
  int get_item_group(const std::string& name, const std::string& group) const;
  // Definitions in registration order (a replaced definition keeps its place).
  std::vector<const ItemDef*> all() const;
  size_t size() const { return defs_.size(); }
  // Grows with every change of definitions or aliases, so caches built from names (the craft
  // index) know when to rebuild.
  uint64_t generation() const { return generation_; }

  // --- content ids -------------------------------------------------------------------------
  // Id of the name as stored (no alias resolution); assigns a new id to a new name.
  content_t get_content_id(const std::string& name) const;
  // Id for writing: aliases resolved first. Cached per name, so one hash lookup.
  content_t content_id_for_write(const std::string& name) const;
  // Changes whenever a name may map to another id for writing (registrations, aliases), an
  // id's features may change (overrides) or a new id is given, so callers may keep their own
  // name-to-id memo and tables of features while it stays the same.
  uint64_t write_ids_epoch() const { return write_ids_epoch_; }
  // A watcher (not owned) stops watching before it goes; it must not call the registry back.
  void watch_write_ids(WriteIdsWatcher* w) const { write_ids_watchers_.push_back(w); }
  void unwatch_write_ids(WriteIdsWatcher* w) const { std::erase(write_ids_watchers_, w); }
  // Id when the name already has one.
  std::optional<content_t> find_content_id(const std::string& name) const;
  // The reference stays valid while the registry lives (new ids never move old names).
  const std::string& content_name(content_t id) const { return *name_of_id_[id]; }
  size_t content_count() const { return features_.size(); }  // one entry per id
  const ContentFeatures& features(content_t id) const { return features_[id]; }
  const ItemDef* node_def(content_t id) const { return features_[id].def; }
  // Content ids of all node names given; "group:g" (several groups "group:a,b" all required)
  // selects every registered node in the group(s). Unknown names still get an id.
  std::vector<content_t> content_ids_for(const std::vector<std::string>& names) const;

  // The rail connection group of a rail kind's name: rails of one group connect to each other.
  // Numbers from 1 in order of first use, the same for a name every time.
  int raillike_group(const std::string& name);

 private:
  const ItemDef& store(ItemDef def);
  void refresh_features(const std::string& name);
  ContentFeatures make_features(const std::string& name) const;
  void forget_write_ids() {
    write_ids_.clear();
    new_write_ids_epoch();
  }
  void new_write_ids_epoch() const {
    ++write_ids_epoch_;
    for (WriteIdsWatcher* w : write_ids_watchers_) w->write_ids_changed();
  }

  std::unordered_map<std::string, std::unique_ptr<ItemDef>> defs_;
  std::vector<std::string> order_;
  std::unordered_map<std::string, std::string> aliases_;
  std::unordered_map<std::string, int> raillike_groups_;
  uint64_t generation_ = 0;

  mutable std::unordered_map<std::string, content_t> ids_;
  mutable std::unordered_map<std::string, content_t> write_ids_;  // alias-resolved cache
  mutable uint64_t write_ids_epoch_ = 0;
  mutable std::deque<std::string> id_names_;  // a deque: content_name references stay valid
  // The same names by id in one array: a read's name costs one load, not a deque's arithmetic.
  mutable std::vector<const std::string*> name_of_id_;
  mutable std::vector<WriteIdsWatcher*> write_ids_watchers_;
  mutable std::vector<ContentFeatures> features_;
};

}  // namespace kel
