/*
 * Runs a one-page menu that redraws itself after each submission that does not start a game.
 * Creating the menu installs its handlers in the host and shows the first form. From then on the
 * host drives it: submissions update the selection and either start the chosen world or redraw,
 * and events close or refresh it.
 */
#include "platform/menu/phone_menu.hpp"

#include "platform/forms/escape.hpp"
#include "platform/menu/menu_host.hpp"
#include "platform/menu/translate.hpp"

namespace kel::menu {

namespace {

class PhoneMenu {
 public:
  explicit PhoneMenu(MenuHost& host) : host_(host) {
    // Both handlers keep a pointer to this object, so it must stay alive at the same address while
    // the host can call them.
    host_.set_handlers([this](const forms::Fields& f) { on_fields(f); },
                       [this](std::string_view e) { on_event(e); });
    draw();
  }

 private:
  void draw() {
    // A pending error replaces the world list until its button clears it.
    if (const auto& error = host_.gamedata().errormessage) {
      host_.show_form("size[8,4,true]textarea[0.5,0.5;7,2;;;" + forms::escape("ERROR: " + *error) +
                      "]button[3,3;2,0.8;btn_error_confirm;" + fgettext("Ok") + "]");
      return;
    }
    // The worlds are left in the host's order, so a row number is also the raw index that
    // selected_world needs.
    const auto worlds = host_.get_worlds();
    std::string items;
    for (size_t i = 0; i < worlds.size(); ++i) {
      if (i > 0) items += ',';
      items += forms::escape(worlds[i].name);
    }
    host_.show_form("size[8,6,true]label[0.5,0.2;" + fgettext("Kelvane") +
                    "]textlist[0.5,0.8;7,3.8;worlds;" + items + ";" + std::to_string(selected_) +
                    "]button[0.5,5;3,0.8;play;" + fgettext("Play") + "]");
  }

  void on_fields(const forms::Fields& f) {
    if (f.has("btn_error_confirm")) host_.gamedata().errormessage.reset();
    // A submission without a selected row keeps the earlier choice, which the redraw then marks
    // again.
    if (const auto row = host_.get_textlist_index("worlds")) selected_ = *row;
    const bool dcl = f.value("worlds").rfind("DCL:", 0) == 0;
    // The list is queried again because selected_ outlives its form: with row 3 remembered, Enter
    // on the error page, which has no world list, must not start world 3.
    if ((f.has("play") || dcl || f.has("key_enter")) && selected_ > 0 &&
        host_.get_textlist_index("worlds")) {
      host_.gamedata().selected_world = selected_;
      host_.gamedata().singleplayer = true;
      host_.start();
      return;
    }
    draw();
  }

  void on_event(std::string_view e) {
    if (e == "MenuQuit") host_.close();
    if (e == "Refresh") draw();
  }

  MenuHost& host_;
  int selected_ = 0;
};

void run_phone_menu(EngineApi& api) {
  if (!api.menu_host) throw ScriptError("the phone menu needs the engine's main-menu services");
  api.emplace_table<PhoneMenu>(*api.menu_host);
}

}  // namespace

void register_phone_menu(EngineApi& api) {
  // try_emplace leaves an entry already registered under the name in place.
  api.menu_entries.try_emplace("init", run_phone_menu);
  api.menu_entries.try_emplace("builtin/mainmenu/init", run_phone_menu);
}

}  // namespace kel::menu
