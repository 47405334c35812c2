// The screen's privileges, the page buttons with their actions, and the page "craft".
#include "builtin/game/privileges.hpp"
#include "mods/inventory_screen/screen.hpp"
#include "platform/core/text.hpp"
#include "platform/forms/escape.hpp"

namespace mods::inventory_screen {

namespace {

using kel::fmt_num;
using kel::packages::inventory_toolkit::ButtonDef;
using kel::packages::inventory_toolkit::PageDef;

void play(kel::EngineApi& api, const std::string& sound, const std::string& to, double gain) {
  kel::SoundParams p;
  p.gain = gain;
  p.to_player = to;
  api.sound_play(sound, p);
}

// The home and time buttons ask here before they act; a refusal is answered in chat and changes
// nothing.
bool has(kel::EngineApi& api, const std::string& name, const std::string& priv) {
  return api.check_player_privs(name, {priv}).ok;
}

void tell(kel::EngineApi& api, const std::string& name, std::string_view text) {
  api.chat_send_player(name, text);
}

const std::string kNoHome = "You don't have the \"home\" privilege!";
const std::string kNoSettime = "You don't have the settime privilege!";

// Stores the player's current position, then reads it back and reports the stored value, so the
// sound and message come only once a home is on record.
void set_home(kel::EngineApi& api, kel::Player& player) {
  const std::string& name = player.name();
  if (!has(api, name, "home")) return tell(api, name, InventoryScreen::tr(kNoHome));
  InventoryScreen& t = screen(api);
  t.set_home(name, player.get_pos());
  const auto home = t.get_home(name);
  if (!home) return;
  play(api, "dingdong", name, 1.0);
  tell(api, name,
       fill(InventoryScreen::tr("Home position set to: %s"), {kel::pos_to_string(*home)}));
}

void go_home(kel::EngineApi& api, kel::Player& player) {
  const std::string& name = player.name();
  if (!has(api, name, "home")) return tell(api, name, InventoryScreen::tr(kNoHome));
  play(api, "teleport", name, 1.0);
  screen(api).go_home(player);
}

// Shared by the day and night buttons. The time is a fraction of a day: 0.25 * 24 is 6:00 and
// 0.875 * 24 is 21:00. The messages name these hours, so change both together. The privilege is
// tested before the sound, which keeps a refused press silent.
void set_time(kel::EngineApi& api, kel::Player& player, double time, const char* sound,
              const char* message) {
  const std::string& name = player.name();
  if (!has(api, name, "settime")) return tell(api, name, InventoryScreen::tr(kNoSettime));
  play(api, sound, name, 1.0);
  api.set_timeofday(time);
  tell(api, name, InventoryScreen::tr(message));
}

void clear_inventory(kel::EngineApi& api, kel::Player& player) {
  const std::string& name = player.name();
  if (!screen(api).is_creative(name)) {
    tell(api, name,
         InventoryScreen::tr("This button has been disabled outside") +
             InventoryScreen::tr(" of creative mode to prevent") +
             InventoryScreen::tr(" accidental inventory trashing.") + "\n" +
             InventoryScreen::tr("Use the trash slot instead."));
    return;
  }
  kel::Inventory& inv = player.inventory();
  // As many empty stacks as "main" has slots, so the items go but the list keeps its length.
  inv.set_list("main", std::vector<kel::ItemStack>(inv.get_size("main")));
  tell(api, name, InventoryScreen::tr("Inventory cleared!"));
  play(api, "trash_all", name, 1.0);
}

std::string pos(double x, double y) { return fmt_num(x) + "," + fmt_num(y); }

// Both optional results stay unset, which get_formspec reads as yes: it adds the main inventory
// slots and the item list around this page.
PageResult craft_page(kel::EngineApi& api, kel::Player& player, const Layout& layout) {
  const double Y = layout.formspec_y;
  const double H = layout.form_header_y;
  std::string fs;
  fs += "background[" + pos(2, Y) + ";6,3;ui_crafting_form.png]";
  fs += "background[" + pos(0, Y + 3.5) + ";8,4;ui_main_inventory.png]";
  fs += "label[" + pos(0, H) + ";" + InventoryScreen::tr_form("Crafting") + "]";
  fs += "listcolors[#00000000;#00000000]";
  fs += "list[current_player;craftpreview;" + pos(6, Y) + ";1,1;]";
  fs += "list[current_player;craft;" + pos(2, Y) + ";3,3;]";
  fs += "label[" + pos(7, Y + 1.5) + ";" + InventoryScreen::tr_form("Trash:") + "]";
  fs += "list[detached:trash;main;" + pos(7, Y + 2) + ";1,1;]";
  // The two rings link the craft grid and the main inventory, so a shift-click moves a stack from
  // one to the other.
  fs += "listring[current_player;craft]listring[current_player;main]";
  // The refill slot is per player: for "player1" it is the detached inventory "player1refill".
  // get_formspec paints the slot's picture at the same spot and under the same condition, so
  // change both places together.
  if (screen(api).is_creative(player.name())) {
    fs += "label[" + pos(0, Y + 1.5) + ";" + InventoryScreen::tr_form("Refill:") + "]";
    fs += "list[detached:" + kel::forms::escape(player.name()) + "refill;main;" + pos(0, Y + 2) +
          ";1,1;]";
  }
  return {fs, std::nullopt, std::nullopt};
}

struct ButtonRow {
  const char* name;
  const char* image;
  const char* tooltip;
  bool hide_lite;
  void (*action)(kel::EngineApi&, kel::Player&);  // none: the page of the button's name
};

// A row without an action needs a page registered under the same name, as craft and craftguide
// have. The lambdas capture nothing, which lets them convert to a plain function pointer; with a
// capture they would not compile.
const ButtonRow kButtons[] = {
    {"craft", "ui_craft_icon.png", "Crafting Grid", false, nullptr},
    {"craftguide", "ui_craftguide_icon.png", "Crafting Guide", false, nullptr},
    {"home_gui_set", "ui_sethome_icon.png", "Set home position", true, set_home},
    {"home_gui_go", "ui_gohome_icon.png", "Go home", true, go_home},
    {"misc_set_day", "ui_sun_icon.png", "Set time to day", true,
     [](kel::EngineApi& api, kel::Player& p) {
       set_time(api, p, 0.25, "birds", "Time of day set to 6am");
     }},
    {"misc_set_night", "ui_moon_icon.png", "Set time to night", true,
     [](kel::EngineApi& api, kel::Player& p) {
       set_time(api, p, 0.875, "owl", "Time of day set to 9pm");
     }},
    {"clear_inv", "ui_trash_icon.png", "Clear inventory", false, clear_inventory},
};

}  // namespace

// The callbacks registered here keep a reference to api, so the engine must outlive them.
void load_craft_page(kel::EngineApi& api) {
  kel::PrivilegeDef creative;
  creative.description = "Can use the creative inventory";
  creative.give_to_singleplayer = false;
  builtin::game::register_privilege(api, "creative", creative);
  kel::PrivilegeDef ui_full;
  ui_full.description =
      "Forces the inventory screen to show its full layout when the whole server uses the "
      "lite layout";
  // get_per_player_formspec reads this privilege. If a lone player got it automatically, the lite
  // layout would not show in singleplayer.
  ui_full.give_to_singleplayer = false;
  builtin::game::register_privilege(api, "ui_full", ui_full);

  // The trash slot, shared by all: whatever is put in is gone at once.
  kel::DetachedCallbacks trash;
  trash.on_put = [&api](kel::Inventory& inv, std::string list, int index, kel::ItemStack,
                        kel::Object* who) {
    // The inventory has a single slot, so it must be emptied here to be free for the next put and
    // to keep the item from other players.
    inv.set_stack(list, static_cast<size_t>(index), kel::ItemStack{});
    // Without an acting object the item is still deleted, just without a sound.
    if (who) play(api, "trash", who->get_player_name(), 1.0);
  };
  api.create_detached_inventory("trash", std::move(trash)).set_size("main", 1);

  InventoryScreen& t = screen(api);
  for (const ButtonRow& row : kButtons) {
    ButtonDef b;
    b.image = row.image;
    b.tooltip = InventoryScreen::tr(row.tooltip);
    b.hide_lite = row.hide_lite;
    if (row.action) {
      // Copies the function pointer, so the stored action does not depend on the loop's row.
      const auto fn = row.action;
      b.action = [&api, fn](kel::Player& p) { fn(api, p); };
    }
    t.register_button(row.name, b);
  }

  // fill_grid opens this page by its name once it has filled the grid.
  t.register_page(
      "craft", PageDef{[&api](kel::Player& p, const Layout& l) { return craft_page(api, p, l); }});
}

}  // namespace mods::inventory_screen
