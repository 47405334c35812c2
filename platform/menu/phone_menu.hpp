#pragma once
// The phone menu: one page with the worlds and Play, the menu a phone-sized screen shows.
#include "platform/api/engine_api.hpp"

namespace kel::menu {

// Registers the phone menu's entry "init" (also under its path "builtin/mainmenu/init").
void register_phone_menu(EngineApi& api);

}  // namespace kel::menu
