/*
 * Turns a cached copy of the host's games into form text and 1-based positions. The cache fills
 * only through update_gamelist, so until that runs the list and the page are empty and lookups
 * find nothing.
 */
#include "platform/menu/game_manager.hpp"

#include "platform/forms/escape.hpp"
#include "platform/menu/translate.hpp"

namespace kel::menu {

std::string GameManager::gamelist() const {
  std::string items;
  for (size_t i = 0; i < games_.size(); ++i) {
    if (i > 0) items += ',';
    items += forms::escape(games_[i].name);
  }
  return items;
}

std::optional<std::pair<GameInfo, int>> GameManager::find_by_gameid(std::string_view id) const {
  for (size_t i = 0; i < games_.size(); ++i)
    if (games_[i].id == id) return std::pair{games_[i], int(i) + 1};
  return std::nullopt;
}

std::string GameManager::gettab(std::string_view tab) const {
  if (tab != "game_mgr") return "";
  std::string items;
  for (size_t i = 0; i < games_.size(); ++i) {
    if (i > 0) items += ',';
    // Names and ids are escaped but the joining commas are not, so a comma inside a name cannot
    // start another row.
    items += forms::escape(games_[i].name) + " \\[" + forms::escape(games_[i].id) + "\\]";
  }
  return "label[3,0.2;" + fgettext("Installed games:") + "]textlist[3,0.7;8,4.5;gamelist;" + items +
         ";0]";
}

std::optional<TabStateChange> GameManager::handle_buttons(std::string_view, const forms::Fields&) {
  return std::nullopt;  // the page only shows the games
}

}  // namespace kel::menu
