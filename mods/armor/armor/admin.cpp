// The admin armour: four pieces that protect from nearly everything and never wear.
#include "mods/armor/armor/table.hpp"

namespace mods::armor {

namespace {

// The part goes into item and image names, the element into the armour group. They differ: the
// chestplate row becomes "armor:chestplate_admin" with the group "armor_torso".
struct AdminRow {
  const char* part;
  const char* element;
  const char* description;
  const char* alias;
};

const AdminRow kAdmin[] = {
    {"helmet", "head", "Admin Helmet", "adminhelmet"},
    {"chestplate", "torso", "Admin Chestplate", "adminchestplate"},
    {"leggings", "legs", "Admin Leggings", "adminleggings"},
    {"boots", "feet", "Admin Boots", "adminboots"},
};

}  // namespace

void load_admin(kel::EngineApi& api) {
  for (const AdminRow& row : kAdmin) {
    const std::string name = std::string("armor:") + row.part + "_admin";
    kel::ItemDef def;
    def.description = row.description;
    def.inventory_image = std::string("armor_inv_") + row.part + "_admin.png";
    // on_hpchange adds armor_use to the wear at each hit, so 0 leaves a piece as new. At a heal
    // multiplier of 1, the armor_heal of one piece already exceeds the highest roll of 100 there,
    // so damage down to -100 is cancelled.
    def.groups = {{std::string("armor_") + row.element, 1000},
                  {"armor_heal", 1000},
                  {"armor_use", 0},
                  {"not_in_creative_inventory", 1}};
    // Of the four pieces, the helmet alone carries this group.
    if (std::string(row.element) == "head") def.groups["armor_water"] = 1;
    // Never dropped: the slot stays as it is.
    def.on_drop = [](kel::ItemStack&, kel::Object*, kel::Vec3) -> std::optional<kel::ItemStack> {
      return std::nullopt;
    };
    api.register_tool(name, std::move(def));
    api.register_alias(row.alias, name);
  }
}

}  // namespace mods::armor
