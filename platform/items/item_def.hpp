#pragma once
// Item and node definitions: typed records with hooks (std::function; empty = absent).
//
// The registration layer of the game fills the default fields and the forwarding hooks;
// the records here only carry the values. Fields that only some mod reads go into
// `extra`.
#include <cstdint>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/core/vector.hpp"
#include "platform/items/item_stack.hpp"

namespace kel {

class Object;  // defined by the objects library (platform/objects)

using Groups = std::map<std::string, int>;

// A node record as the game sees it: a name and the two parameters.
struct Node {
  std::string name;
  uint8_t param1 = 0;
  uint8_t param2 = 0;
  bool operator==(const Node&) const = default;
};

// What a player points at. `ref` is only meaningful for kind object.
struct PointedThing {
  enum class Type { none, node, object };
  Type type = Type::none;
  NodePos under{};
  NodePos above{};
  Object* ref = nullptr;

  static PointedThing node(NodePos under_, NodePos above_) {
    return {Type::node, under_, above_, nullptr};
  }
  static PointedThing object(Object* o) { return {Type::object, {}, {}, o}; }
};

// A copy of a node's metadata (text fields and inventory lists): what after_dig_node receives
// and what NodeMetadata::to_table gives.
struct MetaTable {
  std::map<std::string, std::string> fields;
  std::map<std::string, std::vector<ItemStack>> inventory;
  bool operator==(const MetaTable&) const = default;
  // {"fields": {k: v}, "inventory": {list: [itemstring, ...]}}
  nlohmann::json to_json() const;
  static MetaTable from_json(const nlohmann::json& j, const ItemRegistry* reg = nullptr);
};

struct ToolGroupCap {
  std::map<int, double> times;  // dig time per group rating
  int uses = 20;                // 0 = never wears
  int maxlevel = 1;
  bool operator==(const ToolGroupCap&) const = default;
};

struct ToolCapabilities {
  double full_punch_interval = 1.4;
  int max_drop_level = 1;
  std::map<std::string, ToolGroupCap> groupcaps;
  std::map<std::string, int> damage_groups;
  bool operator==(const ToolCapabilities&) const = default;
};

struct DigParams {
  bool diggable = false;
  double time = 0;
  uint16_t wear = 0;  // wear to add for one dig
  std::string main_group;
  bool operator==(const DigParams&) const = default;
};

// drop = {max_items = n, items = {{items = {...}, rarity = n, tools = {...}}, ...}}
struct DropEntry {
  std::vector<std::string> items;
  std::optional<int> rarity;
  std::optional<std::vector<std::string>> tools;  // absent: any tool; empty: none
};
struct DropTable {
  std::optional<int> max_items;
  std::vector<DropEntry> items;  // a table without items drops nothing, as an empty list does
};
// Absent (monostate: the node drops itself), an item string, or a table.
using Drop = std::variant<std::monostate, std::string, DropTable>;

struct SimpleSound {
  std::string name;
  double gain = 1.0;
  bool operator==(const SimpleSound&) const = default;
};

enum class ItemType { none, node, craft, tool };
const char* item_type_name(ItemType t);  // "none", "node", "craft", "tool"

// The node part of a definition (meaningful for type node).
struct NodeFields {
  std::string drawtype = "normal";
  std::string paramtype = "none";   // "light": light passes through the node
  std::string paramtype2 = "none";  // "facedir", "wallmounted", "leveled", "flowingliquid", ...
  std::vector<std::string> tiles;
  std::vector<std::string> special_tiles;
  bool walkable = true;
  bool pointable = true;
  bool diggable = true;
  bool buildable_to = false;
  bool climbable = false;
  bool floodable = false;
  bool sunlight_propagates = false;
  bool is_ground_content = true;
  int light_source = 0;             // 0..14 (LIGHT_MAX)
  std::string liquidtype = "none";  // "none", "source", "flowing"
  std::string liquid_alternative_flowing;
  std::string liquid_alternative_source;
  int liquid_viscosity = 0;
  int liquid_range = 8;
  bool liquid_renewable = true;
  int drowning = 0;
  int damage_per_second = 0;
  // Node level of a leveled node: absent = not leveled; a value (0 counts) = the default level.
  std::optional<int> leveled;
  std::optional<int> place_param2;
  // What the node becomes when it melts or freezes (the freeze-melt step); "" = nothing.
  std::string melt;
  std::string freeze;
  Drop drop;
  std::map<std::string, SimpleSound> sounds;  // "footstep", "dig", "dug", "place", ...
};

struct ItemDef {
  ItemType type = ItemType::none;
  std::string name;
  std::string description;
  Groups groups;
  uint16_t stack_max = DEFAULT_STACK_MAX;
  bool liquids_pointable = false;
  bool usable = false;
  std::optional<ToolCapabilities> tool_capabilities;
  std::string inventory_image;
  std::string wield_image;
  Vec3 wield_scale{1, 1, 1};
  std::optional<std::string> node_placement_prediction;
  NodeFields node;

  // Node hooks. Positions and node records are passed by value (each hook gets its own copy).
  std::function<void(NodePos pos)> on_construct;
  std::function<void(NodePos pos)> on_destruct;
  std::function<void(NodePos pos, Node oldnode)> after_destruct;
  // true keeps the item (it is not taken from the stack).
  std::function<bool(NodePos pos, Object* placer, ItemStack& itemstack, PointedThing pt)>
      after_place_node;
  // The result replaces the clicker's stack; nullopt = the stack as the hook left it.
  std::function<std::optional<ItemStack>(NodePos pos, Node node, Object* clicker,
                                         ItemStack& itemstack, PointedThing pt)>
      on_rightclick;
  std::function<void(NodePos pos, Node node, Object* puncher, std::optional<PointedThing> pt)>
      on_punch;
  std::function<bool(NodePos pos, Object* digger)> can_dig;
  std::function<void(NodePos pos, Node node, Object* digger)> on_dig;
  std::function<void(NodePos pos, Node oldnode, MetaTable oldmeta, Object* digger)> after_dig_node;
  // true restarts the timer with the same timeout.
  std::function<bool(NodePos pos, double elapsed)> on_timer;
  std::function<void(NodePos pos, std::string formname, std::map<std::string, std::string> fields,
                     Object* sender)>
      on_receive_fields;
  // Node inventory permission (number of items allowed) and change hooks.
  std::function<int(NodePos pos, std::string from_list, int from_index, std::string to_list,
                    int to_index, int count, Object* player)>
      allow_metadata_inventory_move;
  std::function<int(NodePos pos, std::string listname, int index, ItemStack stack, Object* player)>
      allow_metadata_inventory_put;
  std::function<int(NodePos pos, std::string listname, int index, ItemStack stack, Object* player)>
      allow_metadata_inventory_take;
  std::function<void(NodePos pos, std::string from_list, int from_index, std::string to_list,
                     int to_index, int count, Object* player)>
      on_metadata_inventory_move;
  std::function<void(NodePos pos, std::string listname, int index, ItemStack stack, Object* player)>
      on_metadata_inventory_put;
  std::function<void(NodePos pos, std::string listname, int index, ItemStack stack, Object* player)>
      on_metadata_inventory_take;

  // An explosion calls it instead of removing the node: the node decides what happens to it
  // and gives the items to add to the blast's drops.
  std::function<std::vector<ItemStack>(NodePos pos, double intensity)> on_blast;

  // Item hooks. The stack is the holder's stack itself; a hook may change it in place. A
  // returned stack replaces it; nullopt means "nothing returned" (the caller decides).
  std::function<std::optional<ItemStack>(ItemStack& itemstack, Object* placer, PointedThing pt)>
      on_place;
  std::function<std::optional<ItemStack>(ItemStack& itemstack, Object* user, PointedThing pt)>
      on_secondary_use;
  std::function<std::optional<ItemStack>(ItemStack& itemstack, Object* dropper, Vec3 pos)> on_drop;
  std::function<std::optional<ItemStack>(ItemStack& itemstack, Object* user, PointedThing pt)>
      on_use;
  std::function<std::optional<ItemStack>(ItemStack& itemstack, Object* user, Node node,
                                         DigParams params)>
      after_use;

  // The refill slot of the inventory screen: the stack to leave in the slot for one put in.
  std::function<ItemStack(ItemStack stack)> on_refill;

  // Fields only some mod reads (e.g. "on_blast" flags, "selection_box", "wear_represents").
  std::map<std::string, nlohmann::json> extra;

  bool is_node() const { return type == ItemType::node; }
  int group(const std::string& g) const {
    const auto it = groups.find(g);
    return it == groups.end() ? 0 : it->second;
  }
};

}  // namespace kel
