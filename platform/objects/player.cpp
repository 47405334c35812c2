/*
 * Sets up a player's properties and inventory lists and applies the rules for hit points, breath,
 * wielding and looking. set_hp runs the manager's hooks for a change and for death, while respawn
 * and restore_hp write the value directly and can therefore lift it from 0, where set_hp does
 * nothing. The wield index picks the stack that the wielded-item methods work on.
 */
#include "platform/objects/player.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/objects/object_manager.hpp"

namespace kel {

Player::Player(ObjectKey key, ObjectManager& manager, uint32_t id, std::string name,
               const Vec3& pos)
    : Object(key, manager, id, pos), name_(std::move(name)) {
  ObjectProperties& p = properties();
  p.hp_max = kDefaultHpMax;
  p.breath_max = kDefaultBreathMax;
  p.physical = true;
  p.collisionbox = {-0.3, 0.0, -0.3, 0.3, 1.77, 0.3};
  p.selectionbox = p.collisionbox;
  p.visual = "upright_sprite";
  p.textures = {"player.png", "player_back.png"};
  p.makes_footstep_sound = true;
  p.eye_height = 1.625;
  hp_ = kDefaultHpMax;
  inventory_.set_registry(manager.item_registry());
  inventory_.set_size("main", 32);
  inventory_.set_size("craft", 9);
  inventory_.set_width("craft", 3);
  inventory_.set_size("craftpreview", 1);
  inventory_.set_size("craftresult", 1);
}

ItemStack Player::get_wielded_item() const {
  return inventory_.get_stack(kWieldList, static_cast<size_t>(wield_index_));
}

bool Player::set_wielded_item(ItemStack stack) {
  return inventory_.set_stack(kWieldList, static_cast<size_t>(wield_index_), std::move(stack));
}

ItemStack Player::take_wielded_item() {
  ItemStack taken = get_wielded_item();
  if (taken.empty()) return taken;
  set_wielded_item(ItemStack{});
  // Counts only takes that yielded something; an empty hand returned earlier.
  ++wielded_takes_;
  return taken;
}

void Player::set_hp(int hp, const HpChangeReason& reason) {
  if (is_removed() || hp_ == 0) return;  // a dead player's hit points wait for respawn
  int64_t change = int64_t(hp) - hp_;
  ObjectHooks& h = manager().hooks();
  if (change != 0 && h.hp_change_modifier)
    change = h.hp_change_modifier(*this, static_cast<int>(change), reason);
  // hp_ is read after the modifier has run, and the sum is 64-bit so a huge change cannot overflow
  // before the clamp. At 20, set_hp(14) asks for -6; a modifier returning -3 gives 17.
  const int target =
      static_cast<int>(std::clamp<int64_t>(hp_ + change, 0, std::max(0, properties().hp_max)));
  if (target == hp_) return;
  const int old = hp_;
  hp_ = target;
  // The flag keeps the death hook from nesting if that hook respawns the player and kills them
  // again.
  if (old > 0 && hp_ == 0 && !in_death_) {
    in_death_ = true;
    if (h.on_player_death) {
      try {
        h.on_player_death(*this, reason);
      } catch (...) {
        in_death_ = false;
        throw;
      }
    }
    in_death_ = false;
  }
}

void Player::respawn(std::optional<int> hp) {
  hp_ = std::clamp(hp.value_or(properties().hp_max), 0, std::max(0, properties().hp_max));
  breath_ = std::max(0, properties().breath_max);
}

void Player::restore_hp(int hp) { hp_ = std::clamp(hp, 0, std::max(0, properties().hp_max)); }

void Player::set_breath(int breath) {
  breath_ = std::clamp(breath, 0, std::max(0, properties().breath_max));
}

double Player::get_look_yaw() const { return look_horizontal_ + std::numbers::pi / 2; }

Vec3 Player::get_look_dir() const {
  const double h = look_horizontal_, p = look_vertical_;
  // Angles of 0 look along +z, and a positive vertical angle looks down.
  return {-std::sin(h) * std::cos(p), -std::sin(p), std::cos(h) * std::cos(p)};
}

Vec3 Player::get_eye_pos() const { return get_pos() + Vec3{0, properties().eye_height, 0}; }

void Player::set_wield_index(int i) {
  if (i >= 0 && i < hotbar_size_) wield_index_ = i;
}

void Player::set_hotbar_size(int n) {
  if (n < 1) return;
  hotbar_size_ = n;
  // Keeps the index inside the hotbar: shrinking to 4 with index 6 selects 3.
  if (wield_index_ >= n) wield_index_ = n - 1;
}

}  // namespace kel
