/*
 * Registers one craft item per row of a colour table when the mod "dye" loads.
 */
#include "platform/packages/dye/dye.hpp"

namespace kel::packages::dye {

namespace {

struct Row {
  const char* name;  // the colour; the item is "dye:" + name, its image "dye_" + name + ".png"
  const char* description;
};

const Row kColours[] = {
    {"white", "White Dye"},
    {"grey", "Grey Dye"},
    {"dark_grey", "Dark Grey Dye"},
    {"black", "Black Dye"},
    {"violet", "Violet Dye"},
    {"blue", "Blue Dye"},
    {"cyan", "Cyan Dye"},
    {"dark_green", "Dark Green Dye"},
    {"green", "Green Dye"},
    {"yellow", "Yellow Dye"},
    {"brown", "Brown Dye"},
    {"orange", "Orange Dye"},
    {"red", "Red Dye"},
    {"magenta", "Magenta Dye"},
    {"pink", "Pink Dye"},
};

void load(EngineApi& api) {
  for (const Row& row : kColours) {
    ItemDef def;
    def.description = row.description;
    def.inventory_image = std::string("dye_") + row.name + ".png";
    // Each dye gets a common group and one of its own, so a recipe can ask for either: dark_grey
    // is in "dye" and "color_dark_grey".
    def.groups = {{"dye", 1}, {std::string("color_") + row.name, 1}};
    api.register_craftitem(std::string("dye:") + row.name, std::move(def));
  }
}

}  // namespace

// Registers nothing by itself; the items appear when the returned definition's load runs.
ModDef mod_def() {
  ModDef def;
  def.name = "dye";
  def.load = load;
  return def;
}

}  // namespace kel::packages::dye
