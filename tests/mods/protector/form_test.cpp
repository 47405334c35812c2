// The member form: its text, its submissions and who may send them; the removal command.
#include <algorithm>
#include "mods/default/table.hpp"
#include "tests/mods/protector/protector_world.hpp"

namespace kel::test {
namespace {

// Sends form submissions for one protector of ann's at the origin straight to the mod's handler,
// then reads the effect back from the "members" metadata and from freshly generated form text.
// Whether the form was shown again is told from the number of forms sent out, not from a return
// value of the handler. The removal tests use the plain protector world instead, and follow a list
// of names from the chat command through the registered periodic action to the nodes and the
// protector index.
class MemberForm : public ProtectorWorld {
 protected:
  void SetUp() override {
    ProtectorWorld::SetUp();
    place_protector("ann", {0, 0, 0});
  }
  MetaRef meta() { return api().map.meta({0, 0, 0}); }
  std::string members() { return meta().get_string("members"); }
  // The handler is called without a right-click first, so what counts is the form name and the
  // sender, not a form that happens to be open. The position in the default name is the protector
  // placed in SetUp.
  bool submit(const std::string& who, std::map<std::string, std::string> fields,
              const std::string& formname = "protector:node_(0,0,0)") {
    const size_t before = w.out().forms.size();
    mods::protector::on_member_form(api(), who, formname, fields);
    return w.out().forms.size() > before;  // shown again
  }
  std::string form() { return t().generate_formspec(meta()); }
};

TEST_F(MemberForm, RightClickShowsTheFormToTheOwner) {
  // Placing against a protector opens its form when nothing else has to happen, so this is the
  // same call a client makes for a right-click.
  client_place(api(), "ann", PointedThing::node({0, 0, 0}, {0, 1, 0}));
  ASSERT_EQ(w.out().forms.size(), 1u);
  EXPECT_EQ(w.out().forms[0].formname, "protector:node_(0,0,0)");
  // The look comes from the default mod's table, so the expected text follows it when that mod
  // changes its background or slots.
  const std::string head = "size[8,7]" + mods::default_::table(api()).gui_bg +
                           mods::default_::table(api()).gui_bg_img +
                           mods::default_::table(api()).gui_slots;
  // With no members yet the entry field takes the first slot. Its offset of a third is printed
  // with 14 significant digits, and the comparison is exact, so another number format would fail
  // here.
  EXPECT_EQ(w.out().forms[0].text,
            head +
                "label[2.5,0;-- Protector interface --]"
                "label[0,1;PUNCH node to show protected area or USE for area check]"
                "label[0,2;Members:]button_exit[2.5,6.2;3,0.5;close_me;Close]"
                "field[0.33333333333333,3.3333333333333;1.433,0.5;protector_add_member;;]"
                "button[1.25,3;0.75,0.5;protector_submit;+]");
}

TEST_F(MemberForm, AddingAndRemovingInOneSubmission) {
  // Runs of spaces and a trailing space separate names without creating empty ones, so "bob  cid "
  // is stored as "bob cid".
  EXPECT_TRUE(submit("ann", {{"protector_add_member", "bob  cid "}, {"protector_submit", "+"}}));
  EXPECT_EQ(members(), "bob cid");
  // One submission may both add and remove: bob goes, dan is appended, and cid keeps his place.
  EXPECT_TRUE(submit("ann", {{"protector_add_member", "dan"}, {"protector_del_member_bob", "X"}}));
  EXPECT_EQ(members(), "cid dan");
  // The field comes empty with every press and adds nothing; a known name is not doubled.
  submit("ann", {{"protector_add_member", ""}});
  submit("ann", {{"protector_add_member", "cid"}});
  EXPECT_EQ(members(), "cid dan");
  // The stored list is also what the protection query reads, so dan may now build within ann's
  // cube.
  EXPECT_FALSE(is_protected({1, 0, 0}, "dan"));
}

// A submission without "close_me" brings the form up again, so the player can go on editing after
// each press.
TEST_F(MemberForm, OnlyCloseEndsTheForm) {
  EXPECT_TRUE(submit("ann", {{"protector_add_member", ""}}));  // Escape
  EXPECT_FALSE(submit("ann", {{"protector_add_member", ""}, {"close_me", "Close"}}));
}

TEST_F(MemberForm, TwelveMembersAreShownAndTheFieldComesBackBelowTwelve) {
  std::vector<std::string> names;
  for (int i = 0; i < 13; ++i) names.push_back("m" + std::to_string(i));
  // The list is written directly because the form offers no field once twelve names are there, and
  // this test needs thirteen.
  t().set_member_list(meta(), names);
  const std::string f = form();
  EXPECT_NE(f.find("protector_del_member_m11;X]"), std::string::npos);
  EXPECT_EQ(f.find("m12"), std::string::npos);
  EXPECT_EQ(f.find("protector_add_member"), std::string::npos);
  // Slots run four to a row, 2 apart across and 1 apart down from y = 3. The twelfth has index 11,
  // so column 3 gives x = 6 and row 2 gives y = 5.
  EXPECT_NE(f.find("button[6,5;1.5,0.5;protector_member;m11]"), std::string::npos);
  // Twelve names remain, so m12 moves into view while the field stays hidden.
  submit("ann", {{"protector_del_member_m0", "X"}});
  EXPECT_NE(form().find(";protector_member;m12]"), std::string::npos);
  EXPECT_EQ(form().find("protector_add_member"), std::string::npos);
  // Removing m1 must not touch m10, m11 or m12. Eleven names remain, and the field takes the
  // twelfth slot at 6 + 1/3 and 5 + 1/3.
  submit("ann", {{"protector_del_member_m1", "X"}});
  EXPECT_NE(form().find("field[6.3333333333333,5.3333333333333;1.433,0.5;protector_add_member;;]"),
            std::string::npos);
}

TEST_F(MemberForm, StoredNamesCannotChangeTheForm) {
  // The name holds no space, since a space would split it into two members.
  t().set_member_list(meta(), {"x];button_exit[0,0;1,1;close_me;Y"});
  const std::string f = form();
  EXPECT_NE(f.find("protector_member;x\\]\\;button_exit\\[0\\,0\\;1\\,1\\;close_me\\;Y]"),
            std::string::npos)
      << f;
  // The same name is escaped in two ways: with backslashes where it is shown as text, and
  // percent-encoded where it is part of a button's field name.
  EXPECT_NE(f.find("protector_del_member_x%5D%3Bbutton_exit%5B0%2C0%3B1%2C1%3Bclose_me%3BY;X]"),
            std::string::npos)
      << f;
  // The button comes back under its encoded name, so the handler has to decode it before looking
  // it up in the list.
  submit("ann", {{"protector_del_member_x%5D%3Bbutton_exit%5B0%2C0%3B1%2C1%3Bclose_me%3BY", "X"}});
  EXPECT_EQ(members(), "");
}

TEST_F(MemberForm, SubmissionsThatMayNotChangeAnythingAreIgnored) {
  // This position is in loaded ground, which separates "no protector here" from "not loaded" in
  // the cases below.
  api().map.set_node({30, 0, 0}, {"default:stone", 0, 0});
  struct Case {
    std::string who, formname;
  };
  // The last case parses as far as numbers go, but "nan" is no usable coordinate and must be
  // turned down before it reaches the map.
  for (const Case& c : {Case{"bob", "protector:node_(0,0,0)"},    // not the owner
                        Case{"ann", "protector:node_(30,0,0)"},   // no protector there
                        Case{"ann", "protector:node_(900,0,0)"},  // not loaded
                        Case{"ann", "protector:node_(0,0,0"},     // no position
                        Case{"ann", "protector:node_(nan,0,0)"}}) {
    SCOPED_TRACE(c.formname);
    EXPECT_FALSE(submit(c.who, {{"protector_add_member", "eve"}}, c.formname));
  }
  EXPECT_EQ(members(), "");
  EXPECT_FALSE(api().map.meta({30, 0, 0}).exists() &&
               api().map.meta({30, 0, 0}).get_string("members") != "");
  // Looking at the far position must not load its block, or a client could make the server bring
  // in ground just by sending form names.
  EXPECT_FALSE(api().map.is_loaded({900, 0, 0}));
}

using Removal = ProtectorWorld;

TEST_F(Removal, TheCommandKeepsTheListAndTheActionClearsListedOwners) {
  // Setting privileges replaces the whole set, so "interact" is repeated to let ann go on placing.
  api().get_auth_handler()->set_privileges("ann", {"interact", "server"});
  EXPECT_EQ(w.reply("ann", "/delprot"), "Protector Names to remove: ");
  EXPECT_EQ(w.reply("ann", "/delprot bob  Cid"), "<no reply>");
  // The list is kept as typed, double space and capitals included. It is split into names when it
  // is used.
  EXPECT_EQ(w.reply("ann", "/delprot"), "Protector Names to remove: bob  Cid");
  EXPECT_EQ(w.reply("ann", "/delprot -"), "Name List Reset");
  EXPECT_EQ(w.reply("ann", "/delprot"), "Protector Names to remove: ");
  EXPECT_EQ(w.reply("bob", "/delprot x"),
            "You don't have permission to run this command (missing privileges: server)");
  // The refused command must leave the list as it was.
  EXPECT_EQ(t().removal_names, "");

  place_protector("bob", {0, 0, 0});
  place_protector("ann", {20, 0, 0});
  api().map.set_node({40, 0, 0}, {"protector:protect", 0, 0});  // no owner
  place_protector("bob", {0, 0, 20});
  // The owner is overwritten after placing, because names are compared with case: "Bob" must
  // survive a list that holds "bob".
  api().map.meta({0, 0, 20}).set_string("owner", "Bob");
  w.reply("ann", "/delprot bob ann");
  // The removal is the periodic action on both protector kinds: every 8 s, every node.
  const auto& abms = api().node_actions.abms();
  // The action is looked up by its node names, so the test does not depend on how many others the
  // base world registered before it.
  const auto rule = std::find_if(abms.begin(), abms.end(), [](const AbmDef& d) {
    return d.nodenames == std::vector<std::string>{"protector:protect", "protector:protect2"};
  });
  ASSERT_NE(rule, abms.end());
  EXPECT_EQ(rule->interval, 8);
  EXPECT_EQ(rule->chance, 1);
  EXPECT_EQ(rule->catch_up, false);
  // The distance from the start of the list is the action's index. The box covers all four
  // protectors, so those left standing were spared by their owner and not by their position.
  api().run_abm_once(size_t(rule - abms.begin()), {-10, -10, -10}, {50, 10, 30});
  EXPECT_EQ(api().map.get_node({0, 0, 0}).name, "air");
  EXPECT_EQ(api().map.get_node({20, 0, 0}).name, "air");
  EXPECT_EQ(api().map.get_node({40, 0, 0}).name, "protector:protect");
  EXPECT_EQ(api().map.get_node({0, 0, 20}).name, "protector:protect");
  // The index must follow the removals too: the ownerless protector and Bob's are what remains.
  EXPECT_EQ(api().map.protectors().size(), 2u);
}

}  // namespace
}  // namespace kel::test
