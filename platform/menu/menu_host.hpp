#pragma once
// The engine's main-menu services over a home folder:
//   kelvane.conf       the settings (the store the game reads too)
//   games/<id>/        a game: every folder holding a game.conf with "name = ..."
//   worlds/<folder>/   a world, named by its folder, its world.mt saying gameid, mg_name, seed
//   favourites.json    the local favourites, a JSON array of server entries
//   serverlist.json    the public server list (there is no network: it is read from here)
//   textures/          one folder a texture pack; textures/base/pack/ holds the menu's images
// It shows the menu's form, hands submissions and events to the menu's handlers, answers
// the list selection query from the submitted form, keeps the game start record and the
// start and close requests, and runs background jobs whose completions it delivers between
// handler calls.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/forms/form_state.hpp"
#include "platform/menu/async_jobs.hpp"
#include "platform/menu/game_start.hpp"
#include "platform/menu/server_entry.hpp"

namespace kel {
class EngineApi;
}

namespace kel::menu {

struct GameInfo {
  std::string id, name;
  std::filesystem::path path;
  bool operator==(const GameInfo&) const = default;
};

struct WorldInfo {
  std::string name, gameid;
  std::filesystem::path path;
  bool operator==(const WorldInfo&) const = default;
};

using ButtonHandler = std::function<void(const forms::Fields&)>;
using EventHandler = std::function<void(std::string_view)>;

class MenuHost {
 public:
  static constexpr size_t read_file_cap = 64 * 1024;

  // Makes the home's folders when missing, with the game "default" (the compiled-in mods).
  // Throws std::runtime_error when the home cannot be made.
  MenuHost(std::filesystem::path home, EngineApi& api);
  MenuHost(const MenuHost&) = delete;
  MenuHost& operator=(const MenuHost&) = delete;

  const std::filesystem::path& home() const { return home_; }
  std::filesystem::path worlds_folder() const { return home_ / "worlds"; }
  EngineApi& api() { return api_; }

  // ---- the menu form ----
  void set_handlers(ButtonHandler buttons, EventHandler events);
  // Menu form display: replaces the form on screen.
  void show_form(std::string text);
  const std::string& form() const { return form_; }
  uint64_t form_count() const { return form_count_; }
  // Called with each form shown (front ends draw it).
  std::function<void(const std::string&)> on_form;
  // A submission of the shown form goes to the menu's button handler.
  void submit(const forms::Submission& submission);
  // "MenuQuit", "Refresh", ... go to the menu's event handler.
  void event(std::string_view name);
  // The selected row (from 1) of a list of the submitted form; nothing for row 0 or for a
  // list that form does not hold.
  std::optional<int> get_textlist_index(std::string_view list) const;

  // ---- the game start ----
  GameStartRecord& gamedata() { return gamedata_; }
  // The start takes effect when the current handler has returned.
  void start() { start_requested_ = true; }
  bool start_requested() const { return start_requested_; }
  void close() { close_requested_ = true; }
  bool close_requested() const { return close_requested_; }

  // ---- games and worlds ----
  // Sorted by id; positions from 1 are the game numbers of create_world.
  std::vector<GameInfo> get_games() const;
  // The world folders sorted by name (raw indices from 1). Remembered for delete_world.
  std::vector<WorldInfo> get_worlds();
  // Makes the world with the game at that position, its world.mt stamped with the game,
  // the setting "mg_name" and the seed of "fixed_map_seed" (a random one when empty).
  // Gives the error text, or nothing.
  std::optional<std::string> create_world(std::string_view name, int game);
  // Deletes the world at that raw index only when it is still the world get_worlds last gave
  // there, and only inside the worlds folder (a link is removed, never followed).
  std::optional<std::string> delete_world(int raw_index);
  std::vector<std::string> get_mapgen_names() const;
  // A world name must make a folder inside the worlds folder; gives the reason it cannot.
  static std::optional<std::string> check_world_name(std::string_view name);

  // ---- servers ----
  std::vector<ServerEntry> get_favorites(std::string_view kind) const;  // "local"
  bool delete_favorite(int row, std::string_view kind);
  std::filesystem::path public_list_file() const { return home_ / "serverlist.json"; }

  // ---- files ----
  std::filesystem::path get_texturepath() const { return home_ / "textures"; }
  std::filesystem::path get_texturepath_share() const { return home_ / "textures"; }
  // Names in the folder, sorted; only folders when `dirs_only`.
  std::vector<std::string> get_dirlist(const std::filesystem::path& dir, bool dirs_only) const;
  static bool file_exists(const std::filesystem::path& file);
  // At most read_file_cap bytes; nothing when it cannot be read.
  static std::optional<std::string> read_file(const std::filesystem::path& file);
  static std::string get_version();
  const std::string& dir_sep() const;
  // Lines of at most `width` characters (code points), broken at blanks where one is near.
  static std::string wrap_text(std::string_view text, size_t width);

  // ---- looks and sounds: this engine has no screen of its own ----
  void sound_play(std::string_view name, bool loop);
  void set_clouds(bool on);
  void show_keys_menu();
  // Called with what the person should be told (the key dialog is not here).
  std::function<void(const std::string&)> on_notice;

  // ---- background work ----
  AsyncJobs& async() { return async_; }
  // Runs the completions of finished jobs on this thread.
  size_t deliver_async() { return async_.deliver(); }

 private:
  std::vector<WorldInfo> scan_worlds() const;

  std::filesystem::path home_;
  EngineApi& api_;
  ButtonHandler buttons_;
  EventHandler events_;
  std::string form_;
  uint64_t form_count_ = 0;
  std::optional<forms::Submission> submitted_;
  GameStartRecord gamedata_;
  bool start_requested_ = false;
  bool close_requested_ = false;
  std::vector<WorldInfo> listed_;
  AsyncJobs async_;  // last: its threads end before the rest goes
};

}  // namespace kel::menu
