#pragma once
// The game manager: the installed games in the engine's numbering (positions from 1, the
// order world creation counts games in), and the "Games" page that lists them.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/forms/form_state.hpp"
#include "platform/menu/menu_host.hpp"
#include "platform/menu/tab_state_change.hpp"

namespace kel::menu {

class GameManager {
 public:
  explicit GameManager(MenuHost& host) : host_(host) {}

  void update_gamelist() { games_ = host_.get_games(); }
  const std::vector<GameInfo>& games() const { return games_; }
  // The game names as the items text of a text list.
  std::string gamelist() const;
  // The game with that id and its position from 1.
  std::optional<std::pair<GameInfo, int>> find_by_gameid(std::string_view id) const;
  // The "Games" page for the tab "game_mgr"; nothing for other tabs.
  std::string gettab(std::string_view tab) const;
  std::optional<TabStateChange> handle_buttons(std::string_view tab, const forms::Fields& fields);

 private:
  MenuHost& host_;
  std::vector<GameInfo> games_;
};

}  // namespace kel::menu
