#include "platform/api/engine_api.hpp"

#include <algorithm>
#include <cmath>
#include <ctime>

#include "platform/api/save_state.hpp"
#include "platform/core/text.hpp"
#include "platform/script/password.hpp"

namespace kel {

EngineApi::EngineApi(EngineConfig config)
    : folder_(config.world, config.start_mode),
      kv(config.world / "kv.sqlite"),
      map(items),
      bans(config.world / "ipban.txt"),
      rollback(config.world / "rollback.sqlite"),
      stats(config.world / std::string(kStatsFile)),
      config_(std::move(config)),
      save_(std::make_unique<SaveState>()) {
  // Whole seconds: the coarse clock is enough.
  time_now = [] { return int64_t(std::time(nullptr)); };
  log.open_file(config_.world / "debug.txt");
  if (config_.seed) random.seed(*config_.seed);
  load_env_meta();
  save_->last_save_ms = processor_clock_ms();

  is_protected.set([](Vec3, const std::string&) { return false; });
  objects.set_item_registry(&items);
  objects.hooks().on_hook_error = [this](const std::string& where, std::exception_ptr error) {
    try {
      std::rethrow_exception(error);
    } catch (const std::exception& e) {
      log.error("Runtime error in " + where + ": " + escape_control(e.what()));
    } catch (...) {
      log.error("Runtime error in " + where);
    }
  };
  objects.hooks().on_player_punch = [this](Player& victim, Object* hitter, double tflp,
                                           const PunchInfo& info) {
    bool cancel = false;
    for (const auto& cb : on_punchplayer.snapshot())
      run_callback(cb.mod, [&] {
        if (cb.fn(victim, hitter, tflp, info)) cancel = true;
      });
    return cancel;
  };
  objects.hooks().on_player_death = [this](Player& player, const HpChangeReason&) {
    const std::string name = player.name();
    stats.add("die", name);
    for (const auto& cb : on_dieplayer.snapshot()) run_callback(cb.mod, [&] { cb.fn(name); });
  };
  // Every hit-point change passes the mods' modifiers in registration order, each given what
  // the one before it returned; then the hit points a player really loses are counted (the
  // change is cut at 0). A modifier that raises leaves the change as it was.
  objects.hooks().hp_change_modifier = [this](Player& player, int change,
                                              const HpChangeReason& reason) {
    const std::string name = player.name();
    for (const auto& cb : on_player_hpchange.snapshot()) {
      int next = change;
      if (run_callback(cb.mod, [&] { next = cb.fn(name, change, reason); })) change = next;
    }
    if (change < 0) stats.add("damage", name, std::min(-change, player.get_hp()));
    return change;
  };
  // The main menu has no world: its folder (the menu's home) gets no map.
  if (MapStore* store = folder_.map_store()) map.set_store(store);
  map.on_block_damaged = [this](NodePos bp, const std::string& what) {
    on_block_damaged(bp, what);
  };
  map.on_block_loaded = [this](MapBlock& block) {
    objects.wake_block(block.pos());  // sleeping entities read nodes there
    // A block read from the store comes in unmodified; one made now has not been stored.
    std::optional<double> stored_for;
    if (!block.is_modified()) stored_for = std::max(0.0, get_gametime() - block.timestamp);
    blocks_come_in_.emplace_back(block.pos(), stored_for);
    note_block_loaded(block.pos());
    save_->saved_objects.erase(block.pos());  // its objects are written with it at the next save
    if (block.static_objects().empty()) return;
    const auto stored = std::move(block.static_objects());
    block.static_objects().clear();
    const double dtime_s = std::max(0.0, get_gametime() - block.timestamp);
    // Unknown types stay stored with the block.
    block.static_objects() = objects.activate_static(stored, dtime_s);
  };
  map.set_node_listener(&node_listener_);
  rollback.set_hand_over([this] { map.hand_over_node_changes(); });
  // Ids never change name (new ids are new names); the map holds known ids only.
  rollback.set_content_names([this](uint16_t id) -> std::string_view {
    return id < items.content_count() ? std::string_view(items.content_name(id)) : "";
  });
  map.set_report_node_changes(false);  // only changes made by an actor are recorded (ActorScope)
  // Sleeping entities wake on node changes in the blocks they watch, actor or not.
  objects.on_watch_changed = [this](const NodePos& bp, bool on) { map.set_block_watched(bp, on); };
  map.on_block_unloading = [this](MapBlock& block) {
    save_->saved_objects.erase(block.pos());
    auto gone = objects.deactivate_block(block.pos());
    auto& kept = block.static_objects();
    kept.insert(kept.end(), gone.begin(), gone.end());
    block.mark_modified();
  };
  install_node_action_hooks();
}

EngineApi::~EngineApi() {
  // The changes the map still holds go to the journal while both are there.
  map.set_node_listener(nullptr);
  rollback.set_hand_over({});
}

std::optional<std::filesystem::path> EngineApi::get_modpath(const std::string& mod) const {
  if (!mods.has(mod)) return std::nullopt;
  const std::filesystem::path root = config_.mods_dir.empty() ? KEL_MODS_DIR : config_.mods_dir;
  return root / mod;
}

void EngineApi::on_block_damaged(NodePos bp, const std::string& what) {
  log.error("Block " + pos_to_string(bp) + " in " + folder_.map_store()->path().string() +
            " is damaged (" + escape_control(what) +
            "); it is left as it is in the store and reads as ignore");
}

void EngineApi::debug(const std::vector<std::string>& parts) {
  log.write(LogLevel::none, join(parts, "\t"));
}

// ---- accounts and privileges ----

PrivSet EngineApi::get_player_privs(const std::string& name) {
  AuthHandler* h = get_auth_handler ? get_auth_handler() : nullptr;
  if (!h || !h->get_auth) return {};
  const auto entry = h->get_auth(name);
  return entry ? entry->privileges : PrivSet{};
}

PrivCheck EngineApi::check_player_privs(const std::string& name, const PrivSet& privs) {
  PrivCheck result;
  if (privs.empty()) return result;
  const PrivSet have = get_player_privs(name);
  for (const auto& p : privs)
    if (!have.count(p)) result.missing.push_back(p);
  result.ok = result.missing.empty();
  return result;
}

void EngineApi::notify_authentication_modified(const std::optional<std::string>& name) {
  for (const auto& cb : on_auth_modified.snapshot()) run_callback(cb.mod, [&] { cb.fn(name); });
}

// ---- players ----

bool EngineApi::valid_player_name(std::string_view name) {
  if (name.empty() || name.size() > 20) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-';
  });
}

bool EngineApi::is_connected(const std::string& name) const {
  return std::find(connected_.begin(), connected_.end(), name) != connected_.end();
}

JoinResult EngineApi::join_player(const std::string& name, const std::string& password,
                                  const std::string& ip) {
  if (!valid_player_name(name))
    return {false, "Invalid player name: names are 1 to 20 letters, digits, '_' and '-'."};
  if (is_connected(name)) return {false, "A player called " + name + " is already connected."};
  if (bans.is_banned(name, ip)) {
    if (!is_singleplayer() || name != singleplayer_name)
      return {false, "You are banned from this server."};
    log.warning("The ban list names " + name +
                "; a single-player game lets its player in all the same");
  }
  AuthHandler* h = get_auth_handler ? get_auth_handler() : nullptr;
  if (!h || !h->get_auth) return {false, "No authentication handler is available."};

  const auto entry = h->get_auth(name);
  if (entry && !password_matches(entry->password, name, password))
    return {false, "Wrong password."};

  for (const auto& cb : on_prejoinplayer.snapshot()) {
    std::optional<std::string> refusal;
    run_callback(cb.mod, [&] { refusal = cb.fn(name, ip); });
    if (refusal) return {false, *refusal};
  }

  // Read before anything is created, so a refusal leaves nothing behind.
  std::string state_error;
  const auto state = read_player_state(name, state_error);
  if (!state) {
    log.error(state_error + "; the player is refused and the record kept as it is");
    return {false,
            "Your stored player data cannot be read, so you cannot join; it is kept unchanged "
            "for the server's operator to mend."};
  }

  const bool is_new = !entry;
  if (is_new) {
    std::string pw = password;
    if (pw.empty()) pw = settings.get("default_password").value_or("");
    const std::string hash = pw.empty() ? std::string() : hash_password(name, pw);
    if (!h->create_auth) return {false, "Accounts cannot be created."};
    try {
      h->create_auth(name, hash);
    } catch (const std::exception& e) {
      log.error("Could not create the account of " + name + ": " + escape_control(e.what()));
      return {false, "Your account could not be created. Please try again later."};
    }
  }

  Player* player = objects.add_player(name, spawn_pos());
  if (!player) return {false, "A player called " + name + " is already connected."};
  apply_player_state(*player, *state);
  if (const auto gone = save_->departed.find(name); gone != save_->departed.end()) {
    // Not yet saved: the next save writes the player's state as it is then.
    save_->departed.erase(gone);
    save_->saved_players.erase(name);
  } else {
    save_->saved_players[name] = player_state_text(*player);
  }
  mark_dirty();
  moved_from_[name] = player->get_pos();
  connected_.push_back(name);
  addresses_[name] = ip;
  stats.add("join", name);
  activate_blocks_around_players();
  if (is_new)
    for (const auto& cb : on_newplayer.snapshot()) run_callback(cb.mod, [&] { cb.fn(name); });
  for (const auto& cb : on_joinplayer.snapshot()) run_callback(cb.mod, [&] { cb.fn(name); });
  return {true, {}};
}

bool EngineApi::leave_player(const std::string& name, bool timed_out) {
  const auto it = std::find(connected_.begin(), connected_.end(), name);
  if (it == connected_.end()) return false;
  update_move_stats();  // so the leave callbacks see the last distance
  for (const auto& cb : on_leaveplayer.snapshot())
    run_callback(cb.mod, [&] { cb.fn(name, timed_out); });
  // Written by the next save, together with the world it left.
  if (const Player* p = objects.get_player_by_name(name))
    save_->departed[name] = player_state_text(*p);
  save_->saved_players.erase(name);
  mark_dirty();
  objects.remove_player(name);
  objects.flush_removed();
  connected_.erase(std::find(connected_.begin(), connected_.end(), name));
  addresses_.erase(name);
  moved_from_.erase(name);
  forms_.forget(name);
  return true;
}

// ---- chat and forms ----

void EngineApi::chat_send_player(const std::string& name, std::string_view text) {
  if (is_connected(name)) out_->chat(name, text);
}

void EngineApi::chat_send_all(std::string_view text) { out_->chat_all(text); }

void EngineApi::sound_play(const std::string& name, const SoundParams& params) {
  if (name.empty()) return;
  if (!params.to_player.empty() && !is_connected(params.to_player)) return;
  out_->sound(
      SoundEvent{name, params.gain, params.pos, params.to_player, params.max_hear_distance});
}

std::string EngineApi::colorize(std::string_view color, std::string_view text) {
  // The escape sequence a client turns into colour; kept readable on a plain console.
  return "\x1b(c@" + std::string(color) + ")" + std::string(text) + "\x1b(c@#ffffff)";
}

bool EngineApi::handle_chat(const std::string& name, const std::string& message) {
  // Only a connected player speaks: a kicked one may still hold a console or a socket.
  if (!is_connected(name)) return false;
  mark_dirty();
  stats.add("chat", name);  // ordinary chat and commands alike
  for (const auto& cb : on_chat_message.snapshot()) {
    bool handled = false;
    run_callback(cb.mod, [&] { handled = cb.fn(name, message); });
    if (handled) return true;
  }
  if (!message.empty() && message[0] == '/') {
    // Never broadcast what may be a mistyped command: it can carry a password.
    const size_t end = message.find(' ');
    chat_send_player(
        name, "Unknown command: " + message.substr(0, end) + ". Use /help for a list of commands.");
    return true;
  }
  if (!check_player_privs(name, {"shout"}).ok) {
    chat_send_player(name, "You don't have permission to shout.");
    return true;
  }
  log.action("CHAT: <" + name + "> " + escape_control(message));
  chat_send_all("<" + name + "> " + message);
  return true;
}

// ---- time ----

void EngineApi::after(double delay, std::function<void()> fn) {
  scheduler.after(delay, mods.current_origin(), std::move(fn));
}

void EngineApi::run_shutdown_callbacks() {
  for (const auto& cb : on_shutdown.snapshot()) run_callback(cb.mod, cb.fn);
}

void EngineApi::register_globalstep(std::function<void(double)> fn) {
  scheduler.globalsteps.add(mods.current_origin(), std::move(fn));
}

void EngineApi::step(double dtime) {
  map.hand_over_node_changes();
  if (!(dtime >= 0) || !std::isfinite(dtime)) return;
  mark_dirty();
  scheduler.advance(dtime);
  advance_time_of_day(dtime);
  activate_blocks_around_players();
  sweep_far_blocks(dtime);
  for (const auto& cb : scheduler.globalsteps.snapshot())
    run_callback(cb.mod, [&] { cb.fn(dtime); });
  objects.step(dtime, collision_world());
  update_move_stats();
  // A hair of slack, so ten steps of 0.1 s make a second.
  node_damage_timer_ += dtime;
  while (node_damage_timer_ >= 1.0 - 1e-9) {
    node_damage_timer_ -= 1.0;
    apply_node_damage();
  }
  run_node_actions(dtime);
  map.step_timers(dtime, [this](NodePos pos, double elapsed) {
    const ItemDef* def = map.node_def_at(pos);
    if (!def || !def->on_timer) return false;
    bool restart = false;
    const auto hook = def->on_timer;
    run_callback("??", [&] { restart = hook(pos, elapsed); });
    return restart;
  });
  // Calls made while running join the queue and run in a later step at the earliest.
  for (auto& d : scheduler.take_due()) run_callback(d.mod, d.fn);
  objects.flush_removed();
}

bool EngineApi::run_callback(const std::string& mod, const std::function<void()>& fn) {
  map.hand_over_node_changes();  // what was written before it, stamped before it
  try {
    mods.with_current(mod == "??" ? std::optional<std::string>{} : std::optional{mod}, fn);
    return true;
  } catch (const std::exception& e) {
    log.error("Runtime error from mod '" + mod + "' in callback: " + escape_control(e.what()));
    return false;
  }
}

}  // namespace kel
