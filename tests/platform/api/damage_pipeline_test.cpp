// The damage road of a player: punches scaled by armour groups, the health-change modifiers
// on every change, clamped hit points and the one death per fall to 0.
#include "platform/api/client_actions.hpp"
#include "tests/support/item_world.hpp"

namespace kel::test {
namespace {

class DamageTest : public ItemWorld {
 protected:
  void SetUp() override {
    ItemWorld::SetUp();
    ASSERT_TRUE(w.join("p2").ok);
    hitter = api().get_player_by_name("p2");
    hitter->set_pos({0, 1, -2});
    ItemDef sword;
    sword.description = "Test sword";
    ToolCapabilities caps;
    caps.full_punch_interval = 0.8;
    caps.damage_groups = {{"fleshy", 6}};
    sword.tool_capabilities = caps;
    api().register_tool("t:sword", sword);
    hitter->set_wielded_item(ItemStack("t:sword"));
  }
  // p2 punches p1 after a full punch interval.
  int punch() {
    api().step(1.0);
    player->set_hp(20);
    EXPECT_TRUE(client_punch_object(api(), "p2", player->id()).ok);
    return 20 - player->get_hp();
  }
  Player* hitter = nullptr;
};

TEST_F(DamageTest, PunchesFollowFractionalAndNegativeArmourGroups) {
  const struct {
    ArmorGroups armor;
    int lost;
  } cases[] = {
      {{{"fleshy", 100}}, 6},
      {{{"fleshy", 63.37}}, 3},                  // 3.8 truncated
      {{{"fleshy", 82}, {"level", 0}}, 4},       // 4.92
      {{{"fleshy", -3860}, {"level", 198}}, 0},  // a hit never heals
      {{{"fleshy", 100}, {"immortal", 1}}, 0},
      {{{"radiation", 50}}, 0},  // no fleshy rating: no damage
  };
  for (const auto& c : cases) {
    player->set_armor_groups(c.armor);
    EXPECT_EQ(punch(), c.lost) << "fleshy " << (c.armor.count("fleshy") ? c.armor.at("fleshy") : 0);
  }
}

TEST_F(DamageTest, ModifiersChainOnEveryChangeAndHitPointsStayInRange) {
  std::vector<std::string> seen;
  api().on_player_hpchange.add("a", [&](const std::string& n, int change, const HpChangeReason& r) {
    seen.push_back("a " + n + " " + std::to_string(change) + " " + r.type);
    return change * 2;
  });
  api().on_player_hpchange.add("b", [&](const std::string&, int change, const HpChangeReason&) {
    seen.push_back("b " + std::to_string(change));
    if (change == 8) throw std::runtime_error("broken modifier");
    return change;
  });
  player->set_hp(17);  // -3, doubled, then passed on
  EXPECT_EQ(player->get_hp(), 14);
  player->set_hp(18);  // +4 doubled to 8: the second modifier raises and leaves it at 8
  EXPECT_EQ(player->get_hp(), 20);  // clamped to hp_max
  EXPECT_EQ(punch(), 12);           // the punch's 6 doubled
  player->set_hp(1);                // -7, doubled: 0, not below
  EXPECT_EQ(player->get_hp(), 0);
  EXPECT_EQ(seen, (std::vector<std::string>{"a p1 -3 set_hp", "b -6", "a p1 4 set_hp", "b 8",
                                            "a p1 -6 punch", "b -12", "a p1 -7 set_hp", "b -14"}));
  EXPECT_EQ(count_log(LogLevel::error, "Runtime error from mod 'b' in callback: broken modifier"),
            1u);
}

TEST_F(DamageTest, ACancellingModifierKeepsTheHitPointsAndTheDeathComesOnce) {
  int deaths = 0;
  bool cancel = true;
  api().on_player_hpchange.add("c", [&](const std::string&, int change, const HpChangeReason&) {
    return cancel ? 0 : change;
  });
  api().on_dieplayer.add("d", [&](const std::string& n) {
    ++deaths;
    // A change while the death is handled neither revives nor kills again.
    api().get_player_by_name(n)->set_hp(0);
    api().get_player_by_name(n)->set_hp(7);
  });
  player->set_hp(0);
  EXPECT_EQ(player->get_hp(), 20);
  cancel = false;
  player->set_hp(0);
  player->set_hp(0);
  EXPECT_EQ(player->get_hp(), 0);
  EXPECT_EQ(deaths, 1);
}

}  // namespace
}  // namespace kel::test
