/*
 * Carries out what a single object does to itself: taking damage, moving, hanging on another
 * object, dying. The manager takes part throughout: it is told of new positions, runs the entity
 * hooks and receives the removal. An attachment is kept on both sides, as attach_ in the child and
 * as an id in the parent's children_, and the two must change together. A punch computes its
 * damage, lets the hook decide, and then goes through set_hp, which may end in death and removal.
 */
#include "platform/objects/object.hpp"

#include <algorithm>
#include <cmath>

#include "platform/objects/object_manager.hpp"

namespace kel {
namespace {
bool finite(const Vec3& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}
}  // namespace

// Truncation happens after each group, not once at the end: two groups adding 1.5 each give 1,
// then 2.5 cut to 2. A value of 5 at half the interval against armour 50 is 1.25, so 1.
int punch_damage(const ArmorGroups& armor, const ToolCapabilities& caps,
                 double time_from_last_punch) {
  if (auto it = armor.find("immortal"); it != armor.end() && it->second != 0) return 0;
  double mult = 1;
  // An interval of zero or less means full strength at any time, and so does a quotient that is
  // not finite; a negative time is clamped to no damage.
  if (caps.full_punch_interval > 0) mult = time_from_last_punch / caps.full_punch_interval;
  if (!std::isfinite(mult)) mult = 1;
  mult = std::clamp(mult, 0.0, 1.0);
  int damage = 0;
  for (const auto& [group, value] : caps.damage_groups) {
    auto it = armor.find(group);
    if (it == armor.end()) continue;
    // Armour ratings are unbounded; keep the sum inside what an int holds.
    const double sum = std::clamp(damage + value * mult * it->second / 100.0, -1e9, 1e9);
    damage = static_cast<int>(sum);
  }
  return damage;
}

Object::Object(ObjectKey, ObjectManager& manager, uint32_t id, const Vec3& pos)
    : manager_(&manager), id_(id), pos_(pos) {}

Object::~Object() = default;

Player* Object::as_player() { return is_player() ? static_cast<Player*>(this) : nullptr; }
const Player* Object::as_player() const {
  return is_player() ? static_cast<const Player*>(this) : nullptr;
}

void Object::wake_if_asleep() const {
  if (sleep_.asleep) manager_->wake(id_);
}

void Object::set_pos(const Vec3& p) {
  if (!finite(p)) return;
  wake_if_asleep();
  pos_ = p;
  manager_->moved(*this);
  if (!children_.empty()) follow_parent();
}

void Object::follow_parent() {
  // Called on a parent: puts each child at the parent's position plus its offset.
  for (uint32_t cid : children_) {
    auto it = manager_->objects_.find(cid);
    if (it == manager_->objects_.end()) continue;
    Object& c = *it->second;
    // A listed id counts only while that child still names this object as its parent.
    if (!c.attach_ || c.attach_->parent != id_) continue;
    // An offset of (0, 11, -3) puts the child 1.1 above the parent and 0.3 towards negative z; the
    // parent's yaw plays no part.
    c.pos_ = pos_ + c.attach_->offset * 0.1;
    manager_->moved(c);
    // The recursion ends because set_attach refuses cycles.
    if (!c.children_.empty()) c.follow_parent();
  }
}

void Object::set_velocity(const Vec3& v) {
  wake_if_asleep();
  if (finite(v)) velocity_ = v;
}
void Object::set_acceleration(const Vec3& a) {
  wake_if_asleep();
  if (finite(a)) acceleration_ = a;
}
void Object::set_yaw(double yaw) {
  if (std::isfinite(yaw)) yaw_ = yaw;
}

bool Object::is_immortal() const {
  auto it = armor_.find("immortal");
  return it != armor_.end() && it->second != 0;
}

void Object::set_hp(int hp, const HpChangeReason& reason) {
  if (removed_) return;
  const int old = hp_;
  hp_ = std::clamp(hp, 0, 65535);
  if (old > 0 && hp_ == 0 && !in_death_) {
    wake_if_asleep();
    // Raised while the hook runs, so hit points changed inside on_death cannot start a second
    // death. The object is removed afterwards even if the hook gave it hit points again.
    in_death_ = true;
    set_detach();
    Object* killer = reason.type == "punch" ? reason.object : nullptr;
    if (entity_) manager_->run_hook(*this, "on_death", [&] { entity_->on_death(killer); });
    in_death_ = false;
    remove();
  }
}

void Object::remove() { manager_->mark_removed(*this); }

bool Object::set_attach(uint32_t parent, std::string bone, Vec3 offset, Vec3 rotation) {
  if (removed_ || parent == id_) return false;
  Object* p = manager_->get(parent);
  if (!p) return false;
  wake_if_asleep();
  // Refuse cycles: the new parent must not hang (directly or not) on this object.
  for (Object* q = p; q && q->attach_;) {
    if (q->attach_->parent == id_) return false;
    q = manager_->get(q->attach_->parent);
  }
  // The old attachment is dropped only after all checks have passed, so a refused call leaves it
  // as it was.
  set_detach();
  attach_ = Attachment{parent, std::move(bone), finite(offset) ? offset : Vec3{},
                       finite(rotation) ? rotation : Vec3{}};
  p->children_.push_back(id_);
  pos_ = p->pos_ + attach_->offset * 0.1;
  manager_->moved(*this);
  if (!children_.empty()) follow_parent();
  return true;
}

void Object::set_detach() {
  if (!attach_) return;
  auto it = manager_->objects_.find(attach_->parent);
  if (it != manager_->objects_.end()) {
    auto& ch = it->second->children_;
    ch.erase(std::remove(ch.begin(), ch.end(), id_), ch.end());
  }
  attach_.reset();
}

std::optional<Attachment> Object::get_attach() const {
  // A parent marked for removal no longer resolves, so the attachment reads as absent even before
  // attach_ itself is cleared.
  if (!attach_ || !manager_->get(attach_->parent)) return std::nullopt;
  return attach_;
}

int Object::punch(Object* puncher, double time_from_last_punch, const ToolCapabilities& caps,
                  std::optional<Vec3> dir) {
  if (removed_) return 0;
  wake_if_asleep();
  PunchInfo info{caps, dir, punch_damage(armor_, caps, time_from_last_punch)};
  bool handled = false;
  if (Player* pl = as_player()) {
    if (manager_->hooks_.on_player_punch)
      handled = manager_->hooks_.on_player_punch(*pl, puncher, time_from_last_punch, info);
    // removed_ is tested again because the hook may have removed the object.
    if (!handled && info.damage > 0 && !removed_)
      set_hp(hp_ - info.damage, HpChangeReason{"punch", puncher});
  } else if (entity_) {
    manager_->run_hook(*this, "on_punch",
                       [&] { handled = entity_->on_punch(puncher, time_from_last_punch, info); });
    if (!handled && info.damage > 0 && !removed_)
      set_hp(hp_ - info.damage, HpChangeReason{"punch", puncher});
  }
  return info.damage;
}

void Object::right_click(Object* clicker) {
  if (removed_) return;
  wake_if_asleep();
  if (Player* pl = as_player()) {
    if (manager_->hooks_.on_player_rightclick) manager_->hooks_.on_player_rightclick(*pl, clicker);
  } else if (entity_) {
    manager_->run_hook(*this, "on_rightclick", [&] { entity_->on_rightclick(clicker); });
  }
}

ObjectRef::ObjectRef(const Object* o)
    : manager_(o ? &o->manager() : nullptr), id_(o ? o->id() : 0) {}

// The id is looked up on each call, so a removed object gives nullptr at once. The manager is held
// as a plain pointer and must outlive the handle.
Object* ObjectRef::get() const { return manager_ ? manager_->get(id_) : nullptr; }

}  // namespace kel
