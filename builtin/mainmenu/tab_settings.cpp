// The Settings and Credits pages.
#include "builtin/mainmenu/menu.hpp"
#include "platform/core/text.hpp"
#include "platform/forms/escape.hpp"
#include "platform/menu/translate.hpp"

namespace builtin::mainmenu {

using kel::fmt_num;
using kel::menu::fgettext;

namespace {

// Draws the settings switches from one table and stores the ones submitted, and also builds the
// plain credits page. The form and the handler walk the same table, so a checkbox name links what
// is drawn to the setting it changes. A small layout cursor places titles and switches down the
// columns. Two switches need values or checks of their own, which the handler picks out by
// checkbox name.
struct Switch {
  const char* title;  // the group title standing before it, or nullptr
  const char* checkbox;
  const char* setting;
  const char* label;
  const char* greyed_unless;  // the switch shows no checkbox while this does not read true
};

// The order here is the order on the page, and a row without a title continues the group above it.
// A plain true or false setting needs only a new row.
constexpr Switch kSwitches[] = {
    {"UI settings", "cb_enable_node_highlighting", "enable_node_highlighting", "Node Highlighting",
     nullptr},
    {nullptr, "cb_hotbar_cycling", "hotbar_cycling", "Hotbar Cycling", nullptr},
    {nullptr, "cb_enable_minimap", "enable_minimap", "Show minimap", nullptr},
    {nullptr, "cb_minimap_shape_round", "minimap_shape_round", "Minimap shape round",
     "enable_minimap"},
    {"Graphics settings", "cb_mipmapping", "mip_map", "Mip-Mapping", nullptr},
    {nullptr, "cb_anisotrophic", "anisotropic_filter", "Anisotropic Filtering", nullptr},
    {nullptr, "cb_bilinear", "bilinear_filter", "Bi-Linear Filtering", nullptr},
    {nullptr, "cb_trilinear", "trilinear_filter", "Tri-Linear Filtering", nullptr},
    {nullptr, "cb_smooth_lighting", "smooth_lighting", "Smooth Lighting", nullptr},
    {nullptr, "cb_fancy_trees", "new_style_leaves", "Fancy trees", nullptr},
    {nullptr, "cb_opaque_water", "opaque_water", "Opaque Water", nullptr},
    {nullptr, "cb_connected_glass", "connected_glass", "Connected glass", nullptr},
    {nullptr, "cb_3d_clouds", "enable_3d_clouds", "3D Clouds", nullptr},
    {nullptr, "cb_farmesh", "farmesh", "Farmesh (dev)", nullptr},
    {"Effects settings", "cb_particles", "enable_particles", "Enable Particles", nullptr},
    {nullptr, "cb_shaders", "enable_shaders", "Shaders", nullptr},
    {"Enviroment settings", "cb_liquid_real", "liquid_real", "Real Liquid", nullptr},
    {nullptr, "cb_weather", "weather", "Weather", nullptr},
    {nullptr, "cb_bumpmapping", "enable_bumpmapping", "Bumpmapping", "enable_shaders"},
    {nullptr, "cb_parallax", "enable_parallax_occlusion", "Parallax Occlusion", "enable_shaders"},
    {nullptr, "cb_generate_normalmaps", "generate_normalmaps", "Generate Normalmaps",
     "enable_shaders"},
    {nullptr, "cb_waving_water", "enable_waving_water", "Waving Water", "enable_shaders"},
    {nullptr, "cb_waving_leaves", "enable_waving_leaves", "Waving Leaves", "enable_shaders"},
    {nullptr, "cb_waving_plants", "enable_waving_plants", "Waving Plants", "enable_shaders"},
};

// The last row, number 22, lies at 0.2 + 22 * 0.36 = 8.12, just above the key button at 8.6.
constexpr int kColumnRows = 23;

// Columns of 23 rows from the top; a title stands after one empty row unless it opens a
// column.
class Layout {
 public:
  // Column 1, row 0 gives x = 3 + 6.2 = 9.2 and y = 0.2.
  std::string at() const { return fmt_num(3 + column_ * 6.2) + "," + fmt_num(0.2 + row_ * 0.36); }
  // Call this or item() before at(), since either may move to a new column, and advance() once the
  // element is placed. The fourth title shows the effect: the rows before it end at 21, the gap
  // makes it 22, so it takes the last row and its switches open the next column.
  void title() {
    if (row_ > 0) ++row_;
    if (row_ >= kColumnRows) next_column();
  }
  void item() {
    if (row_ >= kColumnRows) next_column();
  }
  void advance() { ++row_; }

 private:
  void next_column() {
    ++column_;
    row_ = 0;
  }
  int column_ = 0, row_ = 0;
};

}  // namespace

std::string MainMenu::tab_settings() {
  std::string text;
  Layout layout;
  for (const auto& s : kSwitches) {
    if (s.title) {
      layout.title();
      text += "label[" + layout.at() + ";" + fgettext(s.title) + "]";
      layout.advance();
    }
    layout.item();
    // A switch whose condition is off becomes a bare label but keeps its row, so the layout does
    // not shift. With enable_shaders off, six switches lose their checkboxes while their stored
    // values remain.
    if (s.greyed_unless && !reads_true(s.greyed_unless)) {
      text += "label[" + layout.at() + ";" + fgettext(s.label) + "]";
    } else {
      text += std::string("checkbox[") + layout.at() + ";" + s.checkbox + ";" + fgettext(s.label) +
              ";" + (reads_true(s.setting) ? "true" : "false") + "]";
    }
    layout.advance();
  }
  text += "button[3,8.6;3,0.5;btn_change_keys;" + fgettext("Change keys") + "]";
  return text;
}

void MainMenu::handle_settings_buttons(const Fields& fields) {
  for (const auto& s : kSwitches) {
    // Switches absent from the submission keep their settings.
    if (!fields.has(s.checkbox)) continue;
    const std::string value = fields.value(s.checkbox);
    // The string_view makes this compare characters; two const char pointers would compare
    // addresses.
    if (std::string_view(s.checkbox) == "cb_farmesh") {
      set(s.setting, value == "true" ? "3" : "0");
    } else if (std::string_view(s.checkbox) == "cb_shaders") {
      const std::string driver = setting("video_driver").value_or("");
      // Under either of these drivers the submitted value is replaced by false, and the reason is
      // left in the game data as an error message.
      if (driver == "direct3d8" || driver == "direct3d9") {
        set(s.setting, "false");
        host_.gamedata().errormessage =
            kel::menu::translate("To enable shaders the OpenGL driver needs to be used.");
      } else {
        set(s.setting, value);
      }
    } else {
      set(s.setting, value);
    }
  }
  if (fields.has("btn_change_keys")) host_.show_keys_menu();
}

std::string MainMenu::tab_credits() {
  using kel::forms::escape;
  // Each text passes through escape so that characters with a meaning in form syntax are shown as
  // text.
  return "label[3,0.5;" + escape("Kelvane " + kel::menu::MenuHost::get_version()) + "]label[3,1;" +
         escape("https://kelvane.example.org/") + "]label[3,2;" + escape("Contributors:") +
         "]label[3,2.5;" + escape("https://kelvane.example.org/contributors") + "]";
}

}  // namespace builtin::mainmenu
