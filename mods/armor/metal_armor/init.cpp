/*
 * Builds armour pieces by crossing a table of materials with a table of parts, and registers a
 * tool and a shaped recipe for each pair. A material gives the strength and the ingot, a part
 * gives the element, the base level and the recipe's shape. Rows that depend on another mod are
 * skipped when it is absent.
 */
#include "mods/armor/metal_armor/init.hpp"

#include <cmath>

#include "platform/api/engine_api.hpp"

namespace mods::metal_armor {

namespace {

// The factor scales a part's level and radiation is split by the part's share, while heal and use
// go to each piece whole.
struct Material {
  const char* key;
  const char* name;
  const char* item;
  double factor;
  int heal, use;
  double radiation;
  bool extra_ores;  // exists only with the mod "extra_ores"
};

// The key ends the item name, and the summation takes the text after the last "_" as the material,
// so a key must not contain "_".
const Material kMaterials[] = {
    {"lead", "Lead", "machines:lead_ingot", 1.6, 0, 500, 80 * 1.1, false},
    {"brass", "Brass", "machines:brass_ingot", 1.8, 0, 650, 43, false},
    {"cast", "Cast Iron", "machines:cast_iron_ingot", 2.5, 8, 200, 40, false},
    {"carbon", "Carbon Steel", "machines:carbon_steel_ingot", 2.7, 10, 100, 40, false},
    {"stainless", "Stainless Steel", "machines:stainless_steel_ingot", 2.7, 10, 75, 40, false},
    {"tin", "Tin", "extra_ores:tin_ingot", 1.6, 0, 750, 37, true},
    {"silver", "Silver", "extra_ores:silver_ingot", 1.8, 6, 650, 53, true},
};

// The radiation shares of the four body parts add up to 0.70, so a full set gives at most 70
// percent of the material's figure.
struct Part {
  const char* key;
  const char* element;
  const char* name;
  double level, radiation_share;
  std::vector<std::string> rows;  // 1 the material, 0 an empty cell
  bool shield;                    // exists only with the mod "shields"
};

const Part kParts[] = {
    {"helmet", "head", "Helmet", 5, 0.10, {"111", "101"}, false},
    {"chestplate", "torso", "Chestplate", 8, 0.35, {"101", "111", "111"}, false},
    {"leggings", "legs", "Leggings", 7, 0.15, {"111", "101", "101"}, false},
    {"boots", "feet", "Boots", 4, 0.10, {"101", "101"}, false},
    {"shield", "shield", "Shield", 5, 0.00, {"111", "111", "010"}, true},
};

void load(kel::EngineApi& api) {
  for (const Material& m : kMaterials) {
    if (m.extra_ores && !api.mods.has("extra_ores")) continue;
    for (const Part& p : kParts) {
      if (p.shield && !api.mods.has("shields")) continue;
      const std::string name = std::string("metal_armor:") + p.key + "_" + m.key;
      kel::ItemDef d;
      d.description = std::string(m.name) + " " + p.name;
      d.inventory_image = std::string("metal_armor_inv_") + p.key + "_" + m.key + ".png";
      // Fractions are dropped for each piece: a carbon steel chestplate has 8 * 2.7 = 21.6, so 21,
      // and a lead one has radiation 0.35 * 88 = 30.8, so 30.
      d.groups = {
          {std::string("armor_") + p.element, static_cast<int>(std::floor(p.level * m.factor))},
          {"armor_heal", m.heal},
          {"armor_use", m.use},
          {"armor_radiation", static_cast<int>(std::floor(p.radiation_share * m.radiation))}};
      api.register_tool(name, std::move(d));
      kel::CraftRecipe r;
      r.output = name;
      std::vector<std::vector<std::string>> rows;
      for (const std::string& row : p.rows) {
        rows.emplace_back();
        // The row "101" becomes ingot, empty, ingot.
        for (char c : row) rows.back().push_back(c == '1' ? m.item : "");
      }
      r.recipe = std::move(rows);
      api.register_craft(std::move(r));
    }
  }
}

}  // namespace

kel::ModDef mod_def() {
  kel::ModDef def;
  def.name = "metal_armor";
  def.depends = {"armor"};
  def.optional_depends = {"shields"};
  def.load = load;
  return def;
}

}  // namespace mods::metal_armor
