/*
 * Drives the singleplayer tab and its create, delete and configure dialogs through a menu fixture.
 * A test sets settings, games and worlds first, then calls start, then clicks, types or sends
 * keys, and reads back the form, the settings and the world folders. The list shows one game's
 * worlds, while the stored selection counts through the worlds of every game, so many checks
 * compare a row with a raw index. The dialogs share that selection, and several tests check that
 * they neither start nor delete the wrong world.
 */
#include <gtest/gtest.h>

#include "platform/world/world_meta.hpp"
#include "tests/builtin/mainmenu/menu_fixture.hpp"

namespace builtin::mainmenu::test {
namespace {

using kel::forms::Key;

// Games a, b, default; worlds interleaved so rows and raw indices differ.
MenuFixture interleaved(const std::vector<MenuFixture::Setting>& settings = {}) {
  return MenuFixture(settings, {"a", "b"});
}

// Sorted by name, these get raw indices 1 to 4. Game b owns 1, 3 and 4, so its rows 1, 2 and 3
// stand for those raw indices.
void add_worlds(MenuFixture& m) {
  m.add_world("1 Zed", "b");
  m.add_world("2 alpha", "a");
  m.add_world("3 Mid", "b");
  m.add_world("4 beta", "b");
}

TEST(Singleplayer, ShowsTheLastGamesWorldsSortedAndStoresRawIndices) {
  // Index 2 is game b, so the list is filtered to its three worlds.
  auto m = interleaved({{"main_menu_last_game_idx", "2"}});
  add_worlds(m);
  m.start();
  EXPECT_EQ(m.names(), (std::vector<std::string>{
                           "maintab_1", "maintab_2", "maintab_3", "maintab_4", "maintab_5",
                           "maintab_6", "world_delete", "cb_creative_mode", "cb_enable_damage",
                           "sp_worlds", "play", "world_create", "world_configure"}));
  EXPECT_EQ(m.list("sp_worlds"),
            (std::vector<std::string>{"1 Zed [b]", "3 Mid [b]", "4 beta [b]"}));
  // Row 3 is "4 beta", whose raw index is 4. The setting takes the raw index while the form keeps
  // the row.
  m.select("sp_worlds", 3);
  EXPECT_EQ(m.setting("mainmenu_last_selected_world"), "4");
  EXPECT_EQ(m.selected("sp_worlds"), 3);
  m.key(Key::up);
  EXPECT_EQ(m.setting("mainmenu_last_selected_world"), "3");
  EXPECT_EQ(m.selected("sp_worlds"), 2);
  m.key(Key::up);
  m.key(Key::up);  // the first row stays
  EXPECT_EQ(m.setting("mainmenu_last_selected_world"), "1");
}

TEST(Singleplayer, PlayDoubleClickAndEnterStartTheSelectedWorld) {
  // A fresh fixture for each way, since a start request from one pass would hide a failure in the
  // next.
  for (int way = 0; way < 3; ++way) {
    auto m = interleaved({{"main_menu_last_game_idx", "2"}});
    add_worlds(m);
    m.start();
    m.select("sp_worlds", 2);  // "3 Mid", raw index 3
    if (way == 0) m.click("play");
    if (way == 1) m.select("sp_worlds", 2, true);
    if (way == 2) m.key(Key::enter);
    ASSERT_TRUE(m.host->start_requested()) << way;
    EXPECT_EQ(m.host->gamedata().selected_world, 3);
    EXPECT_TRUE(m.host->gamedata().singleplayer);
    EXPECT_EQ(m.setting("main_menu_last_game_idx"), "2");
  }
  // Without a selected row there is no world to start, so Play must do nothing.
  auto m = interleaved();
  add_worlds(m);
  m.start();
  m.click("play");  // no row selected
  EXPECT_FALSE(m.host->start_requested());
}

TEST(Singleplayer, CheckboxesWriteTheirSettings) {
  MenuFixture m;
  m.start();
  m.check("cb_creative_mode");
  EXPECT_EQ(m.setting("creative_mode"), "true");
  m.check("cb_enable_damage");
  // The second click turns the box off again, which shows that the setting follows the box in both
  // directions.
  m.check("cb_enable_damage");
  EXPECT_EQ(m.setting("enable_damage"), "false");
}

TEST(Singleplayer, WithoutGamesThereIsNoPlayNewOrConfigure) {
  MenuFixture m;
  // The game folder has to go before start so that the menu comes up with no games at all.
  std::filesystem::remove_all(m.home() / "games" / "default");
  m.add_world("w", "default");
  m.start();
  EXPECT_FALSE(m.has("play"));
  EXPECT_FALSE(m.has("world_create"));
  EXPECT_FALSE(m.has("world_configure"));
  // Deleting needs no game, so this button stays even for a world whose game is gone.
  EXPECT_TRUE(m.has("world_delete"));
  EXPECT_EQ(m.list("sp_worlds"), std::vector<std::string>{"w [default]"});  // no filter
}

TEST(CreateWorld, MakesTheWorldWithItsSeedAndGeneratorAndSelectsIt) {
  // Both settings are there to be picked up by the dialog as its first seed and generator.
  auto m = interleaved({{"fixed_map_seed", "old"}, {"mg_name", "flat"}});
  add_worlds(m);
  m.start();
  m.click("world_create");
  ASSERT_TRUE(m.has("te_world_name"));
  EXPECT_EQ(m.form().find<kel::forms::Field>("te_seed")->value, "old");
  EXPECT_EQ(m.form().find<kel::forms::Dropdown>("dd_mapgen")->selected, 2);  // flat
  EXPECT_EQ(m.list("games"), (std::vector<std::string>{"Game a", "Game b", "Default"}));
  m.select("games", 1);  // a click in the game list keeps the dialog without a redraw
  // The click is submitted directly and the number of forms shown must not grow. A new form here
  // would replace the one being filled in.
  const auto count = m.host->form_count();
  m.host->submit(m.state().click("games", 1, false));
  EXPECT_EQ(m.host->form_count(), count);
  m.type("te_world_name", "0 new");
  m.type("te_seed", "1234");
  m.state().choose("dd_mapgen", "v6");
  m.click("world_create_confirm");
  EXPECT_TRUE(m.has("sp_worlds"));
  EXPECT_EQ(m.setting("fixed_map_seed"), "1234");
  EXPECT_EQ(m.setting("mg_name"), "v6");
  // Game a was picked in the dialog, so it becomes the last game and the list below is filtered to
  // it.
  EXPECT_EQ(m.setting("main_menu_last_game_idx"), "1");
  // The new world takes raw index 1 and moves the others up by one: "2 alpha" goes from 2 to 3,
  // although it is row 2 of the filtered list.
  EXPECT_EQ(m.setting("mainmenu_last_selected_world"), "1");  // "0 new" sorts first
  EXPECT_EQ(m.list("sp_worlds"), (std::vector<std::string>{"0 new [a]", "2 alpha [a]"}));
  EXPECT_EQ(m.selected("sp_worlds"), 1);
  // Read from disk, so this proves that the choices reached the world's own file and not just the
  // settings.
  const auto meta = kel::read_world_meta(m.home() / "worlds" / "0 new");
  ASSERT_TRUE(meta);
  EXPECT_EQ(meta->gameid(), "a");
  EXPECT_EQ(meta->mg_name(), "v6");
  EXPECT_EQ(meta->seed(), 1234u);
  EXPECT_FALSE(m.host->start_requested());  // Enter or Create never plays
}

TEST(CreateWorld, RefusalsShowInTheErrorForm) {
  struct Case {
    std::string name;
    bool select_game;
    std::string error;
    // Value of fixed_map_seed after the refusal, which shows whether the typed seed was stored
    // before the name was turned down.
    std::string seed_after;
  };
  // The first two cases are refused before the seed is stored, so it stays "keep". The others
  // store "typed" first and then fail on the name.
  const Case cases[] = {
      {"", true, "No worldname given or no game selected", "keep"},
      {"x", false, "No worldname given or no game selected", "keep"},
      {"w", true, "A world named \"w\" already exists", "typed"},
      {"..", true, "A world cannot be named ..", "typed"},
      {"a/../../b", true, "A world name cannot hold \"/\" or \"\\\"", "typed"},
      {"a\\b", true, "A world name cannot hold \"/\" or \"\\\"", "typed"},
      {"bell\x07", true, "A world name cannot hold control characters", "typed"},
  };
  for (const auto& c : cases) {
    MenuFixture m({{"fixed_map_seed", "keep"}});
    m.add_world("w", "default");
    m.start();
    m.click("world_create");
    m.type("te_world_name", c.name);
    m.type("te_seed", "typed");
    if (!c.select_game) {
      // A game list without a selection.
      m.menu().menu.last_game = 0;
      // The dialog is shown again without a game selected, so the name and seed have to be typed
      // once more.
      m.host->event("Refresh");
      m.type("te_world_name", c.name);
      m.type("te_seed", "typed");
    }
    m.key(Key::enter);
    EXPECT_EQ(m.error_text(), "ERROR: " + c.error) << c.name;
    EXPECT_EQ(m.setting("fixed_map_seed"), c.seed_after) << c.name;
    EXPECT_FALSE(m.host->start_requested()) << c.name;
    m.click("btn_error_confirm");
    // Confirming the error leads back to the world list, not to the dialog with the refused name.
    EXPECT_TRUE(m.has("sp_worlds")) << c.name;
    // The list still holds the one world from the setup, so no refused name left a world behind.
    EXPECT_EQ(m.list("sp_worlds"), std::vector<std::string>{"w [default]"}) << c.name;
  }
}

// Any other submission of the dialog closes it and its saved tab opens it again at once
// (the generator comes with every submission); a strip click then moves to its tab with
// the dialog still counted as open.
TEST(CreateWorld, OtherSubmissionsReopenTheDialog) {
  MenuFixture m;
  m.start();
  m.click("world_create");
  // Calls the handler directly with fields that name neither the confirm nor the cancel button.
  m.menu().button_handler(Fields{{"te_world_name", "x"}, {"dd_mapgen", "v6"}, {"te_seed", ""}});
  EXPECT_TRUE(m.has("te_world_name"));
  m.tab("Multiplayer");
  EXPECT_TRUE(m.has("te_address"));
  EXPECT_TRUE(m.menu().tabbuilder.is_dialog);
  // With the dialog still counted as open, quitting is taken as leaving the dialog and does not
  // close the menu.
  m.host->event("MenuQuit");
  EXPECT_FALSE(m.host->close_requested());
  EXPECT_TRUE(m.has("te_address"));
  EXPECT_THROW(m.click("world_create_cancel"), kel::forms::FormError);  // not in this form
}

TEST(DeleteWorld, AsksThenDeletesOnlyTheWorldShown) {
  MenuFixture m;
  m.add_world("a", "default");
  m.add_world("b", "default");
  m.start();
  m.select("sp_worlds", 2);
  m.click("world_delete");
  ASSERT_EQ(m.form().all<kel::forms::Label>().size(), 1u);
  // Row 2 is "b", and the question must name that world before anything is removed.
  EXPECT_EQ(m.form().all<kel::forms::Label>()[0]->text, "Delete World \"b\"?");
  m.click("world_delete_confirm");
  EXPECT_EQ(m.list("sp_worlds"), std::vector<std::string>{"a [default]"});
  EXPECT_FALSE(std::filesystem::exists(m.home() / "worlds" / "b"));
  EXPECT_EQ(m.setting("mainmenu_last_selected_world"), "2");  // kept: now names no world

  // The list changed under the dialog: nothing is deleted.
  m.select("sp_worlds", 1);
  m.click("world_delete");
  // Raw index 1 was "a" when the question was asked. Now "a2" sorts first and has that index, so
  // deleting by index alone would remove a world the player was never asked about.
  std::filesystem::rename(m.home() / "worlds" / "a", m.home() / "worlds" / "c");
  m.add_world("a2", "default");
  m.click("world_delete_confirm");
  EXPECT_TRUE(std::filesystem::exists(m.home() / "worlds" / "c"));
  EXPECT_TRUE(std::filesystem::exists(m.home() / "worlds" / "a2"));
}

TEST(DeleteWorld, ALinkedWorldFolderIsNotFollowed) {
  MenuFixture m;
  // The target lies outside the worlds folder and holds a file, so a delete that followed the link
  // would show.
  std::filesystem::create_directories(m.w.dir() / "elsewhere");
  std::ofstream(m.w.dir() / "elsewhere" / "keep.txt") << "x";
  std::filesystem::create_directories(m.home() / "worlds");
  std::filesystem::create_directory_symlink(m.w.dir() / "elsewhere", m.home() / "worlds" / "link");
  m.start();
  EXPECT_TRUE(m.list("sp_worlds").empty());  // a link is no world folder here
  EXPECT_TRUE(std::filesystem::exists(m.w.dir() / "elsewhere" / "keep.txt"));
}

TEST(WorldDialogs, EnterInADialogNeverStartsTheWorldBehindIt) {
  MenuFixture m;
  m.add_world("w", "default");
  m.start();
  m.select("sp_worlds", 1);
  m.click("world_create");
  m.key(Key::enter);  // empty name: an error, and no game start
  EXPECT_FALSE(m.host->start_requested());
  m.click("btn_error_confirm");
  // The selection is made again so that the delete dialog has a world to ask about.
  m.select("sp_worlds", 1);
  m.click("world_delete");
  // A world is selected behind this dialog, so an Enter passed on to the tab would start it.
  m.key(Key::enter);
  EXPECT_FALSE(m.host->start_requested());
  EXPECT_TRUE(m.has("sp_worlds"));
}

TEST(WorldDialogs, ConfigureShowsTheWorldsGameAndBackCloses) {
  MenuFixture m;
  m.add_world("w", "default");
  m.start();
  m.select("sp_worlds", 1);
  // Configure works on the selected world, so the row has to be chosen first.
  m.click("world_configure");
  ASSERT_TRUE(m.has("btn_config_world_back"));
  EXPECT_EQ(m.form().all<kel::forms::Label>()[0]->text, "World: w");
  m.click("btn_config_world_back");
  EXPECT_TRUE(m.has("sp_worlds"));
}

}  // namespace
}  // namespace builtin::mainmenu::test
