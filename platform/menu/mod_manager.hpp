#pragma once
// The mod manager: the "Mods" page and the world configuration dialog. The mods of this
// engine are compiled into the game, so the page says which game a world runs and the
// dialog shows one world's game; neither changes anything.
#include <optional>
#include <string>
#include <string_view>

#include "platform/forms/form_state.hpp"
#include "platform/menu/menu_host.hpp"
#include "platform/menu/tab_state_change.hpp"

namespace kel::menu {

class ModManager {
 public:
  explicit ModManager(MenuHost& host) : host_(host) {}

  // The raw index of the world to configure.
  int world_config_index = 0;
  // Prepares the configuration dialog; false when there is no such world.
  bool init_worldconfig();

  // The "Mods" page ("mod_mgr") and the dialog ("dialog_configure_world").
  std::string gettab(std::string_view tab) const;
  std::optional<TabStateChange> handle_buttons(std::string_view tab, const forms::Fields& fields);

 private:
  MenuHost& host_;
  std::optional<WorldInfo> world_;
};

}  // namespace kel::menu
