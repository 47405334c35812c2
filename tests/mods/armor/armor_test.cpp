// Worn armour: the configuration reader, the summation, the wear and cancel of damage, the
// death handover and the kill command.
#include <fstream>

#include "mods/armor/armor/table.hpp"
#include "tests/mods/gear_world.hpp"

namespace kel::test {
namespace {

using mods::armor::ArmorValues;

// Puts armour on a test player and checks what the mod makes of it: summed values, armour groups,
// textures, wear, and where the pieces go at death. Worn pieces are held twice, in the player's
// own "armor" list and in a detached inventory named after the player, so wear() fills both and
// then asks for a new summation. The tests change hit points with set_hp, which sets off damage
// and death handling, and read the outcome through values() and group(). The handover at death is
// delayed, so time must run, or the shutdown callbacks be called, before bones or drops are
// checked.
class ArmorTest : public GearWorld {
 protected:
  mods::armor::Table& armor() { return mods::armor::table(api()); }
  // Replaces the whole outfit: the loop covers six slots, so slots beyond the given pieces are
  // emptied and nothing stays on from an earlier call. An empty string leaves a gap at that slot.
  // Without a player given it dresses p1, the one values() and group() read.
  void wear(std::vector<std::string> pieces, Player* who = nullptr) {
    who = who ? who : player;
    for (size_t i = 0; i < 6; ++i) {
      const ItemStack s =
          i < pieces.size() ? ItemStack::parse(pieces[i], &api().items) : ItemStack();
      who->inventory().set_stack("armor", i, s);
      api().get_detached_inventory(who->name() + "_armor")->set_stack("armor", i, s);
    }
    // Setting the stacks alone does not refresh the sums; this call has to come after both lists
    // are filled.
    armor().set_player_armor(who);
  }
  const ArmorValues& values() { return armor().def.at("p1"); }
  // An absent group gives -9999, so it cannot be mistaken for a group whose value is 0.
  double group(const std::string& g) {
    const auto& a = player->get_armor_groups();
    const auto it = a.find(g);
    return it == a.end() ? -9999 : it->second;
  }
};

TEST_F(ArmorTest, TheConfigurationIsReadAsPlainData) {
  mods::armor::Config c;
  std::vector<std::string> reports;
  mods::armor::apply_config_text(
      c,
      "ARMOR_INIT_DELAY = 2.5  -- a comment\n"
      "# a comment line\n"
      "ARMOR_DROP = false\n"
      "ARMOR_MATERIALS = {steel = \"default:steel_ingot\", gold = 'default:gold_ingot'}\n"
      "ARMOR_FIRE_NODES = {{\"default:lava_source\", 5, 8}, {\"fire:basic_flame\", 3, 4}}\n"
      "ARMOR_LEVEL_MULTIPLIER = os.execute('rm -rf /')\n"
      "ARMOR_FIRE_PROTECT = yes\n"
      "ARMOR_UNKNOWN = 1\n"
      "ARMOR_HEAL_MULTIPLIER = 2 3\n"
      "nonsense\n",
      [&](int line, const std::string& why) {
        reports.push_back(std::to_string(line) + " " + why);
      });
  EXPECT_EQ(c.ARMOR_INIT_DELAY, 2.5);
  EXPECT_FALSE(c.ARMOR_DROP);
  EXPECT_EQ(c.ARMOR_MATERIALS,
            (std::vector<std::pair<std::string, std::string>>{{"steel", "default:steel_ingot"},
                                                              {"gold", "default:gold_ingot"}}));
  EXPECT_EQ(c.ARMOR_FIRE_NODES, (std::vector<mods::armor::FireNode>{{"default:lava_source", 5, 8},
                                                                    {"fire:basic_flame", 3, 4}}));
  EXPECT_EQ(c.ARMOR_LEVEL_MULTIPLIER, 1);
  EXPECT_FALSE(c.ARMOR_FIRE_PROTECT);
  // "2 3" is refused as a whole; the leading 2 is not taken.
  EXPECT_EQ(c.ARMOR_HEAL_MULTIPLIER, 1);
  ASSERT_EQ(reports.size(), 5u);
  EXPECT_EQ(reports[0].substr(0, 2), "6 ");
  EXPECT_EQ(reports[4], "10 expected NAME = VALUE");
}

TEST_F(ArmorTest, TheWorldsFileOverridesTheDefaultsAndTheAbsentMaterialsGo) {
  {
    std::ofstream f(w.file("armor.conf"));
    f << "ARMOR_DROP = false\nARMOR_FIRE_PROTECT = true\nARMOR_BONES_DELAY = 3\n";
  }
  // The inner block has closed the stream by now, so the file is complete on disk before the mods
  // load again and read it.
  w.restart();
  mods::register_catalogue(api().mods);
  api().mods.load_all(api());
  EXPECT_FALSE(armor().config.ARMOR_DROP);
  EXPECT_TRUE(armor().config.ARMOR_FIRE_PROTECT);
  EXPECT_EQ(armor().config.ARMOR_BONES_DELAY, 3);
  EXPECT_FALSE(armor().drop_armor);
  EXPECT_EQ(def("default:lava_source").node.damage_per_second, 0);
  std::vector<std::string> keys;
  // Only the keys are compared, in the order the configuration holds them.
  for (const auto& [k, item] : armor().config.ARMOR_MATERIALS) keys.push_back(k);
  EXPECT_EQ(keys,
            (std::vector<std::string>{"wood", "cactus", "steel", "bronze", "diamond", "gold"}));
}

TEST_F(ArmorTest, SummationOfTheWornPieces) {
  wear({});
  // Bare skin is exactly one group: "level" and "radiation" are missing, not present with 0.
  EXPECT_EQ(player->get_armor_groups(), (ArmorGroups{{"fleshy", 100}}));
  EXPECT_EQ(armor().textures.at("p1").armor, "armor_trans.png");
  EXPECT_EQ(armor().textures.at("p1").preview, "character_preview.png");
  EXPECT_EQ(player->get_physics_override().speed, 1);

  wear({"metal_armor:helmet_lead", "metal_armor:chestplate_lead", "metal_armor:leggings_lead",
        "metal_armor:boots_lead"});
  EXPECT_DOUBLE_EQ(values().level, 36.63);  // 37 x 0.9 (shields) x 1.1 (a full set)
  // The group is the level divided by 20, rounded down: 36.63 / 20 = 1.83 gives 1, and the admin
  // set below gives 3960 / 20 = 198.
  EXPECT_EQ(group("level"), 1);
  EXPECT_DOUBLE_EQ(group("fleshy"), 100 - 36.63);
  EXPECT_EQ(group("radiation"), 41);
  EXPECT_EQ(armor().textures.at("p1").armor,
            "metal_armor_helmet_lead.png^metal_armor_chestplate_lead.png^"
            "metal_armor_leggings_lead.png^metal_armor_boots_lead.png");

  wear({"armor:helmet_admin", "armor:chestplate_admin", "armor:leggings_admin",
        "armor:boots_admin"});
  EXPECT_DOUBLE_EQ(values().level, 3960);
  EXPECT_EQ(group("level"), 198);
  // Nothing clamps the group at zero: 100 - 3960 = -3860.
  EXPECT_DOUBLE_EQ(group("fleshy"), -3860);

  wear({"hazmat_suit:suit_hazmat"});
  // One suit fills four elements by itself, as the count of 4 shows, so it earns the full set
  // bonus: 32 x 0.9 x 1.1 = 31.68.
  EXPECT_DOUBLE_EQ(values().level, 31.68);
  EXPECT_EQ(values().heal, 20);
  EXPECT_EQ(values().fire, 4);
  EXPECT_EQ(values().water, 4);
  EXPECT_EQ(values().radiation, 48);
  EXPECT_EQ(values().count, 4);

  // The first piece fixes the material; a second piece for a taken element counts nothing.
  wear({"metal_armor:helmet_brass", "metal_armor:helmet_lead", "metal_armor:chestplate_lead",
        "metal_armor:leggings_lead", "metal_armor:boots_lead"});
  // Brass came first, so the three lead pieces still add their levels but do not complete a set:
  // 38 x 0.9 = 34.2, without the factor 1.1. The lead helmet in the second slot adds nothing.
  EXPECT_DOUBLE_EQ(values().level, (9 + 12 + 11 + 6) * 0.9);
  wear({"metal_armor:helmet_lead", "metal_armor:chestplate_lead", "metal_armor:leggings_lead",
        "metal_armor:boots_lead", "", "metal_armor:helmet_brass"});
  EXPECT_DOUBLE_EQ(values().level, 36.63);
  // A stack of two counts for nothing; a component item is no piece.
  wear({"", "hazmat_suit:helmet_hazmat"});
  // Only the player's own list gets the pair of helmets, since that is the list the summation
  // reads.
  player->inventory().set_stack("armor", 0, ItemStack("armor:helmet_steel", 2));
  armor().set_player_armor(player);
  EXPECT_EQ(values().count, 0);
}

TEST_F(ArmorTest, DamageWearsThePiecesAndHealMayCancelIt) {
  w.set("bones_mode", "keep");  // the pieces stay worn through the deaths below
  wear({"armor:helmet_steel", "armor:chestplate_steel"});
  player->set_hp(15);
  EXPECT_EQ(player->get_hp(), 15);
  EXPECT_EQ(player->inventory().get_stack("armor", 0).wear, 500);
  EXPECT_EQ(api().get_detached_inventory("p1_armor")->get_stack("armor", 1).wear, 500);
  // The state is the sum of the wear on the worn pieces: 500 + 500.
  EXPECT_EQ(values().state, 1000);
  EXPECT_EQ(values().count, 2);
  player->set_hp(20);
  player->set_hp(20 - 100);  // -100 still wears
  EXPECT_EQ(player->inventory().get_stack("armor", 0).wear, 1000);
  ASSERT_TRUE(client_respawn(api(), "p1").ok);
  // 101 is the first amount past the limit: the hit of 100 above raised the wear from 500 to 1000,
  // and this one leaves it there.
  player->set_hp(20 - 101);  // an instant kill wears nothing
  EXPECT_EQ(player->inventory().get_stack("armor", 0).wear, 1000);
  ASSERT_TRUE(client_respawn(api(), "p1").ok);

  // Admin armour cancels every damage of 100 or less and never wears.
  wear({"armor:helmet_admin", "armor:chestplate_admin", "armor:leggings_admin",
        "armor:boots_admin"});
  // The hits run from 1 to 10 points, twice over. Because the previous hit was cancelled, hit
  // points are back at 20 each time and the damage is 1 + i % 10.
  for (int i = 0; i < 20; ++i) player->set_hp(20 - 1 - i % 10);
  EXPECT_EQ(player->get_hp(), 20);
  EXPECT_EQ(player->inventory().get_stack("armor", 0).wear, 0);
}

TEST_F(ArmorTest, APieceThatWearsOutIsGoneWithAMessage) {
  ItemStack worn("armor:boots_steel");
  // One hit adds 500 and 65135 + 500 = 65635 exceeds the maximum wear of 65535, so the next hit
  // destroys the boots.
  worn.wear = 65535 - 400;
  player->inventory().set_stack("armor", 3, worn);
  api().get_detached_inventory("p1_armor")->set_stack("armor", 3, worn);
  armor().set_player_armor(player);
  EXPECT_EQ(values().level, 10 * 0.9);
  player->set_hp(18);
  EXPECT_TRUE(player->inventory().get_stack("armor", 3).empty());
  EXPECT_EQ(chat_of("p1").back(), "Your Steel Boots got destroyed!");
  EXPECT_EQ(values().level, 0);
  EXPECT_EQ(player->get_armor_groups(), (ArmorGroups{{"fleshy", 100}}));
}

TEST_F(ArmorTest, TheArmourGoesIntoTheDeadPlayersBones) {
  player->set_pos({0, 1, 0});
  wear({"armor:helmet_steel", "armor:boots_steel"});
  player->inventory().set_stack("main", 0, ItemStack("default:dirt", 3));
  player->set_hp(0);
  // The pieces leave the player at the moment of death, while the bones receive them only after
  // the delay that run(1) covers.
  EXPECT_TRUE(player->inventory().is_empty("armor"));
  EXPECT_EQ(player->get_armor_groups(), (ArmorGroups{{"fleshy", 100}}));
  run(1);
  const auto bones = api().map.get_meta({0, 1, 0})->inventory().get_list("main");
  // The dirt is what makes bones appear at all; the armour is added behind it in slot order.
  EXPECT_EQ(bones[0].name, "default:dirt");
  EXPECT_EQ(bones[1].name, "armor:helmet_steel");
  EXPECT_EQ(bones[2].name, "armor:boots_steel");
}

TEST_F(ArmorTest, ArmourWithNoBonesToTakeItDropsOrStays) {
  // Nothing else carried: no bones, the pieces lie where the player died.
  wear({"armor:helmet_steel"});
  player->set_hp(0);
  run(1);
  EXPECT_EQ(count_log(LogLevel::warning, "Failed to add armor to bones node."), 1u);
  std::vector<std::string> dropped;
  for (Object* o : api().objects.all())
    if (const auto* e = o->entity_as<builtin::game::ItemEntity>()) dropped.push_back(e->itemstring);
  // The text reads name, count, wear. Falling from 20 to 0 is damage of 20, below the limit of
  // 100, so it cost the usual 500.
  EXPECT_EQ(dropped, (std::vector<std::string>{"armor:helmet_steel 1 500"}));  // the death wore it
  // Where the player keeps the inventory, the pieces stay worn.
  ASSERT_TRUE(client_respawn(api(), "p1").ok);
  w.set("bones_mode", "keep");
  wear({"armor:helmet_steel"});
  player->set_hp(0);
  run(1);
  EXPECT_EQ(player->inventory().get_stack("armor", 0).name, "armor:helmet_steel");
}

TEST_F(ArmorTest, DeathReadsThePlayersOwnListAndShutdownCompletesTheHandover) {
  wear({"armor:helmet_steel"});
  // The shown copy differs from the authoritative list.
  api().get_detached_inventory("p1_armor")->set_stack("armor", 2, ItemStack("armor:boots_gold"));
  player->set_hp(0);
  // No time has passed since the death, so the handover is still pending and the shutdown
  // callbacks have to finish it at once.
  api().run_shutdown_callbacks();
  std::vector<std::string> dropped;
  for (Object* o : api().objects.all())
    if (const auto* e = o->entity_as<builtin::game::ItemEntity>()) dropped.push_back(e->itemstring);
  // Had the detached copy been read, the gold boots would lie here too.
  EXPECT_EQ(dropped, (std::vector<std::string>{"armor:helmet_steel 1 500"}));
  EXPECT_TRUE(api().get_detached_inventory("p1_armor")->is_empty("armor"));
  run(2);  // the delayed call finds nothing left to do
  // Still one warning: a second handover would have logged another.
  EXPECT_EQ(count_log(LogLevel::warning, "Failed to add armor to bones node."), 1u);
}

TEST_F(ArmorTest, AStoredListLongerThanSixGivesItsTailToMain) {
  Inventory& inv = player->inventory();
  // Slot 7 lies beyond the six slots the mod uses, so joining again has to cut the list and move
  // the boots to "main".
  inv.set_size("armor", 8);
  inv.set_stack("armor", 7, ItemStack("armor:boots_gold"));
  api().leave_player("p1");
  ASSERT_TRUE(api().save_world());
  w.restart();
  mods::register_catalogue(api().mods);
  api().mods.load_all(api());
  ASSERT_TRUE(w.join("p1").ok);
  // The restart replaced the runtime, so the player must be fetched again before the fixture's
  // helpers use it.
  player = api().get_player_by_name("p1");
  EXPECT_EQ(player->inventory().get_size("armor"), 6u);
  EXPECT_EQ(count_in_main("armor:boots_gold"), 1);
}

TEST_F(ArmorTest, KillTakesTheCallerOnlyAndWearsNothing) {
  wear({"armor:helmet_steel"});
  // The name after the command is ignored: p1, who typed it, dies.
  w.chat("p1", "/kill p2");
  EXPECT_EQ(player->get_hp(), 0);
  EXPECT_EQ(other->get_hp(), 20);
  run(1);
  EXPECT_EQ(count_log(LogLevel::warning, "Failed to add armor to bones node."), 1u);
}

TEST_F(ArmorTest, AdminPiecesStayWhenDroppedAndHaveTheirAliases) {
  ASSERT_TRUE(api().items.get("adminboots"));
  EXPECT_EQ(api().items.get("adminboots")->name, "armor:boots_admin");
  wield("armor:boots_admin");
  client_drop(api(), "p1");
  // The drop is refused by leaving the piece in the hand, so the object count below also has to
  // stay unchanged.
  EXPECT_EQ(wielded(), "armor:boots_admin");
  EXPECT_EQ(api().objects.size(), 2u);  // the two players, no dropped item
}

TEST_F(ArmorTest, WaterProtectionKeepsTheBreath) {
  wear({"armor:helmet_admin"});
  player->set_breath(3);
  run(1);
  EXPECT_GE(player->get_breath(), 10);
}

}  // namespace
}  // namespace kel::test
