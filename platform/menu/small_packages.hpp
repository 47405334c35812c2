#pragma once
// Main-menu packages that have nothing to do here: the mod store (there is no network to
// fetch mods from), the menu bar (the Singleplayer page needs no extra bar) and the updater
// start (nothing to update).
#include <optional>
#include <string>
#include <string_view>

#include "platform/forms/form_state.hpp"
#include "platform/menu/tab_state_change.hpp"

namespace kel::menu {

struct ModStore {
  void init() {}
  std::string gettab(std::string_view) const { return ""; }
  std::optional<TabStateChange> handle_buttons(std::string_view, const forms::Fields&) {
    return std::nullopt;
  }
};

struct MenuBar {
  void refresh() {}
  std::string formspec() const { return ""; }
  void handle_buttons(const forms::Fields&) {}
};

inline void updater_start() {}

}  // namespace kel::menu
