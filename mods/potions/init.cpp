#include "mods/potions/init.hpp"

#include "mods/potions/table.hpp"

namespace mods::potions {

kel::ModDef mod_def() {
  kel::ModDef def;
  def.name = "potions";
  // The recipes name the dyes, the water bucket and the drinking glass.
  def.optional_depends = {"dye", "bucket", "vessels"};
  def.load = [](kel::EngineApi& api) {
    api.emplace_table<Table>();
    load_effects(api);
    load_kinds(api);
  };
  return def;
}

}  // namespace mods::potions
