// The frame: start-up, drawing, the submission pipeline, the tab strip and the events.
#include "builtin/mainmenu/menu.hpp"
#include "platform/core/text.hpp"
#include "platform/forms/escape.hpp"
#include "platform/menu/menu_common.hpp"
#include "platform/menu/translate.hpp"

namespace builtin::mainmenu {

using kel::fmt_num;
using kel::forms::escape;
using kel::menu::fgettext;

namespace {

// The name is the value current_tab takes and the key of tabfuncs; the caption is translated when
// the strip is drawn.
struct TabRow {
  const char* name;
  const char* caption;
  const char* only_with;  // a setting that must read true, or nullptr
};
// The order here is the order of the strip. No more than nine rows can be shown, because
// handle_tab_buttons reads the row number from a single digit.
constexpr TabRow kTabs[] = {
    {"singleplayer", "Singleplayer", nullptr},   {"multiplayer", "Multiplayer", nullptr},
    {"server", "Create Server", nullptr},        {"texture_packs", "Texture Packs", nullptr},
    {"game_mgr", "Games", "main_menu_game_mgr"}, {"mod_mgr", "Mods", "main_menu_mod_mgr"},
    {"settings", "Settings", nullptr},           {"credits", "Credits", nullptr},
};

// Where strip row N stands.
std::string strip_pos(int row) { return "0.2," + fmt_num(0.2 + (row - 1) * 1.0); }

}  // namespace

// The world list takes four functions: its source, the comparison, the match by world name and the
// filter by game id. The source keeps a reference to the host, so the host must outlive the menu.
MainMenu::MainMenu(kel::EngineApi& api, kel::menu::MenuHost& host)
    : worldlist([&host] { return host.get_worlds(); }, kel::menu::compare_worlds,
                [](const WorldInfo& w, std::string_view uid) { return w.name == uid; },
                [](const WorldInfo& w, const std::string& gameid) { return w.gameid == gameid; }),
      api_(api),
      host_(host),
      gamemgr_(host),
      modmgr_(host),
      fetch_(host) {}

std::optional<std::string> MainMenu::setting(std::string_view key) const {
  return api_.settings.get(key);
}

bool MainMenu::reads_true(std::string_view key) const {
  return api_.settings.get_bool_or(key, false);
}

// A failed write is only logged; the menu goes on with the values it holds in memory.
void MainMenu::set(std::string_view key, std::string_view value) {
  if (!api_.settings.set(key, value))
    api_.log.warning("main menu: the setting " + std::string(key) + " was not written");
}

// The handlers capture this, so the object must stay at its address while the host can call them.
// init_menu comes before init_tabbuilder because the latter may filter the worlds by the last
// game, which needs the game list and last_game. The first form is drawn last.
void MainMenu::start() {
  host_.set_handlers([this](const Fields& f) { button_handler(f); },
                     [this](std::string_view e) { event_handler(e); });
  init_menu();
  init_tabbuilder();
  modstore_.init();
  menubar_.refresh();
  host_.sound_play("main_menu", true);
  update();
}

void MainMenu::init_menu() {
  host_.gamedata().worldindex = 0;
  worldlist.add_sort_mechanism("alphabetic", kel::menu::sort_worlds_alphabetic);
  worldlist.set_sortmode("alphabetic");
  gamemgr_.update_gamelist();
  // Absent or unreadable text gives 1; a number beyond the game list is dealt with later by
  // lastgame().
  menu.last_game = whole_number(setting("main_menu_last_game_idx").value_or("")).value_or(1);
  if (reads_true("public_serverlist")) {
    start_fetch();
  } else {
    menu.favorites = host_.get_favorites("local");
    menu.favorites_local = true;
  }
  const std::string& sep = host_.dir_sep();
  menu.defaulttexturedir =
      host_.get_texturepath_share().string() + sep + "base" + sep + "pack" + sep;
  kel::menu::updater_start();
}

// The list is absent, not empty, until the fetch delivers. The callback only stores the entries;
// they appear with the next update().
void MainMenu::start_fetch() {
  menu.favorites.reset();
  menu.favorites_local = false;
  fetch_.start([this](std::vector<ServerEntry> list) {
    menu.favorites = std::move(list);
    menu.favorites_local = false;
  });
}

void MainMenu::init_tabbuilder() {
  auto& tb = tabbuilder;
  // Dialogs are entries like the tabs, so a dialog opens by putting its name in current_tab.
  tb.tabfuncs = {
      {"singleplayer", [this] { return tab_singleplayer(); }},
      {"multiplayer", [this] { return tab_multiplayer(); }},
      {"server", [this] { return tab_server(); }},
      {"texture_packs", [this] { return tab_texture_packs(); }},
      {"settings", [this] { return tab_settings(); }},
      {"credits", [this] { return tab_credits(); }},
      {"dialog_create_world", [this] { return dialog_create_world(); }},
      {"dialog_delete_world", [this] { return dialog_delete_world(); }},
  };
  const auto saved = setting("main_menu_tab");
  if (saved && !saved->empty()) {
    tb.current_tab = *saved;
  } else {
    tb.current_tab = "singleplayer";
    set("main_menu_tab", tb.current_tab);
  }
  tb.show_buttons = true;
  tb.current_buttons.clear();
  // Rows are numbered after the optional tabs are left out: without both managers "settings" is
  // row 5, with both it is row 7.
  for (const auto& t : kTabs)
    if (!t.only_with || reads_true(t.only_with)) tb.current_buttons.push_back({t.name, t.caption});
  // Stays absent if the saved tab is not in the strip, for instance a manager tab whose setting is
  // now off; tab_header then marks row 1.
  tb.last_tab_index.reset();
  for (size_t i = 0; i < tb.current_buttons.size(); ++i)
    if (tb.current_buttons[i].name == tb.current_tab) tb.last_tab_index = int(i) + 1;
  // Only the single-player tab starts with its worlds limited to the last game.
  update_gametype(tb.current_tab != "singleplayer");
}

void MainMenu::update() {
  // A pending error replaces the whole menu and returns on each update() until button_handler sees
  // its Ok button.
  if (const auto& error = host_.gamedata().errormessage) {
    host_.show_form("size[12,5.2,true]textarea[1,1;10,3.5;;;" + escape("ERROR: " + *error) +
                    "]button[4.5,4.5;3,0.5;btn_error_confirm;" + fgettext("Ok") + "]");
    return;
  }
  const std::string& dir = menu.defaulttexturedir;
  std::string form = "size[15.5,9,true]";
  if (tabbuilder.show_buttons) form += "image[3,-1.4;12,1.4;" + escape(dir + "menu.png") + "]";
  form += "background[-0.2,-0.2;15.9,9.4;" + escape(dir + "background.png") + ";true]";
  form += gettab();
  host_.set_clouds(true);
  host_.show_form(std::move(form));
}

std::string MainMenu::gettab() {
  std::string text;
  if (tabbuilder.show_buttons) text += tab_header();
  if (const auto it = tabbuilder.tabfuncs.find(tabbuilder.current_tab);
      it != tabbuilder.tabfuncs.end())
    text += it->second();
  // The managers are asked on each draw, whatever the tab. "game_mgr" and "mod_mgr" have no entry
  // in tabfuncs, so their content has to come from here.
  text += modmgr_.gettab(tabbuilder.current_tab);
  text += gamemgr_.gettab(tabbuilder.current_tab);
  text += modstore_.gettab(tabbuilder.current_tab);
  return text;
}

std::string MainMenu::tab_header() {
  auto& tb = tabbuilder;
  if (!tb.last_tab_index) tb.last_tab_index = 1;
  const std::string& dir = menu.defaulttexturedir;
  std::string text =
      "image[" + strip_pos(*tb.last_tab_index) + ";2.6,0.8;" + escape(dir + "selected.png") + "]";
  for (size_t i = 0; i < tb.current_buttons.size(); ++i) {
    const std::string pos = strip_pos(int(i) + 1);
    text += "label[" + pos + ";" + fgettext(tb.current_buttons[i].caption) + "]";
    // The button covers the row's label and carries the row in its field name: the third one is
    // "maintab_3", which handle_tab_buttons turns back into row 3.
    text += "image_button[" + pos + ";2.6,0.8;" + escape(dir + "blank.png") + ";maintab_" +
            std::to_string(i + 1) + ";;true;false]";
  }
  return text;
}

// Merges a manager's answer into the tab state. No answer changes nothing, and apart from
// ignore_menu_quit, fields left absent keep their value.
void MainMenu::checkretval(const std::optional<TabStateChange>& answer) {
  if (!answer) return;
  auto& tb = tabbuilder;
  if (answer->current_tab) tb.current_tab = *answer->current_tab;
  if (answer->is_dialog) tb.is_dialog = *answer->is_dialog;
  if (answer->show_buttons) tb.show_buttons = *answer->show_buttons;
  if (answer->skipformupdate) tb.skipformupdate = *answer->skipformupdate;
  // The last manager that answers decides it, whether or not it says so.
  tb.ignore_menu_quit = answer->ignore_menu_quit.value_or(false);
}

// Takes one submission through the managers, the handler of the current tab or dialog, the tab
// strip and the menu bar, then redraws. A step may change current_tab, and the later ones see the
// new value.
void MainMenu::button_handler(const Fields& fields) {
  auto& tb = tabbuilder;
  // Cleared first, so the update() at the end draws the normal menu again.
  if (fields.has("btn_error_confirm")) host_.gamedata().errormessage.reset();

  checkretval(modmgr_.handle_buttons(tb.current_tab, fields));
  checkretval(gamemgr_.handle_buttons(tb.current_tab, fields));
  checkretval(modstore_.handle_buttons(tb.current_tab, fields));

  // Tested afresh before each: a closing dialog hands the same fields to the saved tab.
  using Handler = void (MainMenu::*)(const Fields&);
  // The dialogs must stay ahead of the tabs: the loop runs once from top to bottom, so a tab
  // placed before them would not see the fields of a dialog that closes.
  static constexpr std::pair<const char*, Handler> kHandlers[] = {
      {"dialog_create_world", &MainMenu::handle_create_world_buttons},
      {"dialog_delete_world", &MainMenu::handle_delete_world_buttons},
      {"singleplayer", &MainMenu::handle_singleplayer_buttons},
      {"texture_packs", &MainMenu::handle_texture_pack_buttons},
      {"multiplayer", &MainMenu::handle_multiplayer_buttons},
      {"settings", &MainMenu::handle_settings_buttons},
      {"server", &MainMenu::handle_server_buttons},
  };
  for (const auto& [name, handler] : kHandlers)
    if (tb.current_tab == name) (this->*handler)(fields);

  handle_tab_buttons(fields);
  menubar_.handle_buttons(fields);

  // The request to skip the redraw holds for one submission only, such as a click in the game list
  // of the create dialog.
  if (tb.skipformupdate) {
    tb.skipformupdate = false;
  } else {
    update();
  }
}

void MainMenu::handle_tab_buttons(const Fields& fields) {
  auto& tb = tabbuilder;
  for (const auto& [name, value] : fields.map()) {
    if (name.rfind("maintab_", 0) != 0) continue;
    // The row is the one character after the prefix.
    const char c = name.size() > 8 ? name[8] : '\0';
    // In "maintab_3" the character at index 8 is '3', giving row 3 and button index 2. A missing
    // or non-digit character gives row 0, which the range test rejects.
    const int row = c >= '0' && c <= '9' ? c - '0' : 0;
    if (row >= 1 && size_t(row) <= tb.current_buttons.size()) {
      tb.last_tab_index = row;
      tb.current_tab = tb.current_buttons[size_t(row) - 1].name;
      set("main_menu_tab", tb.current_tab);
    }
    break;
  }
  // Leaving for another tab lifts the game filter, but a dialog keeps it, since it returns to the
  // page beneath.
  if (tb.current_tab != tb.old_tab && tb.current_tab != "singleplayer" && !tb.is_dialog)
    update_gametype(true);
  // Applied on each submission, not just on a tab change, because a handler may have changed
  // last_game in the meantime.
  if (tb.current_tab == "singleplayer") update_gametype(false);
  tb.old_tab = tb.current_tab;
}

// Returns to the tab in "main_menu_tab", which start-up and clicks on the strip write;
// create_world and delete_world end here whether confirmed or cancelled.
void MainMenu::close_dialog() {
  tabbuilder.is_dialog = false;
  tabbuilder.show_buttons = true;
  tabbuilder.current_tab = setting("main_menu_tab").value_or("singleplayer");
}

// Quitting closes the menu only when no dialog is open. In a dialog it acts as a cancel, unless a
// manager's last answer asked for it to be ignored.
void MainMenu::event_handler(std::string_view event) {
  if (event == "MenuQuit") {
    if (!tabbuilder.is_dialog) {
      host_.close();
      return;
    }
    if (tabbuilder.ignore_menu_quit) return;
    close_dialog();
    update_gametype(false);
    update();
  } else if (event == "Refresh") {
    update();
  }
}

// Without a reset the list is limited to the last game's worlds; with no games installed there is
// nothing to filter by and all worlds stay visible.
void MainMenu::update_gametype(bool reset) {
  const auto game = reset ? std::nullopt : lastgame();
  worldlist.set_filtercriteria(game ? std::optional<std::string>(game->id) : std::nullopt);
}

// last_game counts from 1. With three games, 3 gives the last of them, while 0 or 5 falls back to
// the first.
std::optional<GameInfo> MainMenu::lastgame() {
  const auto& games = gamemgr_.games();
  if (menu.last_game >= 1 && size_t(menu.last_game) <= games.size())
    return games[size_t(menu.last_game) - 1];
  if (games.empty()) return std::nullopt;
  menu.last_game = 1;  // not written: the setting keeps what the player chose
  return games.front();
}

// Makes the game of the last selected world the current one. If that world or its game can no
// longer be found, the previous choice stands.
void MainMenu::update_last_game() {
  const auto index = whole_number(setting("mainmenu_last_selected_world").value_or(""));
  const WorldInfo* world = index ? worldlist.get_raw_element(*index) : nullptr;
  if (!world) return;
  if (const auto found = gamemgr_.find_by_gameid(world->gameid)) {
    menu.last_game = found->second;
    set("main_menu_last_game_idx", std::to_string(found->second));
  }
}

// The row is a position in the filtered list, but the setting holds a raw index. If the rows shown
// are raw worlds 2, 5 and 7, key_down on row 2 writes 7. At either end of the list nothing is
// written.
void MainMenu::handle_key_up_down(const Fields& fields, std::string_view textlist,
                                  const std::string& settingname) {
  const auto row = host_.get_textlist_index(textlist);
  if (!row) return;
  if (fields.has("key_up") && *row > 1) {
    set(settingname, std::to_string(worldlist.get_raw_index(*row - 1)));
  } else if (fields.has("key_down") && size_t(*row) < worldlist.size()) {
    set(settingname, std::to_string(worldlist.get_raw_index(*row + 1)));
  }
}

// Items follow the filtered list, so a row picked in the form matches the positions
// handle_key_up_down uses.
std::string MainMenu::render_world_list() const {
  std::string items;
  for (const auto& w : worldlist.get_list()) {
    if (!items.empty()) items += ',';
    // The brackets around the game id are escaped by hand, since a bare "]" would end the form
    // element.
    items += escape(w.name) + " \\[" + escape(w.gameid) + "\\]";
  }
  return items;
}

}  // namespace builtin::mainmenu
