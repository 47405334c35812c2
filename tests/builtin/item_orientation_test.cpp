/*
 * Checks the conversions between direction vectors and the facedir and wallmounted numbers, the
 * inventory cube texture string, the position of a pointed thing, and the rules that decide what a
 * node drops. The conversions are first called directly, with tables of inputs and expected
 * results; a later test repeats a few values through the engine api. The drop tests share a
 * fixture with a fresh world per test: a node is registered with a drop field and then asked for
 * its drops. Random draws are checked against a second generator started from the same seed, so
 * the number and order of draws matter.
 */
#include "builtin/game/item_orientation.hpp"

#include <gtest/gtest.h>

#include "tests/support/test_world.hpp"

namespace {

using kel::Vec3;
using kel::test::TestWorld;

// is6d lets the y component take part in the choice: {0, -1, 0} gives 4 with it and 0 without it.
struct FacedirCase {
  Vec3 dir;
  bool is6d;
  int facedir;
};

TEST(Orientation, DirToFacedir) {
  // Ties are part of the table. {1, 0, 1} gives 0 because z wins unless x is larger, and {1, 1, 0}
  // with is6d gives 1 because y must be strictly largest. Once y wins, the smaller components
  // still matter: {0, -1, 0} gives 4, {1, -3, 0} gives 13 and {-1, -3, 0} gives 19.
  const FacedirCase cases[] = {
      {{0, 0, 0}, false, 0},   {{0, 0, 0}, true, 0},    {{1, 0, 1}, false, 0},
      {{1, 0, -1}, false, 2},  {{-1, 0, -1}, false, 2}, {{-2, 0, 1}, false, 3},
      {{0, 5, 1}, false, 0},   {{3, 0, 1}, false, 1},   {{0, -1, 0}, true, 4},
      {{0, 1, 0}, true, 8},    {{1, -3, 0}, true, 13},  {{-1, -3, 0}, true, 19},
      {{0, -3, -1}, true, 10}, {{0, 2, -1}, true, 6},   {{-1, 2, 0}, true, 15},
      {{1, 2, 0}, true, 17},   {{1, 1, 0}, true, 1},    {{0, -1, 0}, false, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(builtin::game::dir_to_facedir(c.dir, c.is6d), c.facedir)
        << c.dir.x << "," << c.dir.y << "," << c.dir.z << " is6d=" << c.is6d;
}

TEST(Orientation, FacedirMapsBackToTheChosenAxis) {
  using builtin::game::dir_to_facedir;
  using builtin::game::facedir_to_dir;
  // Valid facedirs run from 0 to 23; a number just outside either end gives an empty result and is
  // not wrapped around.
  EXPECT_FALSE(facedir_to_dir(24));
  EXPECT_FALSE(facedir_to_dir(-1));
  EXPECT_EQ(facedir_to_dir(23), (Vec3{1, 0, 0}));
  EXPECT_EQ(facedir_to_dir(12), (Vec3{0, 0, 1}));
  // The axis the conversion chose: the largest component, y only when strictly largest.
  const auto axis = [](Vec3 d) {
    // The strict comparisons send ties on to the later branches: {2, 2, 0} fails the y test and
    // becomes {1, 0, 0}, and {1, 0, 1} fails both tests and becomes {0, 0, 1}.
    const double ax = std::abs(d.x), ay = std::abs(d.y), az = std::abs(d.z);
    if (ay > ax && ay > az) return Vec3{0, d.y < 0 ? -1.0 : 1.0, 0};
    if (ax > az) return Vec3{d.x < 0 ? -1.0 : 1.0, 0, 0};
    // The zero vector ends here as {0, 0, 1}, which agrees with facedir 0 being its conversion.
    return Vec3{0, 0, d.z < 0 ? -1.0 : 1.0};
  };
  // These 125 directions cover both signs, the ties between components and the zero vector.
  for (int x = -2; x <= 2; ++x)
    for (int y = -2; y <= 2; ++y)
      for (int z = -2; z <= 2; ++z) {
        const Vec3 d{double(x), double(y), double(z)};
        // The round trip keeps the axis but not the rotation around it: {0, -1, 0} gives 4 and {1,
        // -3, 0} gives 13, yet both come back as {0, -1, 0}. That is why the result is compared
        // with axis(d) and not with d.
        EXPECT_EQ(facedir_to_dir(dir_to_facedir(d, true)), axis(d)) << x << "," << y << "," << z;
      }
}

TEST(Orientation, Wallmounted) {
  using builtin::game::dir_to_wallmounted;
  using builtin::game::wallmounted_to_dir;
  // y has to be strictly largest here too: {1, 1, 0} counts as x and gives 2. A tie of x and z
  // goes to z, so {1, 0, 1} gives 4, as does the zero vector.
  const std::pair<Vec3, int> cases[] = {
      {{0, 0, 0}, 4}, {{0, -0.1, 0}, 1}, {{1, 1, 0}, 2}, {{0, 0, -1}, 5},
      {{0, 2, 1}, 0}, {{-3, 1, 2}, 3},   {{1, 0, 1}, 4},
  };
  for (const auto& [dir, value] : cases) {
    EXPECT_EQ(dir_to_wallmounted(dir), value) << dir.x << "," << dir.y << "," << dir.z;
  }
  EXPECT_FALSE(wallmounted_to_dir(6));
  EXPECT_FALSE(wallmounted_to_dir(-1));
  // The dereference relies on 0 to 5 having a direction, unlike the two values tested above.
  for (int v = 0; v < 6; ++v) EXPECT_EQ(dir_to_wallmounted(*wallmounted_to_dir(v)), v);
}

TEST(Orientation, Inventorycube) {
  using builtin::game::inventorycube;
  // With one texture given, the other two faces reuse it.
  EXPECT_EQ(inventorycube("a.png"), "[inventorycube{a.png{a.png{a.png");
  // Each "^" inside a texture becomes "&" in the result, in the reused faces as well.
  EXPECT_EQ(inventorycube("a.png^b.png"), "[inventorycube{a.png&b.png{a.png&b.png{a.png&b.png");
  EXPECT_EQ(inventorycube("t.png", "s.png", "f^g.png"), "[inventorycube{t.png{s.png{f&g.png");
  // A missing third face falls back to the first texture, not to the second.
  EXPECT_EQ(inventorycube("t.png", "s.png"), "[inventorycube{t.png{s.png{t.png");
}

TEST(Orientation, PointedThingPosition) {
  TestWorld w;
  w.init();
  auto& api = w.api();
  // The flag picks between the two positions held here: false gives the first, true the second.
  const auto node = kel::PointedThing::node({1, 2, 3}, {1, 3, 3});
  EXPECT_EQ(api.get_pointed_thing_position(node, false), (Vec3{1, 2, 3}));
  EXPECT_EQ(api.get_pointed_thing_position(node, true), (Vec3{1, 3, 3}));
  // A pointed thing that holds neither a node nor an object has no position, so the result is
  // empty.
  EXPECT_FALSE(api.get_pointed_thing_position(kel::PointedThing{}, false));
  EXPECT_FALSE(api.get_pointed_thing_position(kel::PointedThing::object(nullptr), false));
  ASSERT_TRUE(w.join("alice").ok);
  kel::Player* alice = api.get_player_by_name("alice");
  alice->set_pos({4, 5.5, 6});
  // An object gives its own exact position, fractions included, even with the flag set.
  EXPECT_EQ(api.get_pointed_thing_position(kel::PointedThing::object(alice), true),
            (Vec3{4, 5.5, 6}));
}

TEST(Orientation, InstalledIntoTheSlots) {
  TestWorld w;
  w.init();
  auto& api = w.api();
  EXPECT_EQ(api.dir_to_facedir({0, -1, 0}, true), 4);
  EXPECT_EQ(api.facedir_to_dir(3), (Vec3{-1, 0, 0}));
  EXPECT_EQ(api.dir_to_wallmounted({0, -1, 0}), 1);
  EXPECT_EQ(api.wallmounted_to_dir(4), (Vec3{0, 0, 1}));
  // Passing both faces explicitly as nullopt gives the same result as leaving them out of the
  // direct call.
  EXPECT_EQ(api.inventorycube("x", std::nullopt, std::nullopt), "[inventorycube{x{x{x");
}

// ---- drops ----

class Drops : public ::testing::Test {
 protected:
  void SetUp() override { w.init(); }

  void node(const std::string& name, kel::Drop drop) {
    kel::ItemDef def;
    def.node.drop = std::move(drop);
    api().register_node(name, std::move(def));
  }
  // The default tool is an empty string, which is not the same argument as nullopt; a test of the
  // latter has to pass it explicitly.
  std::vector<std::string> drops(const std::string& name,
                                 std::optional<std::string> tool = std::string()) {
    return api().get_node_drops(name, std::move(tool));
  }
  kel::EngineApi& api() { return w.api(); }

  TestWorld w;
};

// An absent tools list means no filter, whereas a list that is present but empty matches no tool.
kel::DropEntry entry(std::vector<std::string> items, std::optional<int> rarity = {},
                     std::optional<std::vector<std::string>> tools = {}) {
  return {std::move(items), rarity, std::move(tools)};
}

TEST_F(Drops, FieldForms) {
  node("t:plain", {});
  node("t:text", std::string("t:other 3"));
  node("t:none", kel::DropTable{});
  // The limit counts entries, not items: the first entry yields both of its items and only then is
  // the limit of 1 reached.
  node("t:maxed", kel::DropTable{1, {entry({"t:a", "t:b"}), entry({"t:c"})}});
  // A limit of 0 means no limit, so both entries drop.
  node("t:unlimited", kel::DropTable{0, {entry({"t:a"}), entry({"t:c"})}});
  EXPECT_EQ(drops("t:plain"), (std::vector<std::string>{"t:plain"}));
  EXPECT_EQ(drops("t:text"), (std::vector<std::string>{"t:other 3"}));
  EXPECT_TRUE(drops("t:none").empty());
  EXPECT_EQ(drops("t:maxed"), (std::vector<std::string>{"t:a", "t:b"}));
  EXPECT_EQ(drops("t:unlimited"), (std::vector<std::string>{"t:a", "t:c"}));
  // A name without a definition drops itself.
  EXPECT_EQ(drops("t:unknown"), (std::vector<std::string>{"t:unknown"}));
}

TEST_F(Drops, RarityDrawsFromTheEngineGenerator) {
  // Every entry with a rarity of 1 or more draws once, even when its tool does not qualify;
  // a rarity below 1 draws nothing and passes.
  node("t:rare", kel::DropTable{2,
                                {entry({"t:zero"}, 0),
                                 entry({"t:tool"}, 3, std::vector<std::string>{"t:pick"}),
                                 entry({"t:one"}, 1), entry({"t:after"}, 2)}});
  for (uint64_t seed = 1; seed <= 20; ++seed) {
    api().random.seed(seed);
    const auto got = drops("t:rare", std::string("t:axe"));
    kel::Random ref;
    ref.seed(seed);
    // Stands for the draw of "t:tool", whose result cannot matter because an axe does not qualify.
    ref.next_int(1, 3);
    ref.next_int(1, 1);
    // max_items 2: the walk ends after "t:one", before the last entry draws.
    EXPECT_EQ(got, (std::vector<std::string>{"t:zero", "t:one"}));
    // The next number agrees only if both generators have drawn equally often, so an extra or
    // skipped draw shows up here even when the drops are right.
    EXPECT_EQ(api().random.next_int(0, 1 << 30), ref.next_int(0, 1 << 30)) << seed;
  }
  // Failed draws do not count towards max_items.
  node("t:coin", kel::DropTable{1, {entry({"t:a"}, 2), entry({"t:b"}, 2), entry({"t:c"})}});
  for (uint64_t seed = 1; seed <= 20; ++seed) {
    api().random.seed(seed);
    kel::Random ref;
    ref.seed(seed);
    std::vector<std::string> expected;
    // The second draw happens only if the first failed, since a success fills the limit of 1 and
    // ends the walk.
    if (ref.next_int(1, 2) == 1) {
      expected = {"t:a"};
    } else if (ref.next_int(1, 2) == 1) {
      expected = {"t:b"};
    } else {
      expected = {"t:c"};
    }
    EXPECT_EQ(drops("t:coin"), expected) << seed;
    EXPECT_EQ(api().random.next_int(0, 1 << 30), ref.next_int(0, 1 << 30)) << seed;
  }
}

TEST_F(Drops, ToolFilters) {
  // The empty limit lets every qualifying entry drop. "t:pick" without "~" must equal the whole
  // tool name, so "t:prefix" does not drop for "t:pick_steel".
  node("t:ore",
       kel::DropTable{{},
                      {entry({"t:pattern"}, {}, std::vector<std::string>{"~pick"}),
                       entry({"t:exact"}, {}, std::vector<std::string>{"t:pick_steel"}),
                       entry({"t:prefix"}, {}, std::vector<std::string>{"t:pick"}),
                       entry({"t:never"}, {}, std::vector<std::string>{}), entry({"t:any"})}});
  EXPECT_EQ(drops("t:ore", std::string("t:pick_steel")),
            (std::vector<std::string>{"t:pattern", "t:exact", "t:any"}));
  EXPECT_EQ(drops("t:ore", std::string("")), (std::vector<std::string>{"t:any"}));
  EXPECT_EQ(drops("t:ore", std::nullopt), (std::vector<std::string>{"t:any"}));
}

TEST(DropTools, PatternsAreSearchedAsPlainText) {
  using builtin::game::drop_tool_qualifies;
  struct Case {
    const char* text;
    const char* tool;
    bool qualifies;
  };
  // A leading "~" asks for a substring, otherwise the names must be equal. "~." fails because the
  // tool name has no dot, while a lone "~" searches for nothing and so matches.
  const Case cases[] = {
      {"~pick", "default:pick_steel", true},
      {"~default:pick", "default:pick_steel", true},
      {"~axe", "default:pick_steel", false},
      {"~.", "default:pick_steel", false},
      {"~%a", "default:pick_steel", false},
      {"~[", "default:pick_steel", false},
      {"~", "default:pick_steel", true},
      {"default:pick", "default:pick_steel", false},
      {"~pick", "", false},
      {"", "", true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(drop_tool_qualifies(c.text, c.tool), c.qualifies) << c.text << " / " << c.tool;
}

}  // namespace
