// The menu's start files: the desktop menu and the phone-menu debugging entry.
#include "builtin/mainmenu/entries.hpp"

#include "builtin/mainmenu/menu.hpp"
#include "platform/menu/phone_menu.hpp"

namespace builtin::mainmenu {

namespace {

void kel_init(kel::EngineApi& api) {
  if (!api.menu_host) throw kel::ScriptError("the main menu needs the engine's main-menu services");
  api.emplace_table<MainMenu>(api, *api.menu_host).start();
}

// Shows the phone menu on a desktop: everything that asks the platform name sees a phone.
void phone_menu_debug(kel::EngineApi& api) {
  api.set_platform_name("Android");
  const auto it = api.menu_entries.find("builtin/mainmenu/init");
  if (it == api.menu_entries.end()) throw kel::ScriptError("the phone menu is missing");
  const auto entry = it->second;
  entry(api);
}

}  // namespace

void register_menu_entries(kel::EngineApi& api) {
  api.menu_entries.try_emplace("kel_init", kel_init);
  api.menu_entries.try_emplace("builtin/mainmenu/phone_menu_debug", phone_menu_debug);
  kel::menu::register_phone_menu(api);
}

}  // namespace builtin::mainmenu
