// The Texture Packs page.
#include "builtin/mainmenu/menu.hpp"
#include "platform/forms/escape.hpp"
#include "platform/forms/list_event.hpp"
#include "platform/menu/translate.hpp"

namespace builtin::mainmenu {

using kel::forms::escape;
using kel::menu::fgettext;

// "None" comes first, so row 1 means no pack and the folders start at row 2. The page and its
// button handler both build the list here, which keeps their row numbers in step.
std::vector<std::string> MainMenu::texture_pack_list() const {
  std::vector<std::string> list{"None"};
  for (auto& name : host_.get_dirlist(host_.get_texturepath(), true))
    if (name != "base") list.push_back(std::move(name));
  return list;
}

// A comma separates the items, so each name is escaped to keep a comma within it from splitting
// the row.
std::string MainMenu::render_texture_pack_list(const std::vector<std::string>& list) const {
  std::string items;
  for (size_t i = 0; i < list.size(); ++i) {
    if (i > 0) items += ',';
    items += escape(list[i]);
  }
  return items;
}

std::string MainMenu::tab_texture_packs() {
  // Without a usable setting the selection falls on row 1, "None".
  const int row = whole_number(setting("mainmenu_last_selected_TP").value_or("")).value_or(1);
  std::string text = "label[3,0.2;" + fgettext("Select texture pack:") + "]";
  text += "textlist[3,0.7;5.8,7.6;TPs;" + render_texture_pack_list(texture_pack_list()) + ";" +
          std::to_string(row) + "]";
  const auto path = setting("texture_path");
  // Choosing "None" stores an empty path, so then neither image nor description is added.
  if (path && !path->empty()) {
    const std::string& sep = host_.dir_sep();
    const std::string shot = *path + sep + "screenshot.png";
    // A pack without its own screenshot shows the stock picture instead.
    const std::string image = kel::menu::MenuHost::file_exists(shot)
                                  ? shot
                                  : menu.defaulttexturedir + "no_screenshot.png";
    text += "image[9.2,0.7;6,4;" + escape(image) + "]";
    const auto info = kel::menu::MenuHost::read_file(*path + sep + "info.txt");
    text += "textarea[9.2,5;6,3.3;;;" +
            (info ? escape(*info) : fgettext("No information available")) + "]";
  }
  return text;
}

void MainMenu::handle_texture_pack_buttons(const Fields& fields) {
  if (!fields.has("TPs")) return;
  const auto ev = kel::forms::explode_textlist_event(fields.value("TPs"));
  // A single and a double click both select the pack; other list events are ignored.
  if (ev.type != "CHG" && ev.type != "DCL") return;
  const auto row = host_.get_textlist_index("TPs");
  if (!row) return;
  set("mainmenu_last_selected_TP", std::to_string(*row));
  // The folder is read anew, so it may hold fewer packs than when the page was drawn; the check
  // below keeps a row past the end from being used.
  const auto list = texture_pack_list();
  if (size_t(*row) > list.size()) return;
  // With packs "a" and "b" the list is None, a, b: row 3 reads element 2 and stores the texture
  // folder, a separator and "b".
  const std::string& name = list[size_t(*row) - 1];
  set("texture_path",
      *row == 1 ? std::string() : host_.get_texturepath().string() + host_.dir_sep() + name);
}

}  // namespace builtin::mainmenu
