/*
 * Registers a single tool that fills all four armour elements, five component items with their
 * shaped recipes, and the shapeless recipe that joins them into the suit. The armour summation
 * adds a piece once for each element it covers, so the suit's groups carry quarters of the
 * intended totals. The armour table must exist before loading, because its element count goes into
 * the level.
 */
#include "mods/armor/hazmat_suit/init.hpp"

#include <cmath>

#include "mods/armor/armor/table.hpp"

namespace mods::hazmat_suit {

namespace {

// The part names both the item and its image; an empty string in the recipe is an empty cell.
struct Component {
  const char* part;
  const char* description;
  std::vector<std::vector<std::string>> recipe;
};

const std::string kSteel = "machines:stainless_steel_ingot", kRubber = "machines:rubber",
                  kLead = "machines:lead_ingot";

void load(kel::EngineApi& api) {
  // The totals (level 35, heal 20, fire 4, radiation 50) shared over the elements the suit
  // counts for, so the summation's factors bring them back near the totals.
  double level = 35;
  // Undoes in advance the 0.9 that the summation applies with shields.
  if (api.mods.has("shields")) level /= 0.9;
  // Undoes the full-set bonus, which the suit earns alone when there are just four elements.
  // Without shields 35 / 1.1 = 31.8, a quarter floored is 7, and 4 * 7 * 1.1 gives 30.8 when worn.
  if (mods::armor::table(api).elements.size() == 4) level /= 1.1;
  // Rounding down keeps the sum from passing the total: radiation 50 gives 12 for each element, 48
  // in all.
  const auto quarter = [](double v) { return static_cast<int>(std::floor(v / 4)); };
  kel::ItemDef suit;
  suit.description = "Hazmat Suit";
  suit.inventory_image = "hazmat_suit_inv_suit_hazmat.png";
  const int l = quarter(level);
  suit.groups = {
      {"armor_head", l},          {"armor_torso", l},          {"armor_legs", l},
      {"armor_feet", l},          {"armor_heal", quarter(20)}, {"armor_use", 1000},
      {"armor_fire", quarter(4)}, {"armor_water", 1},          {"armor_radiation", quarter(50)}};
  api.register_tool("hazmat_suit:suit_hazmat", std::move(suit));

  const Component components[] = {
      {"helmet",
       "Hazmat Helmet",
       {{"", kSteel, ""}, {kSteel, "default:glass", kSteel}, {kRubber, kRubber, kRubber}}},
      {"chestplate",
       "Hazmat Chestplate",
       {{kLead, "dye:yellow", kLead}, {kSteel, kLead, kSteel}, {kLead, kSteel, kLead}}},
      {"sleeve", "Hazmat Sleeve", {{kRubber, "dye:yellow"}, {"", kSteel}, {"", kRubber}}},
      {"leggings",
       "Hazmat Leggins",
       {{kRubber, kLead, kRubber}, {kSteel, kRubber, kSteel}, {kLead, "", kLead}}},
      {"boots", "Hazmat Boots", {{"", "", ""}, {kRubber, "", kRubber}, {kSteel, "", kSteel}}},
  };
  for (const Component& c : components) {
    // Gives names such as "hazmat_suit:boots_hazmat"; the suit's recipe below spells them out, so
    // both must change together.
    const std::string name = std::string("hazmat_suit:") + c.part + "_hazmat";
    kel::ItemDef d;
    d.description = c.description;
    d.inventory_image = std::string("hazmat_suit_inv_") + c.part + "_hazmat.png";
    d.stack_max = 1;
    api.register_craftitem(name, std::move(d));
    kel::CraftRecipe r;
    r.output = name;
    r.recipe = c.recipe;
    api.register_craft(std::move(r));
  }
  kel::CraftRecipe r;
  r.type = kel::CraftType::shapeless;
  r.output = "hazmat_suit:suit_hazmat";
  // The flat list goes with the shapeless type. The sleeve stands twice because the suit takes
  // two.
  r.recipe = std::vector<std::string>{
      "hazmat_suit:helmet_hazmat", "hazmat_suit:chestplate_hazmat", "hazmat_suit:leggings_hazmat",
      "hazmat_suit:boots_hazmat",  "hazmat_suit:sleeve_hazmat",     "hazmat_suit:sleeve_hazmat"};
  api.register_craft(std::move(r));
}

}  // namespace

kel::ModDef mod_def() {
  kel::ModDef def;
  def.name = "hazmat_suit";
  def.depends = {"armor"};
  def.optional_depends = {"shields"};
  def.load = load;
  return def;
}

}  // namespace mods::hazmat_suit
