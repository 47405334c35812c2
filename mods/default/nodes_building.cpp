// The node catalogue: torch, ladders, fences, glass, rail and decorative blocks.
#include "mods/default/node_rows.hpp"
#include "mods/default/nodes.hpp"

namespace mods::default_ {

namespace {

using namespace fields;

// Six plain numbers in braces become a JSON array, smaller corner first, then the larger. The node
// itself spans -0.5 to 0.5 on each axis.
nlohmann::json box(double x1, double y1, double z1, double x2, double y2, double z2) {
  return {x1, y1, z1, x2, y2, z2};
}

NodeRow torch() {
  // The outer double braces make an object with the key "animation"; with one pair fewer, JSON
  // would read a two-element array.
  const nlohmann::json strip = {
      {"animation",
       {{"type", "vertical_frames"}, {"aspect_w", 16}, {"aspect_h", 16}, {"length", 3.0}}}};
  // The empty braces after the sounds are the drop column, so the torch drops itself. Tiles and
  // tile options match by position, so a fourth tile would need a fourth entry. The side box runs
  // from -0.5 to -0.2 in x, hugging one face, while the floor box rises from -0.5 to 0.1 in y.
  return {"torch",
          "Torch",
          {{"choppy", 2},
           {"dig_immediate", 3},
           {"flammable", 1},
           {"attached_node", 1},
           {"hot", 39},
           {"wield_light", 13},
           {"drop_by_liquid", 1}},
          default_sounds(),
          {},
          {drawtype("torchlike"), paramtype_light(), paramtype2("wallmounted"),
           sunlight_propagates(), walk_through(), not_ground_content(),
           extra("legacy_wallmounted", true), light_source(Table::LIGHT_MAX - 1),
           // On the floor, under a ceiling, on a wall.
           tiles({"default_torch_on_floor_animated.png", "default_torch_on_ceiling_animated.png",
                  "default_torch_animated.png"}),
           tile_options(nlohmann::json::array({strip, strip, strip})),
           images("default_torch_on_floor.png"),
           extra("selection_box", {{"type", "wallmounted"},
                                   {"wall_top", box(-0.1, -0.1, -0.1, 0.1, 0.5, 0.1)},
                                   {"wall_bottom", box(-0.1, -0.5, -0.1, 0.1, 0.1, 0.1)},
                                   {"wall_side", box(-0.5, -0.3, -0.1, -0.2, 0.3, 0.1)}})}};
}

// Fields common to both ladders. `name` must equal the row's name: it builds the inventory and
// wield image here, while make_def builds the tile from the row, and the two should be the same
// picture.
std::vector<Field> ladder(const std::string& name) {
  return {drawtype("signlike"),
          images("default_" + name + ".png"),
          paramtype_light(),
          paramtype2("wallmounted"),
          sunlight_propagates(),
          walk_through(),
          climbable(),
          not_ground_content(),
          extra("selection_box", {{"type", "wallmounted"}})};
}

std::vector<NodeRow> ladders() {
  // A separate list, so the legacy flag added next reaches the wooden ladder only; the steel one
  // calls ladder again and goes without it.
  std::vector<Field> wood = ladder("ladder_wood");
  wood.push_back(extra("legacy_wallmounted", true));
  return {
      {"ladder_wood",
       "Wooden Ladder",
       {{"choppy", 2}, {"oddly_breakable_by_hand", 3}, {"flammable", 2}},
       wood_sounds(),
       {},
       wood},
      {"ladder_steel", "Steel Ladder", {{"cracky", 2}}, metal_sounds(), {}, ladder("ladder_steel")},
  };
}

// What differs between fences. `name` yields both the registered name and the fence texture, as
// "fence_wood" gives default:fence_wood and default_fence_wood.png, whereas `planks` goes only
// into the inventory picture.
struct FenceRow {
  std::string name;  // without the namespace
  std::string description;
  std::string planks;  // the planks image shown in the inventory image
  std::string material;
  int rating;  // choppy and flammable
};

// Fences skip register_rows and go through the table's register_fence, so that function and the
// wood sound builder must be in the table before this runs.
void register_fences(kel::EngineApi& api) {
  const std::vector<FenceRow> rows = {
      {"fence_wood", "Wooden Fence", "default_wood.png", "default:wood", 2},
      {"fence_acacia_wood", "Acacia Fence", "default_acacia_wood.png", "default:acacia_wood", 2},
      {"fence_junglewood", "Junglewood Fence", "default_junglewood.png", "default:junglewood", 2},
      {"fence_pine_wood", "Pine Fence", "default_pine_wood.png", "default:pine_wood", 3},
      {"fence_aspen_wood", "Aspen Fence", "default_aspen_wood.png", "default:aspen_wood", 3},
  };
  Table& t = table(api);
  for (const FenceRow& r : rows) {
    FenceDef fence;
    fence.def.description = r.description;
    // Layers apply from left to right: the overlay, the planks over it, the overlay again on top,
    // and last makealpha, which turns pixels of exactly 255,126,126 transparent in the combined
    // picture. Putting the planks last would hide the overlay that gives the fence its shape.
    const std::string image = "default_fence_overlay.png^" + r.planks +
                              "^default_fence_overlay.png^[makealpha:255,126,126";
    fence.def.inventory_image = image;
    fence.def.wield_image = image;
    fence.def.groups = {
        {"choppy", r.rating}, {"oddly_breakable_by_hand", 2}, {"flammable", r.rating}};
    fence.def.node.sounds = t.node_sound_wood_defaults({});
    fence.texture = "default_" + r.name + ".png";
    fence.material = r.material;
    // Moving is fine as the last use: each pass of the loop builds a fresh FenceDef.
    t.register_fence("default:" + r.name, std::move(fence));
  }
}

std::vector<NodeRow> glass_rail_blocks(kel::EngineApi& api) {
  const std::vector<Field> glass_like = {drawtype("glasslike_framed_optional"), paramtype_light(),
                                         sunlight_propagates(), not_ground_content()};
  // Two copies of the shared fields, so the tiles and melt target added to one never show up in
  // the other.
  std::vector<Field> glass = glass_like, obsidian_glass = glass_like;
  glass.push_back(tiles({"default_glass.png", "default_glass_detail.png"}));
  glass.push_back(melt("default:obsidian_glass"));
  obsidian_glass.push_back(
      tiles({"default_obsidian_glass.png", "default_obsidian_glass_detail.png"}));
  // A melting node carries two settings: the group holds a number and the melt field names the
  // result, as with glass at 1500 becoming obsidian glass. The rail's group value is asked from
  // the engine, not written as a constant. Its box is a slab one sixteenth high, from -0.5 to
  // -0.4375 in y. Rows without a tiles field, such as brick, use the image named after them.
  return {
      {"glass",
       "Glass",
       {{"cracky", 3}, {"oddly_breakable_by_hand", 3}, {"melt", 1500}},
       glass_sounds(),
       {},
       glass},
      {"obsidian_glass", "Obsidian Glass", {{"cracky", 3}}, glass_sounds(), {}, obsidian_glass},
      {"rail",
       "Rail",
       {{"dig_immediate", 2},
        {"attached_node", 1},
        {"connect_to_raillike", api.items.raillike_group("rail")}},
       no_sounds(),
       {},
       {drawtype("raillike"),
        tiles({"default_rail.png", "default_rail_curved.png", "default_rail_t_junction.png",
               "default_rail_crossing.png", "default_rail_diagonal.png",
               "default_rail_diagonal_end.png"}),
        images("default_rail.png"), paramtype_light(), sunlight_propagates(), walk_through(),
        not_ground_content(), selection_box_fixed(-0.5, -0.5, -0.5, 0.5, -0.5 + 1.0 / 16, 0.5)}},
      {"brick",
       "Brick Block",
       {{"cracky", 3}, {"melt", 3500}},
       stone_sounds(),
       {},
       {facedir_fixed(), not_ground_content(), melt("default:lava_source")}},
      {"meselamp",
       "Mese Lamp",
       {{"cracky", 3}, {"oddly_breakable_by_hand", 3}, {"wield_light", 14}, {"hot", 30}},
       glass_sounds(),
       {},
       {drawtype("glasslike"), paramtype_light(), sunlight_propagates(), not_ground_content(),
        light_source(Table::LIGHT_MAX)}},
      {"cloud",
       "Cloud",
       {{"not_in_creative_inventory", 1}},
       default_sounds(),
       {},
       {not_ground_content()}},
  };
}

}  // namespace

// Registered on its own because load_nodes puts the containers and signs between the torch and the
// ladders.
void register_torch(kel::EngineApi& api) { register_rows(api, {torch()}); }

// Fences take their own route, which splits the rows into two calls; merging them would change the
// registration order.
void register_ladders_to_cloud(kel::EngineApi& api) {
  register_rows(api, ladders());
  register_fences(api);
  register_rows(api, glass_rail_blocks(api));
}

}  // namespace mods::default_
