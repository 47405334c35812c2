// The Singleplayer page and the steps it shares with the Create Server page.
#include "builtin/mainmenu/menu.hpp"
#include "platform/forms/escape.hpp"
#include "platform/forms/list_event.hpp"
#include "platform/menu/translate.hpp"

namespace builtin::mainmenu {

using kel::forms::escape;
using kel::menu::fgettext;

namespace {

// Only the label passes through fgettext; pos and name go in as they stand, so they must hold no
// formspec separators such as ";" or "]".
std::string checkbox(const char* pos, const char* name, const char* label, bool on) {
  return std::string("checkbox[") + pos + ";" + name + ";" + fgettext(label) + ";" +
         (on ? "true" : "false") + "]";
}

}  // namespace

std::string MainMenu::tab_singleplayer() {
  const auto game = lastgame();
  // The setting holds a raw index, as world_list_event stores it, while the textlist needs a row
  // of the list as now shown, hence the conversion. A missing setting, or one that is not a whole
  // number, counts as 0.
  const int selected = worldlist.get_current_index(
      whole_number(setting("mainmenu_last_selected_world").value_or("")).value_or(0));
  std::string text = "label[3,0.2;Game: " + escape(game ? game->id : "") + "]";
  text += "button[3,8;2.6,0.5;world_delete;" + fgettext("Delete") + "]";
  text += "label[3,0.7;" + fgettext("Select World:") + "]";
  text += checkbox("12,0.7", "cb_creative_mode", "Creative Mode", reads_true("creative_mode"));
  text += checkbox("12,1.2", "cb_enable_damage", "Enable Damage", reads_true("enable_damage"));
  text += "textlist[3,1.2;8.8,6.6;sp_worlds;" + render_world_list() + ";" +
          std::to_string(selected) + "]";
  text += menubar_.formspec();
  // With no game there is nothing to play or create a world for, so these three buttons are left
  // out. Delete stays, as it was added above.
  if (!gamemgr_.games().empty()) {
    text += "button[12,8;3,0.5;play;" + fgettext("Play") + "]";
    text += "button[5.8,8;2.6,0.5;world_create;" + fgettext("New") + "]";
    text += "button[8.6,8;2.6,0.5;world_configure;" + fgettext("Configure") + "]";
  }
  return text;
}

// True only for a double click, which the caller treats as a request to play. A changed selection
// is stored on the way and gives false, as does a submission without this list.
bool MainMenu::world_list_event(const Fields& fields, std::string_view list) {
  if (!fields.has(list)) return false;
  const auto ev = kel::forms::explode_textlist_event(fields.value(list));
  if (ev.type == "CHG") {
    // The selected row is stored as a raw index, so that it still names the same world when the
    // shown list is ordered or filtered differently.
    if (const auto row = host_.get_textlist_index(list))
      set("mainmenu_last_selected_world", std::to_string(worldlist.get_raw_index(*row)));
  }
  return ev.type == "DCL";
}

void MainMenu::handle_singleplayer_buttons(const Fields& fields) {
  const bool double_click = world_list_event(fields, "sp_worlds");
  handle_key_up_down(fields, "sp_worlds", "mainmenu_last_selected_world");
  if (fields.has("cb_creative_mode")) set("creative_mode", fields.value("cb_creative_mode"));
  if (fields.has("cb_enable_damage")) set("enable_damage", fields.value("cb_enable_damage"));

  // The three ways to play share one path. Without a selected row nothing starts and the dialogs
  // below are still looked at.
  if (fields.has("play") || double_click || fields.has("key_enter")) {
    if (const auto row = host_.get_textlist_index("sp_worlds")) {
      // A reference, so the host's own record is filled in; this has to be complete before start()
      // is called.
      auto& record = host_.gamedata();
      record.selected_world = worldlist.get_raw_index(*row);
      record.singleplayer = true;
      update_last_game();
      host_.start();
    }
  }
  world_dialogs(fields, "sp_worlds");
}

// The argument list names the textlist of the calling page, so that the selected row is read from
// the right one.
void MainMenu::world_dialogs(const Fields& fields, std::string_view list) {
  auto& tb = tabbuilder;
  // A submission with dd_mapgen keeps the creation dialog up although world_create is absent.
  // Confirm, cancel and Enter are excluded, or the dialog would open again just as it is being
  // closed.
  if ((fields.has("world_create") || fields.has("dd_mapgen")) &&
      !fields.has("world_create_confirm") && !fields.has("world_create_cancel") &&
      !fields.has("key_enter")) {
    tb.current_tab = "dialog_create_world";
    tb.is_dialog = true;
    tb.show_buttons = true;
  }
  const auto row = host_.get_textlist_index(list);
  // Rows count from 1 and the vector from 0: row 3 reads element 2. A row beyond the end is
  // ignored.
  if (fields.has("world_delete") && row && size_t(*row) <= worldlist.size()) {
    const WorldInfo& world = worldlist.get_list()[size_t(*row) - 1];
    if (!world.name.empty()) {
      // The deletion dialog gets the world through this raw index; 0 stands for none.
      menu.world_to_del = worldlist.get_raw_index(*row);
      tb.current_tab = "dialog_delete_world";
      tb.is_dialog = true;
      tb.show_buttons = false;
    } else {
      menu.world_to_del = 0;
    }
  }
  if (fields.has("world_configure") && row) {
    // Set before init_worldconfig(), which takes no argument. If that returns false, the present
    // page stays.
    modmgr_.world_config_index = worldlist.get_raw_index(*row);
    if (modmgr_.init_worldconfig()) {
      tb.current_tab = "dialog_configure_world";
      tb.is_dialog = true;
      tb.show_buttons = false;
    }
  }
}

}  // namespace builtin::mainmenu
