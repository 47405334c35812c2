// The `crafting` file: the base world's craft recipes, as data in registration order.
//
// Shapes are written with the keys below: rows from top to bottom separated by " / ", cells
// separated by blanks, "." for an empty cell; a cell that is not a key is an item name.
#include <array>
#include <string_view>

#include "mods/default/loader.hpp"
#include "platform/core/text.hpp"

namespace mods::default_ {

namespace {

// One entry of the shape alphabet: a short key and the item or group it stands for. Both are views
// of string literals, which live as long as the program, so nothing is copied or freed.
struct Key {
  // Keys are compared whole and with case, so "S", "Ss", "St" and "Sn" are four separate entries.
  // The first match wins, so a key must be unique. It can't contain a blank, nor be "." or "X",
  // which ingredient() handles before the lookup.
  std::string_view key, ingredient;
};

// clang-format off
constexpr std::array<Key, 24> kKeys = {{
    {"W",  "group:wood"},                        {"S",  "group:stick"},
    {"T",  "group:stone"},                       {"A",  "group:sand"},
    {"I",  "default:steel_ingot"},               {"Br", "default:bronze_ingot"},
    {"Cu", "default:copper_ingot"},              {"Au", "default:gold_ingot"},
    {"M",  "default:mese_crystal"},              {"F",  "default:mese_crystal_fragment"},
    {"D",  "default:diamond"},                   {"K",  "default:coal_lump"},
    {"Cl", "default:clay_lump"},                 {"Cb", "default:clay_brick"},
    {"Py", "default:papyrus"},                   {"Pa", "default:paper"},
    {"Bk", "default:book"},                      {"G",  "default:glass"},
    {"O",  "default:obsidian"},                  {"Os", "default:obsidian_shard"},
    {"St", "default:stone"},                     {"Ds", "default:desert_stone"},
    {"Ss", "default:sandstone"},                 {"Sn", "default:snow"},
}};
// clang-format on

// The tools: every shape for every material, the shape's X being the material's key.
struct ToolMaterial {
  // The key must be one of kKeys, since it replaces X and is then looked up there; the word is the
  // end of the tool's item name.
  std::string_view key, word;
};
constexpr std::array<ToolMaterial, 6> kToolMaterials = {{
    {"W", "wood"},
    {"T", "stone"},
    {"I", "steel"},
    {"Br", "bronze"},
    {"M", "mese"},
    {"D", "diamond"},
}};
// The prefix is joined with a material's word to form the output, so "default:pick_" and "steel"
// give "default:pick_steel". The shape uses X for the material and S for the stick.
struct ToolShape {
  std::string_view prefix, shape;
};
constexpr std::array<ToolShape, 5> kToolShapes = {{
    {"default:pick_", "X X X / . S . / . S ."},
    {"default:shovel_", "X / S / S"},
    {"default:axe_", "X X / X S / . S"},
    {"default:axe_", "X X / S X / S ."},  // the same axe, mirrored
    {"default:sword_", "X / X / S"},
}};

// Decides how load_crafting reads the other columns of a row. All but tools name one recipe; tools
// is a marker that expands into the whole set of tool recipes at its place in the table.
enum class Kind { shaped, shapeless, tools, toolrepair, cooking, fuel };

// One line of the recipe table. Columns that a kind does not use stay empty, and number may be
// left out because it defaults to 0.
struct Row {
  Kind kind;
  std::string_view output;  // item string; empty for fuel and the tool repair
  std::string_view input;   // shape, shapeless list (blank-separated) or the one input
  double number = 0;        // burn time of fuel; additional wear of the tool repair
};

// clang-format off
constexpr Row kRecipes[] = {
    // kind            output                              input
    {Kind::shaped,     "default:wood 8",                   "default:tree"},
    {Kind::shaped,     "default:junglewood 8",             "default:jungletree"},
    {Kind::shaped,     "default:pine_wood 8",              "default:pine_tree"},
    {Kind::shaped,     "default:acacia_wood 8",            "default:acacia_tree"},
    {Kind::shaped,     "default:aspen_wood 8",             "default:aspen_tree"},
    {Kind::shaped,     "default:wood",                     "default:bush_stem"},
    {Kind::shaped,     "default:acacia_wood",              "default:acacia_bush_stem"},
    {Kind::shaped,     "default:stick 8",                  "W"},
    {Kind::shaped,     "default:sign_wall_steel 3",        "I I I / I I I / . S ."},
    {Kind::shaped,     "default:sign_wall_wood 3",         "W W W / W W W / . S ."},
    {Kind::shaped,     "default:torch 4",                  "K / S"},
    {Kind::tools,      "",                                 ""},
    {Kind::shaped,     "default:rail 24",                  "I . I / I S I / I . I"},
    {Kind::shaped,     "default:chest",                    "W W W / W . W / W W W"},
    {Kind::shaped,     "default:chest_locked",             "W W W / W I W / W W W"},
    {Kind::shapeless,  "default:chest_locked",             "default:chest I"},
    {Kind::shaped,     "default:furnace",                  "T T T / T . T / T T T"},
    {Kind::shapeless,  "default:bronze_ingot",             "I Cu"},
    {Kind::shaped,     "default:coalblock",                "K K K / K K K / K K K"},
    {Kind::shaped,     "default:coal_lump 9",              "default:coalblock"},
    {Kind::shaped,     "default:steelblock",               "I I I / I I I / I I I"},
    {Kind::shaped,     "default:steel_ingot 9",            "default:steelblock"},
    {Kind::shaped,     "default:copperblock",              "Cu Cu Cu / Cu Cu Cu / Cu Cu Cu"},
    {Kind::shaped,     "default:copper_ingot 9",           "default:copperblock"},
    {Kind::shaped,     "default:bronzeblock",              "Br Br Br / Br Br Br / Br Br Br"},
    {Kind::shaped,     "default:bronze_ingot 9",           "default:bronzeblock"},
    {Kind::shaped,     "default:goldblock",                "Au Au Au / Au Au Au / Au Au Au"},
    {Kind::shaped,     "default:gold_ingot 9",             "default:goldblock"},
    {Kind::shaped,     "default:diamondblock",             "D D D / D D D / D D D"},
    {Kind::shaped,     "default:diamond 9",                "default:diamondblock"},
    {Kind::shaped,     "default:sandstone 2",              "A A / A A"},
    {Kind::shaped,     "default:sand 2",                   "default:sandstone"},
    {Kind::shaped,     "default:sandstonebrick 4",         "Ss Ss / Ss Ss"},
    {Kind::shaped,     "default:sandstone_block 9",        "Ss Ss Ss / Ss Ss Ss / Ss Ss Ss"},
    {Kind::shaped,     "default:clay",                     "Cl Cl / Cl Cl"},
    {Kind::shaped,     "default:clay_lump 4",              "default:clay"},
    {Kind::shaped,     "default:brick",                    "Cb Cb / Cb Cb"},
    {Kind::shaped,     "default:clay_brick 4",             "default:brick"},
    {Kind::shaped,     "default:paper",                    "Py Py Py"},
    {Kind::shaped,     "default:book",                     "Pa / Pa / Pa"},
    {Kind::shaped,     "default:bookshelf",                "W W W / Bk Bk Bk / W W W"},
    {Kind::shaped,     "default:ladder_wood 3",            "S . S / S S S / S . S"},
    {Kind::shaped,     "default:ladder_steel 15",          "I . I / I I I / I . I"},
    {Kind::shaped,     "default:mese",                     "M M M / M M M / M M M"},
    {Kind::shaped,     "default:mese_crystal 9",           "default:mese"},
    {Kind::shaped,     "default:mese_crystal_fragment 9",  "default:mese_crystal"},
    {Kind::shaped,     "default:mese_crystal",             "F F F / F F F / F F F"},
    {Kind::shaped,     "default:meselamp 1",               ". M . / M G M"},
    {Kind::shaped,     "default:obsidian_shard 9",         "default:obsidian"},
    {Kind::shaped,     "default:obsidian",                 "Os Os Os / Os Os Os / Os Os Os"},
    {Kind::shaped,     "default:obsidianbrick 4",          "O O / O O"},
    {Kind::shaped,     "default:obsidian_block 9",         "O O O / O O O / O O O"},
    {Kind::shaped,     "default:stonebrick 4",             "St St / St St"},
    {Kind::shaped,     "default:stone_block 9",            "St St St / St St St / St St St"},
    {Kind::shaped,     "default:desert_stonebrick 4",      "Ds Ds / Ds Ds"},
    {Kind::shaped,     "default:desert_stone_block 9",     "Ds Ds Ds / Ds Ds Ds / Ds Ds Ds"},
    {Kind::shaped,     "default:snowblock",                "Sn Sn Sn / Sn Sn Sn / Sn Sn Sn"},
    {Kind::shaped,     "default:snow 9",                   "default:snowblock"},

    {Kind::toolrepair, "",                                 "",                          -0.02},

    {Kind::cooking,    "default:glass",                    "group:sand"},
    {Kind::cooking,    "default:obsidian_glass",           "default:obsidian_shard"},
    {Kind::cooking,    "default:stone",                    "default:cobble"},
    {Kind::cooking,    "default:stone",                    "default:mossycobble"},
    {Kind::cooking,    "default:desert_stone",             "default:desert_cobble"},
    {Kind::cooking,    "default:steel_ingot",              "default:iron_lump"},
    {Kind::cooking,    "default:copper_ingot",             "default:copper_lump"},
    {Kind::cooking,    "default:gold_ingot",               "default:gold_lump"},
    {Kind::cooking,    "default:clay_brick",               "default:clay_lump"},

    // Fuel: an entry for an item beats its group's, so the group entries are the fallback.
    // trunks
    {Kind::fuel, "", "group:tree",                30},
    {Kind::fuel, "", "default:aspen_tree",        22},
    {Kind::fuel, "", "default:pine_tree",         26},
    {Kind::fuel, "", "default:tree",              30},
    {Kind::fuel, "", "default:acacia_tree",       34},
    {Kind::fuel, "", "default:jungletree",        38},
    // planks
    {Kind::fuel, "", "group:wood",                7},
    {Kind::fuel, "", "default:aspen_wood",        5},
    {Kind::fuel, "", "default:pine_wood",         6},
    {Kind::fuel, "", "default:wood",              7},
    {Kind::fuel, "", "default:acacia_wood",       8},
    {Kind::fuel, "", "default:junglewood",        9},
    // saplings
    {Kind::fuel, "", "group:sapling",             10},
    {Kind::fuel, "", "default:aspen_sapling",     8},
    {Kind::fuel, "", "default:pine_sapling",      9},
    {Kind::fuel, "", "default:sapling",           10},
    {Kind::fuel, "", "default:acacia_sapling",    11},
    {Kind::fuel, "", "default:junglesapling",     12},
    // fences
    {Kind::fuel, "", "default:fence_aspen_wood",  11},
    {Kind::fuel, "", "default:fence_pine_wood",   13},
    {Kind::fuel, "", "default:fence_wood",        15},
    {Kind::fuel, "", "default:fence_acacia_wood", 17},
    {Kind::fuel, "", "default:fence_junglewood",  19},
    // others
    {Kind::fuel, "", "default:bush_stem",         7},
    {Kind::fuel, "", "default:acacia_bush_stem",  8},
    {Kind::fuel, "", "default:junglegrass",       2},
    {Kind::fuel, "", "group:leaves",              1},
    {Kind::fuel, "", "default:cactus",            15},
    {Kind::fuel, "", "default:papyrus",           1},
    {Kind::fuel, "", "default:bookshelf",         30},
    {Kind::fuel, "", "default:ladder_wood",       5},
    {Kind::fuel, "", "default:lava_source",       60},
    {Kind::fuel, "", "default:torch",             4},
    {Kind::fuel, "", "default:sign_wall_wood",    10},
    {Kind::fuel, "", "default:chest",             30},
    {Kind::fuel, "", "default:chest_locked",      30},
    {Kind::fuel, "", "default:apple",             3},
    {Kind::fuel, "", "default:coal_lump",         40},
    {Kind::fuel, "", "default:coalblock",         370},
    {Kind::fuel, "", "default:grass_1",           2},
    {Kind::fuel, "", "default:dry_grass_1",       2},
};
// clang-format on

std::string ingredient(std::string_view cell, std::string_view x_key) {
  // An empty string is how an empty grid cell is handed to the engine; the cell still has to be
  // there to keep its neighbours in their columns.
  if (cell == ".") return "";
  // X is swapped for the material's key, not for its ingredient, so this must come before the
  // lookup: with x_key "Br", X becomes "Br" and then "default:bronze_ingot". With an empty x_key,
  // X matches no key and ends as an empty cell.
  if (cell == "X") cell = x_key;
  // A linear search is enough here, as the table is short and shapes are read only while recipes
  // are being registered.
  for (const Key& k : kKeys)
    if (k.key == cell) return std::string(k.ingredient);
  // Whatever is not a key passes through unchanged, which lets a shape name items directly, such
  // as "default:tree". A mistyped key also ends up here and becomes an item name without any
  // error.
  return std::string(cell);
}

// Turns one row of text into its ingredients from left to right: ". S ." gives "", "group:stick",
// "". It also reads the shapeless lists, where the order of the cells carries no position.
std::vector<std::string> cells_of(std::string_view row, std::string_view x_key) {
  std::vector<std::string> cells;
  // Empty pieces come from doubled, leading or trailing blanks and are dropped, so extra blanks
  // never shift a column. That is why an empty cell has to be written as ".".
  for (const std::string& w : kel::split(row, " "))
    if (!w.empty()) cells.push_back(ingredient(w, x_key));
  return cells;
}

// Splits a shape into rows and each row into cells. For "K / S" the separator is found at 1, so
// the first row is "K"; the search goes on from 4, finds no more, and "S" becomes the last row.
// The result is {{"default:coal_lump"}, {"group:stick"}}. Rows are not padded, so a shape must
// write out its empty cells to keep all rows equally wide.
std::vector<std::vector<std::string>> rows_of(std::string_view shape, std::string_view x_key = "") {
  std::vector<std::vector<std::string>> rows;
  size_t start = 0;
  while (true) {
    // The blanks belong to the separator, so a slash without a blank on both sides does not start
    // a new row.
    const size_t sep = shape.find(" / ", start);
    // On the last row sep is npos, and sep - start is still a huge count, which substr cuts off at
    // the end of the text. The last row is therefore added before the function returns.
    rows.push_back(cells_of(shape.substr(start, sep - start), x_key));
    if (sep == std::string_view::npos) return rows;
    // Skips the three characters of the separator. As it was found whole, start is at most the
    // length of the shape, which substr accepts.
    start = sep + 3;
  }
}

// Registers 30 recipes, five shapes times six materials, shape by shape: all the picks first, then
// the shovels, and so on. Each axe is registered twice, once for each mirrored shape, with the
// same output.
void register_tools(kel::EngineApi& api) {
  for (const ToolShape& shape : kToolShapes)
    for (const ToolMaterial& m : kToolMaterials) {
      // The type is left at its default, as for the shaped rows in load_crafting.
      kel::CraftRecipe r;
      r.output = std::string(shape.prefix) + std::string(m.word);
      // The material's key is filled in while the shape is parsed: "X / S / S" with "D" gives a
      // diamond above two sticks.
      r.recipe = rows_of(shape.shape, m.key);
      api.register_craft(std::move(r));
    }
}

}  // namespace

// Walks the table once from top to bottom, so the order of the rows is the order of registration.
// Each row becomes one recipe, except the tools row, which becomes the 30 of register_tools
// between the torch and the rail.
void load_crafting(kel::EngineApi& api) {
  for (const Row& row : kRecipes) {
    // A new recipe for each row, so that no type, wear or burn time carries over from the row
    // before.
    kel::CraftRecipe r;
    if (!row.output.empty()) r.output = std::string(row.output);
    // There is no default case, so a new Kind needs its own case here; without one its row would
    // be registered with nothing but its output.
    switch (row.kind) {
      case Kind::tools:
        register_tools(api);
        // Moves on to the next row, because register_tools has already registered its recipes; a
        // break would lead to register_craft below with an empty recipe.
        continue;
      case Kind::shaped:
        // Even a single item goes in as a grid: "default:tree" becomes one row with one cell.
        r.recipe = rows_of(row.input);
        break;
      case Kind::shapeless:
        r.type = kel::CraftType::shapeless;
        // A flat list instead of rows: "I Cu" becomes {"default:steel_ingot",
        // "default:copper_ingot"}. Keys work here as in shapes, but X has no material to stand
        // for.
        r.recipe = cells_of(row.input, "");
        break;
      case Kind::toolrepair:
        r.type = kel::CraftType::toolrepair;
        // The repair rule names neither output nor ingredients; this number, which may be
        // negative, is all it carries.
        r.additional_wear = row.number;
        break;
      case Kind::cooking:
        r.type = kel::CraftType::cooking;
        // Cooking and fuel inputs skip ingredient(), so these rows must spell out the item or
        // group in full: a key such as "K" would be taken as an item name.
        r.recipe = std::string(row.input);
        break;
      case Kind::fuel:
        r.type = kel::CraftType::fuel;
        r.recipe = std::string(row.input);
        // Only fuel rows read number as a time. Cooking rows set no time and keep the default of
        // CraftRecipe.
        r.burntime = row.number;
        break;
    }
    api.register_craft(std::move(r));
  }
}

}  // namespace mods::default_
