// The node catalogue: plants, corals and liquids.
#include "mods/default/node_rows.hpp"
#include "mods/default/nodes.hpp"

namespace mods::default_ {

namespace {

using namespace fields;

// Walk-through plants: drawn as crossed images, their own image in the hand.
std::vector<Field> plant(const std::string& name, std::vector<Field> more = {}) {
  // The image name comes from the node name, so "papyrus" needs default_papyrus.png.
  std::vector<Field> f = {drawtype("plantlike"), paramtype_light(), sunlight_propagates(),
                          walk_through(), images("default_" + name + ".png")};
  // The caller's fields go last so that they can replace a default set above. Grass stage 1 relies
  // on this: its own images() field takes the place of the one made from its name.
  f.insert(f.end(), more.begin(), more.end());
  return f;
}
// Low plants: they wave, can be built over and are selected by their lower part only.
std::vector<Field> low_plant(const std::string& name, std::vector<Field> more = {}) {
  // The box reaches from -8/16 to -5/16, so just the lowest 3/16 of the node can be pointed at and
  // the ground behind the plant stays easy to reach.
  std::vector<Field> low = {waving(1), buildable_to(),
                            selection_box_fixed(-0.5, -0.5, -0.5, 0.5, -5.0 / 16, 0.5)};
  // The caller's fields follow these defaults, and plant puts its own in front of both. The order
  // is therefore plant, low plant, caller, with the most specific field last.
  low.insert(low.end(), more.begin(), more.end());
  return plant(name, std::move(low));
}

// Placing grass or dry grass puts down a random stage; the hand keeps stage 1.
Field random_stage_placing(kel::EngineApi& api, const std::string& plant_name) {
  // The plant's name is copied into both lambdas because placing happens long after registration.
  return with([&api, plant_name](kel::ItemDef& d) {
    d.on_place = [&api, plant_name](kel::ItemStack& held, kel::Object* placer,
                                    kel::PointedThing pt) -> std::optional<kel::ItemStack> {
      // The bounds have to agree with the five stages that stages() registers; a number outside
      // them would name a node that does not exist.
      const std::string stage =
          "default:" + plant_name + "_" + std::to_string(api.random.next_int(1, 5));
      // A separate stack of one is placed in stead of the held one, because the held item is
      // always stage 1 and would put down stage 1.
      kel::ItemStack one(stage, 1);
      // What item_place hands back tells whether the item was used: an empty stack means that it
      // was placed, the same stage item that it was not.
      const kel::ItemStack after = api.item_place(one, placer, pt, std::nullopt).stack;
      // Only the stage item itself counts as not used: a hook that hands back something else
      // or more gives no grass out of nothing.
      const int left = after.name == stage && after.count >= 1 ? 1 : 0;
      // With 10 in the hand, a successful placing leaves 0 of the single item, so 10 - 1 = 9
      // remain. A refused one leaves 1, so the hand keeps 10.
      const int count = held.count - (1 - left);
      // Placing the last item gives 0. Returning here also keeps zero and negative values away
      // from the unsigned cast below.
      if (count <= 0) return kel::ItemStack{};
      // The result is built anew under the stage 1 name, so the drawn stage never shows up in the
      // hand.
      return kel::ItemStack("default:" + plant_name + "_1", static_cast<uint16_t>(count));
    };
  });
}

// Five stages of a plant: stage 1 shows stage 3's image in the hand and places a random stage;
// stages 2 to 5 drop stage 1 and are hidden from the creative inventory. Grass stage n melts
// into dry grass stage n.
std::vector<NodeRow> stages(kel::EngineApi& api, const std::string& plant_name,
                            const std::string& description, const kel::Groups& groups, bool melts) {
  std::vector<NodeRow> rows;
  for (int n = 1; n <= 5; ++n) {
    const std::string name = plant_name + "_" + std::to_string(n);
    // Each stage gets its own copy, since the later stages add a group that stage 1 must not have.
    kel::Groups g = groups;
    std::vector<Field> more;
    // Stage 3 of grass melts into default:dry_grass_3, so a plant keeps its height when it dries.
    if (melts) more.push_back(melt("default:dry_grass_" + std::to_string(n)));
    // Stage 1 leaves this at its default, like the rows with an empty drop column.
    kel::Drop drop;
    if (n == 1) {
      // Comes after the image that plant() derives from the name and so replaces it; the placed
      // node's own look is not touched.
      more.push_back(images("default_" + plant_name + "_3.png"));
      more.push_back(random_stage_placing(api, plant_name));
    } else {
      g["not_in_creative_inventory"] = 1;
      // Every stage dug up thus ends as the one item that places a random stage again, and the
      // stages stack together in the inventory.
      drop = "default:" + plant_name + "_1";
    }
    // The name includes the stage number, so each stage has an image file of its own, such as
    // default_grass_4.png.
    rows.push_back({name, description, g, leaves_sounds(), drop, low_plant(name, more)});
  }
  return rows;
}

// Drawn crossed like a plant but without walk_through, unlike the plants above. The one image
// serves as both the tile and the picture in the hand.
std::vector<Field> bush_stem(const std::string& image) {
  return {drawtype("plantlike"), visual_scale(1.18), paramtype_light(),
          sunlight_propagates(), tile(image),        images(image)};
}
// Gives no inventory image and, unlike the stem, does not let sunlight pass down unweakened. The
// scale of 1.3 makes the leaves reach beyond their own node.
std::vector<Field> bush_leaves(const std::string& image) {
  return {drawtype("allfaces_optional"), waving(1), visual_scale(1.3), paramtype_light(),
          tile(image)};
}

// The papyrus's after-dig hook digs the column above, through dig_up as the table holds it.
Field dig_up_after_dig(kel::EngineApi& api) {
  return with([&api](kel::ItemDef& d) {
    // The hook runs after the node has been removed, so the map no longer shows what stood at pos;
    // oldnode carries that to dig_up. The saved metadata is not needed. dig_up is looked up at
    // each dig and not captured at registration.
    d.after_dig_node = [&api](kel::NodePos pos, kel::Node oldnode, kel::MetaTable,
                              kel::Object* digger) { table(api).dig_up(pos, oldnode, digger); };
  });
}

// clang-format off
std::vector<NodeRow> plants(kel::EngineApi& api) {
  // Made once and copied into the rows, so that all plants of a kind sound alike.
  const Sounds leafy = leaves_sounds(), woody = wood_sounds();
  std::vector<NodeRow> rows = {
    // name           description     groups
    //   sounds  drop  fields
    {"cactus",        "Cactus",       {{"snappy", 1}, {"choppy", 3}},
       woody,  {},   {paramtype2("facedir"),
                      tiles({"default_cactus_top.png", "default_cactus_top.png", "default_cactus_side.png"}),
                      rotating_placement(api)}},
    {"papyrus",       "Papyrus",      {{"snappy", 3}, {"flammable", 2}, {"dig_immediate", 3}},
       leafy,  {},   plant("papyrus", {selection_box_fixed(-0.3, -0.5, -0.3, 0.3, 0.5, 0.3), dig_up_after_dig(api)})},
    {"dry_shrub",     "Dry Shrub",    {{"snappy", 3}, {"flammable", 3}, {"attached_node", 1}, {"dig_immediate", 3},
                                       {"drop_by_liquid", 1}},
       leafy,  {},   low_plant("dry_shrub", {visual_scale(1.0)})},
    {"junglegrass",   "Jungle Grass", {{"snappy", 3}, {"flora", 1}, {"attached_node", 1}, {"grass", 1}, {"flammable", 1},
                                       {"dig_immediate", 3}, {"drop_by_liquid", 1}, {"melt", 50}},
       leafy,  {},   low_plant("junglegrass", {visual_scale(1.3), melt("default:dry_grass_5")})},
  };
  // Shared by the five grass stages; stages() adds the creative inventory group to its own copies
  // for 2 to 5.
  const kel::Groups grass = {{"snappy", 3},        {"flora", 1},         {"attached_node", 1},
                             {"grass", 1},         {"flammable", 1},     {"dig_immediate", 3},
                             {"drop_by_liquid", 1}, {"melt", 40}};
  // There is no "melt" group here, in step with the false passed to stages() for dry grass. The
  // two must be changed together.
  const kel::Groups dry_grass = {{"snappy", 3},        {"flammable", 3}, {"flora", 1},
                                 {"attached_node", 1}, {"dry_grass", 1}, {"dig_immediate", 3},
                                 {"drop_by_liquid", 1}};
  // The vector returned by stages() lives until the loop ends, so its rows can be moved out.
  for (NodeRow& r : stages(api, "grass", "Grass", grass, true)) rows.push_back(std::move(r));
  // False, because dry grass is what grass melts into and has no further stage to go to.
  for (NodeRow& r : stages(api, "dry_grass", "Dry Grass", dry_grass, false))
    rows.push_back(std::move(r));
  const std::vector<NodeRow> bushes = {
    // name                  description           groups                                                          sounds drop fields
    {"bush_stem",          "Bush Stem",          {{"choppy", 2}, {"oddly_breakable_by_hand", 1}, {"flammable", 2}}, woody, {}, bush_stem("default_bush_stem.png")},
    {"bush_leaves",        "Bush Leaves",        {{"snappy", 3}, {"flammable", 2}, {"leaves", 1}},                  leafy, {}, bush_leaves("default_leaves_simple.png")},
    {"acacia_bush_stem",   "Acacia Bush Stem",   {{"choppy", 2}, {"oddly_breakable_by_hand", 1}, {"flammable", 2}}, woody, {}, bush_stem("default_acacia_bush_stem.png")},
    {"acacia_bush_leaves", "Acacia Bush Leaves", {{"snappy", 3}, {"flammable", 2}, {"leaves", 1}},                  leafy, {}, bush_leaves("default_acacia_leaves.png")},
  };
  // The list is const, so its rows are copied and not moved.
  rows.insert(rows.end(), bushes.begin(), bushes.end());
  return rows;
}

std::vector<NodeRow> corals() {
  // The two coloured corals drop the skeleton, so digging one loses its colour. The skeleton's row
  // stops after the sounds, which leaves its drop and fields at their defaults.
  return {
    {"coral_brown",    "Brown Coral",    {{"cracky", 3}}, stone_sounds(), "default:coral_skeleton"},
    {"coral_orange",   "Orange Coral",   {{"cracky", 3}}, stone_sounds(), "default:coral_skeleton"},
    {"coral_skeleton", "Coral Skeleton", {{"cracky", 3}}, stone_sounds()},
  };
}
// clang-format on

// A vertical strip of 16 by 16 frames played over `length` seconds.
nlohmann::json frames(double length) {
  // The number of frames follows from the image's height, and the length covers the whole strip:
  // an image of 16 by 64 has 4 frames, so a length of 2.0 shows each for half a second.
  return {{"type", "vertical_frames"}, {"aspect_w", 16}, {"aspect_h", 16}, {"length", length}};
}
// Leaves the culling key out altogether, so the engine's default applies; the overload below sets
// it either way.
nlohmann::json animated(double length) { return {{"animation", frames(length)}}; }
// The JSON library reads a braced list of pairs that each start with a string as an object, so
// this is an object with two keys and not a nested array.
nlohmann::json animated(double length, bool backface_culling) {
  return {{"animation", frames(length)}, {"backface_culling", backface_culling}};
}

// What the four liquid nodes share: no hold, no pointing, no digging, nothing dropped.
std::vector<Field> liquid(std::vector<Field> more) {
  // The liquid's own fields come after the shared ones, so a liquid can replace any of these.
  std::vector<Field> f = {
      paramtype_light(), paramtype2("leveled"), walk_through(),       not_pointable(),
      not_diggable(),    buildable_to(),        not_ground_content(), drowning(1)};
  f.insert(f.end(), more.begin(), more.end());
  return f;
}

// Both nodes of a liquid name the whole pair, and the type says which of the two this one is. The
// engine needs both names to spread a source into flowing nodes and to find its way back. Water
// passes viscosity 1 and lava 7, which makes lava spread more slowly.
Field liquid_kind(std::string type, std::string flowing, std::string source, int viscosity) {
  return with([type = std::move(type), flowing = std::move(flowing), source = std::move(source),
               viscosity](kel::ItemDef& d) {
    d.node.liquidtype = type;
    d.node.liquid_alternative_flowing = flowing;
    d.node.liquid_alternative_source = source;
    d.node.liquid_viscosity = viscosity;
  });
}
// Used for lava alone. A renewable liquid can form a new source between neighbouring ones; with
// this off, lava cannot be multiplied that way.
Field not_renewable() {
  return with([](kel::ItemDef& d) { d.node.liquid_renewable = false; });
}

// A drop of the empty item string: nothing.
kel::Drop nothing() { return std::string(); }

std::vector<NodeRow> water() {
  // Each row passes both names to liquid_kind, so a renamed node must be changed here and in its
  // row's first column.
  const std::string src = "default:water_source", flow = "default:water_flowing";
  // The source freezes to ice, the flowing node to snow, and both melt to air. The flowing node
  // has two special tiles, so its option array has two entries in the same order, the first
  // without culling and the second with it.
  return {
      {"water_source",
       "Water Source",
       {{"water", 3},
        {"liquid", 3},
        {"puts_out_fire", 1},
        {"freeze", -1},
        {"melt", 105},
        {"liquid_drop", 1},
        {"weight", 1000},
        {"pressure", 32}},
       no_sounds(),
       nothing(),
       liquid({drawtype("liquid"), tile("default_water_source_animated.png"),
               tile_options(nlohmann::json::array({animated(2.0)})),
               special_tiles({"default_water_source_animated.png"}),
               special_tile_options(nlohmann::json::array({animated(2.0, false)})), alpha(160),
               liquid_kind("source", flow, src, 1), leveled(8), post_effect_color(103, 30, 60, 90),
               freeze("default:ice"), melt("air")})},
      {"water_flowing",
       "Flowing Water",
       {{"water", 3},
        {"liquid", 3},
        {"puts_out_fire", 1},
        {"not_in_creative_inventory", 1},
        {"freeze", -5},
        {"melt", 100},
        {"liquid_drop", 1},
        {"weight", 1000}},
       no_sounds(),
       nothing(),
       liquid({drawtype("flowingliquid"), tile("default_water.png"),
               special_tiles(
                   {"default_water_flowing_animated.png", "default_water_flowing_animated.png"}),
               special_tile_options(
                   nlohmann::json::array({animated(0.8, false), animated(0.8, true)})),
               alpha(160), liquid_kind("flowing", flow, src, 1), leveled(8),
               post_effect_color(103, 30, 60, 90), freeze("default:snow"), melt("air")})},
  };
}

std::vector<NodeRow> lava() {
  const std::string src = "default:lava_source", flow = "default:lava_flowing";
  // One step below the brightest level a node may have; source and flowing lava share it.
  constexpr int kLavaLight = Table::LIGHT_MAX - 1;
  // Set up like water, but not see-through, not renewable, glowing and harmful: 8 damage per
  // second in both nodes. The source freezes to obsidian and the flowing node to stone.
  return {
      {"lava_source",
       "Lava Source",
       {{"lava", 3},
        {"liquid", 2},
        {"igniter", 1},
        {"hot", 1200},
        {"wield_light", 5},
        {"liquid_drop", 1},
        {"weight", 2000},
        {"pressure", 32}},
       no_sounds(),
       nothing(),
       liquid({drawtype("liquid"), tile("default_lava_source_animated.png"),
               tile_options(nlohmann::json::array({animated(3.0)})),
               special_tiles({"default_lava_source_animated.png"}),
               special_tile_options(nlohmann::json::array({animated(3.0, false)})),
               liquid_kind("source", flow, src, 7), not_renewable(), leveled(4),
               light_source(kLavaLight), damage_per_second(8), post_effect_color(191, 255, 64, 0),
               freeze("default:obsidian")})},
      {"lava_flowing",
       "Flowing Lava",
       {{"lava", 3},
        {"liquid", 2},
        {"igniter", 1},
        {"not_in_creative_inventory", 1},
        {"hot", 700},
        {"wield_light", 2},
        {"liquid_drop", 1},
        {"weight", 2000}},
       no_sounds(),
       nothing(),
       liquid({drawtype("flowingliquid"), tile("default_lava.png"),
               special_tiles(
                   {"default_lava_flowing_animated.png", "default_lava_flowing_animated.png"}),
               special_tile_options(
                   nlohmann::json::array({animated(3.3, false), animated(3.3, true)})),
               liquid_kind("flowing", flow, src, 7), not_renewable(), leveled(4),
               light_source(kLavaLight), damage_per_second(8), post_effect_color(191, 255, 64, 0),
               freeze("default:stone")})},
  };
}

}  // namespace

// Each builder returns its rows and register_rows takes them at once. Only the plants need the api
// while they are built, for their callbacks; the others are plain data.
void register_plant_coral_liquid_nodes(kel::EngineApi& api) {
  register_rows(api, plants(api));
  register_rows(api, corals());
  register_rows(api, water());
  // Both river water names resolve to ordinary water, so a node stored or placed under such a name
  // acts exactly like water. They follow directly after the rows they point to.
  api.register_alias("default:river_water_source", "default:water_source");
  api.register_alias("default:river_water_flowing", "default:water_flowing");
  register_rows(api, lava());
}

}  // namespace mods::default_
