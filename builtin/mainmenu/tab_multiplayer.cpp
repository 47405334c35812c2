// The Multiplayer page and its server table.
#include "builtin/mainmenu/menu.hpp"
#include "platform/core/text.hpp"
#include "platform/forms/escape.hpp"
#include "platform/forms/list_event.hpp"
#include "platform/menu/translate.hpp"

namespace builtin::mainmenu {

using kel::forms::escape;
using kel::menu::fgettext;

namespace {

// Draws the server table with its connection fields and acts on what the player submits there. The
// form is built from menu.favorites, menu.fav_selected and the settings, so the handler changes
// those and the next build shows the result. Connecting fills the host's game data record first
// and then calls start(). An optional text that is empty counts as absent when a row's label is
// chosen.
bool present(const std::optional<std::string>& v) { return v && !v->empty(); }

}  // namespace

// Yields eight cells to match the eight table columns: clients, a slash, the maximum, four flags
// and the label. A server with 3 of 20 clients, a password and damage on gives
// "3,/,20,1,0,1,0,Name". Without a name the address stands in, with its port unless that is 30000.
std::string MainMenu::render_favorite(const ServerEntry& e) const {
  std::string row;
  if (e.clients && e.clients_max) {
    row = escape(*e.clients) + ",/," + escape(*e.clients_max);
  } else {
    row = "?,/,?";
  }
  for (const bool flag : {e.password, e.creative, e.damage, e.pvp}) row += flag ? ",1" : ",0";
  std::string display;
  if (present(e.name)) {
    display = kel::trim(*e.name);
  } else if (present(e.address)) {
    display = kel::trim(*e.address);
    if (present(e.port) && *e.port != "30000") display += ":" + *e.port;
  }
  return row + "," + escape(display);
}

std::string MainMenu::tab_multiplayer() {
  const bool public_list = reads_true("public_serverlist");
  const std::vector<ServerEntry> none;
  // Binds to the list without copying it; while no list is there the empty one stands in, so the
  // page still draws.
  const auto& favorites = menu.favorites ? *menu.favorites : none;
  const std::string name =
      selected_server_.playername ? *selected_server_.playername : setting("name").value_or("");
  std::string description;
  // The selection counts from 1 and may outlast the list it was made in, so it is checked against
  // the current size before indexing.
  if (menu.fav_selected && *menu.fav_selected >= 1 &&
      size_t(*menu.fav_selected) <= favorites.size())
    description = favorites[size_t(*menu.fav_selected) - 1].description.value_or("");

  std::string text = "field[3.2,0.6;5.5,0.5;te_address;" + fgettext("Address") + ";" +
                     escape(setting("address").value_or("")) + "]";
  text += "field[8.8,0.6;1.5,0.5;te_port;" + fgettext("Port") + ";" +
          escape(setting("remote_port").value_or("")) + "]";
  text += "checkbox[12,0.2;cb_public_serverlist;" + fgettext("Public Serverlist") + ";" +
          (public_list ? "true" : "false") + "]";
  if (!public_list) text += "button[12,8;3,0.5;btn_delete_favorite;" + fgettext("Delete") + "]";
  text += "button[12,7.3;3,0.5;btn_mp_connect;" + fgettext("Connect") + "]";
  text += "field[12.2,1.6;3,0.5;te_name;" + fgettext("Name") + ";" + escape(name) + "]";
  text += "pwdfield[12.2,2.6;3,0.5;te_pwd;" + fgettext("Password") + "]";
  text += "textarea[12.2,3.2;3,4;;;" + escape(description) + "]";
  const std::string& dir = menu.defaulttexturedir;
  // An image column maps cell 0 to no picture and cell 1 to the flag's icon, which is why
  // render_favorite writes flags as 0 and 1.
  const auto flag = [&dir](const char* tooltip, const char* image) {
    return std::string("image,tooltip=") + tooltip + ",0=," +
           "1=" + escape(dir + "server_flags_" + image + ".png");
  };
  text +=
      "tablecolumns[text,align=center,tooltip=Online;text,align=center;"
      "text,align=center,tooltip=Slots;" +
      flag("Requires non-empty password", "password") + ";" + flag("Creative", "creative") + ";" +
      flag("Damage enabled", "damage") + ";" + flag("PvP enabled", "pvp") + ";text]";
  std::string rows;
  for (const auto& e : favorites) {
    if (!rows.empty()) rows += ',';
    rows += render_favorite(e);
  }
  text += "table[3,1.3;8.8,7.2;favourites;" + rows + ";" +
          std::to_string(menu.fav_selected.value_or(0)) + "]";
  return text;
}

void MainMenu::handle_multiplayer_buttons(const Fields& fields) {
  auto& record = host_.gamedata();
  const std::vector<ServerEntry> none;
  const auto& favorites = menu.favorites ? *menu.favorites : none;
  // Stores the address and port only as a pair; an entry lacking either leaves both settings
  // untouched and returns false, which also stops a double click from starting the game.
  const auto write_server = [this](const ServerEntry& e) {
    if (e.address && e.port) {
      set("address", *e.address);
      set("remote_port", *e.port);
      return true;
    }
    return false;
  };

  // Runs before the branches below, and without returning, so the typed name is kept whichever
  // event came with it.
  if (fields.has("te_name")) {
    record.playername = fields.value("te_name");
    set("name", record.playername);
  }

  if (fields.has("favourites")) {
    const auto ev = kel::forms::explode_table_event(fields.value("favourites"));
    const bool in_list = ev.row >= 1 && size_t(ev.row) <= favorites.size();
    if (ev.type == "DCL" && in_list) {
      const ServerEntry e = favorites[size_t(ev.row) - 1];
      selected_server_ = e;
      record.address = e.address.value_or("");
      record.port = e.port.value_or("");
      record.playername = fields.value("te_name");
      // A submission without the password field keeps the password already in the record.
      if (fields.has("te_pwd")) record.password = fields.value("te_pwd");
      record.selected_world = 0;
      record.servername = e.name.value_or("");
      record.serverdescription = e.description.value_or("");
      if (write_server(e)) host_.start();
    } else if (ev.type == "CHG" && in_list) {
      selected_server_ = favorites[size_t(ev.row) - 1];
      write_server(selected_server_);
      // The next build reads this for the highlighted row and the description, and the settings
      // just written for the address and port fields.
      menu.fav_selected = ev.row;
    }
    return;
  }

  if (fields.has("key_up") || fields.has("key_down")) {
    auto row = host_.get_textlist_index("favourites");
    if (row) {
      if (fields.has("key_up")) {
        // The selection stops at both ends: with five rows, up on row 1 stays at 1 and down on row
        // 5 stays at 5.
        if (*row != 1) --*row;
      } else if (size_t(*row) != favorites.size()) {
        ++*row;
      }
      if (*row >= 1 && size_t(*row) <= favorites.size()) write_server(favorites[size_t(*row) - 1]);
    }
    menu.fav_selected = row;
    return;
  }

  if (fields.has("cb_public_serverlist")) {
    set("public_serverlist", fields.value("cb_public_serverlist"));
    if (reads_true("public_serverlist")) {
      start_fetch();
    } else {
      menu.favorites = host_.get_favorites("local");
      menu.favorites_local = true;
    }
    // A row number means nothing in the other list, so the selection is dropped with the switch.
    menu.fav_selected.reset();
    return;
  }

  if (fields.has("btn_delete_favorite")) {
    const auto row = host_.get_textlist_index("favourites");
    // Rows name local favourites only while the local list is what the table shows.
    if (!row || !menu.favorites_local) return;
    if (!host_.delete_favorite(*row, "local"))
      api_.log.warning("main menu: the favourite could not be deleted");
    // The list is read again even after a failed deletion, so the table shows what is really
    // stored.
    menu.favorites = host_.get_favorites("local");
    menu.fav_selected.reset();
    set("address", "");
    set("remote_port", "30000");
    return;
  }

  if (fields.has("btn_mp_connect") || fields.has("key_enter")) {
    record.playername = fields.value("te_name");
    record.password = fields.value("te_pwd");
    record.address = fields.value("te_address");
    record.port = fields.value("te_port");
    record.servername.clear();
    record.serverdescription.clear();
    const auto row = host_.get_textlist_index("favourites");
    if (row && size_t(*row) <= favorites.size()) {
      const ServerEntry& e = favorites[size_t(*row) - 1];
      // The fields may have been edited since the row was chosen. Name and description are taken
      // over only if address and port still both match; otherwise they stay empty.
      if (e.address == record.address && e.port == record.port) {
        record.servername = e.name.value_or("");
        record.serverdescription = e.description.value_or("");
      }
    }
    // A remote game carries an address and world 0; the Create Server page does the reverse,
    // clearing the address and setting a world index.
    record.selected_world = 0;
    if (fields.has("te_address") && fields.has("te_port")) {
      set("address", record.address);
      set("remote_port", record.port);
    }
    host_.start();
  }
}

}  // namespace builtin::mainmenu
