#pragma once
#include "platform/api/engine_api.hpp"

namespace builtin::mainmenu {

// Registers the menu's start files: "kel_init" (the desktop menu), the phone-menu debugging
// entry "builtin/mainmenu/phone_menu_debug" and the platform's phone menu.
void register_menu_entries(kel::EngineApi& api);

}  // namespace builtin::mainmenu
