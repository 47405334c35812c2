// The `tools` file: the hand and the 24 tools. Pure data: the engine's dig parameters turn
// these values into dig times, wear and punch damage.
#include "mods/default/loader.hpp"

namespace mods::default_ {

namespace {

using Times = std::map<int, double>;  // dig time per rating; a rating without one is not dug

// One tool per row. Kind and material are more than labels: they make up the item name and image,
// and kind also picks the dig group.
struct ToolRow {
  std::string kind;      // pick, shovel, axe, sword
  std::string material;  // wood, stone, steel, bronze, mese, diamond
  std::string description;
  double punch_interval;
  int max_drop_level;
  Times times;
  // Goes into the dig group together with the times and maxlevel; fleshy goes to punch damage
  // instead.
  int uses;
  int maxlevel;
  int fleshy;
};

// clang-format off
const std::vector<ToolRow>& tool_rows() {
  // The steel and bronze rows of a kind differ only in name and uses, for example 20 against 30
  // for the picks. A rating left out of the times is a limit: the wooden sword has none for 1, so
  // it cannot dig snappy nodes of that rating.
  static const std::vector<ToolRow> rows = {
      // kind     material   description       punch drop  times                              uses lvl fleshy
      {"pick",   "wood",    "Wooden Pickaxe",  1.2, 0, {{3, 1.60}},                           10, 1, 2},
      {"pick",   "stone",   "Stone Pickaxe",   1.3, 0, {{2, 2.0}, {3, 1.00}},                 20, 1, 3},
      {"pick",   "steel",   "Steel Pickaxe",   1.0, 1, {{1, 4.00}, {2, 1.60}, {3, 0.80}},     20, 2, 4},
      {"pick",   "bronze",  "Bronze Pickaxe",  1.0, 1, {{1, 4.00}, {2, 1.60}, {3, 0.80}},     30, 2, 4},
      {"pick",   "mese",    "Mese Pickaxe",    0.9, 3, {{1, 2.4}, {2, 1.2}, {3, 0.60}},       20, 3, 5},
      {"pick",   "diamond", "Diamond Pickaxe", 0.9, 3, {{1, 2.0}, {2, 1.0}, {3, 0.50}},       30, 3, 5},
      {"shovel", "wood",    "Wooden Shovel",   1.2, 0, {{1, 3.00}, {2, 1.60}, {3, 0.60}},     10, 1, 2},
      {"shovel", "stone",   "Stone Shovel",    1.4, 0, {{1, 1.80}, {2, 1.20}, {3, 0.50}},     20, 1, 2},
      {"shovel", "steel",   "Steel Shovel",    1.1, 1, {{1, 1.50}, {2, 0.90}, {3, 0.40}},     30, 2, 3},
      {"shovel", "bronze",  "Bronze Shovel",   1.1, 1, {{1, 1.50}, {2, 0.90}, {3, 0.40}},     40, 2, 3},
      {"shovel", "mese",    "Mese Shovel",     1.0, 3, {{1, 1.20}, {2, 0.60}, {3, 0.30}},     20, 3, 4},
      {"shovel", "diamond", "Diamond Shovel",  1.0, 1, {{1, 1.10}, {2, 0.50}, {3, 0.30}},     30, 3, 4},
      {"axe",    "wood",    "Wooden Axe",      1.0, 0, {{2, 3.00}, {3, 1.60}},                10, 1, 2},
      {"axe",    "stone",   "Stone Axe",       1.2, 0, {{1, 3.00}, {2, 2.00}, {3, 1.30}},     20, 1, 3},
      {"axe",    "steel",   "Steel Axe",       1.0, 1, {{1, 2.50}, {2, 1.40}, {3, 1.00}},     20, 2, 4},
      {"axe",    "bronze",  "Bronze Axe",      1.0, 1, {{1, 2.50}, {2, 1.40}, {3, 1.00}},     30, 2, 4},
      {"axe",    "mese",    "Mese Axe",        0.9, 1, {{1, 2.20}, {2, 1.00}, {3, 0.60}},     20, 3, 6},
      {"axe",    "diamond", "Diamond Axe",     0.9, 1, {{1, 2.10}, {2, 0.90}, {3, 0.50}},     30, 2, 7},
      {"sword",  "wood",    "Wooden Sword",    1,   0, {{2, 1.6}, {3, 0.40}},                 10, 1, 2},
      {"sword",  "stone",   "Stone Sword",     1.2, 0, {{2, 1.4}, {3, 0.40}},                 20, 1, 4},
      {"sword",  "steel",   "Steel Sword",     0.8, 1, {{1, 2.5}, {2, 1.20}, {3, 0.35}},      30, 2, 6},
      {"sword",  "bronze",  "Bronze Sword",    0.8, 1, {{1, 2.5}, {2, 1.20}, {3, 0.35}},      40, 2, 6},
      {"sword",  "mese",    "Mese Sword",      0.7, 1, {{1, 2.0}, {2, 1.00}, {3, 0.35}},      30, 3, 7},
      {"sword",  "diamond", "Diamond Sword",   0.7, 1, {{1, 1.90}, {2, 0.90}, {3, 0.30}},     40, 3, 8},
  };
  return rows;
}
// clang-format on

std::string dig_group(const std::string& kind) {
  if (kind == "pick") return "cracky";
  if (kind == "shovel") return "crumbly";
  if (kind == "axe") return "choppy";
  return "snappy";
}

// The hand is an item with tool capabilities but no tool type, so it is registered apart from the
// rows and sets several dig groups where a tool sets one.
void register_hand(kel::EngineApi& api) {
  kel::ItemDef hand;
  hand.type = kel::ItemType::none;
  hand.wield_image = "wieldhand.png";
  hand.wield_scale = {1, 1, 2.5};
  kel::ToolCapabilities caps;
  caps.full_punch_interval = 0.9;
  caps.max_drop_level = 0;
  // The values are times, uses and maxlevel, in the same order as in register_tool. Rating 1 has
  // no time, so the hand cannot dig such nodes through this group.
  caps.groupcaps["crumbly"] = {{{2, 3.00}, {3, 0.70}}, 0, 1};
  caps.groupcaps["snappy"] = {{{3, 0.40}}, 0, 1};
  // This lets a bare hand take wood, as the hand has no "choppy" group: a trunk rated 1 uses the
  // 3.50 time and planks rated 2 use 2.00.
  caps.groupcaps["oddly_breakable_by_hand"] = {{{1, 3.50}, {2, 2.00}, {3, 0.70}}, 0, 1};
  // Below the lowest tool value, which is 2.
  caps.damage_groups["fleshy"] = 1;
  hand.tool_capabilities = caps;
  // ":" alone is the empty name in no namespace: the hand.
  api.register_item(":", std::move(hand));
}

// Builds the whole definition from one row. The item name puts the kind first and the image puts
// the material first: default:pick_wood uses default_tool_woodpick.png.
void register_tool(kel::EngineApi& api, const ToolRow& r) {
  kel::ItemDef def;
  def.description = r.description;
  def.inventory_image = "default_tool_" + r.material + r.kind + ".png";
  // Built from inventory_image, so it must follow that line; the suffix turns the picture by 90
  // degrees in the hand.
  if (r.kind == "shovel") def.wield_image = def.inventory_image + "^[transformR90";
  if (r.material == "wood") def.groups["flammable"] = 2;
  if (r.material == "mese") def.groups["wield_light"] = 5;
  kel::ToolCapabilities caps;
  caps.full_punch_interval = r.punch_interval;
  caps.max_drop_level = r.max_drop_level;
  // The tool gets this single dig group; nodes without it gain nothing from the tool's times.
  caps.groupcaps[dig_group(r.kind)] = {r.times, r.uses, r.maxlevel};
  caps.damage_groups["fleshy"] = r.fleshy;
  def.tool_capabilities = caps;
  api.register_tool("default:" + r.kind + "_" + r.material, std::move(def));
}

}  // namespace

// Registers the hand first, then the tools in row order.
void load_tools(kel::EngineApi& api) {
  register_hand(api);
  for (const ToolRow& r : tool_rows()) register_tool(api, r);
}

}  // namespace mods::default_
