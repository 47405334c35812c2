// The dropped-item entity and its spawn.
#include "builtin/game/item_entity.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <typeinfo>

#include "platform/core/serialize.hpp"

namespace builtin::game {

namespace {

using kel::EngineApi;
using kel::ItemStack;
using kel::Object;
using kel::Vec3;

constexpr Vec3 kGravity{0, -10, 0};
constexpr Vec3 kPopUp{0, 2, 0};
// Items within this distance of the point half a node below a landing item may take it in.
constexpr double kMergeRadius = 0.8;
// A merge raises the receiver by this much times the share of its maximum that came in.
constexpr double kMergeRaise = 0.15;
// Sliding on a slippery node ends below this horizontal speed.
constexpr double kSlideStop = 0.2;
// A sleeping item wakes this long before its time to live runs out (a second, and a share of
// what was left for rounding between the step clock and its own age), then steps to its end.
constexpr double kWakeBeforeEnd = 1;
constexpr double kWakeBeforeEndShare = 1e-3;

// The size rule: a half-width from 0.2 (one item of many) to 0.3 (a full stack).
double item_size(int count, int max) { return 0.2 + 0.1 * count / std::max(max, 1); }

void set_box(Object& o, double s) { o.properties().collisionbox = {-s, -s, -s, s, s, s}; }

void set_size(Object& o, int count, int max) {
  const double s = item_size(count, max);
  o.properties().visual_size.x = s;
  o.properties().visual_size.y = s;
  set_box(o, s);
}

}  // namespace

ItemStack to_item_stack(const EngineApi& api, std::string_view itemstring) {
  // Read without the registry: it would cut a tool stack to one item, and the surplus is
  // split off as further items instead of being lost.
  ItemStack s = ItemStack::parse(itemstring);
  if (!s.empty()) s.name = api.items.resolve_alias(s.name);
  return s;
}

ItemStack item_stack_from_table(const EngineApi& api, const kel::Value& table) {
  ItemStack s = ItemStack::from_table(table);
  if (!s.empty()) s.name = api.items.resolve_alias(s.name);
  return s;
}

ItemEntity::ItemEntity(EngineApi& api)
    : api_(api),
      default_ttl_(api.table<ItemEntityTable>().default_ttl),
      resting_(api.table<ItemEntityTable>().resting) {}

ItemEntity::~ItemEntity() { drop_resting_entry(); }

void RestingItems::remove(const std::string& name, kel::NodePos cell, uint32_t id) {
  const auto named = by_name.find(name);
  if (named == by_name.end()) return;
  const auto it = named->second.find(cell);
  if (it == named->second.end()) return;
  std::erase(it->second, id);
  if (!it->second.empty()) return;
  named->second.erase(it);
  if (named->second.empty()) by_name.erase(named);
}

void ItemEntity::drop_resting_entry() {
  if (!entry_from_) return;
  entry_from_.reset();
  resting_->remove(entry_name_, entry_cell_, entry_id_);
}

void ItemEntity::update_resting_entry() {
  if (physical_state || object().is_removed() || itemstring.empty()) {
    drop_resting_entry();
    return;
  }
  const kel::NodePos cell = kel::round_pos(object().get_pos());
  if (entry_from_ && entry_from_->first == itemstring && entry_from_->second == cell) return;
  drop_resting_entry();
  const ItemStack s = stack();
  if (s.empty()) return;
  entry_name_ = s.name;
  entry_cell_ = cell;
  entry_from_.emplace(itemstring, cell);
  entry_id_ = object().id();
  resting_->add(entry_name_, entry_cell_, entry_id_);
}

ItemStack ItemEntity::stack() const { return to_item_stack(api_, itemstring); }

void ItemEntity::set_item(std::string_view item) {
  itemstring = std::string(item);
  ItemStack s = stack();
  const int max = s.get_stack_max(&api_.items);
  if (!s.empty() && s.count > max) {
    ItemStack surplus = s;
    surplus.count = static_cast<uint16_t>(s.count - max);
    s.count = static_cast<uint16_t>(max);
    // The surplus lies beside this item in stacks that fit; what cannot be spawned stays here.
    while (!surplus.empty()) {
      const ItemStack part = surplus.peek_item(static_cast<uint32_t>(max));
      if (!spawn_item(api_, object().get_pos(), part)) break;
      surplus.take_item(part.count);
    }
    s.count = static_cast<uint16_t>(s.count + surplus.count);
    itemstring = s.to_string();
  }
  auto& p = object().properties();
  p.is_visible = true;
  p.visual = "wielditem";
  p.textures.clear();
  if (!s.empty()) p.textures.push_back(s.name);
  p.automatic_rotate = std::numbers::pi * 0.5;
  set_size(object(), std::min<int>(s.count, max), max);
}

bool ItemEntity::try_merge_with(const ItemStack& own_stack, Object& other_object,
                                ItemEntity& other) {
  ItemStack theirs = other.stack();
  // Equal in every respect, so the merged stack is exactly both stacks together.
  if (own_stack.empty() || theirs.empty() || theirs.name != own_stack.name ||
      theirs.wear != own_stack.wear || theirs.metadata != own_stack.metadata)
    return false;
  const int max = theirs.get_stack_max(&api_.items);
  const int n = theirs.count;
  if (n >= max) return false;
  const int total = n + own_stack.count;
  if (total <= max) {
    itemstring.clear();
    other_object.set_pos(other_object.get_pos() + Vec3{0, kMergeRaise * (total - n) / max, 0});
    theirs.count = static_cast<uint16_t>(total);
    other.itemstring = theirs.to_string();
    set_size(other_object, total, max);
    other.update_resting_entry();
    object().remove();
    drop_resting_entry();
    return true;
  }
  const int leftover = total - max;
  other_object.properties().visual_size.x = 0.4;
  other_object.properties().visual_size.y = 0.4;
  set_box(other_object, item_size(max, max));
  theirs.count = static_cast<uint16_t>(max);
  other.itemstring = theirs.to_string();
  ItemStack rest = own_stack;
  rest.count = static_cast<uint16_t>(leftover);
  itemstring = rest.to_string();
  set_size(object(), leftover, max);
  // Raised by the share it took, as when everything fits.
  other_object.set_pos(other_object.get_pos() + Vec3{0, kMergeRaise * (max - n) / max, 0});
  other.update_resting_entry();
  update_resting_entry();
  return false;
}

bool ItemEntity::merge_with_resting_items() {
  const Vec3 centre = object().get_pos() - Vec3{0, 0.5, 0};
  const ItemStack own = stack();
  if (own.empty()) return false;
  // Only resting items of the same name can take this one in: they are looked up by name
  // and node position (each resting item keeps its entry current), then taken in id order.
  std::vector<Object*> near;
  const auto cells = [&](double c) {
    return std::pair{int32_t(std::floor(c - kMergeRadius + 0.5)),
                     int32_t(std::floor(c + kMergeRadius + 0.5))};
  };
  const auto [x0, x1] = cells(centre.x);
  const auto [y0, y1] = cells(centre.y);
  const auto [z0, z1] = cells(centre.z);
  const RestingItems::Cells* of_kind = resting_->find(own.name);
  if (!of_kind) return false;
  for (int32_t x = x0; x <= x1; ++x)
    for (int32_t y = y0; y <= y1; ++y)
      for (int32_t z = z0; z <= z1; ++z) {
        const auto it = of_kind->find({x, y, z});
        if (it == of_kind->end()) continue;
        for (const uint32_t id : it->second) {
          Object* o = api_.objects.get(id);
          if (!o || o == &object()) continue;
          const Vec3 q = o->get_pos() - centre;
          if (q.x * q.x + q.y * q.y + q.z * q.z <= kMergeRadius * kMergeRadius) near.push_back(o);
        }
      }
  std::sort(near.begin(), near.end(), [](Object* a, Object* b) { return a->id() < b->id(); });
  for (Object* o : near) {
    if (o->is_removed() || o->entity_name() != kItemEntityName) continue;
    auto* other = o->entity_as<ItemEntity>();
    if (!other || other->physical_state) continue;
    // After a partial merge the next attempt offers what is left.
    if (try_merge_with(stack(), *o, *other)) return true;
  }
  return false;
}

void ItemEntity::set_resting(bool resting) {
  physical_state = !resting;
  object().properties().physical = !resting;
  update_resting_entry();
}

bool ItemEntity::come_to_rest(bool merge) {
  if (merge && merge_with_resting_items()) return true;
  object().set_velocity({});
  object().set_acceleration({});
  set_resting(true);
  return false;
}

void ItemEntity::on_activate(const std::string& staticdata, double dtime_s) {
  if (staticdata.starts_with("return")) {
    const auto data = kel::deserialize(staticdata);
    if (data && data->is_object()) {
      const kel::Value& d = *data;
      if (const auto it = d.find("itemstring"); it != d.end() && it->is_string())
        itemstring = it->get<std::string>();
      if (const auto it = d.find("always_collect"); it != d.end() && !it->is_null())
        always_collect = *it;
      if (const auto it = d.find("dropped_by"); it != d.end() && it->is_string())
        dropped_by = it->get<std::string>();
      if (const auto it = d.find("ttl"); it != d.end() && it->is_number()) ttl = it->get<double>();
      const auto it = d.find("age");
      age = (it != d.end() && it->is_number() ? it->get<double>() : 0) + dtime_s;
    }
  } else {
    // The plain form: the item string alone.
    itemstring = staticdata;
  }
  object().set_armor_groups({{"immortal", 1}});
  object().set_velocity(kPopUp);
  object().set_acceleration(kGravity);
  // A stored resting item starts by moving and settles again.
  set_resting(false);
  set_item(itemstring);
}

std::string ItemEntity::get_staticdata() {
  kel::Value data = kel::Value::object();
  data["itemstring"] = itemstring;
  if (always_collect) data["always_collect"] = *always_collect;
  data["age"] = age;
  if (ttl) data["ttl"] = *ttl;
  if (dropped_by) data["dropped_by"] = *dropped_by;
  return kel::serialize(data);
}

void ItemEntity::on_slept(const kel::SleptSteps& slept) { age = slept.add_to(age); }

void ItemEntity::sleep_until_disturbed(kel::NodePos cell, kel::NodePos below_pos) {
  // A derived type may do more in its step than this one.
  if (typeid(*this) != typeid(ItemEntity) || physical_state) return;
  std::optional<double> wake_in;
  const double life = ttl.value_or(default_ttl_);
  if (life > 0 && std::isfinite(life)) {
    const double left = life - age;
    const double before = kWakeBeforeEnd + kWakeBeforeEndShare * std::abs(left);
    if (!(left > before)) return;
    wake_in = left - before;
  }
  api_.objects.sleep(object(), {kel::block_of(cell), kel::block_of(below_pos)}, wake_in);
}

void ItemEntity::on_step(double dtime) {
  Object& o = object();
  age += dtime;
  const double life = ttl.value_or(default_ttl_);
  if (life > 0 && age > life) {
    itemstring.clear();
    o.remove();
    drop_resting_entry();
    return;
  }
  // Other code may move a resting item or change what it carries.
  if (!physical_state) update_resting_entry();
  const Vec3 pos = o.get_pos();
  const auto node_in = api_.map.get_raw_or_nil(kel::round_pos(pos));
  const kel::NodePos below_pos = kel::round_pos(pos - Vec3{0, 0.5, 0});
  const auto node_below = api_.map.get_raw_or_nil(below_pos);
  if (!node_below) {
    // Waits in the air until the place below is loaded.
    o.set_velocity({});
    o.set_acceleration({});
    set_resting(true);
    sleep_until_disturbed(kel::round_pos(pos), below_pos);
    return;
  }
  const kel::ItemDef* below = api_.items.node_def(node_below->content);
  const Vec3 v = o.get_velocity();
  const int slippery = below ? below->group("slippery") : 0;
  // Steps of a fixed length reach a vertical speed of exactly 0 at the top of a throw too; a
  // moving item lands only when the bottom of its box has also come down to the node below.
  const bool on_top =
      pos.y + o.properties().collisionbox[1] <= below_pos.y + 0.5 + kel::kCollisionEpsilon;
  const bool supported =
      !below || (below->node.walkable && slippery == 0 && v.y == 0 && (!physical_state || on_top));
  if (supported) {
    // The merge search runs only on the step at which a moving item comes to rest.
    if (physical_state && come_to_rest(true)) return;
  } else if (!physical_state) {
    o.set_velocity({});
    o.set_acceleration(kGravity);
    set_resting(false);
  } else if (slippery != 0) {
    if (std::abs(v.x) < kSlideStop && std::abs(v.z) < kSlideStop)
      come_to_rest(false);
    else
      o.set_acceleration({-v.x, kGravity.y, -v.z});
  }
  if (node_in) {
    const kel::ItemDef* in = api_.items.node_def(node_in->content);
    // Stuck inside a solid node: rise out of it.
    if (!in || (!in->node.buildable_to && !in->node.sunlight_propagates)) {
      o.set_velocity(kPopUp);
      return;
    }
  }
  // Resting on support and not stuck: the next step would change nothing.
  if (supported && !physical_state && o.get_velocity() == Vec3{} && o.get_acceleration() == Vec3{})
    sleep_until_disturbed(kel::round_pos(pos), below_pos);
}

bool ItemEntity::on_punch(Object* puncher, double time_from_last_punch,
                          const kel::PunchInfo& info) {
  (void)time_from_last_punch;
  (void)info;
  if (itemstring.empty()) {
    object().remove();
    return true;
  }
  // Only a hitter with an inventory collects; anything else (a creature, a projectile) leaves
  // the item where it lies.
  kel::Player* player = puncher ? puncher->as_player() : nullptr;
  if (!player) return true;
  const ItemStack left = player->inventory().add_item("main", stack());
  if (!left.empty()) {
    itemstring = left.to_string();
    return true;
  }
  itemstring.clear();
  object().remove();
  return true;
}

kel::Object* spawn_item(EngineApi& api, Vec3 pos, const ItemStack& item) {
  if (item.empty()) return nullptr;
  // The engine's dropped-item spawn hands the item string to the activate hook, which sets it.
  return api.add_item(pos, item);
}

kel::Object* spawn_item(EngineApi& api, Vec3 pos, std::string_view itemstring) {
  return spawn_item(api, pos, to_item_stack(api, itemstring));
}

void load_item_entity(EngineApi& api) {
  api.table<ItemEntityTable>().default_ttl =
      api.settings.get_number("item_entity_ttl").value_or(kDefaultItemEntityTtl);
  kel::ObjectProperties props;
  props.hp_max = 1;
  props.physical = true;
  props.collide_with_objects = false;
  props.collisionbox = {-0.3, -0.3, -0.3, 0.3, 0.3, 0.3};
  props.visual = "wielditem";
  props.visual_size = {0.4, 0.4};
  props.textures = {""};
  props.spritediv = {1, 1};
  props.initial_sprite_basepos = {0, 0};
  props.is_visible = false;
  api.register_entity(std::string(":") + kItemEntityName, std::move(props),
                      [&api] { return std::make_unique<ItemEntity>(api); });
}

}  // namespace builtin::game
