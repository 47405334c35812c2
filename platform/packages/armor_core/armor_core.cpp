/*
 * Turns a list of material keys and craft items into armour tools with recipes, by crossing it
 * with fixed tables of ratings and part shapes. register_standard_sets also stores the list in the
 * engine's CoreTable, and the shields mod reads it from there when it loads, so the armour sets
 * have to be registered first.
 */
#include "platform/packages/armor_core/armor_core.hpp"

#include <cctype>

namespace kel::packages::armor_core {

namespace {

// The ratings of a material's pieces.
struct MaterialRow {
  const char* key;
  const char* name;
  int helmet, chestplate, leggings, boots, shield;
  int heal, use;
};

const MaterialRow kMaterials[] = {
    {"wood", "Wood", 5, 10, 5, 5, 5, 0, 2000},
    {"cactus", "Cactus", 5, 10, 5, 5, 5, 0, 1000},
    {"steel", "Steel", 10, 15, 15, 10, 10, 0, 500},
    {"bronze", "Bronze", 10, 15, 15, 10, 10, 6, 250},
    {"diamond", "Diamond", 15, 20, 20, 15, 15, 12, 100},
    {"gold", "Gold", 10, 15, 15, 10, 10, 6, 300},
    {"mithril", "Mithril", 15, 20, 20, 15, 15, 12, 50},
    {"crystal", "Crystal", 15, 20, 20, 15, 15, 12, 50},
};

// One kind of piece. The member pointer rating picks the column of MaterialRow that belongs to
// this part, so register_piece needs no case per part.
struct PartRow {
  const char* key;
  const char* element;
  const char* name;
  int MaterialRow::*rating;
  std::vector<std::string> rows;  // "M" the material, "." an empty cell
};

const PartRow kParts[] = {
    {"helmet", "head", "Helmet", &MaterialRow::helmet, {"MMM", "M.M"}},
    {"chestplate", "torso", "Chestplate", &MaterialRow::chestplate, {"M.M", "MMM", "MMM"}},
    {"leggings", "legs", "Leggings", &MaterialRow::leggings, {"MMM", "M.M", "M.M"}},
    {"boots", "feet", "Boots", &MaterialRow::boots, {"M.M", "M.M"}},
};
const PartRow kShield{"shield", "shield", "Shield", &MaterialRow::shield, {"MMM", "MMM", ".M."}};

// Returns null for a key without a row; both callers then skip that material without a message.
const MaterialRow* find_material(const std::string& key) {
  for (const MaterialRow& m : kMaterials)
    if (key == m.key) return &m;
  return nullptr;
}

// Builds the tool and its recipe from one part and one material. For the steel helmet in "armor"
// this gives "armor:helmet_steel" with armor_head 10, armor_heal 0 and armor_use 500, and a recipe
// with item in each M cell of MMM over M.M.
void register_piece(EngineApi& api, const std::string& ns, const PartRow& part,
                    const MaterialRow& m, const std::string& item) {
  const std::string name = ns + ":" + part.key + "_" + m.key;
  ItemDef def;
  def.description = std::string(m.name) + " " + part.name;
  def.inventory_image = ns + "_inv_" + part.key + "_" + m.key + ".png";
  def.groups = {{std::string("armor_") + part.element, m.*part.rating},
                {"armor_heal", m.heal},
                {"armor_use", m.use}};
  api.register_tool(name, std::move(def));
  CraftRecipe r;
  r.output = name;
  std::vector<std::vector<std::string>> rows;
  for (const std::string& row : part.rows) {
    rows.emplace_back();
    // An empty string stands for an empty cell, which keeps the columns of the shape aligned.
    for (char c : row) rows.back().push_back(c == 'M' ? item : "");
  }
  r.recipe = std::move(rows);
  api.register_craft(std::move(r));
}

}  // namespace

void register_standard_sets(EngineApi& api, const Materials& materials) {
  // Stores the whole list, unknown keys included; the shields loader does its own filtering.
  api.table<CoreTable>().materials = materials;
  for (const auto& [key, item] : materials)
    if (const MaterialRow* m = find_material(key))
      for (const PartRow& part : kParts) register_piece(api, "armor", part, *m, item);
}

ModDef shields_mod_def() {
  ModDef def;
  def.name = "shields";
  // The dependency puts "armor" first in the load order, so the table is filled before the loader
  // below reads it.
  def.depends = {"armor"};
  def.load = [](EngineApi& api) {
    for (const auto& [key, item] : api.table<CoreTable>().materials)
      if (const MaterialRow* m = find_material(key))
        register_piece(api, "shields", kShield, *m, item);
  };
  return def;
}

}  // namespace kel::packages::armor_core
