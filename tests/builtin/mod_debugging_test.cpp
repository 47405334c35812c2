/*
 * Checks the recipe checker that mod debugging turns on, and the helper that strips an item string
 * down to its name. The fixture switches the setting on, starts the runtime and registers two
 * nodes and two aliases as mod "m". Tests then register recipes, which take effect at once, and
 * step the world, since the names are checked on the first step. The reports are read from the
 * error log and the printed lines.
 */
#include "builtin/game/mod_debugging.hpp"

#include <gtest/gtest.h>

#include "tests/support/test_world.hpp"

namespace {

using builtin::game::strip_name;
using kel::CraftRecipe;
using kel::CraftType;
using kel::LogLevel;
using kel::test::TestWorld;
using Rows = std::vector<std::vector<std::string>>;

TEST(StripName, Table) {
  // One leading colon, quotes and a trailing count are dropped. Just one colon goes, so "::a"
  // keeps the second; blank text comes back unchanged and an absent name stays absent.
  const std::pair<std::optional<std::string>, std::optional<std::string>> cases[] = {
      {"farming:straw 3", "farming:straw"},
      {":default:stone", "default:stone"},
      {"\"a\":b", "a:b"},
      {"  x y", "x"},
      {"", ""},
      {"   ", "   "},
      {"::a", ":a"},
      {std::nullopt, std::nullopt},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(strip_name(in), out) << in.value_or("<absent>");
}

class RecipeChecker : public ::testing::Test {
 protected:
  void SetUp() override {
    // Set before init so that the checker is in place when the mod's registrations begin.
    w.set("mod_debugging", "true");
    // The runtime's own registrations are not watched.
    w.api().register_craft(CraftRecipe{.output = "early:x", .recipe = Rows{{"early:y"}}});
    w.init();
    w.api().mods.with_current("m", [&] {
      kel::ItemDef a;
      // Node m:a is in g1 and g2, m:b in g1 alone. The group tests rest on this difference.
      a.groups = {{"g1", 1}, {"g2", 1}};
      w.api().register_node("m:a", a);
      kel::ItemDef b;
      b.groups = {{"g1", 1}};
      w.api().register_node("m:b", b);
      w.api().register_alias("m:alias", "m:b");
      // An alias of an alias: m:alias2 leads to m:alias, and that one to m:b.
      w.api().register_alias("m:alias2", "m:alias");
    });
  }
  void craft(CraftRecipe r) {
    // Registers under the name "m", which the printed lines report as the source of a recipe.
    w.api().mods.with_current("m", [&] { w.api().register_craft(std::move(r)); });
  }
  std::vector<std::string> errors() {
    std::vector<std::string> out;
    for (const auto& l : w.logs())
      if (l.level == LogLevel::error) out.push_back(l.text);
    return out;
  }
  TestWorld w;
};

TEST_F(RecipeChecker, LogsNamesNobodyRegistered) {
  EXPECT_TRUE(w.logged(LogLevel::action, "Mod debugging enabled"));
  craft({.output = "m:a 2", .recipe = Rows{{"m:b", ""}, {"", "group:g1,group:g2"}}});
  craft({.output = "m:alias", .recipe = Rows{{"group:g2"}}});
  // The leading colon is stripped first. The name then resolves to m:alias, which is itself an
  // alias and no registered item, so it is reported.
  craft({.output = ":m:alias2", .recipe = Rows{{"m:a"}}});
  craft({.output = "m:a", .recipe = Rows{{"group:nosuch"}}});
  craft({.type = CraftType::shapeless,
         .output = "m:a",
         .recipe = std::vector<std::string>{"m:b", "x:gone"}});
  craft({.type = CraftType::cooking, .output = "m:b", .recipe = std::string("m:missing")});
  craft({.output = "m:b"});  // shaped without rows
  // Fuel recipes are not reported, even with an unknown item.
  craft({.type = CraftType::fuel, .recipe = std::string("x:gone"), .burntime = 3});
  // Eight from this test and the early one from the fixture.
  EXPECT_EQ(w.api().crafts.recipes().size(), 9u);  // every registration took effect
  EXPECT_TRUE(errors().empty());                   // checked on the first step

  w.api().step(0.1);
  EXPECT_EQ(errors(), (std::vector<std::string>{
                          "missing item m:alias in recipe for m:alias2",
                          "missing item group:nosuch in recipe for m:a",
                          "missing item x:gone in recipe for m:a",
                          "missing item m:missing in recipe for m:b",
                          "nil in recipe for m:b",
                      }));
  // Numbering starts with the mod's first recipe and leaves out the early one, so the doubtful
  // output alias is #3 and the recipe without rows #7.
  EXPECT_EQ(w.out().prints,
            (std::vector<std::string>{
                "recipe #3 registered by mod \"m\"", "recipe #4 registered by mod \"m\"",
                "recipe #5 registered by mod \"m\"", "recipe #6 registered by mod \"m\"",
                "recipe #7 registered by mod \"m\""}));
  w.api().step(0.1);
  EXPECT_EQ(errors().size(), 5u);  // once
}

TEST_F(RecipeChecker, GroupsMustMeetInOneItem) {
  // Accepted because m:a has both groups; the second group may come without its own prefix. In the
  // next recipe g3 belongs to no item, so the whole ingredient is reported.
  craft({.output = "m:a", .recipe = Rows{{"group:g2,g1"}}});
  craft({.output = "m:a", .recipe = Rows{{"group:g2,group:g3"}}});
  w.api().step(0.1);
  EXPECT_EQ(errors(), std::vector<std::string>{"missing item group:g2,group:g3 in recipe for m:a"});
}

}  // namespace
