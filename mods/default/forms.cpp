// The form fragments container forms share, the hotbar background and the survival form.
#include "mods/default/loader.hpp"
#include "platform/core/text.hpp"

namespace mods::default_ {

namespace {

// Draws eight slot backgrounds side by side, each one unit wide, from x to x + 7 at the same
// height. It has to be given the position of the hotbar row it belongs to.
std::string hotbar_bg(double x, double y) {
  std::string out;
  for (int i = 0; i < 8; ++i)
    out += "image[" + kel::fmt_num(x + i) + "," + kel::fmt_num(y) + ";1,1;gui_hb_bg.png]";
  return out;
}

}  // namespace

// Fills the shared fields in a fixed order: the survival form copies the three fragments assigned
// before it, so they must come first, and changing one later leaves the finished form as it was.
void set_form_fields(Table& t) {
  t.gui_bg = "bgcolor[#080808BB;true]";
  t.gui_bg_img = "background[5,5;1,1;gui_formbg.png;true]";
  t.gui_slots = "listcolors[#00000069;#5A5A5A;#141318;#30434C;#FFF]";
  t.get_hotbar_bg = hotbar_bg;
  // The main list is shown in two parts: slots 0 to 7 as the hotbar at height 4.25, the same place
  // as hotbar_bg below, and three more rows starting from slot 8.
  t.gui_survival_form = "size[8,8.5]" + t.gui_bg + t.gui_bg_img + t.gui_slots +
                        "list[current_player;main;0,4.25;8,1;]"
                        "list[current_player;main;0,5.5;8,3;8]"
                        "list[current_player;craft;1.75,0.5;3,3;]"
                        "list[current_player;craftpreview;5.75,1.5;1,1;]"
                        "image[4.75,1.5;1,1;gui_furnace_arrow_bg.png^[transformR270]"
                        "listring[current_player;main]"
                        "listring[current_player;craft]" +
                        hotbar_bg(0, 4.25);
}

}  // namespace mods::default_
