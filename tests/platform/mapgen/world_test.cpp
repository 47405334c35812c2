// The world's generator parameters (world.mt), unresolved names, spawning on the ground,
// lighting marks, area emerges and the other generators.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/world/world_meta.hpp"
#include "tests/support/mapgen_world.hpp"

namespace kel::test {
namespace {

// Returns the whole file as text. A file that can't be opened gives an empty string, so a missing
// world.mt shows up as a failed comparison and not as an exception.
std::string read(const std::filesystem::path& p) {
  std::ifstream in(p);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The first start writes the generator's parameters into world.mt, and later starts read them back
// from there in preference to the settings.
TEST(MapgenWorldParams, ANewWorldKeepsItsGeneratorAndSeed) {
  TestWorld w;  // the engine's seed is 1
  w.set("mg_name", "flat");
  w.init();
  w.api().enable_map_generation();
  // The whole text is compared, so the order of the keys counts too. The flat height was not set
  // by the test, yet its default of 8 is written out and thereby fixed for this world.
  EXPECT_EQ(read(w.file("world.mt")), "mg_flat_height = 8\nmg_name = flat\nseed = 1\n");
  EXPECT_EQ(w.api().mapgen.get_mapgen_setting("mg_name"), "flat");
  EXPECT_EQ(w.api().mapgen.get_mapgen_setting("seed"), "1");
  // A later start with other settings keeps what the world was made with.
  w.set("mg_name", "v6");
  // 20 differs from the stored 8, so the value read after the restart shows which source won.
  w.set("mg_flat_height", "20");
  w.restart();
  w.api().enable_map_generation();
  EXPECT_EQ(w.api().mapgen.get_mapgen_setting("mg_name"), "flat");
  EXPECT_EQ(w.api().mapgen.get_mapgen_setting("mg_flat_height"), "8");
  // Keys the generator does not know stay.
  WorldMeta meta = *read_world_meta(w.dir());
  // The key is added to what was just read and the whole set is written back, because a file with
  // gameid alone would lose the generator and seed.
  meta.set("gameid", "default");
  // The result converts to true on failure. The restart below depends on this write, hence the
  // ASSERT.
  ASSERT_FALSE(write_world_meta(w.dir(), meta));
  w.restart();
  w.api().enable_map_generation();
  EXPECT_EQ(read_world_meta(w.dir())->gameid(), "default");
}

// Each row pairs the contents of world.mt with an mg_name setting, where an empty setting means it
// is left unset. In the first row world.mt is empty, so the setting is consulted and blamed; in
// the others the message blames world.mt.
TEST(MapgenWorldParams, BadParametersStopTheStart) {
  const struct {
    const char* world_mt;
    const char* setting;
    const char* error;
  } cases[] = {
      {"", "nosuch",
       "the setting mg_name names an unknown map generator \"nosuch\" (known: hills, flat, "
       "layered, v6)"},
      {"mg_name = v7\n", "",
       "world.mt names an unknown map generator \"v7\" (known: hills, flat, layered, v6)"},
      {"mg_name = v6\nseed = -3\n", "", "world.mt: the seed \"-3\" is not a whole number"},
      {"mg_name = flat\nseed = 4\nmg_flat_height = 2.5\n", "",
       "world.mt: mg_flat_height \"2.5\" is not a height from -30000 to 30000"},
  };
  for (const auto& c : cases) {
    TestWorld w;
    if (*c.setting) w.set("mg_name", c.setting);
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // world starts.
    std::ofstream(w.file("world.mt")) << c.world_mt;
    w.init();
    try {
      w.api().enable_map_generation();
      // Reached only if the start went through. The row's expected error is printed to tell which
      // case it was.
      ADD_FAILURE() << c.error;
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()), c.error);
    }
    // A refused start must leave map generation closed, not half opened with the bad parameters.
    EXPECT_FALSE(w.api().mapgen.is_open());
  }
}

// The world file says 777 while the engine's own seed is 1. The stored seed wins, and the mismatch
// is only a warning, so the start still succeeds.
TEST(MapgenWorldParams, ADifferentSeedOptionIsReportedNotApplied) {
  TestWorld w;
  std::ofstream(w.file("world.mt")) << "mg_name = hills\nseed = 777\n";
  w.init();
  w.api().enable_map_generation();
  EXPECT_EQ(w.api().mapgen.get_mapgen_setting("seed"), "777");
  EXPECT_TRUE(w.logged(LogLevel::warning,
                       "The world keeps its map seed 777; --seed applies to new worlds"));
}

// Two ways for a name to fail: the ore names a missing node directly, and the decoration goes
// through an alias whose target is missing. Each message quotes the name as written in the rule
// and, for the alias, its target as well.
TEST(MapgenNames, UnresolvableNamesLogOnceAndSkipTheirRule) {
  MapgenWorld m({{"mg_name", "flat"}});
  mapgen::OreDef ore;
  ore.ore = "nomod:gem";
  ore.wherein = {mg::stone};
  m.api().mapgen.register_ore(ore);
  m.api().register_alias("mapgen_nothing", "nomod:nothing");
  mapgen::DecorationDef d;
  d.place_on = {mg::grass};
  d.decoration = "mapgen_nothing";
  m.api().mapgen.register_decoration(d);
  m.at({0, 0, 0});
  // A second area, far from the first, has to be generated without repeating the messages; the
  // count below stays at one for each broken rule.
  m.at({200, 0, 0});
  int errors = 0;
  // The comparison adds 1 for an error line and 0 for other levels.
  for (const auto& l : m.w.logs()) errors += l.level == LogLevel::error;
  EXPECT_EQ(errors, 2);
  EXPECT_TRUE(m.w.logged(LogLevel::error,
                         "Map generation: \"nomod:gem\" is not a registered node; ore rule 1 "
                         "(nomod:gem) is left out"));
  EXPECT_TRUE(m.w.logged(LogLevel::error,
                         "Map generation: \"mapgen_nothing\" (an alias of \"nomod:nothing\") is "
                         "not a registered node; decoration 1 (simple on mg:dirt_with_grass) is "
                         "left out"));
  EXPECT_EQ(m.at({0, 8, 0}), mg::grass);  // the rest of the world is made
}

// A game may register no generator aliases at all, which is a valid silent setup. An alias that
// exists but leads nowhere is an error.
TEST(MapgenNames, WithoutGeneratorAliasesTheWorldIsAir) {
  TestWorld w;
  w.init();
  w.api().enable_map_generation();
  EXPECT_EQ(w.api().spawn_pos(), (Vec3{0, 0.5, 0}));
  // Checked right after spawn_pos() and before the emerge below, which would add blocks itself.
  EXPECT_EQ(w.api().map.block_count(), 0u);  // nothing to look for
  w.api().map.emerge_block({0, 0, 0});
  // Emerging block 0 makes its whole chunk, blocks -2 to 2 or y from -32 to 47, so y = -20 is
  // loaded. It reads as air, not as the "ignore" of an unloaded node.
  EXPECT_EQ(w.api().map.get_node({0, -20, 0}).name, "air");
  for (const auto& l : w.logs())  // a game without map generation content is no error
    EXPECT_NE(l.level, LogLevel::error) << l.text;
  // An alias to nothing is.
  TestWorld v;
  v.init();
  v.api().register_alias("mapgen_stone", "nomod:stone");
  v.api().enable_map_generation();
  v.api().map.emerge_block({0, 0, 0});
  EXPECT_TRUE(v.logged(LogLevel::error,
                       "Map generation: \"mapgen_stone\" (an alias of \"nomod:stone\") is not a "
                       "registered node; the terrain goes without it"));
}

// The same rules are checked for four generators: solid ground under the feet, and two free nodes
// for feet and head.
TEST(MapgenSpawn, NewPlayersStandOnTheGround) {
  for (const char* gen : {"hills", "v6", "flat", "layered"}) {
    MapgenWorld m({{"mg_name", gen}});
    ASSERT_TRUE(m.w.join("alice").ok);
    const Vec3 p = m.api().get_player_by_name("alice")->get_pos();
    const NodePos feet = round_pos(p);
    // Nodes are centred on whole coordinates, so a player stands half a node below the centre of
    // the feet node. With ground at y = 8 its top is 8.5, the feet node is 9, and 9 - 0.5 = 8.5.
    EXPECT_EQ(p.y, feet.y - 0.5) << gen;
    // The distance from the origin is the sum along both axes, so (100, 40) would be too far
    // although each axis alone is under 128.
    EXPECT_LE(std::abs(p.x) + std::abs(p.z), 128) << gen;
    const auto walkable = [&](NodePos q) {
      return m.api().items.features(m.api().map.get_raw(q).content).walkable;
    };
    EXPECT_TRUE(walkable(feet + NodePos{0, -1, 0}))
        << gen << " " << m.node(feet + NodePos{0, -1, 0});
    EXPECT_FALSE(walkable(feet)) << gen;
    EXPECT_FALSE(walkable(feet + NodePos{0, 1, 0})) << gen;
  }
}

TEST(MapgenLight, CoveredBlocksAreUndergroundAndTheSurfaceIsSunlit) {
  MapgenWorld m({{"mg_name", "flat"}, {"mg_flat_height", "8"}});
  m.at({0, 0, 0});
  EXPECT_TRUE(m.api().map.get_block({0, -1, 0})->underground);  // under the ground at 0
  EXPECT_FALSE(m.api().map.get_block({0, 0, 0})->underground);  // 0..15: open above
  EXPECT_FALSE(m.api().map.get_block({0, 2, 0})->underground);  // the chunk's top
  EXPECT_TRUE(m.api().map.get_block({0, -2, 0})->underground);
  // y = 9 is the first node above the ground at 8, and 47 is the highest node of the chunk. Both
  // must have full sunlight.
  EXPECT_EQ(m.api().map.get_node_light_noon({0, 9, 0}), 15);
  EXPECT_EQ(m.api().map.get_node_light_noon({0, 47, 0}), 15);
}

TEST(MapgenEmerge, LargeEmergesStoreChunksAndKeepMemoryFlat) {
  MapgenWorld m({{"mg_name", "flat"}});
  std::map<EmergeAction, int> actions;
  // -1 means no callback has come yet and 0 means the emerge is finished, so the loop below can't
  // stop before the first report.
  int64_t last_remaining = -1;
  const auto emerge = [&] {
    // The corners are inclusive: x 512..671 is 160 nodes or 10 blocks, y -16..31 is 3 blocks and z
    // 512..591 is 5.
    m.api().emerge_area({512, -16, 512}, {671, 31, 591}, [&](NodePos, EmergeAction a, int64_t r) {
      ++actions[a];
      last_remaining = r;
    });
    // The emerge advances with the steps. The limit of 100 turns one that doesn't finish into a
    // failed check instead of an endless loop.
    for (int i = 0; i < 100 && last_remaining != 0; ++i) m.api().step(0.1);
  };
  emerge();
  ASSERT_EQ(last_remaining, 0);
  // 10 x 3 x 5 blocks; nothing stays in memory away from players.
  EXPECT_EQ(actions[EmergeAction::generated], 150);
  EXPECT_EQ(m.api().map.block_count(), 0u);
  EXPECT_EQ(m.api().map.get_node({600, 8, 540}).name, "ignore");
  // Both must be reset before the second run: the old counts would mix with the new ones, and a
  // leftover 0 would end the wait at once.
  actions.clear();
  last_remaining = -1;
  emerge();
  // The same 150 blocks now come from storage, which shows that the first run saved them before
  // dropping them from memory.
  EXPECT_EQ(actions[EmergeAction::from_disk], 150);
  // Gives block (37, 0, 33). Plain division works because the coordinates are positive; for
  // negative ones it would round towards zero and pick the wrong block.
  m.api().map.emerge_block({600 / 16, 0, 540 / 16});
  EXPECT_EQ(m.api().map.get_node({600, 8, 540}).name, mg::grass);
}

TEST(MapgenLayered, LayersStackDownFromTheTop) {
  TestWorld w;
  w.set("mg_name", "layered");
  // Sand has no thickness and takes the default of 2. Layer 4 names a missing node and is left
  // out, while the layers around it keep working.
  w.set("mg_params",
        R"({"layer_default_thickness": 2, "layer_thickness_multiplier": 1, "layers": [)"
        R"({"name": "mg:dirt", "thickness": 1}, {"name": "mg:sand"},)"
        R"({"name": "air", "thickness": 3, "y_min": -20, "y_max": -5},)"
        R"({"name": "nomod:x"}, {"name": "mg:stone", "y_max": -100}]})");
  w.init();
  register_mapgen_nodes(w.api());
  w.api().enable_map_generation();
  std::vector<std::string> col;
  w.api().map.emerge_area({0, -12, 0}, {0, 1, 0});
  for (int32_t y = 1; y >= -12; --y) col.push_back(w.api().map.get_node({0, y, 0}).name);
  // The air layer is laid only where its top lies from -20 to -5, the stone only below -100.
  const std::vector<std::string> want{"air",    mg::dirt, mg::sand, mg::sand, mg::dirt,
                                      mg::sand, mg::sand, "air",    "air",    "air",
                                      mg::dirt, mg::sand, mg::sand, "air"};
  // From y = 0 down: dirt at 0, sand at -1 and -2. The air layer would start at -3, above its
  // y_max of -5, so it is skipped and the list begins again with dirt at -3 and sand at -4 and -5.
  // Now air starts at -6, in range, and fills -6 to -8. The next round ends with air starting at
  // -12.
  EXPECT_EQ(col, want);
  EXPECT_TRUE(w.logged(LogLevel::error,
                       "Map generation: \"nomod:x\" is not a registered node; the layered "
                       "generator leaves layer 4 out"));
}

// The JSON itself parses, but "layers" is a number and not a list. The world still starts, with
// stone and a logged error.
TEST(MapgenLayered, AnUnreadableTableGivesPlainStone) {
  TestWorld w;
  w.set("mg_name", "layered");
  w.set("mg_params", "{\"layers\": 3}");
  w.init();
  register_mapgen_nodes(w.api());
  w.api().enable_map_generation();
  w.api().map.emerge_block({0, -1, 0});
  EXPECT_EQ(w.api().map.get_node({0, -5, 0}).name, mg::stone);
  EXPECT_TRUE(w.logged(LogLevel::error,
                       "Map generation: mg_params is not a layer table (no list of layers); the "
                       "layered world is plain stone"));
}

// The listed grounds are an upper bound: each ground found must be in the set, but a listed one
// need not occur.
TEST(MapgenV6, SurfaceByClimateRegion) {
  const struct {
    mapgen::ClimatePoint climate;
    std::set<std::string> grounds;  // what dry land may be topped with
  } cases[] = {
      {{50, 50}, {mg::grass, mg::sand}},
      {{90, 10}, {mg::desert_sand}},
      {{5, 50}, {mg::snowy, mg::sand}},
  };
  for (const auto& c : cases) {
    MapgenWorld m({{"mg_name", "v6"}});
    // Set before the first chunk is made, because the surface nodes are chosen during generation.
    m.api().mapgen.climate().set_override(c.climate);
    EXPECT_FALSE(m.api().mapgen.get_biome_at({0, 0, 0}));  // no biomes in v6
    m.at({0, 0, 0});
    std::set<std::string> grounds;
    // -32 to 47 are the 80 columns on each side of the chunk generated above.
    for (int32_t x = -32; x <= 47; ++x)
      for (int32_t z = -32; z <= 47; ++z) {
        const int32_t h = *m.api().mapgen.ground_height(x, z);
        // Columns below 1 don't count as dry land, and a ground above 47 lies over the top of the
        // generated chunk.
        if (h < 1 || h > 47) continue;
        grounds.insert(m.node({x, h, z}));
      }
    // Without this the loop below would pass on an empty set.
    EXPECT_FALSE(grounds.empty());
    for (const auto& g : grounds) EXPECT_TRUE(c.grounds.count(g)) << g;
  }
}

}  // namespace
}  // namespace kel::test
