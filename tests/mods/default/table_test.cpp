// The shared table: the loader's fields, the sound-table builders, and which callers follow a
// replaced function.
#include "tests/mods/default/base_world.hpp"

namespace kel::test {
namespace {

using mods::default_::NodeSounds;
using mods::default_::Table;

// A fresh engine with the base world loaded, with one setting given first (or none).
std::optional<bool> weather_with(const std::optional<std::string>& value) {
  // Every call needs a new engine, because the flag is taken from the settings while the mod
  // loads. The value must therefore be in place before `load_all`.
  TestWorld fresh;
  if (value) fresh.set("weather", *value);
  fresh.init();
  mods::register_catalogue(fresh.api().mods);
  fresh.api().mods.load_all(fresh.api(), std::vector<std::string>{"default"});
  return mods::default_::table(fresh.api()).weather;
}

TEST(DefaultTable, WeatherFlagIsReadOnceWithThreeStates) {
  EXPECT_EQ(weather_with(std::nullopt), std::nullopt);
  EXPECT_EQ(weather_with("true"), true);
  EXPECT_EQ(weather_with("false"), false);
  EXPECT_EQ(weather_with("perhaps"), std::nullopt);  // not a boolean: as if unset
  // `weather_on` folds the three states into two: an unset flag and an explicit false both read as
  // off.
  Table t;
  EXPECT_FALSE(t.weather_on());
  t.weather = false;
  EXPECT_FALSE(t.weather_on());
  t.weather = true;
  EXPECT_TRUE(t.weather_on());
}

class TableTest : public BaseWorld {};

TEST_F(TableTest, LoaderFieldsAndForms) {
  const Table& t = table();
  EXPECT_EQ(Table::LIGHT_MAX, 14);
  EXPECT_EQ(Table::LIGHT_SUN, 15);
  EXPECT_EQ(mods::default_::MAP_GENERATION_LIMIT, 31000);
  EXPECT_EQ(t.gui_bg, "bgcolor[#080808BB;true]");
  EXPECT_EQ(t.gui_bg_img, "background[5,5;1,1;gui_formbg.png;true]");
  EXPECT_EQ(t.gui_slots, "listcolors[#00000069;#5A5A5A;#141318;#30434C;#FFF]");

  // The strip is eight images whose x rises by 1 from the given start. Whole numbers are printed
  // without a fraction, so 0 gives `0` while 4.25 stays as it is.
  const std::string bar = t.get_hotbar_bg(0, 4.25);
  EXPECT_TRUE(bar.starts_with("image[0,4.25;1,1;gui_hb_bg.png]image[1,4.25;"));
  EXPECT_TRUE(bar.ends_with("image[7,4.25;1,1;gui_hb_bg.png]"));
  // A fractional start has to carry through all eight images, from 0.5 to 7.5, and the whole
  // string is compared.
  std::string expected;
  for (const char* x : {"0.5", "1.5", "2.5", "3.5", "4.5", "5.5", "6.5", "7.5"})
    expected += std::string("image[") + x + ",2;1,1;gui_hb_bg.png]";
  EXPECT_EQ(t.get_hotbar_bg(0.5, 2), expected);

  // The form is put together from the table's own pieces, so their order counts as well as their
  // text. The hotbar strip is drawn at 0,4.25, the same place as the first row of the main list.
  EXPECT_EQ(t.gui_survival_form,
            "size[8,8.5]" + t.gui_bg + t.gui_bg_img + t.gui_slots +
                "list[current_player;main;0,4.25;8,1;]list[current_player;main;0,5.5;8,3;8]"
                "list[current_player;craft;1.75,0.5;3,3;]"
                "list[current_player;craftpreview;5.75,1.5;1,1;]"
                "image[4.75,1.5;1,1;gui_furnace_arrow_bg.png^[transformR270]"
                "listring[current_player;main]listring[current_player;craft]" +
                t.get_hotbar_bg(0, 4.25));
}

TEST_F(TableTest, LoadingMakesTheTableAnew) {
  TestWorld fresh;
  fresh.init();
  // Creates the table before the mod loads and leaves a value in it. Afterwards `time_speed` must
  // be empty and the sound builder present, so loading replaces the whole table and does not just
  // fill in fields.
  fresh.api().table<Table>().time_speed = 5;  // a table of that name from before
  mods::register_catalogue(fresh.api().mods);
  fresh.api().mods.load_all(fresh.api(), std::vector<std::string>{"default"});
  EXPECT_EQ(mods::default_::table(fresh.api()).time_speed, std::nullopt);
  EXPECT_TRUE(mods::default_::table(fresh.api()).node_sound_defaults);
}

TEST_F(TableTest, SoundBuildersFillOnlyWhatIsLacking) {
  const Table& t = table();
  const auto s = [](const char* name, double gain) { return SimpleSound{name, gain}; };
  struct Case {
    // A pointer to a member, which lets one loop call every builder on the same table through
    // `t.*c.builder`.
    mods::default_::SoundBuilder Table::*builder;
    NodeSounds expected;
  };
  const kel::SimpleSound base_dug = s("default_dug_node", 0.25);
  const kel::SimpleSound hard = s("default_place_node_hard", 1.0);
  const kel::SimpleSound soft = s("default_place_node", 1.0);
  // Each map is the full result for empty input: the material's own entries plus what the base
  // builder adds for keys still lacking. Stone brings `footstep` and `dug` and ends with the hard
  // `place`, while dirt has the soft `place`, so the base one is not used.
  const std::vector<Case> cases = {
      {&Table::node_sound_defaults, {{"footstep", s("", 1.0)}, {"dug", base_dug}, {"place", hard}}},
      {&Table::node_sound_stone_defaults,
       {{"footstep", s("default_hard_footstep", 0.5)},
        {"dug", s("default_hard_footstep", 1.0)},
        {"place", hard}}},
      {&Table::node_sound_dirt_defaults,
       {{"footstep", s("default_dirt_footstep", 1.0)},
        {"dug", s("default_dirt_footstep", 1.5)},
        {"place", soft}}},
      {&Table::node_sound_sand_defaults,
       {{"footstep", s("default_sand_footstep", 0.12)},
        {"dug", s("default_sand_footstep", 0.24)},
        {"place", soft}}},
      {&Table::node_sound_gravel_defaults,
       {{"footstep", s("default_gravel_footstep", 0.5)},
        {"dug", s("default_gravel_footstep", 1.0)},
        {"place", soft}}},
      {&Table::node_sound_wood_defaults,
       {{"footstep", s("default_wood_footstep", 0.5)},
        {"dug", s("default_wood_footstep", 1.0)},
        {"place", hard}}},
      {&Table::node_sound_leaves_defaults,
       {{"footstep", s("default_grass_footstep", 0.35)},
        {"dig", s("default_dig_crumbly", 0.4)},
        {"dug", s("default_grass_footstep", 0.7)},
        {"place", soft}}},
      {&Table::node_sound_glass_defaults,
       {{"footstep", s("default_glass_footstep", 0.5)},
        {"dug", s("default_break_glass", 1.0)},
        {"place", hard}}},
      {&Table::node_sound_metal_defaults,
       {{"footstep", s("default_metal_footstep", 0.5)},
        {"dig", s("default_dig_metal", 0.5)},
        {"dug", s("default_dug_metal", 0.5)},
        {"place", s("default_place_node_metal", 0.5)}}},
  };
  for (const Case& c : cases) {
    // Whole maps are compared, so a superfluous entry such as a `dig` fails just like a wrong
    // gain.
    EXPECT_EQ((t.*c.builder)({}), c.expected);
    // The caller's own entry stays, whatever the builder would put there.
    NodeSounds given = {{"place", s("mine", 0.1)}};
    EXPECT_EQ((t.*c.builder)(given).at("place"), s("mine", 0.1));
  }
}

TEST_F(TableTest, MaterialBuildersUseTheBaseBuilderOfTheMoment) {
  // The stone builder looks this function up in the table when it is called, so the replacement's
  // `place` appears in the result. The replacement adds no `dug`, so the one counted below can
  // only come from the stone builder.
  table().node_sound_defaults = [](NodeSounds sounds) {
    sounds.try_emplace("place", SimpleSound{"replaced", 2});
    return sounds;
  };
  const NodeSounds stone = table().node_sound_stone_defaults({});
  EXPECT_EQ(stone.at("place"), (SimpleSound{"replaced", 2}));
  EXPECT_EQ(stone.count("dug"), 1u);  // the builder's own entries still
}

TEST_F(TableTest, PapyrusFollowsAReplacedDigUpLeavesKeepTheirMark) {
  // dig_up is looked up when a papyrus is dug.
  std::vector<NodePos> calls;
  // Only records the position. The upper papyrus staying in place then shows that digging goes
  // through the table's current function and not through a copy kept since loading.
  table().dig_up = [&calls](NodePos pos, Node, Object*) { calls.push_back(pos); };
  set({0, 0, 0}, "default:dirt");
  set({0, 1, 0}, "default:papyrus");
  set({0, 2, 0}, "default:papyrus");
  ASSERT_TRUE(dig({0, 1, 0}).ok);
  EXPECT_EQ(calls, (std::vector<NodePos>{{0, 1, 0}}));
  EXPECT_EQ(node({0, 2, 0}).name, "default:papyrus");  // the replacement dug nothing

  // after_place_leaves was handed to the leaves at load: replacing it changes nothing there.
  bool called = false;
  // The leaves hold their own copy of the function, so this one is never reached. The `param2` of
  // 1 checked at the end shows that the first function still ran; it is the mark that keeps placed
  // leaves from decaying.
  table().after_place_leaves = [&called](NodePos, Object*, ItemStack&, PointedThing) {
    called = true;
  };
  set({3, 0, 0}, "default:dirt");
  wield("default:leaves");
  ASSERT_TRUE(place({3, 0, 0}, {3, 1, 0}).ok);
  EXPECT_FALSE(called);
  EXPECT_EQ(node({3, 1, 0}), (Node{"default:leaves", 0, 1}));
}

TEST_F(TableTest, SaplingsFollowAReplacedPlacing) {
  std::string seen;
  table().sapling_on_place = [&seen](ItemStack& s, Object*, PointedThing, const std::string& name,
                                     NodePos lo, NodePos hi, double interval) {
    // Joins the name, both corners and the interval, so a single comparison checks all that the
    // sapling passes on. The replacement places nothing and returns the stack, so the node above
    // the dirt must still be air.
    seen = name + " " + pos_to_string(lo) + " " + pos_to_string(hi) + " " + fmt_num(interval);
    return s;
  };
  set({0, 0, 0}, "default:dirt");
  wield("default:acacia_sapling");
  ASSERT_TRUE(place({0, 0, 0}, {0, 1, 0}).ok);
  EXPECT_EQ(seen, "default:acacia_sapling (-4,1,-4) (4,6,4) 4");
  EXPECT_EQ(node({0, 1, 0}).name, "air");
}

}  // namespace
}  // namespace kel::test
