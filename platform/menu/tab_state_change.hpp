#pragma once
// What a main-menu package's button handler answers: the parts of the menu's tab state it
// changes (absent: unchanged).
#include <optional>
#include <string>

namespace kel::menu {

struct TabStateChange {
  std::optional<std::string> current_tab;
  std::optional<bool> is_dialog, show_buttons, skipformupdate, ignore_menu_quit;
};

}  // namespace kel::menu
