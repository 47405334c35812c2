// The Create Server page.
#include "builtin/mainmenu/menu.hpp"
#include "platform/forms/escape.hpp"
#include "platform/menu/translate.hpp"

namespace builtin::mainmenu {

using kel::forms::escape;
using kel::menu::fgettext;

// Builds the form for hosting a world and handles its submissions. The world list shows filtered
// positions while the settings and the game data record use raw indices, so the form converts one
// way and the handler the other. The handler first takes in list clicks and arrow keys, then the
// checkboxes, then a possible start, and last the world dialogs.
std::string MainMenu::tab_server() {
  if (!setting("menu_last_game"))
    set("menu_last_game", setting("default_game").value_or("default"));
  // A missing or unreadable setting becomes 0 before it is looked up in the filtered list.
  const int selected = worldlist.get_current_index(
      whole_number(setting("mainmenu_last_selected_world").value_or("")).value_or(0));
  const auto tick = [this](const char* key) { return reads_true(key) ? "true" : "false"; };
  std::string text = "button[3,8;2.6,0.5;world_delete;" + fgettext("Delete") + "]";
  text += "button[5.8,8;2.6,0.5;world_create;" + fgettext("New") + "]";
  text += "button[8.6,8;2.6,0.5;world_configure;" + fgettext("Configure") + "]";
  text += "button[12,8;3,0.5;start_server;" + fgettext("Start Game") + "]";
  text += "label[3,0.2;" + fgettext("Select World:") + "]";
  text += "checkbox[12,0.2;cb_creative_mode;" + fgettext("Creative Mode") + ";" +
          tick("creative_mode") + "]";
  text += "checkbox[12,0.7;cb_enable_damage;" + fgettext("Enable Damage") + ";" +
          tick("enable_damage") + "]";
  text += "checkbox[12,1.2;cb_server_announce;" + fgettext("Public") + ";" +
          tick("server_announce") + "]";
  text += "field[12.2,2.4;3,0.5;te_playername;" + fgettext("Name") + ";" +
          escape(setting("name").value_or("")) + "]";
  text += "pwdfield[12.2,3.4;3,0.5;te_passwd;" + fgettext("Password") + "]";
  const auto bind = setting("bind_address");
  const std::string port = escape(setting("port").value_or(""));
  // The address field appears only while bind_address is non-empty, and the port field then moves
  // down from 5 to 6 to make room. Submitting an empty address therefore removes the field from
  // the next build.
  if (bind && !bind->empty()) {
    text +=
        "field[12.2,5;3,0.5;te_serveraddr;" + fgettext("Bind Address") + ";" + escape(*bind) + "]";
    text += "field[12.2,6;3,0.5;te_serverport;" + fgettext("Port") + ";" + port + "]";
  } else {
    text += "field[12.2,5;3,0.5;te_serverport;" + fgettext("Server Port") + ";" + port + "]";
  }
  text += "textlist[3,0.7;8.8,7.1;srv_worlds;" + render_world_list() + ";" +
          std::to_string(selected) + "]";
  return text;
}

void MainMenu::handle_server_buttons(const Fields& fields) {
  const bool double_click = world_list_event(fields, "srv_worlds");
  handle_key_up_down(fields, "srv_worlds", "mainmenu_last_selected_world");
  for (const auto& [box, key] : {std::pair{"cb_creative_mode", "creative_mode"},
                                 {"cb_enable_damage", "enable_damage"},
                                 {"cb_server_announce", "server_announce"}})
    if (fields.has(box)) set(key, fields.value(box));

  if (fields.has("start_server") || double_click || fields.has("key_enter")) {
    // Without a selected row nothing is started, even on the button or the enter key.
    if (const auto row = host_.get_textlist_index("srv_worlds")) {
      auto& record = host_.gamedata();
      record.playername = fields.value("te_playername");
      record.password = fields.value("te_passwd");
      record.port = fields.value("te_serverport");
      record.address.clear();
      // The row is a position in the filtered list; storing it directly would start a different
      // world whenever the filter hides earlier ones.
      record.selected_world = worldlist.get_raw_index(*row);
      set("port", record.port);
      // Written only if the field was submitted, so a form without it does not overwrite the
      // setting.
      if (fields.has("te_serveraddr")) set("bind_address", fields.value("te_serveraddr"));
      // Together with the settings above, this comes before start(), so the choices are recorded
      // before the game is launched.
      update_last_game();
      host_.start();
    }
  }
  world_dialogs(fields, "srv_worlds");
}

}  // namespace builtin::mainmenu
