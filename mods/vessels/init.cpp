/*
 * Registers the drinking glass as one node definition; mod_def hands load to the engine and names
 * default as a dependency, because load reads the glass sounds from that mod's table.
 */
#include "mods/vessels/init.hpp"

#include "mods/default/table.hpp"

namespace mods::vessels {

namespace {

void load(kel::EngineApi& api) {
  kel::ItemDef def;
  def.description = "Drinking Glass (empty)";
  def.node.drawtype = "plantlike";
  def.node.tiles = {"vessels_drinking_glass.png"};
  def.inventory_image = "vessels_drinking_glass_inv.png";
  def.wield_image = "vessels_drinking_glass.png";
  def.node.paramtype = "light";
  def.node.is_ground_content = false;
  def.node.walkable = false;
  // The box stands on the cell's floor at -0.5 and ends at 0.3, a quarter node to each side of the
  // centre, so it is 0.5 wide and 0.8 high.
  def.extra["selection_box"] = {{"type", "fixed"},
                                {"fixed", {-0.25, -0.5, -0.25, 0.25, 0.3, 0.25}}};
  def.groups = {{"vessel", 1}, {"dig_immediate", 3}, {"attached_node", 1}};
  def.node.sounds = mods::default_::table(api).node_sound_glass_defaults({});
  api.register_node("vessels:drinking_glass", std::move(def));
}

}  // namespace

kel::ModDef mod_def() {
  kel::ModDef def;
  def.name = "vessels";
  def.depends = {"default"};
  def.load = load;
  return def;
}

}  // namespace mods::vessels
