#include "mods/inventory_screen/init.hpp"

#include "mods/inventory_screen/screen.hpp"

namespace mods::inventory_screen {

namespace {

void load(kel::EngineApi& api) {
  kel::packages::inventory_toolkit::install(api);
  // The table's operations first: the pages and buttons call them.
  load_formspec(api);
  load_screen(api);
  load_craft_page(api);
  load_craftguide(api);
}

}  // namespace

kel::ModDef mod_def() {
  kel::ModDef def;
  def.name = "inventory_screen";
  def.optional_depends = {"default"};
  def.load = load;
  return def;
}

}  // namespace mods::inventory_screen
