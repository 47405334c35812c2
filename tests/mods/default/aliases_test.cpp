// Item aliases: every old name resolves, registered items win over aliases, and stored worlds
// and inventories that hold old names load with the current items.
#include "tests/mods/default/base_world.hpp"

namespace kel::test {
namespace {

class AliasesTest : public BaseWorld {};

TEST_F(AliasesTest, OldNamesResolve) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"stone", "default:stone"},
      {"dirt_with_grass_footsteps", "default:dirt_with_grass_footsteps"},
      {"default:dirt_dry_grass", "default:dirt_with_dry_grass"},
      {"wooden_fence", "default:fence_wood"},
      {"ladder", "default:ladder_wood"},
      {"default:ladder", "default:ladder_wood"},
      {"sign_wall", "default:sign_wall_wood"},
      {"default:sign_wall", "default:sign_wall_wood"},
      {"locked_chest", "default:chest_locked"},
      {"lava_source", "default:lava_source"},
      {"apple", "default:apple"},
      {"WPick", "default:pick_wood"},
      {"MesePick", "default:pick_mese"},
      {"SteelSword", "default:sword_steel"},
      {"Stick", "default:stick"},
      {"lump_of_coal", "default:coal_lump"},
      {"lump_of_clay", "default:clay_lump"},
      {"snow", "default:snow"},
      {"default:mese_block", "default:mese"},
      {"default:pinetree", "default:pine_tree"},
      {"default:pinewood", "default:pine_wood"},
      {"default:bedrock", "default:stone"},
      {"default:grass", "default:grass_1"},
      {"default:reeds", "default:papyrus"},
      {"flowers:tulip_white", "flowers:tulip"},
      {"flowers:oxeye_daisy", "flowers:geranium"},
      {"farming:carrot", "default:dirt"},
      {"farming:pumpkin_face", "flowers:dandelion_yellow"},
  };
  for (const auto& [alias, item] : cases) EXPECT_EQ(api().items.resolve_alias(alias), item);
  // With the two river waters and the 28 generator aliases.
  EXPECT_EQ(api().items.aliases().size(), 67u + 16u + 2u + 28u);
}

TEST_F(AliasesTest, EveryAliasOfABaseItemNamesARegisteredItem) {
  // Targets of other mods (flowers) and of later parts of the base world may be missing yet;
  // every other target is an item the base world has.
  const std::set<std::string> later = {"default:bookshelf", "default:furnace", "default:chest",
                                       "default:chest_locked", "default:sign_wall_wood"};
  for (const auto& [alias, target] : api().items.aliases()) {
    if (!target.starts_with("default:") || later.count(target)) continue;
    EXPECT_TRUE(api().items.is_known(alias)) << alias << " -> " << target;
  }
}

TEST_F(AliasesTest, ARegisteredItemWinsOverItsAlias) {
  EXPECT_EQ(api().items.get("farming:carrot"), api().items.get("default:dirt"));
  ItemDef carrot;
  carrot.description = "Carrot";
  api().register_craftitem(":farming:carrot", carrot);
  EXPECT_EQ(api().items.get("farming:carrot")->description, "Carrot");
  api().register_alias("farming:carrot", "default:stone");  // too late: it is an item now
  EXPECT_EQ(api().items.resolve_alias("farming:carrot"), "farming:carrot");
}

TEST_F(AliasesTest, GivingAnOldNameGivesTheItem) {
  w.chat("p1", "/giveme WPick");  // lacks "give": refused
  EXPECT_EQ(count_in_main("default:pick_wood"), 0);
  PrivSet privs = api().get_player_privs("p1");
  privs.insert("give");
  api().get_auth_handler()->set_privileges("p1", privs);
  w.chat("p1", "/giveme STAxe");
  EXPECT_EQ(count_in_main("default:axe_stone"), 1);
  EXPECT_EQ(count_in_main("STAxe"), 0);
}

TEST(AliasesInWorlds, OldNodesAndItemsLoadAsCurrentOnes) {
  TestWorld w;
  // A world written before the base world was there: a bedrock node and an old pick.
  w.init();
  w.api().map.set_node({0, 0, 0}, {"default:bedrock"});
  w.api().map.set_node({1, 0, 0}, {"farming:carrot"});
  ASSERT_TRUE(w.join("p1").ok);
  w.api().get_player_by_name("p1")->inventory().set_stack("main", 0, ItemStack("SteelPick", 1));
  w.api().save_world();
  w.api().leave_player("p1");

  w.api().map.save_modified();
  w.restart();
  mods::register_catalogue(w.api().mods);
  w.api().mods.load_all(w.api(), std::vector<std::string>{"default"});
  w.api().map.emerge_area({0, 0, 0}, {1, 0, 0});
  EXPECT_EQ(w.api().map.get_node({0, 0, 0}).name, "default:stone");
  EXPECT_EQ(w.api().map.get_node({1, 0, 0}).name, "default:dirt");
  ASSERT_TRUE(w.join("p1").ok);
  EXPECT_EQ(w.api().get_player_by_name("p1")->inventory().get_stack("main", 0).name,
            "default:pick_steel");
}

}  // namespace
}  // namespace kel::test
