/*
 * Keeps bed spawns in the key-value storage on behalf of the beds package. Loading installs the
 * package and then puts this mod's functions into its table, so the package's reads and writes of
 * spawns come here. The table's spawn map is what is used during play, and the records carry it
 * over a restart.
 */
#include "mods/beds/init.hpp"

#include "builtin/key_value_storage.hpp"
#include "platform/packages/beds/beds.hpp"

namespace mods::beds {

namespace {

using kel::packages::beds::Beds;

std::string record_key(const std::string& name) { return "p_" + name + "_beds"; }

// Checks each coordinate before reading it, so a damaged record gives no position instead of a
// failed conversion.
std::optional<kel::Vec3> read_pos(const kel::Value& v) {
  if (!v.is_object()) return std::nullopt;
  for (const char* k : {"x", "y", "z"})
    if (!v.contains(k) || !v[k].is_number()) return std::nullopt;
  return kel::Vec3{v["x"].get<double>(), v["y"].get<double>(), v["z"].get<double>()};
}

void read_spawns(kel::EngineApi& api, kel::Player& player) {
  Beds& beds = api.table<Beds>();
  const auto record = builtin::kv_get(api, record_key(player.name()));
  // No record leaves the spawn in memory as it is, while a record without a usable position erases
  // it below.
  if (!record) return;
  const auto spawn = record->is_object() && record->contains("spawn") ? read_pos((*record)["spawn"])
                                                                      : std::nullopt;
  if (spawn)
    beds.spawn[player.name()] = *spawn;
  else
    beds.spawn.erase(player.name());
}

void set_spawns(kel::EngineApi& api) {
  Beds& beds = api.table<Beds>();
  const std::set<std::string> in_bed = beds.player;  // a copy: the query may act on players
  for (const std::string& name : in_bed) {
    kel::Player* player = api.get_player_by_name(name);
    // Somebody listed as in bed may no longer be online.
    if (!player) continue;
    const kel::Vec3 p = player->get_pos();
    // A bed in somebody else's protected area does not move the spawn.
    if (api.is_protected(p, name)) continue;
    // Memory and record are written together, so they agree.
    beds.spawn[name] = p;
    builtin::kv_put(api, record_key(name),
                    kel::Value{{"spawn", {{"x", p.x}, {"y", p.y}, {"z", p.z}}}});
  }
  if (beds.save_spawns) beds.save_spawns();
}

void load(kel::EngineApi& api) {
  // Installing comes first, since it supplies the table whose functions are set below.
  Beds& beds = kel::packages::beds::install(api);
  beds.read_spawns = [&api](kel::Player& p) { read_spawns(api, p); };
  beds.set_spawns = [&api] { set_spawns(api); };
  // Nothing is left to save, because set_spawns has already written each record.
  beds.save_spawns = [] {};
}

}  // namespace

kel::ModDef mod_def() {
  kel::ModDef def;
  def.name = "beds";
  def.load = load;
  return def;
}

}  // namespace mods::beds
