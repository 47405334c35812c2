#pragma once
// Bones: what a dead player carried in "main" and "craft" stays in a bones node at the place
// of death, the owner's alone for a while and then everybody's (or drops, or stays with the
// player, by the setting "bones_mode").
#include "platform/api/engine_api.hpp"
#include "platform/script/mods.hpp"

namespace mods::bones {

kel::ModDef mod_def();

// The bones' shared functions and the settings read at load.
struct Table {
  int64_t share_bones_time = 1200;
  int64_t share_bones_time_early = 300;
  // The owner is "", the name, or the name holds protection_bypass.
  std::function<bool(kel::NodePos pos, const std::string& name)> is_owner;
  // Whether bones may take the place of the node at pos.
  std::function<bool(kel::NodePos pos, kel::Player& player)> may_replace;
  // Throws the whole stack out at pos (taken out of the given stack).
  std::function<void(kel::Vec3 pos, kel::ItemStack& stack)> drop;
};

inline Table& table(kel::EngineApi& api) { return api.table<Table>(); }

// The text of the bones form.
std::string bones_formspec(kel::EngineApi& api);

}  // namespace mods::bones
