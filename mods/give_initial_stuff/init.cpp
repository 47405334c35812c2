/*
 * Gives a player a fixed kit of items on joining for the first time and a smaller one on each
 * respawn, as long as the setting is on at that moment.
 */
#include "mods/give_initial_stuff/init.hpp"

#include <array>

#include "platform/api/engine_api.hpp"

namespace mods::give_initial_stuff {

namespace {

// An item string may carry a count after the name, as in "default:torch 999".
constexpr std::array kFirstEntry = {"default:torch 999", "default:pick_steel", "default:axe_steel",
                                    "default:shovel_steel"};
constexpr std::array kRespawn = {"default:torch 99", "default:pick_wood"};

template <size_t N>
void give(kel::EngineApi& api, const std::string& name, const std::array<const char*, N>& kit) {
  // Read at each event, so a change needs no restart.
  if (!api.settings.get_bool_or("give_initial_stuff", false)) return;
  kel::Player* player = api.get_player_by_name(name);
  // With no player found under that name, nothing is given.
  if (!player) return;
  for (const char* item : kit)
    player->inventory().add_item("main", kel::ItemStack::parse(item, &api.items));
}

void load(kel::EngineApi& api) {
  // Read while loading, so both hooks are filed under this mod.
  const std::string mod = api.mods.current_origin();
  api.on_newplayer.add(mod, [&api](const std::string& name) { give(api, name, kFirstEntry); });
  api.on_respawnplayer.add(mod, [&api](const std::string& name) { give(api, name, kRespawn); });
}

}  // namespace

kel::ModDef mod_def() {
  kel::ModDef def;
  def.name = "give_initial_stuff";
  def.depends = {"default"};
  def.load = load;
  return def;
}

}  // namespace mods::give_initial_stuff
