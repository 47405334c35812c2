// The create and delete dialogs of the world pages.
#include "builtin/mainmenu/menu.hpp"
#include "platform/forms/escape.hpp"
#include "platform/menu/translate.hpp"

namespace builtin::mainmenu {

using kel::forms::escape;
using kel::menu::fgettext;
using kel::menu::translate;

// Builds the create form. The seed field starts with the stored "fixed_map_seed" and the name
// field starts empty.
std::string MainMenu::dialog_create_world() {
  const auto names = host_.get_mapgen_names();
  const std::string mg = setting("mg_name").value_or("");
  // Dropdown rows count from 1. If "mg_name" is the second name, the index becomes 2; an absent or
  // unknown one leaves the first row selected.
  int mg_index = 1;
  std::string items;
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0) items += ',';
    items += escape(names[i]);
    if (names[i] == mg) mg_index = int(i) + 1;
  }
  // Brought up to date before gamelist() is read below.
  gamemgr_.update_gamelist();
  std::string text = "label[3,0.2;" + fgettext("World name") + "]";
  text += "field[6,0.4;6,0.5;te_world_name;;]";
  text += "label[3,1;" + fgettext("Seed") + "]";
  text += "field[6,1.2;6,0.5;te_seed;;" + escape(setting("fixed_map_seed").value_or("")) + "]";
  text += "label[3,1.8;" + fgettext("Mapgen") + "]";
  text += "dropdown[6,1.8;6;dd_mapgen;" + items + ";" + std::to_string(mg_index) + "]";
  text += "label[3,2.6;" + fgettext("Game") + "]";
  text += "textlist[6,2.6;6,3;games;" + gamemgr_.gamelist() + ";" + std::to_string(menu.last_game) +
          ";true]";
  text += "button[6,6;2.6,0.5;world_create_confirm;" + fgettext("Create") + "]";
  text += "button[9,6;2.6,0.5;world_create_cancel;" + fgettext("Cancel") + "]";
  return text;
}

// Enter counts as the Create button. Any submission without a "games" field closes the dialog,
// even after an error; update() then shows the message in place of the menu.
void MainMenu::handle_create_world_buttons(const Fields& fields) {
  auto& record = host_.gamedata();
  if (fields.has("world_create_confirm") || fields.has("key_enter")) {
    const std::string name = fields.value("te_world_name");
    const auto game = host_.get_textlist_index("games");
    if (game && !name.empty()) {
      std::optional<std::string> message;
      // The seed goes in first, so the new world is made with the seed typed for it.
      set("fixed_map_seed", fields.value("te_seed"));
      // Asked of the raw list, since the filter on the game may hide a world that already has this
      // name.
      if (!worldlist.uid_exists_raw(name)) {
        set("mg_name", fields.value("dd_mapgen"));
        message = host_.create_world(name, *game);
      } else {
        message = translate("A world named \"$1\" already exists", {name});
      }
      if (message) {
        // Set by either the name clash or a failed create_world; the selection settings are then
        // left alone.
        record.errormessage = message;
      } else {
        menu.last_game = *game;
        set("main_menu_last_game_idx", std::to_string(*game));
        // The new world has an index only after the list is read again, so this must come before
        // raw_index_by_uid.
        worldlist.refresh();
        set("mainmenu_last_selected_world", std::to_string(worldlist.raw_index_by_uid(name)));
      }
    } else {
      record.errormessage = translate("No worldname given or no game selected");
    }
  }
  if (fields.has("games")) {
    // A click in the game list must not redraw the form: the name field is built empty, so the
    // typed name would be lost.
    tabbuilder.skipformupdate = true;
    return;
  }
  close_dialog();
}

std::string MainMenu::dialog_delete_world() {
  // An index that matches no world gives a null pointer, and the question then shows an empty
  // name.
  const WorldInfo* world = worldlist.get_raw_element(menu.world_to_del);
  return "label[6,2;" + fgettext("Delete World \"$1\"?", {world ? world->name : ""}) +
         "]button[6,4.2;2.6,0.5;world_delete_confirm;" + fgettext("Yes") +
         "]button[9,4.2;2.6,0.5;world_delete_cancel;" + fgettext("No") + "]";
}

void MainMenu::handle_delete_world_buttons(const Fields& fields) {
  // world_to_del counts from 1 in the raw list, and 0 means no world. Any submission but a
  // confirmed deletion just closes the dialog.
  if (fields.has("world_delete_confirm") && menu.world_to_del >= 1 &&
      size_t(menu.world_to_del) <= worldlist.get_raw_list().size()) {
    if (const auto error = host_.delete_world(menu.world_to_del))
      api_.log.warning("main menu: " + *error);
    // The index is cleared and the list reread even when the deletion failed, because old
    // positions may no longer fit.
    menu.world_to_del = 0;
    worldlist.refresh();
  }
  close_dialog();
}

}  // namespace builtin::mainmenu
