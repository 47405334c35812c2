// Sleeping entities: out of the step until something could change what their step does.
//
// Invariant: a sleeping entity is one whose step would change nothing but its clocks. So it
// wakes whenever an input of that step may change (its motion, position, attachment, its
// fields through a handed-out instance, the nodes it watches, the definitions), before the
// step that would see the change; the steps it missed are replayed onto its clocks.
#include <algorithm>
#include <cmath>
#include <functional>

#include "platform/items/registry.hpp"
#include "platform/objects/object_manager.hpp"

namespace kel {
namespace {
// The step log is bounded: past this many runs of step lengths (a steady length is one run)
// every sleeper is brought up to date, so the old runs can go.
constexpr size_t kMaxLogRuns = 1 << 16;
}  // namespace

bool ObjectManager::sleep(Object& o, const std::vector<NodePos>& watch,
                          std::optional<double> wake_in) {
  Object::Sleep& s = o.sleep_;
  if (s.asleep || o.removed_ || !o.entity_ || o.attach_ || o.velocity_ != Vec3{} ||
      o.acceleration_ != Vec3{} || watch.size() > Object::Sleep::kMaxWatch)
    return false;
  if (wake_in && !std::isfinite(*wake_in)) return false;
  s.asleep = true;
  ++s.serial;
  s.through = steps_passed(o);
  ++sleep_starts_[s.through];
  ++asleep_count_;
  take_out_of_awake(o);
  s.watched = 0;
  for (const NodePos& bp : watch) {
    if (std::find(s.blocks.begin(), s.blocks.begin() + s.watched, bp) !=
        s.blocks.begin() + s.watched)
      continue;
    auto& list = watchers_[bp];
    s.blocks[s.watched] = bp;
    s.slots[s.watched] = list.size();
    list.push_back(&o);
    ++s.watched;
    if (list.size() == 1 && on_watch_changed) on_watch_changed(bp, true);
  }
  if (wake_in) {
    wake_times_.push_back({clock_ + *wake_in, o.id_, s.serial});
    std::push_heap(wake_times_.begin(), wake_times_.end(), std::greater<>{});
  }
  return true;
}

void ObjectManager::take_out_of_awake(Object& o) {
  if (o.awake_slot_ == Object::kNotAwake) return;
  awake_[o.awake_slot_] = nullptr;
  o.awake_slot_ = Object::kNotAwake;
  ++awake_holes_;
}

void ObjectManager::leave_sleep(Object& o) {
  Object::Sleep& s = o.sleep_;
  if (!s.asleep) return;
  for (size_t k = 0; k < s.watched; ++k) {
    const auto it = watchers_.find(s.blocks[k]);
    auto& list = it->second;
    const size_t slot = s.slots[k];
    Object* last = list.back();
    list[slot] = last;
    list.pop_back();
    if (last != &o) {
      Object::Sleep& ls = last->sleep_;
      for (size_t j = 0; j < ls.watched; ++j)
        if (ls.blocks[j] == s.blocks[k]) ls.slots[j] = slot;
    }
    if (list.empty()) {
      const NodePos bp = it->first;
      watchers_.erase(it);
      if (on_watch_changed) on_watch_changed(bp, false);
    }
  }
  s.watched = 0;
  const auto start = sleep_starts_.find(s.through);
  if (--start->second == 0) sleep_starts_.erase(start);
  s.asleep = false;
  --asleep_count_;
}

void ObjectManager::catch_up(Object& o) {
  Object::Sleep& s = o.sleep_;
  if (!s.asleep) return;
  const uint64_t to = steps_passed(o);
  if (to <= s.through) return;
  const SleptSteps slept(step_log_, s.through, to);
  if (o.entity_) run_hook(o, "on_slept", [&] { o.entity_->on_slept(slept); });
  if (!s.asleep) return;  // the hook woke it
  const auto start = sleep_starts_.find(s.through);
  if (--start->second == 0) sleep_starts_.erase(start);
  s.through = to;
  ++sleep_starts_[to];
}

void ObjectManager::wake(Object& o) {
  if (!o.sleep_.asleep) return;
  catch_up(o);
  if (!o.sleep_.asleep) return;
  leave_sleep(o);
  woken_.push_back(o.id_);
  // Still to come in this step: a stepped entity would see the change in it.
  if (in_step_ && o.id_ > cursor_id_ && o.id_ < first_new_id_ && o.last_step_ != step_no_) {
    late_.push_back(o.id_);
    std::push_heap(late_.begin(), late_.end(), std::greater<>{});
  }
}

void ObjectManager::wake(uint32_t id) {
  const auto it = objects_.find(id);
  if (it != objects_.end()) wake(*it->second);
}

void ObjectManager::wake_watchers(const NodePos& bp) {
  const auto it = watchers_.find(bp);
  if (it == watchers_.end()) return;
  const std::vector<Object*> list = it->second;  // waking changes the table
  for (Object* o : list) wake(*o);
}

void ObjectManager::wake_all() {
  if (asleep_count_ == 0) return;
  const std::vector<Object*> objects = order_;
  for (Object* o : objects)
    if (o && o->sleep_.asleep) wake(*o);
}

void ObjectManager::check_registry() {
  if (!item_registry_ || item_registry_->generation() == registry_generation_) return;
  registry_generation_ = item_registry_->generation();
  wake_all();  // a definition a sleeper's step reads may have changed
}

std::vector<Object*> ObjectManager::begin_step(double dt) {
  ++step_no_;
  clock_ += dt;
  step_log_.add(step_no_, dt);
  in_step_ = true;
  cursor_id_ = 0;
  first_new_id_ = next_id_;

  while (!wake_times_.empty() && wake_times_.front().at <= clock_) {
    std::pop_heap(wake_times_.begin(), wake_times_.end(), std::greater<>{});
    const WakeTime w = wake_times_.back();
    wake_times_.pop_back();
    const auto it = objects_.find(w.id);
    if (it != objects_.end() && it->second->sleep_.asleep && it->second->sleep_.serial == w.serial)
      wake(*it->second);
  }
  if (wake_times_.size() > 2 * asleep_count_ + 64) {
    std::erase_if(wake_times_, [this](const WakeTime& w) {
      const auto it = objects_.find(w.id);
      return it == objects_.end() || !it->second->sleep_.asleep ||
             it->second->sleep_.serial != w.serial;
    });
    std::make_heap(wake_times_.begin(), wake_times_.end(), std::greater<>{});
  }
  check_registry();

  if (step_log_.runs() > kMaxLogRuns) {
    for (Object* o : order_)
      if (o && o->sleep_.asleep) catch_up(*o);
  }
  step_log_.forget_through(sleep_starts_.empty() ? step_no_ : sleep_starts_.begin()->first);

  // The woken join the objects to step, in id order.
  if (!woken_.empty() || awake_holes_ * 2 > awake_.size()) {
    std::vector<Object*> joining;
    for (const uint32_t id : woken_) {
      const auto it = objects_.find(id);
      if (it == objects_.end()) continue;
      Object* o = it->second.get();
      if (o->sleep_.asleep || o->awake_slot_ != Object::kNotAwake) continue;
      o->awake_slot_ = 0;  // marks it as taken, so a repeated id joins once
      joining.push_back(o);
    }
    woken_.clear();
    std::sort(joining.begin(), joining.end(),
              [](const Object* a, const Object* b) { return a->id_ < b->id_; });
    std::vector<Object*> merged;
    merged.reserve(awake_.size() - awake_holes_ + joining.size());
    auto j = joining.begin();
    for (Object* o : awake_) {
      if (!o) continue;
      while (j != joining.end() && (*j)->id_ < o->id_) merged.push_back(*j++);
      merged.push_back(o);
    }
    merged.insert(merged.end(), j, joining.end());
    awake_ = std::move(merged);
    awake_holes_ = 0;
    for (size_t i = 0; i < awake_.size(); ++i) awake_[i]->awake_slot_ = i;
  }
  late_.clear();  // everything woken so far is in the list

  std::vector<Object*> list;
  list.reserve(awake_.size() - awake_holes_);
  for (Object* o : awake_)
    if (o && !o->removed_) list.push_back(o);
  return list;
}

}  // namespace kel
