/*
 * Turns catalogue rows into item definitions and registers them with the engine. make_def fills
 * the common columns first and then runs the row's field list in order, so a field can replace a
 * column's value or the work of an earlier field. The helpers in fields only capture their
 * arguments; nothing changes until make_def calls the closure on a definition. Settings without a
 * direct assignment here go through extra into the definition's JSON values.
 */
#include "mods/default/node_rows.hpp"

#include "platform/api/rotate_node.hpp"

namespace mods::default_ {

kel::ItemDef make_def(Table& t, const NodeRow& row) {
  kel::ItemDef def;
  def.description = row.description;
  def.groups = row.groups;
  def.node.drop = row.drop;
  def.node.tiles = {"default_" + row.name + ".png"};
  // The member pointer is tested first because applying a null one is undefined. Without a builder
  // the sounds stay as the definition was constructed.
  if (row.sounds.builder) def.node.sounds = (t.*row.sounds.builder)(row.sounds.given);
  for (const Field& f : row.fields) f(def);
  return def;
}

void register_rows(kel::EngineApi& api, const std::vector<NodeRow>& rows) {
  Table& t = table(api);
  for (const NodeRow& row : rows) api.register_node("default:" + row.name, make_def(t, row));
}

// Order matters: the second entry has no rarity and would take the single slot if it came first.
// With rarity 16, about one dig in 16 gives `rare` and the other 15 give `otherwise`.
kel::DropTable rare_or(const std::string& rare, int rarity, const std::string& otherwise) {
  kel::DropTable d;
  d.max_items = 1;
  d.items.push_back({{rare}, rarity, std::nullopt});
  d.items.push_back({{otherwise}, std::nullopt, std::nullopt});
  return d;
}

namespace fields {

// The closure keeps its own list and copies it on each call, so one Field can be shared by several
// rows and run more than once.
Field tiles(std::vector<std::string> names) {
  return [names = std::move(names)](kel::ItemDef& d) { d.node.tiles = names; };
}
Field special_tiles(std::vector<std::string> names) {
  return [names = std::move(names)](kel::ItemDef& d) { d.node.special_tiles = names; };
}
Field tile_options(nlohmann::json options) { return extra("tile_options", std::move(options)); }
Field special_tile_options(nlohmann::json options) {
  return extra("special_tile_options", std::move(options));
}
Field drawtype(std::string v) {
  return [v = std::move(v)](kel::ItemDef& d) { d.node.drawtype = v; };
}
Field paramtype_light() {
  return [](kel::ItemDef& d) { d.node.paramtype = "light"; };
}
Field paramtype2(std::string v) {
  return [v = std::move(v)](kel::ItemDef& d) { d.node.paramtype2 = v; };
}
// Sets paramtype2 as well, so a paramtype2 field placed after this one in the row would undo half
// of it.
Field facedir_fixed() {
  return [](kel::ItemDef& d) {
    d.node.paramtype2 = "facedir";
    d.node.place_param2 = 0;
  };
}
Field not_ground_content() {
  return [](kel::ItemDef& d) { d.node.is_ground_content = false; };
}
Field sunlight_propagates() {
  return [](kel::ItemDef& d) { d.node.sunlight_propagates = true; };
}
Field walk_through() {
  return [](kel::ItemDef& d) { d.node.walkable = false; };
}
Field buildable_to() {
  return [](kel::ItemDef& d) { d.node.buildable_to = true; };
}
Field floodable() {
  return [](kel::ItemDef& d) { d.node.floodable = true; };
}
Field climbable() {
  return [](kel::ItemDef& d) { d.node.climbable = true; };
}
Field not_pointable() {
  return [](kel::ItemDef& d) { d.node.pointable = false; };
}
Field not_diggable() {
  return [](kel::ItemDef& d) { d.node.diggable = false; };
}
Field light_source(int level) {
  return [level](kel::ItemDef& d) { d.node.light_source = level; };
}
Field damage_per_second(int damage) {
  return [damage](kel::ItemDef& d) { d.node.damage_per_second = damage; };
}
Field drowning(int amount) {
  return [amount](kel::ItemDef& d) { d.node.drowning = amount; };
}
Field leveled(int level) {
  return [level](kel::ItemDef& d) { d.node.leveled = level; };
}
Field melt(std::string target) {
  return [target = std::move(target)](kel::ItemDef& d) { d.node.melt = target; };
}
Field freeze(std::string target) {
  return [target = std::move(target)](kel::ItemDef& d) { d.node.freeze = target; };
}
Field inventory_image(std::string image) {
  return [image = std::move(image)](kel::ItemDef& d) { d.inventory_image = image; };
}
Field wield_image(std::string image) {
  return [image = std::move(image)](kel::ItemDef& d) { d.wield_image = image; };
}
Field images(std::string image) {
  return [image = std::move(image)](kel::ItemDef& d) {
    d.inventory_image = image;
    d.wield_image = image;
  };
}
Field visual_scale(double scale) { return extra("visual_scale", scale); }
Field waving(int kind) { return extra("waving", kind); }
Field use_texture_alpha() { return extra("use_texture_alpha", true); }
Field alpha(int value) { return extra("alpha", value); }
Field post_effect_color(int a, int r, int g, int b) {
  return extra("post_effect_color", {{"a", a}, {"r", r}, {"g", g}, {"b", b}});
}
Field selection_box_fixed(double x1, double y1, double z1, double x2, double y2, double z2) {
  return extra("selection_box", {{"type", "fixed"}, {"fixed", {x1, y1, z1, x2, y2, z2}}});
}
// A later field with the same key replaces the whole value; objects are not merged. Two selection
// boxes on one row leave only the last.
Field extra(std::string key, nlohmann::json value) {
  return
      [key = std::move(key), value = std::move(value)](kel::ItemDef& d) { d.extra[key] = value; };
}

Field rotating_placement(kel::EngineApi& api) {
  return [&api](kel::ItemDef& d) {
    // Runs at placement, long after registration, and holds api by reference, so the engine API
    // must outlive every definition carrying this hook.
    d.on_place = [&api](kel::ItemStack& s, kel::Object* placer,
                        kel::PointedThing pt) -> std::optional<kel::ItemStack> {
      return kel::rotate_node(api, s, placer, pt);
    };
  };
}

}  // namespace fields

}  // namespace mods::default_
