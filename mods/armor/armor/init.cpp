/*
 * Sets up the armour when the mod is loaded and offers that step to the engine through mod_def.
 * The table is created first, and its configuration and inventory route are settled from the mods
 * present and the world's file. The loaders follow, because they read those values while they
 * choose forms and register handlers and items.
 */
#include "mods/armor/armor/init.hpp"

#include "mods/armor/armor/table.hpp"
#include "platform/packages/armor_core/armor_core.hpp"

namespace mods::armor {

namespace {

void load(kel::EngineApi& api) {
  Table& t = api.emplace_table<Table>();
  Config& c = t.config;
  // Set before the file is read, so that armor.conf can override both.
  c.ARMOR_DROP = api.mods.has("bones");
  c.ARMOR_FIRE_PROTECT = api.mods.has("wildlands");
  // The mod is compiled in and has no folder of its own: the world's file is the one read.
  apply_config_file(c, api.world_path() / "armor.conf", [&api](int line, const std::string& why) {
    api.log.warning("armor.conf line " + std::to_string(line) + ": " + why + " (left out)");
  });
  // Done after the file is read, so a mithril or crystal entry written there is removed too when
  // its mod is absent.
  std::erase_if(c.ARMOR_MATERIALS, [&api](const auto& m) {
    return (m.first == "mithril" && !api.mods.has("extra_ores")) ||
           (m.first == "crystal" && !api.mods.has("wildlands"));
  });
  // The first mod found decides: with both inventory_plus and inventory_screen present, the former
  // wins. With none of the three the route keeps its initial value.
  if (api.mods.has("inventory_plus"))
    t.route = InventoryRoute::inventory_plus;
  else if (api.mods.has("inventory_screen"))
    t.route = InventoryRoute::inventory_screen;
  else if (api.mods.has("inventory_enhanced"))
    t.route = InventoryRoute::inventory_enhanced;

  load_summation(api);
  load_form(api);
  if (t.route == InventoryRoute::inventory_screen) load_page(api);
  load_events(api);
  kel::packages::armor_core::register_standard_sets(api, c.ARMOR_MATERIALS);
  load_admin(api);
}

}  // namespace

kel::ModDef mod_def() {
  kel::ModDef def;
  def.name = "armor";
  def.depends = {"default"};
  def.optional_depends = {"bones", "inventory_screen"};
  def.load = load;
  return def;
}

}  // namespace mods::armor
