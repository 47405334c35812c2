/*
 * Shows a page of fixed text and a dialog about one world. The caller sets world_config_index and
 * then calls init_worldconfig, which copies that world for the dialog to draw from. The Back
 * button drops the copy and asks for a tab change.
 */
#include "platform/menu/mod_manager.hpp"

#include "platform/api/engine_api.hpp"
#include "platform/menu/translate.hpp"

namespace kel::menu {

bool ModManager::init_worldconfig() {
  // This also replaces the list the host remembers for delete_world.
  const auto worlds = host_.get_worlds();
  // Cleared before the index check, so a bad index leaves no earlier world in the dialog.
  world_.reset();
  if (world_config_index < 1 || size_t(world_config_index) > worlds.size()) return false;
  world_ = worlds[size_t(world_config_index) - 1];
  return true;
}

std::string ModManager::gettab(std::string_view tab) const {
  if (tab == "mod_mgr") {
    return "label[3,0.2;" + fgettext("The mods of each game are compiled into it.") + "]";
  }
  // Without a prepared world the dialog's text is empty.
  if (tab == "dialog_configure_world" && world_) {
    return "label[1,0.5;" + fgettext("World: $1", {world_->name}) + "]label[1,1;" +
           fgettext("Game: $1", {world_->gameid}) + "]label[1,1.5;" +
           fgettext("Its mods come with its game.") + "]button[1,3;3,0.5;btn_config_world_back;" +
           fgettext("Back") + "]";
  }
  return "";
}

std::optional<TabStateChange> ModManager::handle_buttons(std::string_view tab,
                                                         const forms::Fields& fields) {
  if (tab != "dialog_configure_world" || !fields.has("btn_config_world_back")) return std::nullopt;
  world_.reset();
  const auto saved = host_.api().settings.get("main_menu_tab");
  // Returns to the tab saved in the settings, or to "singleplayer" when none is saved.
  return TabStateChange{saved.value_or("singleplayer"), false, true, std::nullopt, std::nullopt};
}

}  // namespace kel::menu
