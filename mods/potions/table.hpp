#pragma once
// The potions' shared table `potions` (api.table<mods::potions::Table>()): the per-player
// effect totals, the effect kinds and the grant, add and refresh functions. Callers look the
// functions up here when they call, so a replacement reaches every caller.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/api/engine_api.hpp"

namespace mods::potions {

// A player's effect totals as the potions see them (speed, jump and gravity are factors).
struct Totals {
  double speed = 1, jump = 1, gravity = 1, tnt = 0, air = 0;
};

// The amounts a movement potion adds (its definition's field "potions").
struct PhysicsRecord {
  double speed = 0, jump = 0, gravity = 0, tnt = 0, air = 0;
};

// One strength of a potion kind.
struct Strength {
  int type = 1;              // 1, 2 or 3
  std::optional<int> hp;     // health per tick (3 when absent)
  std::optional<int> time;   // seconds of ticks (0 when absent)
  std::optional<int> br;     // breath per tick (3 when absent)
  std::optional<int> power;  // blow-up strength
  PhysicsRecord effects;     // copied into the physics record
};

struct Flags {
  std::string type;  // "add" or "sub"
  bool inv = false;  // true for "sub": the potion works in reverse
};

// What an effect kind gives one potion's definition.
struct EffectFields {
  std::function<std::optional<kel::ItemStack>(kel::ItemStack&, kel::Object*, kel::PointedThing)>
      on_use;
  std::optional<PhysicsRecord> potions;  // the physics record
  bool mobs = false;                     // carries the creature-side field
};

using EffectKind = std::function<EffectFields(const std::string& sname, const std::string& name,
                                              const std::string& fname, double time,
                                              const Strength& def, const Flags& flags)>;

struct Table {
  // Player name -> the totals of the player's current visit (a record is shared with the
  // delayed calls that must adjust that very record).
  std::unordered_map<std::string, std::shared_ptr<Totals>> players;
  std::map<std::string, EffectKind> effects;

  std::function<void(double time, const std::string& playername, const std::string& potion_name,
                     const std::string& type, const Flags& flags)>
      grant;
  std::function<void(const std::string& playername, double speed, double jump, double gravity,
                     double tnt)>
      addPrefs;
  std::function<void(const std::string& playername)> refresh;
};

inline Table& table(kel::EngineApi& api) { return api.table<Table>(); }

// The physics record of a definition, when it has one.
std::optional<PhysicsRecord> physics_record(const kel::ItemDef& def);
void set_physics_record(kel::ItemDef& def, const PhysicsRecord& r);

// What register_potion takes besides the names and the duration.
struct KindDef {
  std::string effect;                  // the effect kind's name
  std::vector<Strength> types;         // the strength records in order
  std::optional<std::string> texture;  // replaces the short name in the image name
};

// Registers the six potions of one kind: "add" then "sub", each strength in order.
void register_potion(kel::EngineApi& api, const std::string& sname, const std::string& name,
                     const std::string& fname, double time, const KindDef& def);

// Loading steps, in order.
void load_effects(kel::EngineApi& api);
void load_kinds(kel::EngineApi& api);

}  // namespace mods::potions
