// The player check, the summation of the worn pieces, the skin and preview helpers and the
// model's textures.
#include <cmath>

#include "mods/armor/armor/table.hpp"
#include "platform/core/text.hpp"

namespace mods::armor {

// Searching for the "_" from the end skips those inside the mod name. In
// "metal_armor:helmet_carbon" the colon is at 11 and the last "_" at 18, which gives "carbon". In
// "metal_armor:helmet" the last "_" is at 5, before the colon, so there is no material.
std::optional<std::string> material_of(const std::string& item) {
  const size_t colon = item.find(':');
  if (colon == std::string::npos) return std::nullopt;
  const size_t us = item.rfind('_');
  if (us == std::string::npos || us <= colon + 1 || us + 1 >= item.size()) return std::nullopt;
  return item.substr(us + 1);
}

namespace {

using kel::EngineApi;
using kel::Player;

// The texture base of a piece: its definition's "texture", else the name with "_" for ":".
std::string texture_base(const kel::ItemDef& def, const std::string& name) {
  // A "texture" that is not a string is ignored and the name is used.
  if (const auto it = def.extra.find("texture"); it != def.extra.end() && it->second.is_string())
    return it->second.get<std::string>();
  std::string base = name;
  for (char& c : base)
    if (c == ':') c = '_';
  return base;
}

double group_or_0(const kel::ItemDef& def, const std::string& g) { return def.group(g); }

// Works out a player's values afresh from the armour slots, then hands them to the engine and
// stores them in the table. Since it starts from the defaults each time, calling it again does not
// add up.
void set_player_armor(EngineApi& api, Player* player) {
  Table& t = table(api);
  const auto valid = t.get_valid_player(player, "[set_player_armor]");
  if (!valid) return;
  const std::string& name = valid->name;
  std::vector<std::string> worn;
  ArmorValues v;
  v.count = 0;
  std::string preview = t.get_preview(name).value_or("character_preview.png");
  std::optional<std::string> material;
  int material_count = 1;
  // One flag for each element: the first slot with a piece for an element wins, and later pieces
  // for it count for nothing.
  std::vector<bool> taken(t.elements.size(), false);

  const auto list = valid->player_inv->get_list("armor");
  for (size_t slot = 0; slot < 6 && slot < list.size(); ++slot) {
    const kel::ItemStack& stack = list[slot];
    // Skips empty slots; a worn piece is a stack of exactly one.
    if (stack.count != 1) continue;
    const kel::ItemDef* def = api.items.get(stack.name);
    if (!def) continue;
    // There is no break after a match, so a piece with groups for several elements is added once
    // for each. Such a piece must carry only a share of its totals in its groups.
    for (size_t e = 0; e < t.elements.size(); ++e) {
      if (taken[e]) continue;
      const auto g = def->groups.find("armor_" + t.elements[e]);
      if (g == def->groups.end()) continue;
      const std::string base = texture_base(*def, stack.name);
      worn.push_back(base + ".png");
      preview += "^" + base + "_preview.png";
      v.level += g->second;
      v.state += stack.wear;
      v.count += 1;
      v.heal += group_or_0(*def, "armor_heal");
      v.fire += group_or_0(*def, "armor_fire");
      v.water += group_or_0(*def, "armor_water");
      v.radiation += group_or_0(*def, "armor_radiation");
      // Physics groups are added to a base of 1, so a group of 0 changes nothing.
      for (const std::string& f : t.physics) {
        const auto pg = def->groups.find("physics_" + f);
        if (pg == def->groups.end()) continue;
        if (f == "jump")
          v.jump += pg->second;
        else if (f == "speed")
          v.speed += pg->second;
        else if (f == "gravity")
          v.gravity += pg->second;
      }
      const auto m = material_of(stack.name);
      // The first material found is the one to match, and material_count starts at 1 to include
      // that piece.
      if (!material)
        material = m;
      else if (m == material)
        ++material_count;
      taken[e] = true;
    }
  }
  if (api.mods.has("shields")) v.level *= 0.9;
  // The full-set bonus needs a match on every element. Carbon steel pieces of 13, 21, 18 and 10
  // sum to 62, and the bonus makes it 68.2. Without shields and with a multiplier of 1, "fleshy"
  // becomes 31.8 and "level" floor(3.41) = 3.
  if (material && material_count == static_cast<int>(t.elements.size())) v.level *= 1.1;
  v.level *= t.config.ARMOR_LEVEL_MULTIPLIER;
  v.heal *= t.config.ARMOR_HEAL_MULTIPLIER;
  v.radiation *= t.config.ARMOR_RADIATION_MULTIPLIER;

  const std::string worn_texture = worn.empty() ? "armor_trans.png" : kel::join(worn, "^");
  kel::ArmorGroups groups{{"fleshy", 100}};
  // With no level the groups hold just "fleshy" 100, and radiation gives no group either.
  if (v.level > 0) {
    groups["level"] = std::floor(v.level / 20);
    groups["fleshy"] = 100 - v.level;
    groups["radiation"] = 100 - v.radiation;
  }
  player->set_armor_groups(groups);
  // Reads the present override first so that its other fields survive the write.
  kel::PhysicsOverride o = player->get_physics_override();
  o.speed = v.speed;
  o.jump = v.jump;
  o.gravity = v.gravity;
  player->set_physics_override(o);

  // Only these two fields are written; the skin and the wielded item keep what the record held.
  TextureRecord& tex = t.textures[name];
  tex.armor = worn_texture;
  tex.preview = preview;
  t.def[name] = v;
  // Must come after the record is stored, because the default function reads its textures from
  // there.
  if (t.update_player_visuals) t.update_player_visuals(player);
}

}  // namespace

void load_summation(EngineApi& api) {
  Table& t = table(api);
  t.get_valid_player = [&api](Player* player,
                              const std::string& tag) -> std::optional<ValidPlayer> {
    if (!player) {
      api.log.error("armor: Player reference is nil " + tag);
      return std::nullopt;
    }
    // The inventories are pointers into objects owned elsewhere, so the result is for use at once
    // and not for keeping.
    ValidPlayer v;
    v.name = player->name();
    if (v.name.empty()) {
      api.log.error("armor: Player name is nil " + tag);
      return std::nullopt;
    }
    v.pos = player->get_pos();
    v.player_inv = &player->inventory();
    v.armor_inv = api.get_detached_inventory(v.name + "_armor");
    if (!v.armor_inv) {
      api.log.error("armor: Detached armor inventory is nil " + tag);
      return std::nullopt;
    }
    return v;
  };
  // The summation reaches its helpers through the table when it runs, so one replaced after
  // loading still takes effect.
  t.set_player_armor = [&api](Player* player) { set_player_armor(api, player); };
  t.update_player_visuals = [&api](Player* player) {
    if (!player) return;
    const auto it = table(api).textures.find(player->name());
    if (it == table(api).textures.end()) return;
    // The order is fixed: skin, armour, wielded item.
    player->properties().textures = {it->second.skin, it->second.armor, it->second.wielditem};
  };
  // No skin source is present in this game.
  t.get_player_skin = [&api](const std::string&) { return table(api).default_skin; };
  // Having no preview makes the summation start from "character_preview.png".
  t.get_preview = [](const std::string&) -> std::optional<std::string> { return std::nullopt; };
  t.update_armor = [](Player*) {};
}

}  // namespace mods::armor
