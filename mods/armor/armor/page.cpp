// The armour page and button of the inventory screen.
#include "mods/armor/armor/table.hpp"
#include "platform/core/text.hpp"
#include "platform/packages/inventory_toolkit/toolkit.hpp"

namespace mods::armor {

// The button and the page are registered under one name, "armor". Both lambdas below look the
// tables up again at each call, so they see the records as they stand then, not as they were at
// loading.
void load_page(kel::EngineApi& api) {
  namespace toolkit = kel::packages::inventory_toolkit;
  toolkit::InventoryScreen& screen = api.table<toolkit::InventoryScreen>();
  Table& t = table(api);
  toolkit::ButtonDef button;
  button.type = "image";
  button.image = "inventory_plus_armor.png";
  screen.register_button("armor", std::move(button));
  toolkit::PageDef page;
  page.get_formspec = [&api](kel::Player& player, const toolkit::Layout& layout) {
    Table& tt = table(api);
    const std::string& name = player.name();
    // A player not summed yet has no record and is shown default values, so level, heal, fire and
    // radiation all read 0.
    const ArmorValues v = tt.def.count(name) ? tt.def.at(name) : ArmorValues{};
    const std::string preview =
        tt.textures.count(name) ? tt.textures.at(name).preview : "character_preview.png";
    // Everything but the background's left edge and the title hangs from this offset: with fy = 1
    // the labels stand at 1, 1.5, 2 and 2.5 and the preview image at 0.75.
    const double fy = layout.formspec_y;
    const auto n = [](double x) { return kel::fmt_num(x); };
    toolkit::PageResult r;
    r.formspec = "background[0.06," + n(fy) + ";7.92,7.52;armor_ui_form.png]label[0,0;Armor]" +
                 "list[detached:" + name + "_armor;armor;0," + n(fy) + ";2,3;]" + "image[2.5," +
                 n(fy - 0.25) + ";2,4;" + preview + "]" + "label[5.0," + n(fy + 0.0) +
                 ";Level: " + n(v.level) + "]" + "label[5.0," + n(fy + 0.5) +
                 ";Heal:  " + n(v.heal) + "]" + "label[5.0," + n(fy + 1.0) +
                 ";Fire:  " + n(v.fire) + "]" + "label[5.0," + n(fy + 1.5) +
                 ";Radiation:  " + n(v.radiation) + "]" +
                 "listring[current_player;main]listring[detached:" + name + "_armor;armor]";
    return r;
  };
  screen.register_page("armor", std::move(page));
  // An unknown player and a player with no page chosen both give an empty string, so a caller
  // needs one test.
  t.current_page = [&api](const std::string& name) {
    auto& s = api.table<toolkit::InventoryScreen>();
    const auto it = s.players.find(name);
    return it == s.players.end() ? std::string() : it->second.current_page.value_or("");
  };
  // Does nothing while the screen has no set_inventory_formspec.
  t.show_inventory_page = [&api](kel::Player* player, const std::string& page_name) {
    auto& s = api.table<toolkit::InventoryScreen>();
    if (s.set_inventory_formspec) s.set_inventory_formspec(player, page_name);
  };
}

}  // namespace mods::armor
