#pragma once
// The dropped-item entity "__builtin:item": an item stack lying in the world. It falls, rests,
// merges with resting items of the same kind, is picked up by a punch and expires after its
// time to live.
//
// Other code (the drop code, carts) reads and writes the public fields through
// object.entity_as<ItemEntity>().
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/api/engine_api.hpp"

namespace builtin::game {

inline constexpr const char* kItemEntityName = "__builtin:item";
// Time to live in seconds when the setting "item_entity_ttl" is unset or not a number.
inline constexpr double kDefaultItemEntityTtl = 86400;

// Resting items by item name, then node position, so a landing item looks only at resting
// items of its own kind around it: one name and a few cells are looked up, however many items
// of other kinds rest there (k items landing in one place cost about k, not k^2).
struct RestingItems {
  struct NameHash {
    using is_transparent = void;
    size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
  };
  // Object ids by node position, in no particular order.
  using Cells = std::unordered_map<kel::NodePos, std::vector<uint32_t>, kel::NodePosHash>;
  std::unordered_map<std::string, Cells, NameHash, std::equal_to<>> by_name;

  void add(const std::string& name, kel::NodePos cell, uint32_t id) {
    by_name[name][cell].push_back(id);
  }
  void remove(const std::string& name, kel::NodePos cell, uint32_t id);
  // The cells of a name; null when no item of that name rests.
  const Cells* find(std::string_view name) const {
    const auto it = by_name.find(name);
    return it == by_name.end() ? nullptr : &it->second;
  }
};

// Module state, one per engine (api.table<ItemEntityTable>()): filled once while the module
// loads, so no step reads the settings.
struct ItemEntityTable {
  double default_ttl = kDefaultItemEntityTtl;  // 0 or less: items never expire
  // Shared with every item, so an item destroyed after the table still finds it.
  std::shared_ptr<RestingItems> resting = std::make_shared<RestingItems>();
};

class ItemEntity : public kel::ScriptedEntity {
 public:
  explicit ItemEntity(kel::EngineApi& api);
  ~ItemEntity() override;
  ItemEntity(const ItemEntity&) = delete;
  ItemEntity& operator=(const ItemEntity&) = delete;

  // The carried stack as an item string; "" is no item.
  std::string itemstring;
  // True while the item moves under gravity, false while it rests (or waits over an unloaded
  // place).
  bool physical_state = true;
  // Seconds since the item came into the world, time stored with the map included.
  double age = 0;
  // The item's own time to live; nothing means the setting's value.
  std::optional<double> ttl;
  // Kept and stored for other code; the entity never reads it.
  std::optional<kel::Value> always_collect;
  // The player who threw it.
  std::optional<std::string> dropped_by;

  // Carries the stack and looks like it. A stack above its maximum keeps the maximum here and
  // the surplus lies beside it as further dropped items, with the same wear and metadata.
  void set_item(std::string_view item);
  // Merges this item (carrying own_stack) into the resting item `other`. True when all of it
  // went in and this object was removed; on an overflow the other item is filled up, this one
  // keeps the rest, and the answer is false.
  bool try_merge_with(const kel::ItemStack& own_stack, kel::Object& other_object,
                      ItemEntity& other);

  // The carried stack (the empty stack for "" or an unreadable text).
  kel::ItemStack stack() const;

  void on_activate(const std::string& staticdata, double dtime_s) override;
  void on_step(double dtime) override;
  bool on_punch(kel::Object* puncher, double time_from_last_punch,
                const kel::PunchInfo& info) override;
  std::string get_staticdata() override;
  void on_slept(const kel::SleptSteps& slept) override;

 private:
  // A resting item whose next step would change nothing sleeps (not stepped) until something
  // could change that: a node change in or a block coming in at its node's block or the one
  // below, its motion, position or fields set through its instance, a punch, or the approach
  // of the end of its time to live. Its age comes out as if it had been stepped.
  void sleep_until_disturbed(kel::NodePos cell, kel::NodePos below_pos);
  // Comes to rest, after trying to merge when `merge`; true when it merged away.
  bool come_to_rest(bool merge);
  void set_resting(bool resting);
  bool merge_with_resting_items();
  // Keeps this item's entry in the resting index up to date (in it only while resting).
  void update_resting_entry();
  void drop_resting_entry();

  kel::EngineApi& api_;
  double default_ttl_;  // the module's value when this instance was made
  std::shared_ptr<RestingItems> resting_;
  // What the entry was made from (the item string and the node position), when there is one.
  std::optional<std::pair<std::string, kel::NodePos>> entry_from_;
  std::string entry_name_;  // the entry's item name and cell
  kel::NodePos entry_cell_;
  uint32_t entry_id_ = 0;
};

// The item as a stack, from an item string (aliases resolved, counts kept as written, so a
// stack above its maximum survives to be split) or from an item table.
kel::ItemStack to_item_stack(const kel::EngineApi& api, std::string_view itemstring);
kel::ItemStack item_stack_from_table(const kel::EngineApi& api, const kel::Value& table);

// A dropped item at pos carrying the stack (an item table goes through
// item_stack_from_table); nothing when the engine adds no object (the caller still holds the
// item then) or the stack is empty.
kel::Object* spawn_item(kel::EngineApi& api, kel::Vec3 pos, const kel::ItemStack& item);
kel::Object* spawn_item(kel::EngineApi& api, kel::Vec3 pos, std::string_view itemstring);

// Reads "item_entity_ttl" and registers the entity type: step 6 of the server load order.
void load_item_entity(kel::EngineApi& api);

}  // namespace builtin::game
