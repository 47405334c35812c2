// The node catalogue: stone, soils, sand, snow and ice.
#include "mods/default/node_rows.hpp"
#include "mods/default/nodes.hpp"
#include "platform/core/text.hpp"

namespace mods::default_ {

namespace {

using namespace fields;

// Lists the ground nodes as tables, one function per family, which register_stone_and_soil_nodes
// passes to register_rows in turn. Rows are linked by name: what a node drops, melts into or
// freezes to is an item string, and some of these name water and lava nodes from outside this
// list. One setting is read into a Flow and shared by the dirt and sand families, where it decides
// both the node fields and the liquid_drop group. Only snow has behaviour of its own, a construct
// callback that changes the node below it.
const std::string kLava = "default:lava_source";

// Carried by stone and desert stone only, the two that drop their cobble form.
Field legacy_mineral() { return extra("legacy_mineral", true); }

// clang-format off
std::vector<NodeRow> stone_family() {
  // Each of these setters is built once and copied into the rows that need it.
  const Field lava = melt(kLava), not_ground = not_ground_content(), brick = facedir_fixed();
  const Sounds st = stone_sounds();
  // A row with a "melt" group also has the lava field, and a row without the group has no field
  // for it: the smooth blocks have neither. Keep the two together when adding a row. The raw forms
  // (stone, desert stone, sandstone and obsidian) lack not_ground; every other row has it. The
  // bricks name their tile themselves, because the image file is written "stone_brick" where the
  // node is "stonebrick".
  return {
    // name                description             groups                                          sounds drop / fields
    {"stone",              "Stone",                {{"cracky", 3}, {"stone", 1}, {"melt", 3000}},  st, "default:cobble",
                                                   {lava, legacy_mineral()}},
    {"cobble",             "Cobblestone",          {{"cracky", 3}, {"stone", 2}, {"melt", 3000}},  st, {}, {lava, not_ground}},
    {"stonebrick",         "Stone Brick",          {{"cracky", 2}, {"stone", 1}, {"melt", 3000}},  st, {},
                                                   {brick, lava, not_ground, tile("default_stone_brick.png")}},
    {"stone_block",        "Stone Block",          {{"cracky", 2}, {"stone", 1}},                  st, {}, {not_ground}},
    {"mossycobble",        "Mossy Cobblestone",    {{"cracky", 3}, {"stone", 1}, {"melt", 3000}},  st, {}, {lava, not_ground}},
    {"desert_stone",       "Desert Stone",         {{"cracky", 3}, {"stone", 1}, {"melt", 3000}},  st, "default:desert_cobble",
                                                   {lava, legacy_mineral()}},
    {"desert_cobble",      "Desert Cobblestone",   {{"cracky", 3}, {"stone", 2}, {"melt", 3000}},  st, {}, {lava, not_ground}},
    {"desert_stonebrick",  "Desert Stone Brick",   {{"cracky", 2}, {"stone", 1}, {"melt", 3000}},  st, {},
                                                   {brick, lava, not_ground, tile("default_desert_stone_brick.png")}},
    {"desert_stone_block", "Desert Stone Block",   {{"cracky", 2}, {"stone", 1}},                  st, {}, {not_ground}},
    {"sandstone",          "Sandstone",            {{"crumbly", 1}, {"cracky", 3}, {"melt", 3000}}, st, {}, {lava}},
    {"sandstonebrick",     "Sandstone Brick",      {{"cracky", 2}, {"melt", 3000}},                st, {},
                                                   {brick, lava, not_ground, tile("default_sandstone_brick.png")}},
    {"sandstone_block",    "Sandstone Block",      {{"cracky", 2}},                                st, {}, {not_ground}},
    {"obsidian",           "Obsidian",             {{"cracky", 1}, {"level", 2}, {"melt", 5000}},  st, {}, {lava}},
    {"obsidianbrick",      "Obsidian Brick",       {{"cracky", 1}, {"level", 2}, {"melt", 5000}},  st, {},
                                                   {brick, lava, not_ground, tile("default_obsidian_brick.png")}},
    {"obsidian_block",     "Obsidian Block",       {{"cracky", 1}, {"level", 2}},                  st, {}, {not_ground}},
  };
}
// clang-format on

// How the granular nodes (dirt, sand, desert sand, gravel) behave, by the number the setting
// "flowing_sand_disable" reads as.
struct Flow {
  // Either "source" or "none"; read_flow produces no other value.
  std::string liquidtype;
  int leveled;  // 0: not a leveled node
  // Goes with leveled: a node that keeps a level in param2 needs "leveled" here, and one that does
  // not gets "none".
  std::string paramtype2;
  // Ends up as the value of the group of the same name. A 0 there means that the node is not in
  // the group.
  int liquid_drop;
};

Flow read_flow(const kel::Settings& settings) {
  // Unset, or a text that is no number, counts as 0.
  const double n =
      kel::parse_number(settings.get("flowing_sand_disable").value_or("0")).value_or(0);
  // Takes in an unset setting, negative numbers and fractions such as 0.5: the nodes flow and are
  // in the liquid_drop group.
  if (n < 1) return {"source", 1, "leveled", 1};
  // Exactly 1 turns everything off, so these become ordinary solid nodes without levels.
  if (n == 1) return {"none", 0, "none", 0};
  // What remains is above 1, for example 2: the node fields are the same as for 0, but the nodes
  // leave the liquid_drop group.
  return {"source", 1, "leveled", 0};
}

Field flow_fields(const Flow& f) {
  // Captures a copy, so the setter does not depend on the Flow that the registering function holds
  // as a local.
  return [f](kel::ItemDef& d) {
    d.node.liquidtype = f.liquidtype;
    // A level of 0 leaves the field untouched, while the type and paramtype2 are written in every
    // case, "none" included.
    if (f.leveled > 0) d.node.leveled = f.leveled;
    d.node.paramtype2 = f.paramtype2;
  };
}

// Holds the footstep entry alone; the digging and placing sounds stay those of dirt_sounds.
NodeSounds footstep(const std::string& name, double gain) { return {{"footstep", {name, gain}}}; }

// The covered dirts' side tile does not repeat upwards.
Field side_not_tileable() {
  // The entries go by position with the three tiles that covered() sets: nothing for the top and
  // the bottom, the option for the side. Use the two together, and keep the order when changing
  // either.
  return tile_options(nlohmann::json::array({{}, {}, {{"tileable_vertical", false}}}));
}

Field covered(const std::string& top, const std::string& side) {
  // The engine uses the last tile for all remaining faces, so three are enough for top, bottom and
  // four sides. The "^" lays the second image over the first: grass gives
  // default_dirt.png^default_grass_side.png, a dirt side with a green edge.
  return tiles({top, "default_dirt.png", "default_dirt.png^" + side});
}

// clang-format off
std::vector<NodeRow> dirt_family(const Flow& flow) {
  const int L = flow.liquid_drop;
  // What the covered dirts drop, so digging one gives plain dirt and loses the cover.
  const std::string dirt = "default:dirt";
  const Field d1 = drowning(1), side = side_not_tileable(), to_snow = freeze("default:dirt_with_snow");
  // Heat dries the soils step by step: grass becomes dry grass, then dry dirt, then sand, while
  // snow-covered dirt first turns to plain dirt and from there to dry dirt. In the other direction
  // the three grass-covered kinds freeze to snow-covered dirt. Plain dirt alone takes the flow
  // fields and the liquid_drop group; the covered and dry kinds stay put whatever the setting
  // says.
  return {
    // name                        description                      groups
    //   sounds                                                  drop  fields
    {"dirt",                       "Dirt",                          {{"crumbly", 3}, {"soil", 1}, {"melt", 50}, {"liquid_drop", L}, {"weight", 2000}},
       dirt_sounds(),                                           {},   {d1, melt("default:dirt_dry"), flow_fields(flow)}},
    {"dirt_with_grass",            "Dirt with Grass",               {{"crumbly", 3}, {"soil", 1}, {"spreading_dirt_type", 1}, {"melt", 40}, {"freeze", -5}},
       dirt_sounds(footstep("default_grass_footstep", 0.25)),   dirt, {d1, melt("default:dirt_with_dry_grass"), to_snow,
                                                                       covered("default_grass.png", "default_grass_side.png"), side}},
    {"dirt_with_grass_footsteps",  "Dirt with Grass and Footsteps", {{"crumbly", 3}, {"soil", 1}, {"not_in_creative_inventory", 1}, {"melt", 40}, {"freeze", -5}},
       dirt_sounds(footstep("default_grass_footstep", 0.25)),   dirt, {d1, melt("default:dirt_with_dry_grass"), to_snow,
                                                                       covered("default_grass.png^default_footprint.png", "default_grass_side.png"), side}},
    {"dirt_with_dry_grass",        "Dirt with Dry Grass",           {{"crumbly", 3}, {"soil", 1}, {"spreading_dirt_type", 1}, {"melt", 50}, {"freeze", -5}},
       dirt_sounds(footstep("default_grass_footstep", 0.4)),    dirt, {d1, melt("default:dirt_dry"), to_snow,
                                                                       covered("default_dry_grass.png", "default_dry_grass_side.png"), side}},
    {"dirt_with_snow",             "Dirt with Snow",                {{"crumbly", 3}, {"soil", 1}, {"spreading_dirt_type", 1}, {"slippery", 70}, {"melt", 2}},
       dirt_sounds(footstep("default_snow_footstep", 0.15)),    dirt, {d1, melt("default:dirt"),
                                                                       covered("default_snow.png", "default_snow_side.png"), side}},
    {"dirt_dry",                   "Dry dirt",                      {{"crumbly", 3}, {"soil", 1}, {"melt", 65}},
       dirt_sounds(),                                           {},   {d1, melt("default:sand")}},
  };
}

std::vector<NodeRow> sand_gravel_clay(const Flow& flow) {
  const int L = flow.liquid_drop;
  // One setter for sand, desert sand and gravel, so that they follow the setting in the same way.
  const Field d1 = drowning(1), flows = flow_fields(flow);
  // Silver sand falls like the others but takes neither the flow fields nor the liquid_drop group,
  // so the setting does not affect it. Clay neither falls nor flows. Gravel gives flint at a
  // rarity of 16, which is one dig in 16 on average, and otherwise itself.
  return {
    // name          description     groups                                                                              sounds           drop / fields
    {"sand",         "Sand",         {{"crumbly", 3}, {"falling_node", 1}, {"sand", 1}, {"liquid_drop", L}, {"weight", 2000}}, sand_sounds(),   {}, {d1, flows}},
    {"desert_sand",  "Desert Sand",  {{"crumbly", 3}, {"falling_node", 1}, {"sand", 1}, {"liquid_drop", L}, {"weight", 2000}}, sand_sounds(),   {}, {d1, flows}},
    {"silver_sand",  "Silver Sand",  {{"crumbly", 3}, {"falling_node", 1}, {"sand", 1}},                                 sand_sounds()},
    {"gravel",       "Gravel",       {{"crumbly", 2}, {"falling_node", 1}, {"liquid_drop", L}, {"weight", 2000}},          gravel_sounds(),
                                     rare_or("default:flint", 16, "default:gravel"), {d1, flows}},
    {"clay",         "Clay",         {{"crumbly", 3}, {"melt", 1500}},                                                   dirt_sounds(),   {}, {melt("default:stone")}},
  };
}
// clang-format on

// Snow on grass-covered dirt turns that dirt into snow-covered dirt.
void snow_on_construct(kel::EngineApi& api, kel::NodePos pos) {
  // One step down: snow placed at 5, 10, 5 looks at the node at 5, 9, 5.
  const kel::NodePos below = pos - kel::NodePos{0, 1, 0};
  // Only this exact name is replaced. Dirt with dry grass or with footsteps keeps its cover under
  // the snow, as does plain dirt.
  if (api.map.get_node(below).name == "default:dirt_with_grass")
    api.map.set_node(below, kel::Node{"default:dirt_with_snow", 0, 0}, kel::WriteMode::fast);
}

Field snow_construct(kel::EngineApi& api) {
  return with([&api](kel::ItemDef& d) {
    // Runs for each new snow node, however it came to be constructed, and not just when a player
    // places one.
    d.on_construct = [&api](kel::NodePos pos) { snow_on_construct(api, pos); };
  });
}

// clang-format off
std::vector<NodeRow> snow_and_ice(kel::EngineApi& api) {
  // One sound file serves all three events, a little quieter for steps (0.15) than for digging
  // (0.2). Snow and the snow block share the set, while ice sounds like glass.
  const Sounds snow = dirt_sounds({{"footstep", {"default_snow_footstep", 0.15}},
                                   {"dug", {"default_snow_footstep", 0.2}},
                                   {"dig", {"default_snow_footstep", 0.2}}});
  // The thin snow layer melts into flowing water, which drains away, whereas the snow block and
  // ice leave a full water source. The layer can be walked through, built over and washed away by
  // liquids; the other two cannot.
  return {
    // name        description    groups
    //   sounds          drop  fields
    {"snow",       "Snow",        {{"crumbly", 3}, {"falling_node", 1}, {"puts_out_fire", 1}, {"melt", 1}, {"float", 1}, {"slippery", 75}},
       snow,            {},   {drawtype("nodebox"),
                               extra("node_box", {{"type", "leveled"}, {"fixed", {-0.5, -0.5, -0.5, 0.5, -0.25, 0.5}}}),
                               paramtype_light(), paramtype2("leveled"), leveled(7), walk_through(), buildable_to(),
                               floodable(), melt("default:water_flowing"), tile("default_snow.png"),
                               images("default_snowball.png"), snow_construct(api)}},
    {"snowblock",  "Snow Block",  {{"crumbly", 3}, {"puts_out_fire", 1}, {"melt", 2}, {"slippery", 80}},
       snow,            {},   {melt("default:water_source"), tile("default_snow.png")}},
    {"ice",        "Ice",         {{"cracky", 3}, {"puts_out_fire", 1}, {"melt", 3}, {"slippery", 90}},
       glass_sounds(),  {},   {drawtype("glasslike"), paramtype_light(), use_texture_alpha(), not_ground_content(),
                               melt("default:water_source")}},
  };
}
// clang-format on

}  // namespace

void register_stone_and_soil_nodes(kel::EngineApi& api) {
  register_rows(api, stone_family());
  // Read after the stone family, before the dirt: a change takes effect at the next start.
  const Flow flow = read_flow(api.settings);
  // Dirt and the sands get the same Flow, so they cannot disagree about the setting within one
  // run.
  register_rows(api, dirt_family(flow));
  register_rows(api, sand_gravel_clay(flow));
  // The only family that needs the api, since snow's callback reads and writes the map later on.
  register_rows(api, snow_and_ice(api));
}

}  // namespace mods::default_
