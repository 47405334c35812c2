// Potion effects and kinds: timed movement effects, health and breath ticks, the "effect"
// command, the 42 potions and their recipes.
#include "mods/potions/table.hpp"
#include "tests/mods/gear_world.hpp"

namespace kel::test {
namespace {

// Drinks potions through the ordinary item-use path, lets simulated time pass and checks what is
// left on the player, in the mod's own table and in chat. Strengths show up in two places that
// must agree: the player's physics override and the per-player record that "/effect" prints. Time
// is the hidden input, since an effect ends or ticks when run() is called, so a test that checks
// two effects in a row has to let the first one expire. The last tests need no drinking and look
// at node definitions and crafting.
class PotionsTest : public GearWorld {
 protected:
  // The hand gets two items so that one is left to count after drinking. The assertion inside ends
  // just this helper when it fails, not the calling test, so the later checks of that test still
  // run.
  void drink(const std::string& potion, Player* who = nullptr) {
    who = who ? who : player;
    who->set_wielded_item(ItemStack(potion, 2));
    ASSERT_TRUE(use(who->name())) << potion;
    EXPECT_EQ(who->get_wielded_item().count, 1) << "one item is drunk";
  }
  double speed() { return player->get_physics_override().speed; }
  // The chat is emptied first so that the reply stands alone, which also drops every earlier
  // message to p1. A test that wants to see a drink or wear-off message must read it before
  // calling this.
  std::string effect_lines() {
    clear_chat("p1");
    w.chat("p1", "/effect");
    return join(chat_of("p1"), "|");
  }
};

TEST_F(PotionsTest, MovementPotionsStackAndEachWearsOffOnItsOwnTime) {
  drink("potions:speed_add1");
  EXPECT_EQ(speed(), 2);
  EXPECT_EQ(chat_of("p1").back(), "You are under the effects of the Speed potion.");
  // The drinks are 100 apart and each lasts 300. The first therefore ends at 300 and takes the
  // speed from 3 to 2, and the second ends at 400 and takes it back to 1. A timer shared by both
  // would fail here.
  run(100);
  drink("potions:speed_add1");
  EXPECT_EQ(speed(), 3);
  run(200);
  EXPECT_EQ(speed(), 2);
  EXPECT_EQ(chat_of("p1").back(), "The effects of the Speed potion have worn off.");
  run(100);
  EXPECT_EQ(speed(), 1);
  // The record must return to its base as well as the physics, because the next drink builds on
  // that total.
  EXPECT_EQ(mods::potions::table(api()).players.at("p1")->speed, 1);
}

// Each strength is an offset from the base factor 1: speed_sub3 gives 1 - 3 = -2 and jumping_add3
// gives 1 + 1.5 = 2.5. Anti-gravity runs the other way, so its "add" lowers gravity to 0.7 and its
// "sub" raises it to 1.3.
TEST_F(PotionsTest, StrengthsAndReverseVariantsSetTheFactors) {
  const struct {
    const char* potion;
    // A pointer to member lets one loop read whichever of the three factors the potion changes.
    double PhysicsOverride::*field;
    double value;
  } cases[] = {
      {"potions:speed_sub1", &PhysicsOverride::speed, 0},
      {"potions:speed_sub2", &PhysicsOverride::speed, -1},
      {"potions:speed_sub3", &PhysicsOverride::speed, -2},
      {"potions:jumping_sub2", &PhysicsOverride::jump, 0},
      {"potions:jumping_add3", &PhysicsOverride::jump, 2.5},
      {"potions:antigravity_add3", &PhysicsOverride::gravity, 0.7},
      {"potions:antigravity_sub3", &PhysicsOverride::gravity, 1.3},
  };
  for (const auto& c : cases) {
    drink(c.potion);
    EXPECT_DOUBLE_EQ(player->get_physics_override().*c.field, c.value) << c.potion;
    // Waiting out the full 300 brings the factor back to 1, without which a second speed potion
    // would stack on the one before it.
    run(300);
    EXPECT_DOUBLE_EQ(player->get_physics_override().*c.field, 1) << c.potion;
  }
}

TEST_F(PotionsTest, HealthTicksClampAndSkipADeadPlayer) {
  player->set_hp(5);
  drink("potions:ouhealth_add1");
  run(1);
  // The potion would lift 5 above the maximum, so the result stops at 20. The next one stops at 0
  // in the same way and leaves the player dead, which is why a respawn has to follow.
  EXPECT_EQ(player->get_hp(), 20);
  drink("potions:ouhealth_sub2");
  run(1);
  EXPECT_EQ(player->get_hp(), 0);
  // Ticks of a health potion drunk before dying wait for no one: the dead stay dead.
  ASSERT_TRUE(client_respawn(api(), "p1").ok);
  // The respawn is followed by a fixed low value so that single ticks can be counted: 2 + 3 = 5
  // after the first.
  player->set_hp(2);
  drink("potions:health_add1");
  run(0.5, 0.5);
  EXPECT_EQ(player->get_hp(), 5);  // the first tick at once
  player->set_hp(0);
  run(5);
  EXPECT_EQ(player->get_hp(), 0);
  ASSERT_TRUE(client_respawn(api(), "p1").ok);
  player->set_hp(1);
  run(3);
  // Starting from 1, three ticks of 3 give 10. Ticks that fell due while the player was dead are
  // skipped and are not made up later.
  EXPECT_EQ(player->get_hp(), 10);  // still ticking after the respawn, 3 a second
  run(60);
  EXPECT_EQ(player->get_hp(), 20);
}

TEST_F(PotionsTest, BreathTicksAndTheAirTotal) {
  player->set_breath(1);
  drink("potions:air_add2");
  EXPECT_NE(effect_lines().find("air=120"), std::string::npos);
  run(0.5, 0.5);
  EXPECT_EQ(player->get_breath(), 4);  // the first tick at once
  run(121);
  // After the potion has run out the breath stands at its cap of 11, and the air total is back at
  // 0.
  EXPECT_EQ(player->get_breath(), 11);
  EXPECT_NE(effect_lines().find("air=0"), std::string::npos);
  // The instant kind changes the breath without entering the air total, so the command still
  // prints 0 straight after the drink.
  drink("potions:ouair_sub3");
  EXPECT_NE(effect_lines().find("air=0"), std::string::npos);
  run(0.5, 0.5);
  EXPECT_EQ(player->get_breath(), 1);
}

TEST_F(PotionsTest, ARejoinStartsAfreshAndTheOldWearOffLeavesTheNewRecord) {
  drink("potions:speed_add2");
  EXPECT_EQ(speed(), 3);
  api().leave_player("p1");
  run(10);
  ASSERT_TRUE(w.join("p1").ok);
  // Joining again makes a new player object, so the pointer the fixture holds must be fetched anew
  // before anything uses it.
  player = api().get_player_by_name("p1");
  EXPECT_EQ(mods::potions::table(api()).players.at("p1")->speed, 1);
  clear_chat("p1");
  // The timer of the drink before leaving fires in this stretch. Taking its 2 off the new record
  // would give -1, but the total must stay at 1, while the message still reaches the player.
  run(300);
  EXPECT_EQ(mods::potions::table(api()).players.at("p1")->speed, 1);
  EXPECT_EQ(chat_of("p1"),
            (std::vector<std::string>{"The effects of the Speed potion have worn off."}));
}

TEST_F(PotionsTest, TheEffectCommandListsTheTotals) {
  EXPECT_EQ(effect_lines(), "effects:|speed=1|jump=1|gravity=1|tnt=0|air=0");
  drink("potions:antigravity_sub1");
  EXPECT_EQ(effect_lines(), "effects:|speed=1|jump=1|gravity=1.1|tnt=0|air=0");
  // Without a record the command prints its heading alone and must not fail on the missing entry.
  mods::potions::table(api()).players.erase("p1");
  EXPECT_EQ(effect_lines(), "effects:");
}

// Seven kinds, two directions and three strengths make 7 * 2 * 3 = 42 names, and each is looked up
// in the registry.
TEST_F(PotionsTest, FortyTwoPotionNodes) {
  int n = 0;
  for (const char* prefix :
       {"speed", "antigravity", "jumping", "ouhealth", "health", "ouair", "air"})
    for (const char* v : {"add", "sub"})
      for (int s = 1; s <= 3; ++s) {
        const ItemDef& d = def("potions:" + std::string(prefix) + "_" + v + std::to_string(s));
        EXPECT_EQ(d.node.drawtype, "plantlike");
        EXPECT_EQ(d.group("attached_node"), 1);
        EXPECT_FALSE(d.node.walkable);
        ++n;
      }
  EXPECT_EQ(n, 42);
  const ItemDef& a = def("potions:antigravity_sub3");
  EXPECT_EQ(a.description, "Anti-Gravity Potion (type: sub3)");
  // The picture is layered from bottle, kind and strength. The kind's layer has its own short
  // name, "antigrav" or "jump", which differs from the one in the item name.
  EXPECT_EQ(a.inventory_image, "potions_bottle.png^potions_antigrav.png^potions_sub3.png");
  EXPECT_EQ(def("potions:jumping_add1").node.tiles,
            std::vector<std::string>{"potions_bottle.png^potions_jump.png^potions_add1.png"});
}

TEST_F(PotionsTest, RecipesBrewAndStepAlongTheLadder) {
  // The nine cells are listed row by row. The whole result is returned because one check also
  // needs the items left in the grid.
  const auto craft = [&](std::vector<std::string> cells) {
    CraftGrid g;
    for (const auto& c : cells) g.items.push_back(ItemStack::parse(c, &api().items));
    return api().get_craft_result(g);
  };
  // One dye to the right of a potion moves it a step up, here from sub3 to sub2. The pair sits one
  // column in from the left, so the recipe has to match wherever it fits.
  EXPECT_EQ(craft({"", "potions:speed_sub3", "dye:cyan", "", "", "", "", "", ""}).item.name,
            "potions:speed_sub2");
  // A column of three dyes to the left of the potion moves it a step down.
  EXPECT_EQ(craft({"dye:cyan", "potions:speed_add3", "", "dye:cyan", "", "", "dye:cyan", "", ""})
                .item.name,
            "potions:speed_add2");
  const CraftResult add = craft(
      {"", "bucket:bucket_water", "dye:red", "", "vessels:drinking_glass", "dye:red", "", "", ""});
  EXPECT_EQ(add.item.name, "potions:health_add1");
  // Index 1 is the cell that held the water bucket, and the emptied bucket is left there instead
  // of being used up.
  EXPECT_EQ(add.decremented_input[1].name, "bucket:bucket_empty");
  EXPECT_EQ(craft({"dye:red", "bucket:bucket_water", "", "dye:red", "vessels:drinking_glass", "",
                   "dye:red", "", ""})
                .item.name,
            "potions:health_sub1");
  // No rung above add3 or below sub3, no change of kind, no river water.
  EXPECT_TRUE(craft({"potions:speed_add3", "dye:cyan", "", "", "", "", "", "", ""}).item.empty());
  EXPECT_TRUE(craft({"dye:cyan", "potions:speed_sub3", "", "dye:cyan", "", "", "dye:cyan", "", ""})
                  .item.empty());
  // Red dye belongs to the health potions, so it must not move a speed potion, which takes cyan.
  EXPECT_TRUE(craft({"potions:speed_add1", "dye:red", "", "", "", "", "", "", ""}).item.empty());
  EXPECT_TRUE(craft({"bucket:bucket_river_water", "dye:red", "", "vessels:drinking_glass",
                     "dye:red", "", "", "", ""})
                  .item.empty());
}

}  // namespace
}  // namespace kel::test
