// Decorations in generated chunks: simple columns, templates with chances, rotation and
// centring, the conditions that keep them out, and chunk borders.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>

#include "platform/core/text.hpp"
#include "tests/support/mapgen_world.hpp"

namespace kel::test {
namespace {

using mapgen::DecorationDef;
using mapgen::NoiseParams;
using mapgen::Schematic;
using mapgen::SchematicCell;

// The flat world of these tests: grass at 8 over dirt and stone, air above.
constexpr int32_t kGround = 8;

MapgenWorld flat() { return MapgenWorld({{"mg_name", "flat"}, {"mg_flat_height", "8"}}); }

DecorationDef plants() {
  DecorationDef d;
  d.place_on = {mg::grass};
  d.sidelen = 16;
  d.fill_ratio = 0.1;
  d.decoration = mg::plant;
  return d;
}

// Per column of the chunk at the origin, the height of the run of `name` above the ground.
std::map<std::pair<int32_t, int32_t>, int> columns_of(MapgenWorld& m, const std::string& name) {
  std::map<std::pair<int32_t, int32_t>, int> out;
  m.at({0, 0, 0});
  for (int32_t x = -32; x <= 47; ++x)
    for (int32_t z = -32; z <= 47; ++z) {
      int h = 0;
      while (m.node({x, kGround + 1 + h, z}) == name) ++h;
      if (h) out[{x, z}] = h;
    }
  return out;
}

TEST(Decorations, SimpleColumnsOfDrawnHeights) {
  MapgenWorld m = flat();
  DecorationDef d = plants();
  d.height = 2;
  d.height_max = 4;
  m.api().mapgen.register_decoration(d);
  const auto cols = columns_of(m, mg::plant);
  // 0.1 of 6400 columns, fewer where two draws hit one column.
  EXPECT_GT(cols.size(), 450u);
  EXPECT_LE(cols.size(), 640u);
  std::set<int> heights;
  for (const auto& [xz, h] : cols) heights.insert(h);
  EXPECT_EQ(heights, (std::set<int>{2, 3, 4}));
}

TEST(Decorations, ConditionsKeepThemOut) {
  const struct {
    const char* what;
    std::function<void(DecorationDef&)> change;
  } cases[] = {
      {"ground below the heights", [](DecorationDef& d) { d.y_min = kGround + 1; }},
      {"ground above the heights", [](DecorationDef& d) { d.y_max = kGround - 1; }},
      {"other ground", [](DecorationDef& d) { d.place_on = {mg::sand}; }},
      {"negative noise",
       [](DecorationDef& d) {
         d.noise_params = NoiseParams{-0.5, 0.1, {100, 100, 100}, 3, 2, 0.5, 2.0};
       }},
      {"negative fill ratio", [](DecorationDef& d) { d.fill_ratio = -0.3; }},
      {"no water beside it",
       [](DecorationDef& d) {
         d.spawn_by = mg::water;
         d.num_spawn_by = 1;
       }},
      {"a biome of a world without biomes", [](DecorationDef& d) { d.biomes = {"nowhere"}; }},
  };
  for (const auto& c : cases) {
    MapgenWorld m = flat();
    DecorationDef d = plants();
    c.change(d);
    m.api().mapgen.register_decoration(d);
    EXPECT_TRUE(columns_of(m, mg::plant).empty()) << c.what;
  }
}

TEST(Decorations, SpawnByCountsNeighboursAtAndAboveTheGround) {
  const struct {
    const char* by;
    int num;
    bool placed;
  } cases[] = {
      {mg::grass, 8, true},   // eight neighbours at the ground's height
      {mg::grass, 9, false},  // and no more
      {"air", 8, true},       // and eight of air above it
      {mg::dirt, 1, false},   // below the ground does not count
  };
  for (const auto& c : cases) {
    MapgenWorld m = flat();
    DecorationDef d = plants();
    d.spawn_by = c.by;
    d.num_spawn_by = c.num;
    m.api().mapgen.register_decoration(d);
    EXPECT_EQ(!columns_of(m, mg::plant).empty(), c.placed) << c.by << " " << c.num;
  }
}

// A fallen log: three cells along x in the middle layer, the ends by chance, air of chance 0
// below and above, and a stone cell below the middle that must never replace the ground.
Schematic log_template() {
  Schematic s;
  s.size = {3, 3, 1};
  const SchematicCell keep{"air", 0, uint8_t(0)};
  s.cells = {keep,
             SchematicCell{mg::stone, 0, std::nullopt},
             keep,
             SchematicCell{mg::log, 12, uint8_t(191)},
             SchematicCell{mg::log, 12, std::nullopt},
             SchematicCell{mg::log, 12, uint8_t(127)},
             keep,
             SchematicCell{mg::plant, 0, uint8_t(63)},
             keep};
  return s;
}

TEST(Decorations, TemplatesTurnWithTheirFacedirAndKeepTheGround) {
  MapgenWorld m = flat();
  DecorationDef d = plants();
  d.deco_type = "schematic";
  d.schematic = log_template();
  d.flags = "place_center_x";
  d.rotation = "random";
  d.fill_ratio = 0.003;  // few enough that no two logs touch
  m.api().mapgen.register_decoration(d);
  m.at({0, 0, 0});
  std::map<int, int> facings;
  int logs = 0;
  for (int32_t x = -32; x <= 47; ++x)
    for (int32_t z = -32; z <= 47; ++z) {
      EXPECT_EQ(m.node({x, kGround, z}), mg::grass);  // never replaced
      for (int32_t y = kGround + 1; y <= kGround + 3; ++y) {
        const Node n = m.api().map.get_node({x, y, z});
        if (n.name != mg::log) continue;
        EXPECT_EQ(y, kGround + 1);  // the middle layer lies on the ground
        ++logs;
        ++facings[n.param2 / 4];
        // Its neighbours in the log lie along its top direction's axis.
        const bool along_x = n.param2 / 4 == 3 || n.param2 / 4 == 4;
        for (const NodePos side :
             {NodePos{1, 0, 0}, NodePos{-1, 0, 0}, NodePos{0, 0, 1}, NodePos{0, 0, -1}}) {
          if (m.node(NodePos{x, y, z} + side) != mg::log) continue;
          EXPECT_EQ(side.x != 0, along_x) << pos_to_string(NodePos{x, y, z});
          EXPECT_EQ(m.api().map.get_node(NodePos{x, y, z} + side).param2, n.param2);
        }
      }
    }
  EXPECT_GT(logs, 20);
  // All four turns occur: along +x, -z, -x, +z.
  EXPECT_EQ(facings.size(), 4u);
}

TEST(Decorations, ChunksAgreeAcrossBordersWhateverTheOrder) {
  const auto make = [] {
    auto m = std::make_unique<MapgenWorld>(MapgenWorld::Settings{{"mg_name", "hills"}});
    DecorationDef d;
    d.deco_type = "schematic";
    d.place_on = {mg::grass, mg::sand};
    d.sidelen = 16;
    d.fill_ratio = 0.02;
    Schematic tree;
    tree.size = {5, 4, 5};
    tree.cells.assign(100, SchematicCell{mg::leaves, 0, uint8_t(200)});
    for (int y = 0; y < 4; ++y) tree.cells[tree.index(2, y, 2)] = SchematicCell{mg::log, 0, {}};
    d.schematic = tree;
    d.flags = "place_center_x,place_center_z";
    d.rotation = "random";
    m->api().mapgen.register_decoration(d);
    mapgen::OreDef ore;
    ore.ore = mg::ore;
    ore.wherein = {mg::stone};
    ore.clust_scarcity = 200;
    m->api().mapgen.register_ore(ore);
    return m;
  };
  auto a = make(), b = make();
  const std::vector<NodePos> chunks{{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {1, 0, 1}, {0, -1, 0}};
  for (const NodePos& c : chunks) a->at(mapgen::chunk_minp(c));
  for (auto it = chunks.rbegin(); it != chunks.rend(); ++it) b->at(mapgen::chunk_minp(*it));
  int differences = 0, leaves = 0;
  a->api().map.emerge_area({-32, -112, -32}, {127, 47, 127});
  b->api().map.emerge_area({-32, -112, -32}, {127, 47, 127});
  for (int32_t x = -32; x <= 127; ++x)
    for (int32_t z = -32; z <= 127; ++z)
      for (int32_t y = -112; y <= 47; ++y) {
        const MapNode na = a->api().map.get_raw({x, y, z}), nb = b->api().map.get_raw({x, y, z});
        if (a->api().items.content_name(na.content) != b->api().items.content_name(nb.content) ||
            na.param2 != nb.param2)
          ++differences;
        if (a->api().items.content_name(na.content) == mg::leaves) ++leaves;
      }
  EXPECT_EQ(differences, 0);
  EXPECT_GT(leaves, 1000);
}

}  // namespace
}  // namespace kel::test
