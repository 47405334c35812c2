// Ore rules in a generated chunk: heights, wherein, param2, the mirrored heights of
// "absheight", noise thresholds and blobs.
#include <gtest/gtest.h>

#include <map>

#include "platform/mapgen/hash_random.hpp"
#include "tests/support/mapgen_world.hpp"

namespace kel::test {
namespace {

using mapgen::NoiseParams;
using mapgen::OreDef;

struct Found {
  int count = 0;
  int32_t y_lo = 1 << 30, y_hi = -(1 << 30);
  std::map<int, int> param2;
};

// Where the node lies in the chunk at the origin (x, z from -32 to 47) between the heights.
Found find(MapgenWorld& m, const std::string& name, int32_t y_lo, int32_t y_hi) {
  Found f;
  m.api().map.emerge_area({-32, y_lo, -32}, {47, y_hi, 47});
  for (int32_t x = -32; x <= 47; ++x)
    for (int32_t y = y_lo; y <= y_hi; ++y)
      for (int32_t z = -32; z <= 47; ++z) {
        const Node n = m.api().map.get_node({x, y, z});
        if (n.name != name) continue;
        ++f.count;
        f.y_lo = std::min(f.y_lo, y);
        f.y_hi = std::max(f.y_hi, y);
        ++f.param2[n.param2];
      }
  return f;
}

OreDef scatter(int32_t y_min, int32_t y_max) {
  OreDef d;
  d.ore = mg::ore;
  d.wherein = {mg::stone};
  d.clust_scarcity = 4 * 4 * 4;
  d.clust_num_ores = 4;
  d.clust_size = 3;
  d.y_min = y_min;
  d.y_max = y_max;
  return d;
}

TEST(Ores, ScatterStaysInItsHeightsAndInWherein) {
  MapgenWorld m({{"mg_name", "flat"}, {"mg_flat_height", "0"}});
  m.api().mapgen.register_ore(scatter(-20, 2));  // up to 2: only stone may take it
  const Found f = find(m, mg::ore, -32, 47);
  EXPECT_GT(f.count, 100);
  EXPECT_GE(f.y_lo, -20);
  EXPECT_LE(f.y_hi, -4);  // the shore's sand lies from 0 down to -3
  EXPECT_EQ(m.at({0, 0, 0}), mg::sand);
}

TEST(Ores, Param2AndAbsheight) {
  MapgenWorld m({{"mg_name", "flat"}, {"mg_flat_height", "45"}});
  OreDef d = scatter(-30, -20);
  d.ore_param2 = 128;
  d.flags = "absheight";
  m.api().mapgen.register_ore(d);
  const Found f = find(m, mg::ore, -32, 47);
  EXPECT_EQ(f.param2, (std::map<int, int>{{128, f.count}}));
  EXPECT_GE(f.y_lo, -30);
  EXPECT_LE(f.y_hi, 30);
  EXPECT_GT(find(m, mg::ore, 20, 30).count, 0);  // mirrored
  EXPECT_GT(find(m, mg::ore, -30, -20).count, 0);
  EXPECT_EQ(find(m, mg::ore, -19, 19).count, 0);
}

TEST(Ores, NoiseThresholdGatesClusters) {
  const NoiseParams np{0, 1, {100, 100, 100}, 42, 3, 0.7, 2.0};
  const struct {
    double threshold;
    bool any;
  } cases[] = {{10, false}, {-10, true}};
  for (const auto& c : cases) {
    MapgenWorld m({{"mg_name", "flat"}, {"mg_flat_height", "45"}});
    OreDef d = scatter(-31000, 31000);
    d.noise_params = np;
    d.noise_threshold = c.threshold;
    m.api().mapgen.register_ore(d);
    EXPECT_EQ(find(m, mg::ore, -32, 40).count > 0, c.any) << c.threshold;
  }
}

TEST(Ores, BlobsReplaceOnlyWhatTheyMayAndLaterRulesSeeEarlierOnes) {
  // Under the sea the default floor is sand, four deep, over stone.
  MapgenWorld m({{"mg_name", "flat"}, {"mg_flat_height", "-10"}});
  OreDef clay;
  clay.ore_type = "blob";
  clay.ore = mg::clay;
  clay.wherein = {mg::sand};
  clay.clust_scarcity = 6 * 6 * 6;
  clay.clust_size = 5;
  clay.y_min = -31000;
  clay.y_max = 31000;
  clay.noise_params = NoiseParams{0.5, 0.2, {5, 5, 5}, -316, 1, 0, 2.0};
  m.api().mapgen.register_ore(clay);
  // A later rule that replaces clay finds it.
  OreDef over = scatter(-31000, 31000);
  over.ore = mg::gravel;
  over.wherein = {mg::clay};
  over.clust_scarcity = 27;
  over.clust_num_ores = 27;  // whole cubes
  m.api().mapgen.register_ore(over);
  for (const char* name : {mg::clay, mg::gravel}) {
    const Found f = find(m, name, -32, 47);
    EXPECT_GT(f.count, 0) << name;
    EXPECT_GE(f.y_lo, -13) << name;  // sand from -10 down to -13
    EXPECT_LE(f.y_hi, -10) << name;
  }
}

// A scatter cell's draw compared as a whole number is the draw as a fraction.
TEST(Ores, DrawsAgainstACutAreFractionsBelowTheChance) {
  for (const double p : {-1.0, 0.0, 1e-300, 1.0 / 3, 8.0 / 27, 0.5, 100.0 / 216, 1.0, 2.0}) {
    const mapgen::MapRandom::Cut cut = mapgen::MapRandom::cut_below(p);
    mapgen::MapRandom a(99), b(99);
    for (int i = 0; i < 5000; ++i) ASSERT_EQ(a.below_cut(cut), b.fraction() < p) << p << " " << i;
  }
}

}  // namespace
}  // namespace kel::test
