#pragma once
// A connected player's object.
#include <string>

#include "platform/items/inventory.hpp"
#include "platform/objects/object.hpp"

namespace kel {

struct PlayerControls {
  bool up = false, down = false, left = false, right = false;
  bool jump = false, aux1 = false, sneak = false;
  bool dig = false, place = false, zoom = false;
};

// Factors on the player's movement (base 1); the last writer wins.
struct PhysicsOverride {
  double speed = 1, jump = 1, gravity = 1;
  bool sneak = true, sneak_glitch = false, new_move = true;
  bool operator==(const PhysicsOverride&) const = default;
};

class Player : public Object {
 public:
  static constexpr int kDefaultHpMax = 20;
  static constexpr int kDefaultBreathMax = 11;

  Player(ObjectKey key, ObjectManager& manager, uint32_t id, std::string name, const Vec3& pos);

  bool is_player() const override { return true; }
  std::string get_player_name() const override { return name_; }
  const std::string& name() const { return name_; }

  void set_hp(int hp, const HpChangeReason& reason = {}) override;
  bool is_dead() const { return hp_ == 0; }
  // Brings a dead (or living) player back with full hit points (or `hp`) and full breath.
  void respawn(std::optional<int> hp = std::nullopt);
  // The hit points kept from an earlier session (clamped to 0..hp_max): no change is
  // reported, so nothing counts as damage, and a player stored dead is dead without dying.
  void restore_hp(int hp);

  int get_breath() const { return breath_; }
  // Clamped to 0..breath_max.
  void set_breath(int breath);

  // Look angles in radians. The horizontal angle is in the entity-yaw convention (0 faces +z,
  // growing counter-clockwise seen from above, so pi/2 faces -x); pitch > 0 looks down.
  double get_look_horizontal() const { return look_horizontal_; }
  double get_look_vertical() const { return look_vertical_; }
  void set_look_horizontal(double a) { look_horizontal_ = a; }
  void set_look_vertical(double a) { look_vertical_ = a; }
  // The older "look yaw" = horizontal + pi/2, so that look yaw - pi/2 is the entity yaw facing
  // along the look direction (boats rely on this).
  double get_look_yaw() const;
  double get_look_pitch() const { return -look_vertical_; }
  // A unit vector along the look direction.
  Vec3 get_look_dir() const;
  // The eye position: the feet position raised by the eye height.
  Vec3 get_eye_pos() const;

  const PlayerControls& get_player_control() const { return controls_; }
  void set_player_control(const PlayerControls& c) { controls_ = c; }

  const PhysicsOverride& get_physics_override() const { return physics_; }
  void set_physics_override(const PhysicsOverride& p) { physics_ = p; }

  const std::string& get_inventory_formspec() const { return inventory_formspec_; }
  void set_inventory_formspec(std::string f) { inventory_formspec_ = std::move(f); }

  // The player's inventory: "main" (32 slots, the first hotbar_size form the hotbar), "craft"
  // (9, width 3), "craftpreview" (1) and "craftresult" (1); mods add lists ("armor", ...).
  Inventory& inventory() { return inventory_; }
  const Inventory& inventory() const { return inventory_; }
  // The stack in the wielded slot of "main" (the empty stack when there is none).
  ItemStack get_wielded_item() const;
  // Writes the wielded slot; false when "main" has no such slot.
  bool set_wielded_item(ItemStack stack);
  // Takes the whole wielded stack out of the hand, leaving the slot empty (a punishment that
  // drops it). The engine does not write a hook's stack back into a slot taken from while
  // the hook ran, so what was taken is never handed back as well: wielded_takes() counts.
  ItemStack take_wielded_item();
  uint64_t wielded_takes() const { return wielded_takes_; }
  static constexpr const char* kWieldList = "main";

  // The selected hotbar slot, 0-based into the "main" list (0..7 with the default hotbar).
  int get_wield_index() const { return wield_index_; }
  void set_wield_index(int i);
  int hotbar_size() const { return hotbar_size_; }
  void set_hotbar_size(int n);

 private:
  friend class ObjectManager;

  std::string name_;
  Inventory inventory_;
  int breath_ = kDefaultBreathMax;
  double look_horizontal_ = 0, look_vertical_ = 0;
  PlayerControls controls_;
  PhysicsOverride physics_;
  std::string inventory_formspec_;
  int wield_index_ = 0;
  int hotbar_size_ = 8;
  uint64_t wielded_takes_ = 0;
};

// Whether the object is a player holding the sneak key; other objects never sneak.
inline bool is_sneaking(const Object* o) {
  const Player* p = o ? o->as_player() : nullptr;
  return p && p->get_player_control().sneak;
}

}  // namespace kel
