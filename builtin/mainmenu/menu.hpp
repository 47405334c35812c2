#pragma once
// The desktop main menu: its state, the frame around its pages (tab strip, page or dialog,
// or the error form), and the handling of every submission and event. It rebuilds the whole
// form from its state and the settings after each change; what lasts lives in settings.
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/api/engine_api.hpp"
#include "platform/forms/form_state.hpp"
#include "platform/menu/favourites_fetch.hpp"
#include "platform/menu/filtered_list.hpp"
#include "platform/menu/game_manager.hpp"
#include "platform/menu/menu_host.hpp"
#include "platform/menu/mod_manager.hpp"
#include "platform/menu/small_packages.hpp"
#include "platform/menu/tab_state_change.hpp"

namespace builtin::mainmenu {

using kel::forms::Fields;
using kel::menu::GameInfo;
using kel::menu::ServerEntry;
using kel::menu::TabStateChange;
using kel::menu::WorldInfo;

// The `menu` record (the menu's data; also what `menudata` names).
struct MenuData {
  int last_game = 1;  // position from 1 in the game manager's list
  // The servers of the Multiplayer page; absent while the public list is being fetched.
  std::optional<std::vector<ServerEntry>> favorites;
  bool favorites_local = false;  // favorites is the local list: only then can one be deleted
  std::optional<int> fav_selected;
  int world_to_del = 0;  // raw index; 0 none
  std::string defaulttexturedir;
};

struct TabButton {
  std::string name, caption;
};

struct TabBuilder {
  std::string current_tab;
  std::optional<std::string> old_tab;
  std::vector<TabButton> current_buttons;
  std::optional<int> last_tab_index;
  bool show_buttons = true;
  bool is_dialog = false;
  bool skipformupdate = false;
  bool ignore_menu_quit = false;
  std::map<std::string, std::function<std::string()>> tabfuncs;
};

// A whole number: blanks around it and a sign allowed, nothing else ("2.5" is none).
std::optional<int> whole_number(std::string_view text);

// A text list showing `text` wrapped at `textlen` characters, each line an item.
std::string text2textlist(kel::menu::MenuHost& host, double xpos, double ypos, double width,
                          double height, std::string_view tl_name, size_t textlen,
                          std::string_view text, bool transparency);

// A fresh folder for temporary files, made with owner-only rights under an unpredictable
// name, so no other user can have made it first. Throws std::system_error.
std::filesystem::path temp_folder(std::string_view dir_sep);

class MainMenu {
 public:
  MainMenu(kel::EngineApi& api, kel::menu::MenuHost& host);
  MainMenu(const MainMenu&) = delete;
  MainMenu& operator=(const MainMenu&) = delete;

  // Start-up: the handlers, the state, the tab builder, the packages, the music, the form.
  void start();

  void button_handler(const Fields& fields);
  void event_handler(std::string_view event);

  // ---- `menu` ----
  void update();
  void update_gametype(bool reset);
  std::optional<GameInfo> lastgame();
  void update_last_game();
  void handle_key_up_down(const Fields& fields, std::string_view textlist,
                          const std::string& settingname);
  std::string render_world_list() const;
  std::string render_favorite(const ServerEntry& entry) const;
  std::string render_texture_pack_list(const std::vector<std::string>& list) const;

  // ---- `tabbuilder` ----
  std::string gettab();
  std::string tab_header();
  void handle_tab_buttons(const Fields& fields);
  void checkretval(const std::optional<TabStateChange>& answer);

  MenuData menu;
  TabBuilder tabbuilder;
  kel::menu::FilteredList<WorldInfo> worldlist;

 private:
  // Pages and dialogs: their forms and handlers.
  std::string tab_singleplayer();
  std::string dialog_create_world();
  std::string dialog_delete_world();
  std::string tab_multiplayer();
  std::string tab_server();
  std::string tab_texture_packs();
  std::string tab_settings();
  std::string tab_credits();
  void handle_singleplayer_buttons(const Fields& fields);
  void handle_create_world_buttons(const Fields& fields);
  void handle_delete_world_buttons(const Fields& fields);
  void handle_multiplayer_buttons(const Fields& fields);
  void handle_server_buttons(const Fields& fields);
  void handle_texture_pack_buttons(const Fields& fields);
  void handle_settings_buttons(const Fields& fields);

  void init_menu();
  void init_tabbuilder();
  // A click in a world list: a changed selection is stored; true for a double click.
  bool world_list_event(const Fields& fields, std::string_view list);
  // The create, delete and configure dialogs opened from a world page.
  void world_dialogs(const Fields& fields, std::string_view list);
  void close_dialog();
  void start_fetch();
  std::vector<std::string> texture_pack_list() const;

  std::optional<std::string> setting(std::string_view key) const;
  bool reads_true(std::string_view key) const;
  void set(std::string_view key, std::string_view value);

  kel::EngineApi& api_;
  kel::menu::MenuHost& host_;
  kel::menu::GameManager gamemgr_;
  kel::menu::ModManager modmgr_;
  kel::menu::ModStore modstore_;
  kel::menu::MenuBar menubar_;
  kel::menu::FavouritesFetch fetch_;
  ServerEntry selected_server_;
};

}  // namespace builtin::mainmenu
