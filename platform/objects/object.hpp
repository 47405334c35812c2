#pragma once
// Objects of the world: the common base of players and scripted entities.
//
// An object belongs to an ObjectManager, which gives it its id (never reused), keeps it in the
// spatial index and erases it at a safe point after remove(): until then the instance stays
// usable, so a hook that removes its own object may go on reading and writing it.
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/vector.hpp"
#include "platform/items/item_def.hpp"  // ToolCapabilities
#include "platform/objects/object_properties.hpp"

namespace kel {

class ObjectManager;
class Player;
class ScriptedEntity;

// Ratings may be fractional and negative (worn armour sets fleshy = 100 - level).
using ArmorGroups = std::map<std::string, double>;

// Passed to the entity's punch hook and the player-punch hook.
struct PunchInfo {
  ToolCapabilities caps;  // the puncher's tool capabilities (full_punch_interval, damage_groups)
  std::optional<Vec3> dir;
  int damage = 0;  // the damage the engine would apply (armour groups and punch interval applied)
};

// Why hit points change; `object` is the puncher for "punch".
struct HpChangeReason {
  std::string type = "set_hp";  // "set_hp", "punch", "fall", "node_damage", "drown", "respawn"
  class Object* object = nullptr;
};

struct Attachment {
  uint32_t parent = 0;
  std::string bone;
  Vec3 offset;    // in tenths of a node, as the client attachment format counts (0, 11, -3)
  Vec3 rotation;  // degrees, display only
};

struct Animation {
  double frame_start = 1, frame_end = 1;
  double speed = 15;
  double blend = 0;
  bool loop = true;
  bool operator==(const Animation&) const = default;
};

// The damage of a punch with `caps` after `time_from_last_punch` on an object with `armor`:
// per damage group, value x (interval fraction, 0..1) x armour of that group / 100, summed with
// truncation toward zero; an object with `immortal` takes none. A negative armour rating gives
// a negative figure; the punch applies only damage above 0, so a hit never heals.
int punch_damage(const ArmorGroups& armor, const ToolCapabilities& caps,
                 double time_from_last_punch);

// Only the manager makes objects: its key opens the constructors, which stay public so that
// std::make_unique can call them.
class ObjectKey {
  friend class ObjectManager;
  ObjectKey() = default;
};

class Object {
 public:
  Object(ObjectKey key, ObjectManager& manager, uint32_t id, const Vec3& pos);
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;
  virtual ~Object();

  uint32_t id() const { return id_; }
  ObjectManager& manager() const { return *manager_; }

  virtual bool is_player() const { return false; }
  Player* as_player();
  const Player* as_player() const;
  // "" for objects that are not players.
  virtual std::string get_player_name() const { return ""; }

  // The scripted instance (nullptr for players) and its type name ("" for players). Handing
  // out the instance wakes a sleeping entity: the caller may read or change its fields.
  ScriptedEntity* entity() const {
    wake_if_asleep();
    return entity_.get();
  }
  const std::string& entity_name() const { return entity_name_; }
  template <class T>
  T* entity_as() const {
    return dynamic_cast<T*>(entity());
  }
  // Whether the entity sleeps: it is left out of the step until something wakes it
  // (ObjectManager::sleep).
  bool is_asleep() const { return sleep_.asleep; }

  // Motion. Non-finite values are ignored. set_pos moves at once ("without interpolation");
  // attached children follow.
  Vec3 get_pos() const { return pos_; }
  void set_pos(const Vec3& p);
  void move_to(const Vec3& p) { set_pos(p); }
  Vec3 get_velocity() const { return velocity_; }
  void set_velocity(const Vec3& v);
  void add_velocity(const Vec3& v) { set_velocity(velocity_ + v); }
  Vec3 get_acceleration() const { return acceleration_; }
  void set_acceleration(const Vec3& a);
  double get_yaw() const { return yaw_; }
  void set_yaw(double yaw);

  const ObjectProperties& properties() const { return props_; }
  ObjectProperties& properties() { return props_; }
  void set_properties(const ObjectProperties& p) { props_ = p; }

  const ArmorGroups& get_armor_groups() const { return armor_; }
  void set_armor_groups(ArmorGroups groups) { armor_ = std::move(groups); }
  bool is_immortal() const;

  int get_hp() const { return hp_; }
  // Players: through the manager's hp-change modifier, clamped to 0..hp_max; a dead player's
  // hit points stay 0 until Player::respawn. Entities: clamped to 0..65535; reaching 0 runs
  // the death hook once and removes the object. Death fires on the change from above 0 to 0,
  // never while a death is being handled.
  virtual void set_hp(int hp, const HpChangeReason& reason = {});

  // Deferred removal: the object leaves queries and lookups at once and is erased at the next
  // safe point; no further hooks run for it.
  void remove();
  bool is_removed() const { return removed_; }

  // Attachment to another object; false (and nothing changes) when the parent is unknown, is
  // this object or is attached (directly or not) to it. The child's position is the parent's
  // position plus offset / 10; it ignores its own velocity and acceleration while attached.
  bool set_attach(uint32_t parent, std::string bone = "", Vec3 offset = {}, Vec3 rotation = {});
  void set_detach();
  // The attachment, when the parent still exists.
  std::optional<Attachment> get_attach() const;
  const std::vector<uint32_t>& children() const { return children_; }

  // Punch by `puncher` (may be nullptr or a non-player). Entities: the punch hook runs with the
  // computed damage; unless it answers true the damage is applied. Players: the manager's
  // player-punch hook runs; unless it answers true a damage above 0 is applied with reason
  // "punch" (a negative armour rating never makes a hit heal).
  // Returns the computed damage.
  int punch(Object* puncher, double time_from_last_punch, const ToolCapabilities& caps,
            std::optional<Vec3> dir = std::nullopt);
  // Right click by `clicker`: the entity's right-click hook, or the manager's player hook.
  void right_click(Object* clicker);

  void set_animation(const Animation& a) { animation_ = a; }
  const Animation& get_animation() const { return animation_; }

 protected:
  int hp_ = 10;
  bool in_death_ = false;

 private:
  friend class ObjectManager;
  friend class SpatialIndex;
  void follow_parent();
  void wake_if_asleep() const;

  // Sleep bookkeeping (ObjectManager::sleep).
  struct Sleep {
    static constexpr size_t kMaxWatch = 4;
    bool asleep = false;
    uint32_t serial = 0;   // tells a current wake-up time from one of an earlier sleep
    uint64_t through = 0;  // the last step whose length the entity has had
    std::array<NodePos, kMaxWatch> blocks{};
    std::array<size_t, kMaxWatch> slots{};
    size_t watched = 0;
  };

  ObjectManager* manager_;
  uint32_t id_;
  Vec3 pos_, velocity_, acceleration_;
  double yaw_ = 0;
  ObjectProperties props_;
  ArmorGroups armor_{{"fleshy", 100}};
  std::optional<Attachment> attach_;
  std::vector<uint32_t> children_;
  Animation animation_;
  bool removed_ = false;
  std::string entity_name_;
  std::unique_ptr<ScriptedEntity> entity_;
  // Spatial index slot.
  bool indexed_ = false;
  NodePos cell_;
  size_t cell_slot_ = 0;
  // Place in the manager's id-ordered list, so an erasure needs no pass over the list.
  size_t order_slot_ = 0;
  // Place in the manager's list of objects to step (kNotAwake when not in it), the last step
  // that ran its step hook, and its sleep.
  static constexpr size_t kNotAwake = SIZE_MAX;
  size_t awake_slot_ = kNotAwake;
  uint64_t last_step_ = 0;
  Sleep sleep_;
};

// A weak handle: keeps an id, never a pointer, so a gone object is simply nullptr.
class ObjectRef {
 public:
  ObjectRef() = default;
  ObjectRef(const Object* o);  // NOLINT: implicit by design
  Object* get() const;
  explicit operator bool() const { return get() != nullptr; }
  uint32_t id() const { return id_; }

 private:
  ObjectManager* manager_ = nullptr;
  uint32_t id_ = 0;
};

}  // namespace kel
