// Item aliases: old names that stand for current items wherever a name is read (stored worlds
// and inventories, recipes, commands), and names of items this game lacks mapped onto items it
// has. Targets need not be registered yet; names in other mods' namespaces are taken as they
// stand.
#include <utility>

#include "mods/default/loader.hpp"

namespace mods::default_ {

namespace {

using Alias = std::pair<const char*, const char*>;

// clang-format off
constexpr Alias kOldNames[] = {
    // Names from before items had a namespace, and one former "default:" name.
    {"stone", "default:stone"},
    {"stone_with_coal", "default:stone_with_coal"},
    {"stone_with_iron", "default:stone_with_iron"},
    {"dirt_with_grass", "default:dirt_with_grass"},
    {"dirt_with_grass_footsteps", "default:dirt_with_grass_footsteps"},
    {"dirt", "default:dirt"},
    {"default:dirt_dry_grass", "default:dirt_with_dry_grass"},
    {"sand", "default:sand"},
    {"gravel", "default:gravel"},
    {"sandstone", "default:sandstone"},
    {"clay", "default:clay"},
    {"brick", "default:brick"},
    {"tree", "default:tree"},
    {"jungletree", "default:jungletree"},
    {"junglegrass", "default:junglegrass"},
    {"leaves", "default:leaves"},
    {"cactus", "default:cactus"},
    {"papyrus", "default:papyrus"},
    {"bookshelf", "default:bookshelf"},
    {"glass", "default:glass"},
    {"wooden_fence", "default:fence_wood"},
    {"rail", "default:rail"},
    {"ladder", "default:ladder_wood"},
    {"wood", "default:wood"},
    {"mese", "default:mese"},
    {"cloud", "default:cloud"},
    {"water_flowing", "default:water_flowing"},
    {"water_source", "default:water_source"},
    {"lava_flowing", "default:lava_flowing"},
    {"lava_source", "default:lava_source"},
    {"torch", "default:torch"},
    {"sign_wall", "default:sign_wall_wood"},
    {"furnace", "default:furnace"},
    {"chest", "default:chest"},
    {"locked_chest", "default:chest_locked"},
    {"cobble", "default:cobble"},
    {"mossycobble", "default:mossycobble"},
    {"steelblock", "default:steelblock"},
    {"sapling", "default:sapling"},
    {"apple", "default:apple"},
    // Old tool names.
    {"WPick", "default:pick_wood"},
    {"STPick", "default:pick_stone"},
    {"SteelPick", "default:pick_steel"},
    {"MesePick", "default:pick_mese"},
    {"WShovel", "default:shovel_wood"},
    {"STShovel", "default:shovel_stone"},
    {"SteelShovel", "default:shovel_steel"},
    {"WAxe", "default:axe_wood"},
    {"STAxe", "default:axe_stone"},
    {"SteelAxe", "default:axe_steel"},
    {"WSword", "default:sword_wood"},
    {"STSword", "default:sword_stone"},
    {"SteelSword", "default:sword_steel"},
    // Old craft-item names.
    {"Stick", "default:stick"},
    {"paper", "default:paper"},
    {"book", "default:book"},
    {"lump_of_coal", "default:coal_lump"},
    {"lump_of_iron", "default:iron_lump"},
    {"lump_of_clay", "default:clay_lump"},
    {"steel_ingot", "default:steel_ingot"},
    {"clay_brick", "default:clay_brick"},
    {"snow", "default:snow"},
    // Corrected "default:" names.
    {"default:mese_block", "default:mese"},
    {"default:pinetree", "default:pine_tree"},
    {"default:pinewood", "default:pine_wood"},
    {"default:ladder", "default:ladder_wood"},
    {"default:sign_wall", "default:sign_wall_wood"},
};

// Items this game does not have, in place of which worlds and inventories get one it has.
constexpr Alias kMissingItems[] = {
    {"default:bedrock", "default:stone"},
    {"default:grass", "default:grass_1"},
    {"default:reeds", "default:papyrus"},
    {"flowers:tulip_red", "flowers:tulip"},
    {"flowers:tulip_pink", "flowers:tulip"},
    {"flowers:tulip_orange", "flowers:tulip"},
    {"flowers:tulip_white", "flowers:tulip"},
    {"flowers:paeonia", "flowers:dandelion_yellow"},
    {"flowers:oxeye_daisy", "flowers:geranium"},
    {"flowers:houstonia", "flowers:viola"},
    {"flowers:blue_orchid", "flowers:rose"},
    {"flowers:allium", "flowers:dandelion_white"},
    {"farming:carrot", "default:dirt"},
    {"farming:potato", "flowers:dandelion_yellow"},
    {"farming:melon", "flowers:dandelion_yellow"},
    {"farming:pumpkin_face", "flowers:dandelion_yellow"},
};
// clang-format on

template <size_t N>
void register_all(kel::EngineApi& api, const Alias (&aliases)[N]) {
  for (const auto& [alias, item] : aliases) api.register_alias(alias, item);
}

}  // namespace

void load_aliases(kel::EngineApi& api) { register_all(api, kOldNames); }

void load_missing_item_aliases(kel::EngineApi& api) { register_all(api, kMissingItems); }

}  // namespace mods::default_
