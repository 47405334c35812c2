#pragma once
// The set of active objects of one engine: players and scripted entities, their ids, the
// spatial index, the physics step and the static-data exchange with map blocks.
//
// Removal is deferred: remove() takes an object out of lookups and queries at once, and the
// instance is erased at the next safe point (the end of step(), or flush_removed() called by
// the engine after a callback when no hook is running), so it stays usable while a hook runs.
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/objects/object.hpp"
#include "platform/objects/physics.hpp"
#include "platform/objects/player.hpp"
#include "platform/objects/scripted_entity.hpp"
#include "platform/objects/spatial_index.hpp"
#include "platform/objects/static_object.hpp"
#include "platform/objects/step_log.hpp"

namespace kel {

// Engine-side hooks the script layer plugs in (all optional).
struct ObjectHooks {
  // A player is punched; true cancels the damage. `info.damage` is the computed damage.
  std::function<bool(Player& victim, Object* hitter, double time_from_last_punch,
                     const PunchInfo& info)>
      on_player_punch;
  // Modifies a player's hit point change (negative = damage); returns the change to apply.
  std::function<int(Player& player, int change, const HpChangeReason& reason)> hp_change_modifier;
  // A player's hit points went from above 0 to 0.
  std::function<void(Player& player, const HpChangeReason& reason)> on_player_death;
  // A player was right-clicked.
  std::function<void(Player& player, Object* clicker)> on_player_rightclick;
  // An exception escaped an entity hook (`where` names the hook and the entity type). When
  // unset the exception propagates to the caller.
  std::function<void(const std::string& where, std::exception_ptr error)> on_hook_error;
};

class ObjectManager {
 public:
  ObjectManager();
  ~ObjectManager();
  ObjectManager(const ObjectManager&) = delete;
  ObjectManager& operator=(const ObjectManager&) = delete;

  EntityRegistry& entity_types() { return registry_; }
  const EntityRegistry& entity_types() const { return registry_; }
  ObjectHooks& hooks() { return hooks_; }
  // The item registry player inventories use for stack maximums and aliases (may be null).
  void set_item_registry(const ItemRegistry* reg) { item_registry_ = reg; }
  const ItemRegistry* item_registry() const { return item_registry_; }

  // Players. add_player gives nullptr when a player of that name is already active.
  Player* add_player(const std::string& name, const Vec3& pos);
  // Deferred like every removal; false when no such player.
  bool remove_player(const std::string& name);
  Player* get_player_by_name(const std::string& name) const;
  // Connected players in the order they joined.
  std::vector<Player*> connected_players() const;

  // Spawns an entity of a registered type; nullptr when the type is unknown (or the entity
  // removed itself in its activate hook). The object is in lookups and radius queries before
  // its activate hook runs, and the hook has run when this returns.
  Object* spawn_entity(const std::string& name, const Vec3& pos, const std::string& staticdata = "",
                       double dtime_s = 0);

  // Weak lookup: nullptr for an id that is gone, removed or was never given.
  Object* get(uint32_t id) const;
  size_t size() const;  // active (not removed) objects
  // Every active object in ascending id order.
  std::vector<Object*> all() const;

  // Objects within r of pos (distance <= r), in ascending id order.
  std::vector<Object*> get_objects_inside_radius(const Vec3& pos, double r) const;
  void get_objects_inside_radius(const Vec3& pos, double r, std::vector<Object*>& out) const;

  // One server step: physics for every object (y, then x, then z collision for physical
  // objects; free motion for non-physical ones; attached objects follow their parent), then
  // the step hook of every entity in id order, then the removed objects are erased. Objects
  // spawned during the step are first stepped in the next one. Sleeping entities are left
  // out; one woken during the step before its turn is stepped in its turn.
  void step(double dt, const std::function<bool(const NodePos&)>& is_walkable);
  void step(double dt, const CollisionWorld& world);
  // A step with no walkable nodes anywhere (tests, or objects far from any map).
  void step(double dt) { step(dt, CollisionWorld{}); }

  // Static data of the entities whose node position lies in the 16^3 block (players never,
  // nor entities whose static_save is false), in ascending id order.
  std::vector<StaticObject> collect_static(const NodePos& block_pos);
  // collect_static of every block that holds such an entity, by block position.
  std::map<NodePos, std::vector<StaticObject>> collect_static_by_block();
  // As collect_static, and removes those entities (no death hook).
  std::vector<StaticObject> deactivate_block(const NodePos& block_pos);
  // Spawns stored entities back, each activated with its data and dtime_s. Returns the ones
  // whose type is unknown, so the caller can keep them stored.
  std::vector<StaticObject> activate_static(const std::vector<StaticObject>& list, double dtime_s);

  // Removes every entity (players stay).
  void clear_objects();

  // --- sleep -----------------------------------------------------------------------------
  // An entity whose step has nothing to do but wait may sleep: it is left out of the step,
  // costing nothing, until it wakes. It wakes when its position, motion or attachment is set,
  // it is punched, right-clicked or dies, its instance is handed out (Object::entity,
  // entity_as), a node changes or a block comes in within one of `watch` (block positions, at
  // most four: wake_block), the item registry changes, or after `wake_in` seconds of step
  // time (never when nothing). Only an awake entity at rest (no velocity, no acceleration,
  // not attached) falls asleep; false otherwise. Its on_slept hook is given the steps it
  // missed when it wakes and before it is stored, so its clocks come out as if it had been
  // stepped.
  bool sleep(Object& o, const std::vector<NodePos>& watch, std::optional<double> wake_in);
  void wake(Object& o);
  // Told when a block gets its first watcher (true) and loses its last (false), so the map can
  // report the node changes there.
  std::function<void(const NodePos& bp, bool watched)> on_watch_changed;
  // Wakes the entities watching the block (a node in it changed, or it came in).
  void wake_block(const NodePos& bp) {
    if (!watchers_.empty()) wake_watchers(bp);
  }
  // Whether any entity watches a block (else wake_block does nothing).
  bool has_watchers() const { return !watchers_.empty(); }
  size_t asleep_count() const { return asleep_count_; }

  // Erases removed objects when no hook is running; returns how many were erased.
  size_t flush_removed();

  // The block holding a node position (16^3 nodes per block).
  static NodePos block_of(const NodePos& node);

 private:
  friend class Object;
  friend class Player;
  friend class ObjectRef;

  // Runs an entity hook with the depth counter and the error hook.
  template <class F>
  void run_hook(Object& o, const char* what, F&& f);
  void mark_removed(Object& o);
  void moved(Object& o) { index_.moved(&o); }
  uint32_t next_id() { return next_id_++; }

  // Sleep (object_sleep.cpp).
  void wake(uint32_t id);
  void wake_watchers(const NodePos& bp);
  void wake_all();
  // Out of the sleep tables, without its hook (a wake-up or a removal).
  void leave_sleep(Object& o);
  // Gives a sleeping entity the steps it missed (its on_slept hook).
  void catch_up(Object& o);
  // The last step whose step hook has reached o (or would have, were it awake). Objects that
  // came during a step are first stepped in the next one.
  uint64_t steps_passed(const Object& o) const {
    return in_step_ && o.id_ > cursor_id_ && o.id_ < first_new_id_ ? step_no_ - 1 : step_no_;
  }
  // Counts the step, wakes the entities whose time came and makes the list to step.
  std::vector<Object*> begin_step(double dt);
  void check_registry();
  void take_out_of_awake(Object& o);

  EntityRegistry registry_;
  const ItemRegistry* item_registry_ = nullptr;
  ObjectHooks hooks_;
  std::unordered_map<uint32_t, std::unique_ptr<Object>> objects_;
  // Every object not yet erased, in ascending id order; erased ones leave a nullptr until
  // the list is compacted (once the holes are half of it), so an erasure costs O(1).
  std::vector<Object*> order_;
  size_t order_holes_ = 0;
  void append_to_order(Object* o) {
    o->order_slot_ = order_.size();
    order_.push_back(o);
    o->awake_slot_ = awake_.size();
    awake_.push_back(o);
  }
  void compact_order();
  std::map<std::string, uint32_t> players_;  // name -> id
  SpatialIndex index_;
  std::vector<uint32_t> pending_removal_;
  uint32_t next_id_ = 1;
  int hook_depth_ = 0;

  // Objects to step, in id order; ones that fell asleep or were erased leave a nullptr.
  std::vector<Object*> awake_;
  size_t awake_holes_ = 0;
  // Woken since the last step began (ids, any order): they join awake_ then.
  std::vector<uint32_t> woken_;
  // Woken during the step before their turn (ids, a min-heap): stepped in their turn.
  std::vector<uint32_t> late_;
  // Sleeping entities by watched block.
  std::unordered_map<NodePos, std::vector<Object*>, NodePosHash> watchers_;
  struct WakeTime {
    double at;  // on the step clock
    uint32_t id;
    uint32_t serial;
    bool operator>(const WakeTime& o) const { return at > o.at; }
  };
  std::vector<WakeTime> wake_times_;         // a min-heap; entries of ended sleeps linger
  std::map<uint64_t, size_t> sleep_starts_;  // Sleep::through -> sleepers
  size_t asleep_count_ = 0;
  StepLog step_log_;
  uint64_t step_no_ = 0;       // steps begun
  double clock_ = 0;           // their lengths summed
  bool in_step_ = false;       // from the step's start until its last step hook
  uint32_t cursor_id_ = 0;     // the object whose step hook runs or ran last in this step
  uint32_t first_new_id_ = 0;  // objects from this id on came during the step
  uint64_t registry_generation_ = 0;
};

template <class F>
void ObjectManager::run_hook(Object& o, const char* what, F&& f) {
  ++hook_depth_;
  try {
    f();
  } catch (...) {
    --hook_depth_;
    if (!hooks_.on_hook_error) throw;
    hooks_.on_hook_error(std::string(what) + " of " + o.entity_name(), std::current_exception());
    return;
  }
  --hook_depth_;
}

}  // namespace kel
