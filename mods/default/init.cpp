#include "mods/default/init.hpp"

#include "mods/default/loader.hpp"
#include "platform/packages/craftitems/craftitems.hpp"
#include "platform/packages/furnace/furnace.hpp"

namespace mods::default_ {

namespace {

void load(kel::EngineApi& api) {
  // A new table, replacing any earlier one.
  Table& t = api.emplace_table<Table>();
  // Read once: a change takes effect at the next start.
  t.weather = api.settings.get_bool("weather");
  set_form_fields(t);

  // Order matters: the weather flag before the rules that depend on it, the helpers before
  // the nodes built with them, and everything a recipe names before the recipes.
  load_functions(api);
  load_trees(api);
  load_nodes(api);
  kel::packages::furnace::register_furnace(
      api,
      {t.node_sound_stone_defaults({}), t.gui_bg + t.gui_bg_img + t.gui_slots, t.get_hotbar_bg});
  load_tools(api);
  kel::packages::craftitems::register_craftitems(api);
  load_mapgen(api);
  load_crafting(api);
  load_aliases(api);
  load_missing_item_aliases(api);
}

}  // namespace

kel::ModDef mod_def() {
  kel::ModDef def;
  def.name = "default";
  def.load = load;
  return def;
}

}  // namespace mods::default_
