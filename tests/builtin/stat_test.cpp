/*
 * Checks the player statistics from counting to display. Chat, damage, deaths and movement raise
 * counters kept per player, and the form shows eleven of them with large values shortened by SI
 * prefixes. The /stat command sends that form to the caller, and leaving writes the larger
 * counters to the log. The form and the log level both depend on whether the world is
 * singleplayer.
 */
#include "builtin/game/stat.hpp"

#include <gtest/gtest.h>

#include "tests/support/test_world.hpp"

namespace {

using builtin::game::number_to_si;
using builtin::game::stat_formspec;
using kel::LogLevel;
using kel::test::TestWorld;

TEST(NumberToSi, Table) {
  struct Case {
    double value;
    int precision;
    std::string text;
  };
  // From 1000 up the value is scaled and rounded to the given digits: 1260 with one digit is 1.26,
  // shown as "1.3 k". Smaller values are rounded up to a whole number, so 12.3 gives 13, -12.3
  // gives -12 and 999.5 gives 1000 without a prefix. Minus a half must give "0" and not "-0".
  const Case cases[] = {
      {1500000, 3, "1.500 M"}, {1234000, 3, "1.234 M"}, {1000, 3, "1.000 k"},
      {-2500, 3, "-2.500 k"},  {1260, 1, "1.3 k"},      {2e24, 3, "2.000 Y"},
      {3.5e21, 0, "4 Z"},      {999.5, 3, "1000"},      {12.3, 3, "13"},
      {-12.3, 3, "-12"},       {-0.5, 3, "0"},          {0, 3, "0"},
  };
  for (const auto& c : cases) EXPECT_EQ(number_to_si(c.value, c.precision), c.text) << c.value;
  // Without a precision, three digits are used.
  EXPECT_EQ(number_to_si(1e9), "1.000 G");
}

// The rows start at 0.5 and lie 0.4 apart. They are kept as text so that the expected form does
// not depend on how floating-point sums are printed.
const std::string kRowsY[] = {"0.5", "0.9", "1.3", "1.7", "2.1", "2.5",
                              "2.9", "3.3", "3.7", "4.1", "4.5"};

TEST(StatForm, SinglePlayerHasTwoColumns) {
  TestWorld w({.singleplayer = true});
  w.init();
  ASSERT_TRUE(w.join("singleplayer").ok);
  w.api().stats.add("dig", "singleplayer", 1234);
  const std::string form = stat_formspec(w.api(), "singleplayer");
  std::string expected = "size[3.2,4.6]label[0.25,-0.1;Stat]label[1.8,-0.1;Value]label[-.25,0;" +
                         std::string(45, '_') + "]";
  const std::pair<std::string, std::string> rows[] = {
      {"Messages", "0"},     {"Crafted", "0"}, {"Damage", "0"}, {"Deaths", "0"},
      {"Digged", "1.234 k"}, {"Dropped", "0"}, {"Join", "1"},   {"Traveled", "0"},
      {"Placed", "0"},       {"Punches", "0"}, {"Uses", "0"}};
  for (size_t i = 0; i < 11; ++i)
    expected += "label[0.25," + kRowsY[i] + ";" + rows[i].first + "]label[1.8," + kRowsY[i] + ";" +
                rows[i].second + "]";
  EXPECT_EQ(form, expected);
}

TEST(StatForm, MultiplayerHasTotals) {
  TestWorld w;
  w.init();
  ASSERT_TRUE(w.join("ann").ok);
  ASSERT_TRUE(w.join("bob").ok);
  const std::string form = stat_formspec(w.api(), "ann");
  // Searching backwards from position 0 can match only at the start, so this tests the beginning
  // of the form.
  EXPECT_EQ(form.rfind("size[4.9,4.6]label[0.25,-0.1;Stat]label[1.8,-0.1;Player]"
                       "label[3.5,-0.1;Total]label[-.25,0;" +
                           std::string(60, '_') + "]",
                       0),
            0u);
  // Join is the seventh row, at 0.5 + 6 * 0.4 = 2.9. Ann joined once, and with bob the total is
  // two.
  EXPECT_NE(form.find("label[0.25,2.9;Join]label[1.8,2.9;1]label[3.5,2.9;2]"), std::string::npos);
  EXPECT_TRUE(form.ends_with("label[0.25,4.5;Uses]label[1.8,4.5;0]label[3.5,4.5;0]"));
}

TEST(StatCommand, ShowsTheFormOrRefuses) {
  TestWorld w;
  w.init();
  ASSERT_TRUE(w.join("ann").ok);
  ASSERT_TRUE(w.join("bob").ok);
  EXPECT_EQ(w.reply("ann", "/stat nobody"), "No such player.");
  // A reference to the growing list, so the forms sent by later commands show up in it.
  const auto& forms = w.out().forms;
  EXPECT_EQ(w.reply("ann", "/stat"), "<no reply>");
  ASSERT_EQ(forms.size(), 1u);
  EXPECT_EQ(forms[0].player, "ann");
  EXPECT_EQ(forms[0].formname, "stat");
  EXPECT_EQ(forms[0].text, stat_formspec(w.api(), "ann"));
  // The numbers are bob's, but the form must still go to ann, who asked.
  EXPECT_EQ(w.reply("ann", "/stat bob"), "<no reply>");
  ASSERT_EQ(forms.size(), 2u);
  EXPECT_EQ(forms[1].player, "ann");
  EXPECT_EQ(forms[1].text, stat_formspec(w.api(), "bob"));
}

TEST(LeaveLog, CountersAboveOneAtTheGamesLevel) {
  for (const bool single : {true, false}) {
    TestWorld w({.singleplayer = single});
    w.init();
    ASSERT_TRUE(w.join("bob").ok);
    w.api().stats.add("dig", "bob", 5);
    w.api().stats.add("move", "bob", 2.5);
    // Well above one, so its absence from the log shows that hidden counters are left out.
    w.api().stats.add("giveme", "bob", 9);  // not a shown counter
    w.api().leave_player("bob");
    // The same lines are logged as actions in singleplayer and as info in multiplayer.
    const LogLevel level = single ? LogLevel::action : LogLevel::info;
    std::vector<std::string> lines;
    for (const auto& l : w.logs())
      if (l.text.rfind("leave stat: ", 0) == 0) {
        EXPECT_EQ(l.level, level);
        lines.push_back(l.text);
      }
    // The join counter stands at one and is therefore not listed. Fractions are logged as they
    // are, without the rounding used in the form.
    EXPECT_EQ(lines, (std::vector<std::string>{"leave stat: bob : dig = 5",
                                               "leave stat: bob : move = 2.5"}));
  }
}

// The engine counts what the runtime shows.
TEST(Counters, ChatDamageAndTravel) {
  TestWorld w;
  w.init();
  ASSERT_TRUE(w.join("bob").ok);
  w.chat("bob", "hello");
  w.chat("bob", "/help");
  kel::Player* bob = w.api().get_player_by_name("bob");
  // Down from 20, which counts as 5 damage. The next call can take just the remaining 15, so the
  // total is 20 and not 120.
  bob->set_hp(15);
  bob->set_hp(-100);  // only the 15 that were left
  // A move of 3 and 4 along two axes is a distance of 5, and the step below adds it to the
  // counter.
  bob->set_pos(bob->get_pos() + kel::Vec3{3, 4, 0});
  w.api().step(0.1);
  const auto get = [&](const std::string& c) { return w.api().stats.get("player|" + c + "|bob"); };
  // The command line counts as chat as well as the plain message.
  EXPECT_EQ(get("chat"), 2);
  EXPECT_EQ(get("damage"), 20);
  EXPECT_EQ(get("die"), 1);
  EXPECT_EQ(get("move"), 5);
  // A move just before leaving still counts.
  bob->set_pos(bob->get_pos() + kel::Vec3{0, 0, 1});
  w.api().leave_player("bob");
  // No step ran after the last move of 1, so leaving itself must have added it to the 5.
  EXPECT_EQ(get("move"), 6);
}

}  // namespace
