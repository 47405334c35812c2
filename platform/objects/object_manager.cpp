/*
 * Owns the objects, finds them by id, name or place, and steps them. A new object enters the
 * table, the ordered list and the spatial index before its activation hook runs. A step first
 * moves the objects and then runs the step hooks in id order. Removal has two stages: marking
 * hides an object from lookups at once, and flush_removed destroys it later, when hook_depth_ is
 * zero, so pointers held during a step stay valid.
 */
#include "platform/objects/object_manager.hpp"

#include <algorithm>
#include <cmath>

namespace kel {
namespace {
bool finite(const Vec3& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Keeps the hook depth raised for a scope, so nothing is erased while it lasts.
struct DepthGuard {
  int& d;
  explicit DepthGuard(int& depth) : d(depth) { ++d; }
  ~DepthGuard() { --d; }
};
}  // namespace

ObjectManager::ObjectManager() = default;

ObjectManager::~ObjectManager() {
  // The index and the lists hold plain pointers into objects_, so they are emptied before the
  // objects are destroyed.
  index_.clear();
  order_.clear();
  awake_.clear();
  watchers_.clear();
  objects_.clear();
}

// The shift rounds down for negative nodes too: 15 gives block 0, 16 gives 1 and -1 gives -1,
// where a division by 16 would put -1 in block 0.
NodePos ObjectManager::block_of(const NodePos& n) { return {n.x >> 4, n.y >> 4, n.z >> 4}; }

Player* ObjectManager::add_player(const std::string& name, const Vec3& pos) {
  if (players_.count(name) || !finite(pos)) return nullptr;
  const uint32_t id = next_id();
  auto p = std::make_unique<Player>(ObjectKey{}, *this, id, name, pos);
  Player* raw = p.get();
  objects_.emplace(id, std::move(p));
  append_to_order(raw);
  players_[name] = id;
  index_.insert(raw);
  return raw;
}

bool ObjectManager::remove_player(const std::string& name) {
  Player* p = get_player_by_name(name);
  if (!p) return false;
  p->remove();
  return true;
}

Player* ObjectManager::get_player_by_name(const std::string& name) const {
  auto it = players_.find(name);
  if (it == players_.end()) return nullptr;
  Object* o = get(it->second);
  return o ? o->as_player() : nullptr;
}

std::vector<Player*> ObjectManager::connected_players() const {
  std::vector<Player*> out;
  out.reserve(players_.size());
  for (const auto& [name, id] : players_)
    if (Object* o = get(id)) out.push_back(o->as_player());
  std::sort(out.begin(), out.end(), [](Player* a, Player* b) { return a->id() < b->id(); });
  return out;
}

Object* ObjectManager::spawn_entity(const std::string& name, const Vec3& pos,
                                    const std::string& staticdata, double dtime_s) {
  const EntityType* type = registry_.find(name);
  if (!type || !type->factory || !finite(pos)) return nullptr;
  std::unique_ptr<ScriptedEntity> ent = type->factory();
  if (!ent) return nullptr;
  const uint32_t id = next_id();
  auto obj = std::make_unique<Object>(ObjectKey{}, *this, id, pos);
  Object* raw = obj.get();
  raw->props_ = type->initial_properties;
  raw->hp_ = std::clamp(raw->props_.hp_max, 0, 65535);
  raw->entity_name_ = name;
  // The instance gets its object and type name before on_activate, so the hook can already use
  // them.
  ent->object_ = raw;
  ent->type_name_ = name;
  raw->entity_ = std::move(ent);
  objects_.emplace(id, std::move(obj));
  append_to_order(raw);
  index_.insert(raw);
  run_hook(*raw, "on_activate", [&] { raw->entity_->on_activate(staticdata, dtime_s); });
  // The activation hook may remove its own object; the caller then gets nullptr.
  return raw->removed_ ? nullptr : raw;
}

Object* ObjectManager::get(uint32_t id) const {
  auto it = objects_.find(id);
  if (it == objects_.end() || it->second->removed_) return nullptr;
  return it->second.get();
}

// Marked objects are still in the table, and mark_removed queues each id just once, so the
// difference is the number of live ones.
size_t ObjectManager::size() const { return objects_.size() - pending_removal_.size(); }

std::vector<Object*> ObjectManager::all() const {
  std::vector<Object*> out;
  out.reserve(order_.size());
  for (Object* o : order_)
    if (o && !o->removed_) out.push_back(o);
  return out;
}

std::vector<Object*> ObjectManager::get_objects_inside_radius(const Vec3& pos, double r) const {
  std::vector<Object*> out;
  index_.query(pos, r, out);
  return out;
}

void ObjectManager::get_objects_inside_radius(const Vec3& pos, double r,
                                              std::vector<Object*>& out) const {
  out.clear();
  index_.query(pos, r, out);
}

void ObjectManager::step(double dt, const std::function<bool(const NodePos&)>& is_walkable) {
  CollisionWorld world;
  world.is_walkable = is_walkable;
  step(dt, world);
}

void ObjectManager::step(double dt, const CollisionWorld& world) {
  {
    // Holds back erasure for the whole block, because the list below keeps plain pointers while
    // hooks may remove objects.
    DepthGuard guard(hook_depth_);
    // The step ends however it is left (a hook error may escape to the caller).
    struct StepEnd {
      ObjectManager& m;
      ~StepEnd() {
        m.in_step_ = false;
        m.late_.clear();
      }
    } step_end{*this};
    const std::vector<Object*> list = begin_step(dt);
    if (dt > 0) {
      for (Object* o : list) {
        if (o->removed_ || o->attach_) continue;  // attached objects follow their parent
        Vec3 v = o->velocity_;
        const Vec3 a = o->acceleration_;
        Vec3 pos = o->pos_;
        if (o->is_player()) {
          // The client moves players; a velocity given to one (a knock-back) is an impulse
          // applied over one step.
          if (v == Vec3{}) continue;
          collision_move(pos, v, {}, o->props_.collisionbox, dt, world, o->props_.stepheight);
          // The impulse is spent: a velocity of 5 with dt 0.1 moves a player by 0.5 if nothing is
          // in the way, and the next step starts from rest.
          v = {};
        } else {
          if (v == Vec3{} && a == Vec3{}) continue;  // resting: nothing to do
          if (o->props_.physical)
            collision_move(pos, v, a, o->props_.collisionbox, dt, world, o->props_.stepheight);
          else
            free_move(pos, v, a, dt);
        }
        o->velocity_ = v;
        // Goes through set_pos so that the index and the attached children follow.
        o->set_pos(pos);
      }
    }
    // The list and the ones woken before their turn, merged in id order.
    size_t i = 0;
    for (;;) {
      Object* o = nullptr;
      // late_ is a heap with the smallest id in front. With 2 and 7 in the list and 5 woken late,
      // the hooks run as 2, 5, 7.
      if (!late_.empty() && (i == list.size() || late_.front() < list[i]->id_)) {
        std::pop_heap(late_.begin(), late_.end(), std::greater<>{});
        const auto it = objects_.find(late_.back());
        late_.pop_back();
        if (it != objects_.end()) o = it->second.get();
      } else if (i < list.size()) {
        o = list[i++];
      } else {
        break;
      }
      // Tested at each turn, since an earlier hook may have removed this object or put it to
      // sleep. The step number keeps an object found in both the list and late_ from running
      // twice.
      if (!o || o->removed_ || !o->entity_ || o->sleep_.asleep || o->last_step_ == step_no_)
        continue;
      o->last_step_ = step_no_;
      cursor_id_ = o->id_;
      run_hook(*o, "on_step", [&] { o->entity_->on_step(dt); });
      check_registry();
    }
  }
  // Stands outside the block above, as flush_removed does nothing while the guard is alive. In a
  // step called from within a hook the depth is still raised, and erasure waits.
  flush_removed();
}

std::vector<StaticObject> ObjectManager::collect_static(const NodePos& block_pos) {
  std::vector<StaticObject> out;
  // Nodes are centred on whole coordinates, so a block starts half a node earlier: block 1 covers
  // 15.5 to 31.5.
  const Vec3 lo{block_pos.x * 16 - 0.5, block_pos.y * 16 - 0.5, block_pos.z * 16 - 0.5};
  const Vec3 hi = lo + Vec3{16, 16, 16};
  std::vector<Object*> found;
  index_.query_box(lo, hi, found);
  for (Object* o : found) {
    if (o->removed_ || !o->entity_ || !o->props_.static_save) continue;
    // The rounded position decides, so an object on the face shared by two boxes belongs to one
    // block only.
    if (block_of(round_pos(o->pos_)) != block_pos) continue;
    // Must come before the data is read, as a sleeping entity has been left out of the steps.
    catch_up(*o);
    std::string data;
    run_hook(*o, "get_staticdata", [&] { data = o->entity_->get_staticdata(); });
    out.push_back({o->entity_name_, std::move(data), o->pos_});
  }
  return out;
}

std::map<NodePos, std::vector<StaticObject>> ObjectManager::collect_static_by_block() {
  std::map<NodePos, std::vector<StaticObject>> out;
  // A copy: a static-data hook may spawn or remove objects.
  const std::vector<Object*> objects = order_;
  for (Object* o : objects) {
    if (!o || o->removed_ || !o->entity_ || !o->props_.static_save) continue;
    catch_up(*o);
    std::string data;
    run_hook(*o, "get_staticdata", [&] { data = o->entity_->get_staticdata(); });
    // Block and position are read after the hook, so a move made inside it counts.
    out[block_of(round_pos(o->pos_))].push_back({o->entity_name_, std::move(data), o->pos_});
  }
  return out;
}

std::vector<StaticObject> ObjectManager::deactivate_block(const NodePos& block_pos) {
  // The data is collected first, because removal takes the objects out of the index. Entities
  // without static_save are removed too but leave no data; players have no entity and stay.
  std::vector<StaticObject> out = collect_static(block_pos);
  const Vec3 lo{block_pos.x * 16 - 0.5, block_pos.y * 16 - 0.5, block_pos.z * 16 - 0.5};
  std::vector<Object*> found;
  index_.query_box(lo, lo + Vec3{16, 16, 16}, found);
  for (Object* o : found)
    if (o->entity_ && block_of(round_pos(o->pos_)) == block_pos) o->remove();
  return out;
}

std::vector<StaticObject> ObjectManager::activate_static(const std::vector<StaticObject>& list,
                                                         double dtime_s) {
  // Entries whose type is not registered go back to the caller with their data instead of being
  // lost.
  std::vector<StaticObject> unknown;
  for (const StaticObject& s : list) {
    const EntityType* t = registry_.find(s.name);
    if (!t || !t->factory) {
      unknown.push_back(s);
      continue;
    }
    spawn_entity(s.name, s.pos, s.staticdata, dtime_s);
  }
  return unknown;
}

void ObjectManager::clear_objects() {
  for (Object* o : order_)
    if (o && !o->is_player()) o->remove();
  flush_removed();
}

void ObjectManager::mark_removed(Object& o) {
  if (o.removed_) return;
  o.removed_ = true;
  leave_sleep(o);
  index_.erase(&o);
  if (Player* p = o.as_player()) {
    auto it = players_.find(p->name());
    // The name is released at once, so the same player can be added again before the old object is
    // erased. The id test keeps the entry of such a newcomer.
    if (it != players_.end() && it->second == o.id_) players_.erase(it);
  }
  pending_removal_.push_back(o.id_);
}

size_t ObjectManager::flush_removed() {
  if (hook_depth_ > 0) return 0;
  size_t erased = 0;
  // The queue is swapped out before it is worked on; a removal caused by a destructor lands in the
  // fresh queue and gets another round.
  while (!pending_removal_.empty()) {
    std::vector<uint32_t> ids;
    ids.swap(pending_removal_);
    for (uint32_t id : ids) {
      auto it = objects_.find(id);
      if (it == objects_.end()) continue;
      Object& o = *it->second;
      // All links of the batch are cut before anything is destroyed. Children of a removed parent
      // stay where they are, merely detached.
      o.set_detach();
      for (uint32_t cid : o.children_) {
        auto c = objects_.find(cid);
        if (c != objects_.end() && c->second->attach_ && c->second->attach_->parent == id)
          c->second->attach_.reset();
      }
      o.children_.clear();
    }
    for (uint32_t id : ids) {
      auto it = objects_.find(id);
      if (it == objects_.end()) continue;
      // Leaves a hole instead of closing the gap, so the order_slot_ of the other objects stays
      // right.
      order_[it->second->order_slot_] = nullptr;
      ++order_holes_;
      take_out_of_awake(*it->second);
      // Out of the table before it is destroyed, so nothing its destructor does can find it.
      std::unique_ptr<Object> dead = std::move(it->second);
      objects_.erase(it);
      dead.reset();
      ++erased;
    }
  }
  // With 10 places, 6 holes lead to compaction and 5 do not, which spares a pass over the list on
  // each removal.
  if (order_holes_ * 2 > order_.size()) compact_order();
  return erased;
}

// The remaining objects keep their relative order, and each gets its new place written back.
void ObjectManager::compact_order() {
  std::erase(order_, nullptr);
  for (size_t i = 0; i < order_.size(); ++i) order_[i]->order_slot_ = i;
  order_holes_ = 0;
}

}  // namespace kel
