// The armour form, the refresh of whatever shows the armour, and the submission callback that
// follows skin changes.
#include "mods/armor/armor/table.hpp"
#include "platform/core/text.hpp"

namespace mods::armor {

namespace {

using kel::EngineApi;
using kel::Player;

// The word armor_preview is a placeholder that get_armor_formspec replaces with the player's
// picture. This form shows no values, so the other replacements find nothing in it.
const char* kPlainForm =
    "size[8,8.5]image[2,0.75;2,4;armor_preview]list[current_player;main;0,4.5;8,4;]"
    "list[current_player;craft;4,1;3,3;]list[current_player;craftpreview;7,2;1,1;]"
    "listring[current_player;main]listring[current_player;craft]";
// Besides the picture, the level, heal, fire and radiation words are placeholders. A changed
// spelling here must be matched in get_armor_formspec.
const char* kPlusForm =
    "size[8,8.5]button[0,0;2,0.5;main;Back]image[2.5,0.75;2,4;armor_preview]"
    "label[5,1;Level: armor_level]label[5,1.5;Heal:  armor_heal]label[5,2;Fire:  armor_fire]"
    "label[5,2.5;Radiation:  armor_radiation]list[current_player;main;0,4.5;8,4;]";

// The search goes on behind the inserted text, so a replacement that contains the searched word,
// such as "armor_preview_2.png", is not replaced again. The word must not be empty, as it would
// match at each position and the loop would not end.
std::string replace_all(std::string s, const std::string& from, const std::string& to) {
  for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
    s.replace(at, from.size(), to);
  return s;
}

// Needs the texture and value entries that on_join creates. If one is missing, an error is logged
// and the form is an empty string.
std::string get_armor_formspec(EngineApi& api, const std::string& name) {
  Table& t = table(api);
  const auto tex = t.textures.find(name);
  if (tex == t.textures.end()) {
    api.log.error("armor: Player texture[" + name + "] is nil [get_armor_formspec]");
    return "";
  }
  const auto def = t.def.find(name);
  if (def == t.def.end()) {
    api.log.error("armor: Armor def[" + name + "] is nil [get_armor_formspec]");
    return "";
  }
  // The name with "_armor" must match the detached inventory created in on_join, or the slots
  // would point nowhere.
  std::string f = t.formspec + "list[detached:" + name + "_armor;armor;0,1;2,3;]";
  f = replace_all(f, "armor_preview", tex->second.preview);
  f = replace_all(f, "armor_level", kel::fmt_num(def->second.level));
  f = replace_all(f, "armor_heal", kel::fmt_num(def->second.heal));
  f = replace_all(f, "armor_fire", kel::fmt_num(def->second.fire));
  return replace_all(f, "armor_radiation", kel::fmt_num(def->second.radiation));
}

// What is refreshed depends on the route: nothing for inventory_enhanced, the armour page for
// inventory_screen, and the inventory form itself when there is no menu.
void update_inventory(EngineApi& api, Player* player) {
  Table& t = table(api);
  const auto valid = t.get_valid_player(player, "[update_inventory]");
  if (!valid || t.route == InventoryRoute::inventory_enhanced) return;
  if (t.route == InventoryRoute::inventory_screen) {
    // Shown again only if the player is on the armour page; otherwise a refresh would pull them
    // away from another one. The page functions are tested first, as they may be unset.
    if (t.current_page && t.current_page(valid->name) == "armor" && t.show_inventory_page)
      t.show_inventory_page(player, "armor");
    return;
  }
  const std::string form = t.get_armor_formspec(valid->name);
  // The inventory-menu mod is not in this game; without a menu the form is the inventory
  // form, except in creative mode.
  if (t.route == InventoryRoute::none && !api.settings.get_bool_or("creative_mode", false))
    player->set_inventory_formspec(form);
}

}  // namespace

void load_form(EngineApi& api) {
  Table& t = table(api);
  // The form is chosen once, here, so the route has to be settled before this function is called.
  t.formspec = t.route == InventoryRoute::inventory_plus ? kPlusForm : kPlainForm;
  // Other parts reach these functions through the table, as after_change and on_death do, so they
  // must be set before any player event arrives.
  t.get_armor_formspec = [&api](const std::string& name) { return get_armor_formspec(api, name); };
  t.update_inventory = [&api](Player* player) { update_inventory(api, player); };
  api.register_on_player_receive_fields(
      [&api](const std::string& name, const std::string&, const kel::FormFields& fields) {
        Table& tt = table(api);
        Player* p = api.get_player_by_name(name);
        if (!tt.get_valid_player(p, "[on_player_receive_fields]") ||
            tt.route == InventoryRoute::inventory_enhanced)
          return false;
        for (const auto& [field, value] : fields) {
          // Matches the word anywhere in the field name, so a name with a prefix or a suffix
          // counts too.
          if (field.find("skins_set") == std::string::npos) continue;
          // Put off instead of done at once, so that a handler running later in the same
          // submission can store the new skin before it is read. The player is looked up again,
          // since they may have left by then.
          api.after(0, [&api, name] {
            Table& t2 = table(api);
            Player* pl = api.get_player_by_name(name);
            if (!pl) return;
            t2.textures[name].skin = t2.get_player_skin(name) + ".png";
            t2.set_player_armor(pl);
          });
        }
        // Skin fields are only observed: the result is false with or without a match.
        return false;
      });
}

}  // namespace mods::armor
