/*
 * Plays through the multiplayer, server, texture pack, settings and credits tabs. A test opens the
 * menu on the tab saved in main_menu_tab, acts on elements by name and compares the settings, the
 * form and the host's gamedata. The server list tests share one favourites text, written by
 * multiplayer() before the menu starts, and use rows() to flatten the table. Where a game is to
 * start, start_requested() is asserted before the launch data is read.
 */
#include <gtest/gtest.h>

#include "tests/builtin/mainmenu/menu_fixture.hpp"

namespace builtin::mainmenu::test {
namespace {

using kel::forms::Key;

// Three of the five entries reach the table: the third is dropped for the line break in its
// address, the fourth for a port beyond 65535. In this raw string \n stays two characters, and the
// JSON parser turns it into the line break. Numbers and flags come both as such and as text.
const char* const kFavourites = R"([
  {"name": " Home ", "address": "home.example", "port": 30000, "clients": 3, "clients_max": "10",
   "password": true, "pvp": false, "damage": "yes", "description": "My; server]", "playername": "ann"},
  {"address": " 10.0.0.1 ", "port": "30001"},
  {"address": "bad\nline", "port": "1"},
  {"address": "x", "port": "123456"},
  {"name": "", "address": "plain", "port": "30000"}
])";

// The favourites are written after the constructor, which makes the home folder, and before the
// caller's start(). Settings are taken by value, as the tab is appended to them.
std::unique_ptr<MenuFixture> multiplayer(std::vector<MenuFixture::Setting> settings = {}) {
  settings.emplace_back("main_menu_tab", "multiplayer");
  auto m = std::make_unique<MenuFixture>(settings, std::vector<std::string>{});
  m->write("favourites.json", kFavourites);
  return m;
}

std::vector<std::string> rows(MenuFixture& m) {
  std::vector<std::string> out;
  const auto* t = m.form().find<kel::forms::Table>("favourites");
  // Rows and cells count from 1. Testing t in the condition makes a form without the table give no
  // rows, just like an empty table.
  for (size_t r = 1; t && r <= t->row_count(); ++r) {
    std::string row;
    for (size_t c = 1; c <= t->column_count(); ++c) row += (c > 1 ? "|" : "") + t->cell(r, c);
    out.push_back(row);
  }
  return out;
}

TEST(Multiplayer, TableRowsAndDroppedEntries) {
  auto mp = multiplayer();
  auto& m = *mp;
  m.start();
  EXPECT_EQ(m.names(),
            (std::vector<std::string>{"maintab_1", "maintab_2", "maintab_3", "maintab_4",
                                      "maintab_5", "maintab_6", "te_address", "te_port",
                                      "cb_public_serverlist", "btn_delete_favorite",
                                      "btn_mp_connect", "te_name", "te_pwd", "favourites"}));
  // Home has 3 of 10 clients, a password and damage on. Missing counts show as ? and missing flags
  // as 0. A server without a name is listed by its address, with blanks trimmed; port 30001 is
  // appended, port 30000 is not. The dropped entries leave no gap.
  EXPECT_EQ(rows(m),
            (std::vector<std::string>{"3|/|10|1|0|1|0|Home", "?|/|?|0|0|0|0|10.0.0.1:30001",
                                      "?|/|?|0|0|0|0|plain"}));
  const auto& cols = m.form().find<kel::forms::Table>("favourites")->columns;
  // Asserted, because the indexing below would run past the end of a shorter vector.
  ASSERT_EQ(cols.size(), 8u);
  EXPECT_EQ(cols[0].options.at("tooltip"), "Online");
  EXPECT_EQ(cols[3].options.at("tooltip"), "Requires non-empty password");
}

TEST(Multiplayer, AClickFillsTheFieldsAndADoubleClickJoins) {
  auto mp = multiplayer({{"name", "bob"}});
  auto& m = *mp;
  m.start();
  EXPECT_EQ(m.form().find<kel::forms::Field>("te_name")->value, "bob");
  m.select("favourites", 1);
  EXPECT_EQ(m.setting("address"), "home.example");
  EXPECT_EQ(m.setting("remote_port"), "30000");
  EXPECT_EQ(m.form().find<kel::forms::Field>("te_address")->value, "home.example");
  EXPECT_EQ(m.form().find<kel::forms::Field>("te_name")->value, "ann");  // the saved name
  EXPECT_EQ(m.error_text(), "My; server]");
  EXPECT_EQ(m.selected("favourites"), 1);
  // The arrow key moves the selection and fills the fields just as a click does.
  m.key(Key::down);
  // The blanks are trimmed for the table only; the setting, and later the address used to connect,
  // keep the text of the file.
  EXPECT_EQ(m.setting("address"), " 10.0.0.1 ");
  EXPECT_EQ(m.selected("favourites"), 2);
  m.key(Key::down);
  m.key(Key::down);  // the last row stays
  EXPECT_EQ(m.selected("favourites"), 3);
  // Stays in the form until the double click on the next line submits it.
  m.type("te_pwd", "secret");
  m.select("favourites", 2, true);
  ASSERT_TRUE(m.host->start_requested());
  const auto& r = m.host->gamedata();
  EXPECT_EQ(r.address, " 10.0.0.1 ");
  EXPECT_EQ(r.port, "30001");
  // Row 2 brings no player name, so the one filled in from row 1 is still there, and the name
  // setting ends as ann, no longer bob.
  EXPECT_EQ(r.playername, "ann");
  EXPECT_EQ(r.password, "secret");
  // Worlds count from 1, so 0 means that no local world is played.
  EXPECT_EQ(r.selected_world, 0);
  EXPECT_EQ(m.setting("name"), "ann");
}

TEST(Multiplayer, ConnectTakesTheServerNameOnlyWhenTheFieldsMatch) {
  for (const bool match : {true, false}) {
    auto mp = multiplayer();
    auto& m = *mp;
    m.start();
    m.select("favourites", 1);
    // With 30002 the fields no longer describe the selected entry, so its name and description
    // must not be attached to the connection.
    if (!match) m.type("te_port", "30002");
    m.click("btn_mp_connect");
    ASSERT_TRUE(m.host->start_requested());
    EXPECT_EQ(m.host->gamedata().servername, match ? " Home " : "");
    EXPECT_EQ(m.host->gamedata().serverdescription, match ? "My; server]" : "");
    EXPECT_EQ(m.host->gamedata().password, "");
    EXPECT_EQ(m.setting("remote_port"), match ? "30000" : "30002");
  }
}

TEST(Multiplayer, DeleteRemovesTheLocalFavourite) {
  auto mp = multiplayer();
  auto& m = *mp;
  m.start();
  m.select("favourites", 2);
  m.click("btn_delete_favorite");
  EXPECT_EQ(rows(m).size(), 2u);
  // Deleting also empties the fields: the address is cleared, the port goes back to 30000 and no
  // row is selected.
  EXPECT_EQ(m.setting("address"), "");
  EXPECT_EQ(m.setting("remote_port"), "30000");
  EXPECT_EQ(m.selected("favourites"), 0);
  // The dropped entries stay in the file; only the chosen one is gone.
  EXPECT_EQ(m.host->get_favorites("local").size(), 2u);
  std::ifstream in(m.home() / "favourites.json");
  const auto json = kel::Value::parse(in);
  // Five entries less the deleted one leave 4, two more than the list shows.
  EXPECT_EQ(json.size(), 4u);
}

TEST(Multiplayer, PublicListIsFetchedAndAStaleFetchNeverReplacesTheLocalList) {
  auto mp = multiplayer();
  auto& m = *mp;
  m.write("serverlist.json",
          R"([{"name": "Public", "address": "p", "port": 1, "playername": "x"}])");
  m.start();
  m.check("cb_public_serverlist");
  EXPECT_FALSE(m.has("btn_delete_favorite"));
  EXPECT_TRUE(rows(m).empty());  // nothing until the fetch is delivered
  // wait() lets the fetch finish, but its result reaches the menu only through deliver_async(), so
  // both calls are needed before the rows change.
  m.host->async().wait();
  m.host->deliver_async();
  EXPECT_EQ(rows(m), std::vector<std::string>{"?|/|?|0|0|0|0|Public"});
  m.select("favourites", 1);
  EXPECT_EQ(m.form().find<kel::forms::Field>("te_name")->value, "");  // no name from outside

  m.check("cb_public_serverlist");  // off
  m.check("cb_public_serverlist");  // on again: a fetch starts...
  m.check("cb_public_serverlist");  // ...and off before it is delivered
  // The second fetch finishes while the local list is on show. Its result has to be ignored, or
  // the public server would take the place of the local rows.
  m.host->async().wait();
  m.host->deliver_async();
  EXPECT_EQ(rows(m).size(), 3u);  // still the local list
  m.select("favourites", 1);
  // A delete that works on row 1 shows that the rows still belong to the local file.
  m.click("btn_delete_favorite");
  EXPECT_EQ(m.host->get_favorites("local").size(), 2u);
}

TEST(CreateServer, StartGameFillsTheRecordWithoutWritingTheName) {
  for (const bool bind : {false, true}) {
    std::vector<MenuFixture::Setting> s{{"main_menu_tab", "server"}, {"name", "admin"}};
    // The address field is drawn only when bind_address holds something, so the steps on it run in
    // the second pass alone.
    if (bind) s.emplace_back("bind_address", "127.0.0.1");
    MenuFixture m(s, std::vector<std::string>{"other"});
    m.add_world("w1", "other");
    m.add_world("w2", "default");
    m.start();
    EXPECT_EQ(m.setting("menu_last_game"), "default");
    EXPECT_EQ(m.list("srv_worlds").size(), 2u);  // every world, whatever its game
    EXPECT_EQ(m.has("te_serveraddr"), bind);
    m.select("srv_worlds", 2);
    m.type("te_playername", "host");
    m.type("te_passwd", "pw");
    m.type("te_serverport", "30005");
    // Clearing the field starts the server without an address and saves an empty text, which is
    // not the same as <unset>.
    if (bind) m.type("te_serveraddr", "");
    m.click("start_server");
    ASSERT_TRUE(m.host->start_requested());
    const auto& r = m.host->gamedata();
    EXPECT_EQ(r.selected_world, 2);
    EXPECT_EQ(r.playername, "host");
    EXPECT_EQ(r.password, "pw");
    EXPECT_EQ(r.port, "30005");
    EXPECT_EQ(r.address, "");
    EXPECT_FALSE(r.singleplayer);
    // The typed name goes into the launch data only, while the port typed next to it is saved as a
    // setting.
    EXPECT_EQ(m.setting("name"), "admin");
    EXPECT_EQ(m.setting("port"), "30005");
    EXPECT_EQ(m.setting("bind_address"), bind ? "" : "<unset>");
    EXPECT_EQ(m.setting("main_menu_last_game_idx"), "1");  // "default" sorts before "other"
  }
}

TEST(OtherTabs, TexturePacks) {
  MenuFixture m({{"main_menu_tab", "texture_packs"}});
  std::filesystem::create_directories(m.home() / "textures" / "pack1");
  std::ofstream(m.home() / "textures" / "pack1" / "info.txt") << "Nice; pack";
  m.start();
  // "None" takes row 1, so pack1 is row 2, and the index saved below counts it that way.
  EXPECT_EQ(m.list("TPs"), (std::vector<std::string>{"None", "pack1"}));
  EXPECT_EQ(m.selected("TPs"), 1);
  // An empty name finds the nameless description area, which is not drawn while "None" is
  // selected.
  EXPECT_FALSE(m.form().find<kel::forms::Field>(""));
  m.select("TPs", 2);
  EXPECT_EQ(m.setting("texture_path"), (m.home() / "textures" / "pack1").string());
  EXPECT_EQ(m.setting("mainmenu_last_selected_TP"), "2");
  EXPECT_EQ(m.error_text(), "Nice; pack");
  const auto images = m.form().all<kel::forms::Image>();
  // The pack folder holds no picture, so a placeholder is shown. Only the file name is compared,
  // which keeps the test free of where the images are installed.
  EXPECT_EQ(images.back()->image.substr(images.back()->image.rfind('/') + 1), "no_screenshot.png");
  m.select("TPs", 1);
  // Choosing "None" stores an empty path.
  EXPECT_EQ(m.setting("texture_path"), "");
}

TEST(OtherTabs, SettingsSwitches) {
  // farmesh is a number behind a checkbox: 3 shows as ticked, and unticking writes 0.
  MenuFixture m({{"main_menu_tab", "settings"}, {"farmesh", "3"}});
  m.start();
  EXPECT_TRUE(m.form().find<kel::forms::Checkbox>("cb_farmesh")->selected);
  EXPECT_FALSE(m.has("cb_bumpmapping"));  // greyed while shaders are off
  EXPECT_FALSE(m.has("cb_minimap_shape_round"));
  m.check("cb_farmesh");
  EXPECT_EQ(m.setting("farmesh"), "0");
  m.check("cb_shaders");
  EXPECT_EQ(m.setting("enable_shaders"), "true");
  EXPECT_TRUE(m.has("cb_bumpmapping"));
  m.check("cb_weather");
  EXPECT_EQ(m.setting("weather"), "true");
  m.w.api().settings.set("video_driver", "direct3d9");
  // Shaders are on at this point, so this toggle asks to turn them off; the driver message appears
  // all the same.
  m.check("cb_shaders");
  EXPECT_EQ(m.setting("enable_shaders"), "false");
  EXPECT_EQ(m.error_text(), "ERROR: To enable shaders the OpenGL driver needs to be used.");
}

TEST(OtherTabs, SettingsLayoutFillsColumnsOf23Rows) {
  MenuFixture m({{"main_menu_tab", "settings"}});
  m.start();
  const auto& els = m.form().elements;
  // Start values for elements that are not found: with both titles missing, their distance would
  // be 0 and the check below would fail.
  double env_y = -1, first_y = -1, col2_x = -1, col1_x = -1;
  for (const auto& e : els) {
    if (const auto* l = std::get_if<kel::forms::Label>(&e)) {
      if (l->text == "Enviroment settings") env_y = l->pos.y;
      if (l->text == "UI settings") {
        first_y = l->pos.y;
        col1_x = l->pos.x;
      }
    }
    if (const auto* c = std::get_if<kel::forms::Checkbox>(&e); c && c->name == "cb_liquid_real")
      col2_x = c->pos.x;
  }
  // From row 1 to row 23 there are 22 steps of 0.36, which makes 7.92. The tolerance absorbs
  // floating-point rounding.
  EXPECT_NEAR(env_y - first_y, 22 * 0.36, 1e-9);  // the title closes column 1
  EXPECT_GT(col2_x, col1_x);
}

TEST(OtherTabs, CreditsAndKeys) {
  MenuFixture m({{"main_menu_tab", "credits"}});
  std::vector<std::string> notices;
  // Collects the notices the host gives, so that the click on the keys button can be checked by
  // their number.
  m.host->on_notice = [&](const std::string& t) { notices.push_back(t); };
  m.start();
  const auto labels = m.form().all<kel::forms::Label>();
  // The page ends with a link, of which only the beginning is tested.
  EXPECT_EQ(labels.back()->text.rfind("https://", 0), 0u);
  // Found by its caption, so the test does not depend on the row that Settings has.
  m.tab("Settings");
  m.click("btn_change_keys");
  EXPECT_EQ(notices.size(), 1u);
}

}  // namespace
}  // namespace builtin::mainmenu::test
