// The test mod: kept out unless enabled, and its kinds behave as the scenarios expect.
#include <gtest/gtest.h>

#include "mods/catalogue.hpp"
#include "platform/api/client_actions.hpp"
#include "tests/support/test_world.hpp"

namespace kel::test {
namespace {

// The fixture registers the catalogue but loads nothing, so each test decides which mods come in
// and by which route.
class TestnodesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    w.init();
    mods::register_catalogue(w.api().mods);
  }
  EngineApi& api() { return w.api(); }
  TestWorld w;
};

TEST_F(TestnodesTest, LoadsOnlyWhenEnabledOrNamed) {
  struct Case {
    // An absent list leaves the choice to the predicate. A list that names the mod loads it even
    // where the predicate says no, as the third case shows.
    std::optional<std::vector<std::string>> only;
    bool enable;
    bool loaded;
  };
  const std::vector<Case> cases = {{std::nullopt, false, false},
                                   {std::nullopt, true, true},
                                   {std::vector<std::string>{"testnodes"}, false, true}};
  for (const auto& c : cases) {
    // A world per case keeps a mod loaded in one case from being known in the next.
    TestWorld fresh;
    fresh.init();
    mods::register_catalogue(fresh.api().mods);
    fresh.api().mods.load_all(fresh.api(), c.only, [&](const std::string& mod) {
      return c.enable && mod == "testnodes";
    });
    EXPECT_EQ(fresh.api().items.is_known("testnodes:stone"), c.loaded);
  }
}

TEST_F(TestnodesTest, KindsBehaveAsTheScenariosExpect) {
  api().mods.load_all(api(), std::vector<std::string>{"testnodes"});
  api().map.emerge_area({-16, -16, -16}, {15, 15, 15});
  ASSERT_TRUE(w.join("p1").ok);
  Player& p = *api().get_player_by_name("p1");
  p.set_pos({0, 1, -3});
  Inventory& inv = p.inventory();
  const auto give = [&](const std::string& s) {
    p.set_wielded_item(ItemStack::parse(s, &api().items));
  };

  api().map.set_node({0, 0, 0}, {"testnodes:stone"});
  give("testnodes:pick");
  EXPECT_TRUE(client_dig(api(), "p1", {0, 0, 0}).ok);
  EXPECT_EQ(inv.get_stack("main", 1).to_string(), "testnodes:cobble");
  // The pick stays in hand and gains wear, while the cobble lands in another slot of the
  // inventory.
  EXPECT_GT(p.get_wielded_item().wear, 0);

  api().map.set_node({0, 0, 0}, {"testnodes:button"});
  // Stone in hand makes the click meaningful: had it fallen through to placing, (0,1,0) would hold
  // stone instead of air.
  give("testnodes:stone");
  EXPECT_TRUE(client_rightclick(api(), "p1", PointedThing::node({0, 0, 0}, {0, 1, 0})).ok);
  EXPECT_EQ(api().map.get_node({0, 0, 0}).param2, 1);
  EXPECT_EQ(w.received("p1").back(), "Test button on");
  EXPECT_EQ(api().map.get_node({0, 1, 0}).name, "air");

  p.set_hp(10);
  give("testnodes:apple");
  EXPECT_TRUE(client_use(api(), "p1", PointedThing{}).ok);
  // One apple adds 2 hit points, 10 to 12, and since it was the only one the core takes its place
  // in the hand.
  EXPECT_EQ(p.get_hp(), 12);
  EXPECT_EQ(p.get_wielded_item().to_string(), "testnodes:apple_core");

  // The remaining checks read definitions only, so nothing has to be placed in the map for them.
  const ItemDef* pick = api().items.get("testnodes:pick");
  EXPECT_EQ(pick->stack_max, 1);
  EXPECT_EQ(api().items.get_item_group("testnodes:sand", "falling_node"), 1);
  EXPECT_EQ(api().items.get("testnodes:torch")->node.paramtype2, "wallmounted");
  EXPECT_EQ(api().items.get("testnodes:facedir")->node.paramtype2, "facedir");
  EXPECT_TRUE(api().items.get("testnodes:snow")->node.buildable_to);
}

}  // namespace
}  // namespace kel::test
