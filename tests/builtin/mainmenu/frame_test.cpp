/*
 * Drives the frame around the menu's tabs through MenuFixture: tests seed settings, start the
 * menu, click elements by name and read back the form, the main_menu_tab setting or the tabbuilder
 * state. The buttons of the tab strip are named maintab_ plus a row number, and which tab sits in
 * a row depends on the manager tabs that are switched on. The remaining cases cover text helpers,
 * the escaping of list items and a phone menu started from another script.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/builtin/mainmenu/menu_fixture.hpp"

namespace builtin::mainmenu::test {
namespace {

using kel::forms::Key;

// Keeps the order of the form. An empty result means that the strip is not drawn.
std::vector<std::string> strip(MenuFixture& m) {
  std::vector<std::string> out;
  for (const auto& n : m.names())
    if (n.rfind("maintab_", 0) == 0) out.push_back(n);
  return out;
}

TEST(MenuFrame, OpensOnSingleplayerAndRemembersIt) {
  MenuFixture m;
  m.start();
  EXPECT_EQ(m.setting("main_menu_tab"), "singleplayer");
  EXPECT_TRUE(m.has("sp_worlds"));
  EXPECT_EQ(strip(m).size(), 6u);
  m.click("maintab_5");  // without the managers row 5 is Settings
  EXPECT_TRUE(m.has("cb_weather"));
  EXPECT_EQ(m.setting("main_menu_tab"), "settings");
}

TEST(MenuFrame, ManagerTabsTakeRowsFiveAndSix) {
  MenuFixture m({{"main_menu_game_mgr", "true"}, {"main_menu_mod_mgr", "true"}});
  m.start();
  // The two managers come on top of the six usual rows and push Settings from row 5 to row 7.
  EXPECT_EQ(strip(m).size(), 8u);
  m.click("maintab_5");
  EXPECT_EQ(m.setting("main_menu_tab"), "game_mgr");
  EXPECT_EQ(m.list("gamelist"), std::vector<std::string>{"Default [default]"});
  m.click("maintab_7");
  EXPECT_EQ(m.setting("main_menu_tab"), "settings");
}

TEST(MenuFrame, ASavedTabWithoutARowHighlightsRowOne) {
  // The saved tab is a manager that is not switched on, so the strip has no row for it.
  MenuFixture m({{"main_menu_tab", "game_mgr"}});
  m.start();
  EXPECT_EQ(m.menu().tabbuilder.last_tab_index, 1);
  EXPECT_TRUE(m.has("gamelist"));  // the manager still draws its page
}

TEST(MenuFrame, ErrorFormComesFirstAndOkShowsTheSavedTab) {
  MenuFixture m({{"main_menu_tab", "multiplayer"}});
  // Set before start(), so the first form is already the error form. The ; and ] are delimiters in
  // form text, so getting the message back whole shows that it was escaped.
  m.host->gamedata().errormessage = "boom; ]x";
  m.start();
  EXPECT_EQ(m.names(), std::vector<std::string>{"btn_error_confirm"});
  EXPECT_EQ(m.error_text(), "ERROR: boom; ]x");
  m.click("btn_error_confirm");
  EXPECT_TRUE(m.has("te_address"));
  EXPECT_FALSE(m.host->gamedata().errormessage);
}

TEST(MenuFrame, MenuQuitClosesADialogOrTheMenu) {
  MenuFixture m;
  m.add_world("w", "default");
  m.start();
  m.select("sp_worlds", 1);
  m.click("world_delete");
  EXPECT_TRUE(m.has("world_delete_confirm"));
  EXPECT_TRUE(strip(m).empty());  // the delete dialog hides the strip
  m.host->event("MenuQuit");
  EXPECT_TRUE(m.has("sp_worlds"));
  EXPECT_FALSE(m.host->close_requested());
  // The flags are set by hand: while both are on, the quit neither closes the menu nor is passed
  // on.
  m.menu().tabbuilder.is_dialog = true;
  m.menu().tabbuilder.ignore_menu_quit = true;
  m.host->event("MenuQuit");
  EXPECT_FALSE(m.host->close_requested());
  m.menu().tabbuilder.is_dialog = false;
  m.host->event("MenuQuit");
  EXPECT_TRUE(m.host->close_requested());
}

TEST(MenuFrame, CheckretvalCopiesWhatAnAnswerHoldsAndResetsIgnoreMenuQuit) {
  MenuFixture m;
  m.start();
  auto& tb = m.menu().tabbuilder;
  // The members are the tab, is_dialog, show_buttons, skipformupdate and ignore_menu_quit, in that
  // order. An empty one leaves the state as it was, so is_dialog is still true after the second
  // answer; ignore_menu_quit is the exception and falls back to false.
  m.menu().checkretval(TabStateChange{std::nullopt, true, false, std::nullopt, true});
  EXPECT_TRUE(tb.is_dialog);
  EXPECT_FALSE(tb.show_buttons);
  EXPECT_TRUE(tb.ignore_menu_quit);
  m.menu().checkretval(TabStateChange{"credits", std::nullopt, std::nullopt, true, std::nullopt});
  EXPECT_EQ(tb.current_tab, "credits");
  EXPECT_TRUE(tb.is_dialog);
  EXPECT_TRUE(tb.skipformupdate);
  EXPECT_FALSE(tb.ignore_menu_quit);
  m.menu().checkretval(std::nullopt);
  EXPECT_EQ(tb.current_tab, "credits");
}

TEST(MenuFrame, StripRowIsOneCharacter) {
  MenuFixture m;
  m.start();
  // Passed to the handler directly, because the strip has no button of this name to click.
  m.menu().handle_tab_buttons(Fields{{"maintab_23", ""}});  // row 2
  EXPECT_EQ(m.setting("main_menu_tab"), "multiplayer");
  m.menu().handle_tab_buttons(Fields{{"maintab_9", ""}});  // no tab in row 9
  EXPECT_EQ(m.setting("main_menu_tab"), "multiplayer");
}

TEST(MenuFrame, Helpers) {
  EXPECT_EQ(whole_number(" 12 "), 12);
  EXPECT_EQ(whole_number("-3"), -3);
  // The last text is all digits but exceeds a 32-bit integer, so it is refused like the ones that
  // are not plain decimal numbers.
  for (const char* bad : {"2.5", "0x10", "1e3", "", "abc", "99999999999"})
    EXPECT_FALSE(whole_number(bad)) << bad;

  MenuFixture m;
  m.start();
  // The \r is dropped and every piece gets a comma after it, so the list ends with an empty item.
  // A false last argument gives an empty field, as the second call shows, not the word false.
  EXPECT_EQ(text2textlist(*m.host, 1, 2, 3.5, 4, "tl", 5, "ab cd\r efgh", true),
            "textlist[1,2;3.5,4;tl;ab,cd,efgh,;0;true]");
  EXPECT_EQ(text2textlist(*m.host, 0, 0, 1, 1, "t", 80, "a;b", false),
            "textlist[0,0;1,1;t;a\\;b,;0;]");

  const auto a = temp_folder("/"), b = temp_folder("/");
  EXPECT_NE(a, b);
  EXPECT_EQ(a.filename().string().rfind("QWTempModFolder_", 0), 0u);
  struct stat st {};
  ASSERT_EQ(::stat(a.c_str(), &st), 0);
  // The mask takes off the file type bits; 0700 then means that nobody but the owner can enter the
  // folder.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  std::filesystem::remove(a);
  std::filesystem::remove(b);
}

TEST(MenuFrame, WorldListItemsAreEscapedWithRealBrackets) {
  MenuFixture m;
  m.add_world("a,b;c]", "default");
  m.start();
  // The rendered text carries the backslashes, the parsed list below does not. The brackets around
  // the game are escaped too, as they are text to be shown and not form syntax.
  EXPECT_EQ(m.menu().render_world_list(), "a\\,b\\;c\\] \\[default\\]");
  EXPECT_EQ(m.list("sp_worlds"), std::vector<std::string>{"a,b;c] [default]"});
}

}  // namespace
}  // namespace builtin::mainmenu::test

namespace builtin::mainmenu::test {
namespace {

TEST(PhoneMenu, TheDebuggingEntryShowsThePhoneMenuAndPlays) {
  // The setting starts the menu from another script. With it the platform reads as Android, and
  // the form has two named elements in place of the tab strip.
  MenuFixture m({{"main_menu_script", "builtin/mainmenu/phone_menu_debug"}});
  m.add_world("w", "default");
  m.start();
  EXPECT_EQ(m.w.api().platform_name(), "Android");
  EXPECT_EQ(m.names(), (std::vector<std::string>{"worlds", "play"}));
  m.click("play");  // nothing selected: nothing starts
  EXPECT_FALSE(m.host->start_requested());
  m.select("worlds", 1);
  m.click("play");
  EXPECT_TRUE(m.host->start_requested());
  EXPECT_EQ(m.host->gamedata().selected_world, 1);
  EXPECT_TRUE(m.host->gamedata().singleplayer);
}

}  // namespace
}  // namespace builtin::mainmenu::test
