// The engine API's world side: registration, spawns, time of day, the step of world objects,
// block activation around players, player state and saving.
#include <algorithm>
#include <cmath>
#include <fstream>

#include "platform/api/engine_api.hpp"
#include "platform/core/file_util.hpp"
#include "platform/core/serialize.hpp"
#include "platform/core/text.hpp"
#include "platform/world/block_serialize.hpp"

namespace kel {

namespace {
constexpr int kActiveBlockRange = 2;  // blocks kept loaded around each player
}  // namespace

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

void EngineApi::load_env_meta() {
  std::ifstream in(config_.world / "env_meta.txt");
  std::string line;
  while (std::getline(in, line)) {
    const auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = trim(line.substr(0, eq));
    const auto v = parse_number(line.substr(eq + 1));
    if (!v) continue;
    if (key == "game_time" && *v >= 0) scheduler.set_game_time(*v);
    if (key == "time_of_day" && *v >= 0 && *v < 1) time_of_day_ = *v;
    if (key == "day_count" && *v >= 0) day_count_ = int64_t(*v);
  }
  map.set_time_of_day(time_of_day_);
  map.set_game_time(get_gametime());
}

bool EngineApi::save_env_meta() const {
  const std::string text = "game_time = " + format("%.17g", get_gametime()) +
                           "\ntime_of_day = " + format("%.17g", time_of_day_) +
                           "\nday_count = " + std::to_string(day_count_) + "\n";
  return !write_file_atomically(config_.world / "env_meta.txt", text);
}

ActorScope::ActorScope(EngineApi& api, const std::string& actor)
    : api_(api), saved_(api.rollback_actor) {
  api_.rollback_actor = actor;
}

ActorScope::~ActorScope() { api_.rollback_actor = saved_; }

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

bool EngineApi::kick_player(const std::string& name, const std::optional<std::string>& reason) {
  if (!is_connected(name)) return false;
  chat_send_player(name, reason ? "Kicked: " + *reason : std::string("Kicked."));
  return leave_player(name);
}

std::optional<std::string> EngineApi::player_address(const std::string& name) const {
  const auto it = addresses_.find(name);
  if (it == addresses_.end()) return std::nullopt;
  return it->second;
}

// ---- player state ----

void EngineApi::load_player_state(Player& player) {
  const auto state = player_store_.load(player.name());
  if (!state) return;
  const Value& s = *state;
  if (s.contains("pos") && s["pos"].is_array() && s["pos"].size() == 3) {
    const Vec3 p{s["pos"][0].get<double>(), s["pos"][1].get<double>(), s["pos"][2].get<double>()};
    player.set_pos(p);
  }
  if (s.contains("yaw") && s["yaw"].is_number()) player.set_look_horizontal(s["yaw"].get<double>());
  if (s.contains("pitch") && s["pitch"].is_number())
    player.set_look_vertical(s["pitch"].get<double>());
  if (s.contains("breath") && s["breath"].is_number_integer())
    player.set_breath(s["breath"].get<int>());
  if (s.contains("wield") && s["wield"].is_number_integer())
    player.set_wield_index(s["wield"].get<int>());
  if (s.contains("inventory") && s["inventory"].is_object())
    player.inventory() = Inventory::from_json(s["inventory"], &items);
  if (s.contains("hp") && s["hp"].is_number_integer()) player.set_hp(s["hp"].get<int>());
}

void EngineApi::save_player_state(const Player& player) {
  const Vec3 p = player.get_pos();
  Value s = Value::object();
  s["pos"] = {p.x, p.y, p.z};
  s["yaw"] = player.get_look_horizontal();
  s["pitch"] = player.get_look_vertical();
  s["hp"] = player.get_hp();
  s["breath"] = player.get_breath();
  s["wield"] = player.get_wield_index();
  s["inventory"] = player.inventory().to_json();
  if (!player_store_.save(player.name(), s))
    log.error("Could not save the state of player " + player.name());
}

// ---- the world step ----

void EngineApi::activate_blocks_around_players() {
  for (const Player* p : objects.connected_players()) {
    const NodePos centre = block_of(round_pos(p->get_pos()));
    for (int z = -kActiveBlockRange; z <= kActiveBlockRange; ++z)
      for (int y = -kActiveBlockRange; y <= kActiveBlockRange; ++y)
        for (int x = -kActiveBlockRange; x <= kActiveBlockRange; ++x) {
          const NodePos bp = centre + NodePos{x, y, z};
          if (!map.is_block_loaded(bp)) map.emerge_block(bp);
        }
  }
}

void EngineApi::save_world() {
  for (const Player* p : objects.connected_players()) save_player_state(*p);
  for (const NodePos& bp : map.loaded_blocks()) {
    if (MapBlock* b = map.get_block(bp)) {
      b->static_objects() = objects.collect_static(bp);
      b->mark_modified();
    }
  }
  map.set_game_time(get_gametime());
  map.save_modified();
  rollback.flush();
  stats.save();
  if (!save_env_meta()) log.error("Could not save env_meta.txt");
}

// Node changes made during a player's action go to the rollback journal.
void EngineApi::on_node_changed(NodePos pos, MapNode oldnode, MapNode newnode) {
  if (rollback_actor.empty() || oldnode == newnode) return;
  if (!settings.get_bool_or("enable_rollback_recording", false)) return;
  const auto to_record = [this](MapNode n) {
    return RollbackNode{items.content_name(n.content), n.param1, n.param2};
  };
  if (!rollback.record(rollback_actor, pos, to_record(oldnode), to_record(newnode), time_now()))
    log.error("The rollback journal could not store node changes");
}

}  // namespace kel
