// The protection rule and query: owners, members, bypass, radius edges, levels and messages.
#include "tests/mods/protector/protector_world.hpp"

namespace kel::test {
namespace {

using Rule = ProtectorWorld;

// Asks the protection query about positions around placed protectors and checks both the answer
// and what the asking player is told. The query answers true for "refused", while can_dig, which
// the tests also call directly, answers true for "allowed", so their expectations read the
// opposite way. Messages pile up until told() collects them, so tests empty them before the step
// they check. The last two tests cover the text translator and the radius setting without the
// shared players.
TEST_F(Rule, StrangersAreRefusedInsideTheCubeAndFreeOutside) {
  place_protector("ann", {0, 0, 0});
  EXPECT_EQ(api().map.protectors().find({0, 0, 0})->owner, "ann");
  told("bob");
  struct Case {
    NodePos pos;
    bool refused;
  };
  // The reach of 5 includes its edge: (5,5,5) and (-5,-5,-5) are refused, while one axis at 6 is
  // enough to be free.
  for (const Case& c : {Case{{5, 5, 5}, true}, Case{{-5, -5, -5}, true}, Case{{6, 0, 0}, false},
                        Case{{0, -6, 0}, false}, Case{{0, 0, 6}, false}}) {
    SCOPED_TRACE(pos_to_string(c.pos));
    EXPECT_EQ(is_protected(c.pos, "bob"), c.refused);
    // A free position must be silent too, so the message is compared in both outcomes.
    EXPECT_EQ(told("bob"), c.refused ? std::vector<std::string>{"This area is owned by ann!"}
                                     : std::vector<std::string>{});
    EXPECT_FALSE(is_protected(c.pos, "ann"));
  }
}

TEST_F(Rule, DiggingAndPlacingOfStrangersStop) {
  place_protector("ann", {0, 0, 0});
  api().map.set_node({2, 0, 0}, {"default:dirt", 0, 0});
  EXPECT_FALSE(dig("bob", {2, 0, 0}).ok);
  EXPECT_EQ(api().map.get_node({2, 0, 0}).name, "default:dirt");
  // The refused attempt is also logged, with the name of the node that stayed and its position.
  EXPECT_TRUE(
      w.logged(LogLevel::action, "bob tried to dig default:dirt at protected position (2,0,0)"));
  wield("bob", "default:cobble 5");
  place("bob", {2, 0, 0}, {2, 1, 0});
  EXPECT_EQ(api().map.get_node({2, 1, 0}).name, "air");
  // The refused placement leaves all five items in the hand.
  EXPECT_EQ(player("bob").get_wielded_item().to_string(), "default:cobble 5");
  EXPECT_TRUE(dig("ann", {2, 0, 0}).ok);
}

TEST_F(Rule, MembersBuildButMayNeitherDigTheProtectorNorOpenItsForm) {
  place_protector("ann", {0, 0, 0});
  t().add_member(api().map.meta({0, 0, 0}), "bob");
  // The membership is written to the node's metadata, and the index must carry it at once because
  // the query works from the index.
  EXPECT_EQ(api().map.protectors().find({0, 0, 0})->members, "bob");
  EXPECT_FALSE(is_protected({1, 0, 0}, "bob"));
  // Membership covers building in the cube. The protector itself can be dug by its owner alone, or
  // a member could end the protection.
  EXPECT_FALSE(dig("bob", {0, 0, 0}).ok);
  told("bob");
  client_place(api(), "bob", PointedThing::node({0, 0, 0}, {0, 1, 0}));  // right-click
  EXPECT_TRUE(w.out().forms.empty());
  EXPECT_EQ(told("bob"), std::vector<std::string>{"This area is owned by ann!"});
  EXPECT_TRUE(dig("ann", {0, 0, 0}).ok);
  // Digging the protector takes it out of the index, and the ground is free for everyone from then
  // on.
  EXPECT_EQ(api().map.protectors().find({0, 0, 0}), nullptr);
  EXPECT_FALSE(is_protected({1, 0, 0}, "bob"));
}

TEST_F(Rule, BypassPrivilegesPassTheQueryOnly) {
  place_protector("ann", {0, 0, 0});
  for (const char* priv : {"delprotect", "protection_bypass"}) {
    SCOPED_TRACE(priv);
    told("bob");
    // Each privilege is given without the other, so either one has to be enough by itself.
    api().get_auth_handler()->set_privileges("bob", {"interact", priv});
    EXPECT_FALSE(is_protected({1, 0, 0}, "bob"));
    EXPECT_TRUE(told("bob").empty());
    // The level without bypass still refuses.
    EXPECT_FALSE(t().can_dig(1, Vec3{0, 0, 0}, "bob", true, mods::protector::kRefusalNoBypass));
  }
}

TEST_F(Rule, ExplosionsAreRefusedByOwnedProtectorsOnly) {
  place_protector("ann", {0, 0, 0});
  // An explosion asks with a blank name, which matches no owner or member.
  EXPECT_TRUE(is_protected({1, 1, 1}, ""));
  // A protector without an owner lets the explosion through and refuses everybody else.
  api().map.set_node({20, 0, 0}, {"protector:protect", 0, 0});
  EXPECT_FALSE(is_protected({20, 1, 0}, ""));
  told("ann");
  // No owner was written for this node, so not even ann matches, and the message has a gap where
  // the name would be.
  EXPECT_TRUE(is_protected({20, 1, 0}, "ann"));
  EXPECT_EQ(told("ann"), std::vector<std::string>{"This area is owned by !"});
}

TEST_F(Rule, TheFirstProtectorInSearchOrderIsNamed) {
  place_protector("ann", {0, 0, 0});
  // Both cubes cover (2,0,0). The search goes by rising x, so ann's at 0 comes before cid's at 3
  // and gives the one message.
  api().map.set_node({3, 0, 0}, {"protector:protect", 0, 0});
  api().map.meta({3, 0, 0}).set_string("owner", "cid");
  told("bob");
  EXPECT_TRUE(is_protected({2, 0, 0}, "bob"));
  EXPECT_EQ(told("bob"), std::vector<std::string>{"This area is owned by ann!"});
}

TEST_F(Rule, TheAreaReportAtLevelTwo) {
  place_protector("ann", {0, 0, 0});
  // The owner's own protector gives the report too (and the answer false).
  EXPECT_FALSE(t().can_dig(5, Vec3{1, 0, 0}, "ann", false, mods::protector::kReport));
  EXPECT_EQ(told("ann"), (std::vector<std::string>{"This area is owned by ann.",
                                                   "Protection located at: (0,0,0)"}));
  // Once there are members the report gains a line for them, in the order they were added.
  t().add_member(api().map.meta({0, 0, 0}), "bob");
  t().add_member(api().map.meta({0, 0, 0}), "cid");
  EXPECT_FALSE(t().can_dig(5, Vec3{1, 0, 0}, "bob", false, mods::protector::kReport));
  EXPECT_EQ(told("bob"),
            (std::vector<std::string>{"This area is owned by ann.",
                                      "Protection located at: (0,0,0)", "Members: bob cid."}));
  // Here true means that building is allowed: 20 is far beyond the reach of 5.
  EXPECT_TRUE(t().can_dig(5, Vec3{20, 0, 0}, "bob", false, mods::protector::kReport));
  EXPECT_EQ(told("bob"),
            (std::vector<std::string>{"This area is not protected.", "You can build here."}));
  // The held protector reports on use and stays in the hand.
  wield("bob", "protector:protect 2");
  ASSERT_TRUE(client_use(api(), "bob", PointedThing::node({30, 0, 0}, {30, 1, 0})).ok);
  EXPECT_EQ(told("bob"),
            (std::vector<std::string>{"This area is not protected.", "You can build here."}));
  // Using the item makes the report without placing or spending it.
  EXPECT_EQ(player("bob").get_wielded_item().to_string(), "protector:protect 2");
}

TEST_F(Rule, WhenNoProtectorRefusesTheEarlierQueryAnswers) {
  // This stands in for a query installed before the mod's own. No protector exists in this test,
  // so both answers come from it: 101 is above the limit of 100 and 99 is not.
  t().old_is_protected = [](Vec3 p, const std::string&) { return p.x > 100; };
  EXPECT_TRUE(is_protected({101, 0, 0}, "bob"));
  EXPECT_FALSE(is_protected({99, 0, 0}, "bob"));
}

// Arguments count from 1. A doubled @ yields a plain one, so "@@1" becomes "@1", and a number
// without an argument stays as written. With no arguments at all the text comes back untouched,
// even its "@@".
TEST(ProtectorTranslator, Placeholders) {
  struct Case {
    std::string text;
    std::vector<std::string> args;
    std::string out;
  };
  const std::vector<Case> cases = {
      {"This area is owned by @1!", {"ann"}, "This area is owned by ann!"},
      {"a @(1) b", {"x"}, "a x b"},
      {"a @1) b", {"x"}, "a x) b"},
      {"a @@1 b", {"x"}, "a @1 b"},
      {"a @@(1) b", {"x"}, "a @(1) b"},
      {"@1@2", {"x", "@1"}, "x@1"},  // inserted text is not scanned again
      {"@3 and @", {"x"}, "@3 and @"},
      {"no args @1 @@2", {}, "no args @1 @@2"},
  };
  TestWorld w;
  const auto tr = mods::protector::make_translator(w.api());
  for (const Case& c : cases) EXPECT_EQ(tr(c.text, c.args), c.out) << c.text;
}

TEST(ProtectorSettings, RadiusBelowZeroIsUnsetAndFractionsAreFloored) {
  struct Case {
    std::string value;
    int radius;
    bool warned;
  };
  // -3 falls back to the default 5 with a warning, and "x" falls back to 5 silently. 2.9 is cut to
  // 2. 0 is a valid radius and must not be taken for a missing value.
  for (const Case& c :
       {Case{"-3", 5, true}, Case{"2.9", 2, false}, Case{"x", 5, false}, Case{"0", 0, false}}) {
    SCOPED_TRACE(c.value);
    // The radius is read when the mods load, so every value needs a fresh world.
    TestWorld tw;
    tw.set("protector_radius", c.value);
    tw.init();
    mods::register_catalogue(tw.api().mods);
    tw.api().mods.load_all(tw.api(), std::vector<std::string>{"default", "protector"});
    EXPECT_EQ(mods::protector::table(tw.api()).radius, c.radius);
    bool warned = false;
    for (const auto& l : tw.logs())
      if (l.level == LogLevel::warning && l.text.find("protector_radius") != std::string::npos)
        warned = true;
    EXPECT_EQ(warned, c.warned);
  }
}

}  // namespace
}  // namespace kel::test
