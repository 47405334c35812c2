// A player's stored state: its text (a JSON object), and reading it back checked field by
// field, so a damaged record refuses the join instead of joining the player half restored.
#include <cmath>
#include <limits>

#include "platform/api/engine_api.hpp"
#include "platform/api/save_state.hpp"

namespace kel {

namespace {

constexpr int64_t kMaxStoredCount = 65535;  // hit points, breath and slots are far below this

std::optional<double> finite_number(const Value& v) {
  if (!v.is_number()) return std::nullopt;
  const double d = v.get<double>();
  return std::isfinite(d) ? std::optional(d) : std::nullopt;
}

// Unsigned values are compared before any narrowing, because one above the int64_t range would
// turn negative if read as signed. 65535 passes; 65536, -1 and 3.0 are refused.
std::optional<int> small_whole_number(const Value& v) {
  if (v.is_number_unsigned()) {
    const auto u = v.get<uint64_t>();
    return u <= uint64_t(kMaxStoredCount) ? std::optional(int(u)) : std::nullopt;
  }
  if (!v.is_number_integer()) return std::nullopt;
  const auto i = v.get<int64_t>();
  return i >= 0 && i <= kMaxStoredCount ? std::optional(int(i)) : std::nullopt;
}

// Reads the fields; the text of the first fault, or nothing when all are sound.
std::optional<std::string> parse_state(const Value& s, const ItemRegistry& items,
                                       StoredPlayer& out) {
  // A missing key is no fault and leaves its optional empty; a key that is present must pass its
  // check. The first fault ends the reading, with earlier fields already written to out, so the
  // caller must drop out on a fault.
  if (!s.is_object()) return "it is not a JSON object";
  if (const auto it = s.find("pos"); it != s.end()) {
    if (!it->is_array() || it->size() != 3) return "pos is not a list of three numbers";
    const auto x = finite_number((*it)[0]), y = finite_number((*it)[1]),
               z = finite_number((*it)[2]);
    if (!x || !y || !z) return "pos is not a list of three numbers";
    out.pos = Vec3{*x, *y, *z};
  }
  for (const auto& [key, field] : {std::pair{"yaw", &out.yaw}, std::pair{"pitch", &out.pitch}}) {
    if (const auto it = s.find(key); it != s.end()) {
      *field = finite_number(*it);
      // The key exists here, so an empty optional can only mean that the check refused its value.
      if (!*field) return std::string(key) + " is not a number";
    }
  }
  for (const auto& [key, field] : {std::pair{"hp", &out.hp}, std::pair{"breath", &out.breath},
                                   std::pair{"wield", &out.wield}}) {
    if (const auto it = s.find(key); it != s.end()) {
      *field = small_whole_number(*it);
      if (!*field)
        return std::string(key) + " is not a whole number from 0 to " +
               std::to_string(kMaxStoredCount);
    }
  }
  if (const auto it = s.find("inventory"); it != s.end()) {
    if (!it->is_object()) return "inventory is not a JSON object";
    out.inventory = Inventory::from_json(*it, &items);
  }
  return std::nullopt;
}

}  // namespace

// Has three outcomes the caller must tell apart: a filled state, a state with every field empty
// when no record exists, and nothing with error set when the record cannot be read.
std::optional<StoredPlayer> EngineApi::read_player_state(const std::string& name,
                                                         std::string& error) {
  // The newest first: left since the last save, committed but not yet copied, then stored.
  std::optional<std::string> text;
  // The order matters for a player who leaves and rejoins before the next save: the stored copy is
  // older, and reading it first would undo what happened since.
  if (const auto it = save_->departed.find(name); it != save_->departed.end()) {
    text = it->second;
  } else if (const auto u = save_->unapplied.find(name); u != save_->unapplied.end()) {
    text = u->second;
  } else {
    try {
      text = folder_.players().load(name);
    } catch (const std::exception& e) {
      error = e.what();
      return std::nullopt;
    }
  }
  StoredPlayer state;
  if (!text) return state;
  // Parsing with exceptions off gives a discarded value for broken text, so bad syntax and bad
  // fields share the error path below.
  const Value v = Value::parse(*text, nullptr, false);
  const auto fault = v.is_discarded() ? std::optional<std::string>("it is not JSON")
                                      : parse_state(v, items, state);
  if (fault) {
    error = folder_.players().path().string() + ": the record of player " + name +
            " cannot be read: " + *fault;
    return std::nullopt;
  }
  return state;
}

// Expects a state that read_player_state has already checked. Empty fields leave the player's
// current values alone.
void EngineApi::apply_player_state(Player& player, const StoredPlayer& state) {
  if (state.pos) player.set_pos(*state.pos);
  if (state.yaw) player.set_look_horizontal(*state.yaw);
  if (state.pitch) player.set_look_vertical(*state.pitch);
  if (state.breath) player.set_breath(*state.breath);
  if (state.wield) player.set_wield_index(*state.wield);
  if (state.inventory) player.inventory() = *state.inventory;
  if (state.hp) player.restore_hp(*state.hp);
}

// Writes the same keys that parse_state reads, so a key renamed or retyped here must change there
// too. Hit points, breath and wield index must stay within 0 to 65535, or the record is refused at
// the next join.
std::string EngineApi::player_state_text(const Player& player) const {
  const Vec3 p = player.get_pos();
  Value s = Value::object();
  s["pos"] = {p.x, p.y, p.z};
  s["yaw"] = player.get_look_horizontal();
  s["pitch"] = player.get_look_vertical();
  s["hp"] = player.get_hp();
  s["breath"] = player.get_breath();
  s["wield"] = player.get_wield_index();
  s["inventory"] = player.inventory().to_json();
  // Gives compact text on one line. Invalid UTF-8, for example in item data, is replaced instead
  // of making dump throw, so one bad string cannot stop the player from being saved.
  return s.dump(-1, ' ', false, Value::error_handler_t::replace);
}

}  // namespace kel
