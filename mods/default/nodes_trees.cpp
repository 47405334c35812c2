// The node catalogue: trees, leaves, ores and mineral blocks.
#include "mods/default/node_rows.hpp"
#include "mods/default/nodes.hpp"

namespace mods::default_ {

namespace {

using namespace fields;
using kel::NodePos;

// The name is bare, without "default:"; code below adds that prefix where a full item name is
// needed, and also builds some image names from it. Renaming a node therefore changes its textures
// and drops too.
struct Named {
  std::string name;
  std::string description;
};

// One tree kind: four nodes on one pattern. `wood` is the choppy and flammable rating of the
// trunk and planks and the flammable rating of the sapling.
struct TreeKind {
  Named trunk, planks, leaves, sapling;
  // Only the trunk, planks and sapling take this rating; the leaves keep a fixed flammable rating
  // of 2 whatever the tree.
  int wood;
  std::string leaves_special_tile;  // "" for none
  // Offsets on x, y and z, both ends included. For the first tree, {-2, 1, -2} to {2, 6, 2} is 5
  // by 6 by 5 nodes, starting one node above the sapling.
  NodePos grow_min, grow_max;       // the box the grown tree may fill, from the sapling
};

// clang-format off
const std::vector<TreeKind>& tree_kinds() {
  // The first entry must stay the apple tree, because trees() treats index 0 apart and adds the
  // apple to it. The list is built on the first call and lives until the program ends, so
  // references to its entries stay good.
  static const std::vector<TreeKind> kinds = {
    // trunk                          planks                                leaves
    //   sapling                                wood  leaves' special tile                 grows into
    {{"tree", "Tree"},                {"wood", "Wooden Planks"},             {"leaves", "Leaves"},
       {"sapling", "Sapling"},                  2,    "default_leaves_simple.png",        {-2, 1, -2}, {2, 6, 2}},
    {{"jungletree", "Jungle Tree"},   {"junglewood", "Junglewood Planks"},   {"jungleleaves", "Jungle Leaves"},
       {"junglesapling", "Jungle Sapling"},     2,    "default_jungleleaves_simple.png",  {-2, 1, -2}, {2, 15, 2}},
    {{"pine_tree", "Pine Tree"},      {"pine_wood", "Pine Wood Planks"},     {"pine_needles", "Pine Needles"},
       {"pine_sapling", "Pine Sapling"},        3,    "",                                 {-2, 1, -2}, {2, 12, 2}},
    {{"acacia_tree", "Acacia Tree"},  {"acacia_wood", "Acacia Wood Planks"}, {"acacia_leaves", "Acacia Leaves"},
       {"acacia_sapling", "Acacia Tree Sapling"}, 2,  "",                                 {-4, 1, -4}, {4, 6, 4}},
    {{"aspen_tree", "Aspen Tree"},    {"aspen_wood", "Aspen Wood Planks"},   {"aspen_leaves", "Aspen Leaves"},
       {"aspen_sapling", "Aspen Tree Sapling"}, 3,    "",                                 {-2, 1, -2}, {2, 12, 2}},
  };
  return kinds;
}
// clang-format on

// The lattice step on which a sapling's box is tested against protection.
constexpr double kSaplingBoxInterval = 4;

// The first two tiles share the "_top" image and the third is the plain one: "tree" gives
// default_tree_top.png twice, then default_tree.png. The choppy and flammable ratings both come
// from the kind's wood value, so they cannot be set apart without a new field.
NodeRow trunk(kel::EngineApi& api, const TreeKind& k) {
  const std::string& n = k.trunk.name;
  return {
      n,
      k.trunk.description,
      {{"tree", 1}, {"choppy", k.wood}, {"oddly_breakable_by_hand", 1}, {"flammable", k.wood}},
      wood_sounds(),
      {},
      {tiles({"default_" + n + "_top.png", "default_" + n + "_top.png", "default_" + n + ".png"}),
       paramtype2("facedir"), not_ground_content(), rotating_placement(api)}};
}

NodeRow planks(const TreeKind& k) {
  return {k.planks.name,
          k.planks.description,
          {{"choppy", k.wood}, {"oddly_breakable_by_hand", 2}, {"flammable", k.wood}, {"wood", 1}},
          wood_sounds(),
          {},
          {facedir_fixed(), not_ground_content()}};
}

// Takes its place hook from the table while the row is being built, so after_place_leaves must
// already be set by then; an empty function copied here would throw when leaves are placed.
NodeRow leaves(kel::EngineApi& api, const TreeKind& k) {
  std::vector<Field> f = {drawtype("allfaces_optional"), waving(1), visual_scale(1.3),
                          paramtype_light(), not_ground_content()};
  // Pine, acacia and aspen have no special tile, so their rows leave the field out rather than
  // pass an empty image name.
  if (!k.leaves_special_tile.empty()) f.push_back(special_tiles({k.leaves_special_tile}));
  // The hook as it stands now: a later replacement in the table does not reach these leaves.
  f.push_back(with([mark = table(api).after_place_leaves](kel::ItemDef& d) {
    // The table's function returns nothing while the node hook must return a bool, so this wrapper
    // calls the one and supplies false for the other.
    d.after_place_node = [mark](NodePos pos, kel::Object* placer, kel::ItemStack& s,
                                kel::PointedThing pt) {
      mark(pos, placer, s, pt);
      return false;
    };
  }));
  // The drop ties the leaves to their own kind's sapling: the first entry names default:sapling
  // and default:leaves. Both names come from the same TreeKind, so they follow a rename.
  return {k.leaves.name,
          k.leaves.description,
          {{"snappy", 3}, {"leafdecay", 3}, {"flammable", 2}, {"leaves", 1}},
          leaves_sounds(),
          rare_or("default:" + k.sapling.name, 20, "default:" + k.leaves.name),
          std::move(f)};
}

// Growth runs through the hooks set here: constructing the node starts its timer, and the timer
// calls the table's grow_sapling. Placing goes through sapling_on_place, which gets the growth
// box. The hooks hold copies of the name and box but a reference to the engine, which must outlive
// them.
NodeRow sapling(kel::EngineApi& api, const TreeKind& k) {
  // The row takes the bare name, but the place hook hands on the full one, such as
  // "default:pine_sapling".
  const std::string name = "default:" + k.sapling.name;
  return {k.sapling.name,
          k.sapling.description,
          {{"snappy", 2},
           {"dig_immediate", 3},
           {"flammable", k.wood},
           {"attached_node", 1},
           {"sapling", 1}},
          leaves_sounds(),
          {},
          {drawtype("plantlike"), visual_scale(1.0), images("default_" + k.sapling.name + ".png"),
           paramtype_light(), sunlight_propagates(), walk_through(),
           selection_box_fixed(-0.3, -0.5, -0.3, 0.3, 0.35, 0.3),
           with([&api, name, lo = k.grow_min, hi = k.grow_max,
                 grow = table(api).grow_sapling](kel::ItemDef& d) {
             d.on_construct = [&api](NodePos pos) {
               // A fresh draw for each sapling, from 2400 up to 4800 seconds, or 40 to 80 minutes,
               // so saplings planted together need not grow together.
               api.map.timer(pos).start(double(api.random.next_int(2400, 4800)));
             };
             // This is the function the table held when the row was built, so load_trees must have
             // run before; replacing grow_sapling later does not change these saplings.
             d.on_timer = grow;
             // Looked up in the table each time, so a replaced placing takes effect.
             d.on_place = [&api, name, lo, hi](
                              kel::ItemStack& s, kel::Object* placer,
                              kel::PointedThing pt) -> std::optional<kel::ItemStack> {
               // The box goes on as offsets from the sapling, not as map positions, along with the
               // lattice step for the protection test.
               return table(api).sapling_on_place(s, placer, pt, name, lo, hi, kSaplingBoxInterval);
             };
           })}};
}

NodeRow apple(kel::EngineApi& api) {
  // Using an apple eats it; the hook is made once, here.
  const std::optional<std::string> no_replacement;
  kel::UseHook eat = api.item_eat(2, no_replacement);
  return {"apple",
          "Apple",
          {{"fleshy", 3},
           {"dig_immediate", 3},
           {"flammable", 2},
           {"leafdecay", 3},
           {"leafdecay_drop", 1}},
          leaves_sounds(),
          {},
          {drawtype("plantlike"), visual_scale(1.0), tile("default_apple.png"),
           inventory_image("default_apple.png"), paramtype_light(), sunlight_propagates(),
           walk_through(), not_ground_content(), selection_box_fixed(-0.2, -0.5, -0.2, 0.2, 0, 0.2),
           with([&api, eat = std::move(eat)](kel::ItemDef& d) {
             // Copied rather than moved, so the setter keeps its own hook and can be applied
             // again.
             d.on_use = eat;
             // A placed apple carries the placed mark, so it never decays.
             d.after_place_node = [&api](NodePos pos, kel::Object* placer, kel::ItemStack&,
                                         kel::PointedThing) {
               // The null test must come first, as a node can be placed with no placer. Without a
               // player the node stays as it was placed, with no mark.
               if (placer && placer->is_player())
                 api.map.set_node(pos, kel::Node{"default:apple", 0, 1});
               return false;
             };
           })}};
}

// Rows come out in the order they are to be registered: five for the apple tree, then four for
// each of the other four kinds, 21 in all.
std::vector<NodeRow> trees(kel::EngineApi& api) {
  const auto& kinds = tree_kinds();
  // The apple tree's sapling comes before its leaves, and the apple after them.
  std::vector<NodeRow> rows = {trunk(api, kinds[0]), planks(kinds[0]), sapling(api, kinds[0]),
                               leaves(api, kinds[0]), apple(api)};
  // Starts at 1 because kinds[0] is already in the list; starting at 0 would add its four nodes
  // twice. These kinds put the leaves before the sapling.
  for (size_t i = 1; i < kinds.size(); ++i) {
    rows.push_back(trunk(api, kinds[i]));
    rows.push_back(planks(kinds[i]));
    rows.push_back(leaves(api, kinds[i]));
    rows.push_back(sapling(api, kinds[i]));
  }
  return rows;
}

// The "^" lays the second image over the first, so ore("coal") shows default_mineral_coal.png on
// top of plain stone.
Field ore(const std::string& mineral) {
  return tile("default_stone.png^default_mineral_" + mineral + ".png");
}
// Takes the image's name, which can differ from the node's: the node coalblock uses "coal_block",
// giving default_coal_block.png.
Field block(const std::string& image) { return tile("default_" + image + ".png"); }

// clang-format off
std::vector<NodeRow> ores_and_blocks() {
  // Sounds and fields shared by several rows are built once and copied into each.
  const Sounds st = stone_sounds(), metal = metal_sounds();
  const Field not_ground = not_ground_content(), light = paramtype_light();
  // A lower cracky rating needs a better pick. The wooden pick has a dig time for rating 3 only,
  // so it digs coal ore but not iron ore at 2; the stone pick adds 2, and diamond ore at 1 needs
  // steel or better.
  return {
    // name                  description      groups                         sounds drop                    fields
    {"stone_with_coal",    "Coal Ore",      {{"cracky", 3}},               st,    "default:coal_lump",     {ore("coal")}},
    {"coalblock",          "Coal Block",    {{"cracky", 3}},               st,    {},                      {block("coal_block"), not_ground}},
    {"stone_with_iron",    "Iron Ore",      {{"cracky", 2}},               st,    "default:iron_lump",     {ore("iron")}},
    {"steelblock",         "Steel Block",   {{"cracky", 1}, {"level", 2}}, metal, {},                      {block("steel_block"), not_ground}},
    {"stone_with_copper",  "Copper Ore",    {{"cracky", 2}},               st,    "default:copper_lump",   {ore("copper")}},
    {"copperblock",        "Copper Block",  {{"cracky", 1}, {"level", 2}}, metal, {},                      {block("copper_block"), not_ground}},
    {"bronzeblock",        "Bronze Block",  {{"cracky", 1}, {"level", 2}}, metal, {},                      {block("bronze_block"), not_ground}},
    {"stone_with_mese",    "Mese Ore",      {{"cracky", 1}},               st,    "default:mese_crystal",  {ore("mese"), light, light_source(3)}},
    {"mese",               "Mese Block",    {{"cracky", 1}, {"level", 2}}, st,    {},                      {block("mese_block"), light, light_source(5)}},
    {"stone_with_gold",    "Gold Ore",      {{"cracky", 2}},               st,    "default:gold_lump",     {ore("gold")}},
    {"goldblock",          "Gold Block",    {{"cracky", 1}},               metal, {},                      {block("gold_block"), not_ground}},
    {"stone_with_diamond", "Diamond Ore",   {{"cracky", 1}},               st,    "default:diamond",       {ore("diamond")}},
    {"diamondblock",       "Diamond Block", {{"cracky", 1}, {"level", 3}}, st,    {},                      {block("diamond_block"), not_ground}},
  };
}
// clang-format on

}  // namespace

// Call this after the table's after_place_leaves and grow_sapling are set, since the tree rows
// copy both as they are built.
void register_tree_and_ore_nodes(kel::EngineApi& api) {
  register_rows(api, trees(api));
  register_rows(api, ores_and_blocks());
}

}  // namespace mods::default_
