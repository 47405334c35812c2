// The engine API's world side: registration, spawns, time of day, the step of world objects
// and block activation around players.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <type_traits>
#include <utility>

#include "platform/api/engine_api.hpp"
#include "platform/api/save_state.hpp"
#include "platform/core/serialize.hpp"
#include "platform/core/text.hpp"

namespace kel {

CollisionWorld EngineApi::collision_world() const {
  CollisionWorld w;
  // Unloaded places count as solid, so nothing falls out of the loaded world.
  w.is_walkable = [this](const NodePos& p) {
    const MapNode n = map.get_raw(p);
    if (n.content == CONTENT_IGNORE) return true;
    return items.features(n.content).walkable;
  };
  return w;
}

void EngineApi::advance_time_of_day(double dtime) {
  // "time_speed" is game days per real day (72: a day lasts 20 minutes).
  const double speed = settings.get_number("time_speed").value_or(72);
  if (speed <= 0) return;
  double t = time_of_day_ + dtime * speed / 86400.0;
  while (t >= 1.0) {
    t -= 1.0;
    ++day_count_;
  }
  time_of_day_ = t;
  map.set_time_of_day(t);
}

ActorScope::ActorScope(EngineApi& api, const std::string& actor)
    : api_(api), saved_(api.rollback_actor_) {
  api_.map.hand_over_node_changes();  // the changes made so far are the last actor's
  api_.rollback_actor_ = actor;
  api_.map.set_report_node_changes(!actor.empty());
}

ActorScope::~ActorScope() {
  api_.map.hand_over_node_changes();
  api_.rollback_actor_ = saved_;
  api_.map.set_report_node_changes(!saved_.empty());
}

void EngineApi::record_protection_violation(Vec3 pos, const std::string& name) {
  for (const auto& cb : on_protection_violation.snapshot())
    run_callback(cb.mod, [&] { cb.fn(pos, name); });
}

// ---- registration layer ----

std::string EngineApi::check_item_name(const std::string& name) const {
  if (!name.empty() && name[0] == ':') return name.substr(1);
  const auto& mod = mods.current();
  if (!mod) return name;
  if (name.rfind(*mod + ":", 0) != 0 || name.size() == mod->size() + 1)
    throw ScriptError("Name " + name + " does not follow naming conventions: \"" + *mod +
                      ":\" or \":\" prefix required");
  return name;
}

const ItemDef& EngineApi::register_item(const std::string& name, ItemDef def) {
  def.name = check_item_name(name);
  if (complete_item_def) complete_item_def(def);
  return items.register_item(std::move(def));
}

const ItemDef& EngineApi::register_node(const std::string& name, ItemDef def) {
  def.type = ItemType::node;
  return register_item(name, std::move(def));
}

const ItemDef& EngineApi::register_craftitem(const std::string& name, ItemDef def) {
  def.type = ItemType::craft;
  return register_item(name, std::move(def));
}

const ItemDef& EngineApi::register_tool(const std::string& name, ItemDef def) {
  def.type = ItemType::tool;
  return register_item(name, std::move(def));
}

EntityType& EngineApi::register_entity(const std::string& name, ObjectProperties initial_properties,
                                       EntityFactory factory) {
  return objects.entity_types().register_entity(check_item_name(name),
                                                std::move(initial_properties), std::move(factory));
}

// ---- world objects ----

Object* EngineApi::add_entity(Vec3 pos, const std::string& name, const std::string& staticdata) {
  return objects.spawn_entity(name, pos, staticdata);
}

Object* EngineApi::add_item(Vec3 pos, const ItemStack& stack) {
  if (stack.empty()) return nullptr;
  // The bare item string is the entity's plain static-data form.
  return objects.spawn_entity("__builtin:item", pos, stack.to_string());
}

Object* EngineApi::spawn_falling_node(Vec3 pos, const Value& record) {
  return objects.spawn_entity("__builtin:falling_node", pos, serialize(record));
}

// ---- time of day ----

void EngineApi::set_timeofday(double t) {
  if (!std::isfinite(t)) return;
  t = std::fmod(t, 1.0);
  if (t < 0) t += 1.0;
  time_of_day_ = t;
  map.set_time_of_day(t);
}

// ---- server administration ----

std::string EngineApi::get_server_status(const std::string& name) {
  (void)name;
  std::vector<std::string> names = connected_;
  return "# Server: version=kelvane, uptime=" + fmt_num(std::floor(get_gametime())) +
         ", max_lag=0, clients={" + join(names, ", ") + "}";
}

void EngineApi::request_shutdown(const std::string& message, bool reconnect) {
  (void)reconnect;
  if (!message.empty()) chat_send_all(message);
  shutdown_requested_ = true;
}

bool EngineApi::disconnect_player(const std::string& name, const std::string& message) {
  if (!is_connected(name)) return false;
  chat_send_player(name, message);
  return leave_player(name);
}

bool EngineApi::kick_player(const std::string& name, const std::optional<std::string>& reason) {
  return disconnect_player(name, reason ? "Kicked: " + *reason : std::string("Kicked."));
}

std::optional<std::string> EngineApi::player_address(const std::string& name) const {
  const auto it = addresses_.find(name);
  if (it == addresses_.end()) return std::nullopt;
  return it->second;
}

// ---- the world step ----

void EngineApi::activate_blocks_around_players() {
  constexpr int r = active_block_range;
  std::vector<NodePos> centres;
  for (const Player* p : objects.connected_players())
    centres.push_back(block_of(round_pos(p->get_pos())));
  refresh_near_blocks();
  // Nobody moved to another block and no block left memory: all of them are there.
  auto& last = save_->activated;
  if (centres == last.centres && map.blocks_removed() == last.removed) return;
  last.centres = centres;
  last.removed = map.blocks_removed();
  for (const NodePos& centre : centres) {
    for (int z = -r; z <= r; ++z)
      for (int y = -r; y <= r; ++y)
        for (int x = -r; x <= r; ++x) {
          const NodePos bp = centre + NodePos{x, y, z};
          if (!map.is_block_loaded(bp)) map.emerge_block(bp);
        }
  }
}

bool EngineApi::is_block_near_a_player(NodePos bp) const {
  for (const Player* p : objects.connected_players())
    if (in_active_range(block_of(round_pos(p->get_pos())), bp)) return true;
  return false;
}

void EngineApi::NodeListener::node_changed(NodePos pos, MapNode oldnode, MapNode newnode) {
  const NodeChange change{pos, oldnode, newnode};
  nodes_changed(&change, 1);
}

// Node changes made during a player's action go to the rollback journal, stamped with the
// clock as they are handed over: the map holds them back only until the next hook, callback,
// query or step, and the end of the action.
// While changes are recorded, the map holds them in the journal's own room: handed over, they
// are recorded where they are.
NodeChange* EngineApi::NodeListener::lend_room(size_t& size) {
  lent = nullptr;
  size = 0;
  if (api.rollback_actor_.empty() || !api.rollback_recording_on()) return nullptr;
  auto* room = static_cast<NodeChange*>(api.rollback.room(size));
  lent = room;
  return room;
}

void EngineApi::NodeListener::nodes_changed(const NodeChange* changes, size_t count) {
  const bool in_room = changes == std::exchange(lent, nullptr);
  if (api.objects.has_watchers()) {
    for (size_t k = 0; k < count; ++k)
      if (changes[k].oldnode != changes[k].newnode)
        api.objects.wake_block(block_of(changes[k].pos));
  }
  if (api.rollback_actor_.empty() || !api.rollback_recording_on()) return;
  // The journal takes the changes as the map holds them, with content ids for names (it asks
  // the registry for those it has not seen) and leaves out the ones that changed nothing.
  static_assert(offsetof(NodeChange, pos) == offsetof(RollbackJournal::RawChange, x) &&
                offsetof(NodeChange, oldnode) == offsetof(RollbackJournal::RawChange, old_id) &&
                offsetof(NodeChange, newnode) == offsetof(RollbackJournal::RawChange, new_id) &&
                offsetof(MapNode, param1) == 2 && offsetof(MapNode, param2) == 3 &&
                sizeof(MapNode) == 4 && sizeof(NodePos) == 12 &&
                std::is_same_v<content_t, uint16_t>);
  const int64_t time = api.time_now();
  const size_t ids = api.items.content_count();
  if (!(in_room ? api.rollback.commit_room(api.rollback_actor_, time, count, ids)
                : api.rollback.record_changes(api.rollback_actor_, time, changes, count, ids)))
    api.log.error("The rollback journal could not store node changes");
}

void EngineApi::refresh_rollback_recording() {
  rollback_recording_ = {settings.changes(),
                         settings.get_bool_or("enable_rollback_recording", false)};
}

}  // namespace kel
