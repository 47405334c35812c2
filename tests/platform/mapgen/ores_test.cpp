// Ore rules in a generated chunk: heights, wherein, param2, the mirrored heights of
// "absheight", noise thresholds and blobs.
#include <gtest/gtest.h>

#include <map>

#include "platform/mapgen/hash_random.hpp"
#include "tests/support/mapgen_world.hpp"
#include "tests/support/plain_ores.hpp"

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

// Skipping draws and drawing a run as bits leave the stream where single draws would.
TEST(Ores, SkippedAndBitDrawsFollowTheStream) {
  for (const uint32_t n : {0u, 1u, 27u, 63u, 64u, 65u, 216u, 1000u}) {
    const mapgen::MapRandom::Cut cut = mapgen::MapRandom::cut_below(0.3);
    mapgen::MapRandom one(7), bits(7), skipped(7);
    std::vector<uint64_t> words((n + 63) / 64 + 1, ~uint64_t(0));
    bits.below_cut_bits(cut, n, words.data());
    skipped.skip(n);
    for (uint32_t i = 0; i < n; ++i)
      ASSERT_EQ((words[i / 64] >> (i % 64)) & 1, one.below_cut(cut) ? 1u : 0u) << n << " " << i;
    if (n % 64 != 0) {
      EXPECT_EQ(words[n / 64] >> (n % 64), 0u) << n;  // nothing past the run
    }
    const uint64_t next = one.next();
    EXPECT_EQ(bits.next(), next) << n;
    EXPECT_EQ(skipped.next(), next) << n;
  }
}

OreDef rule(const char* type, const char* ore, std::vector<std::string> wherein, int32_t side,
            int32_t size, int32_t per_cluster, int32_t y_min, int32_t y_max) {
  OreDef d;
  d.ore_type = type;
  d.ore = ore;
  d.wherein = std::move(wherein);
  d.clust_scarcity = side * side * side;
  d.clust_size = size;
  d.clust_num_ores = per_cluster;
  d.y_min = y_min;
  d.y_max = y_max;
  return d;
}

// The ore step against the plain cell-by-cell rules on the same landscape.
void expect_plain(MapgenWorld& m, std::initializer_list<NodePos> chunks) {
  const mapgen::GenContext ctx = m.api().mapgen.context();
  for (const NodePos chunk : chunks) expect_ores_as_plain(ctx, chunk);
}

// Rules of every shape: noise or none, a chance of one, an ore its own rule or a later one
// replaces, blobs larger than a block, clusters taller than their heights, single cells.
TEST(Ores, EveryKindOfRuleIsTheSameAsThePlainRules) {
  MapgenWorld m({{"mg_name", "hills"}});
  auto& g = m.api().mapgen;
  const NoiseParams coarse{0, 1, {100, 100, 100}, 42, 3, 0.7, 2.0};
  const NoiseParams blob{0.5, 0.2, {5, 5, 5}, -316, 1, 0, 2.0};
  OreDef d = rule("scatter", mg::ore, {mg::stone}, 4, 3, 4, -31000, 31000);
  d.noise_params = coarse;
  d.noise_threshold = 0.2;
  g.register_ore(d);
  d = rule("scatter", mg::gravel, {mg::stone, mg::dirt}, 7, 2, 8, -31000, 31000);  // every cell
  d.ore_param2 = 7;
  g.register_ore(d);
  d = rule("scatter", mg::gravel, {mg::stone, mg::gravel}, 6, 4, 20, -20, 10);
  d.flags = "absheight";  // the mirrored heights overlap these
  g.register_ore(d);
  d = rule("blob", mg::clay, {mg::sand, mg::gravel}, 8, 5, 1, -31000, 31000);
  d.noise_params = blob;
  g.register_ore(d);
  d = rule("blob", mg::ore, {mg::stone, mg::clay}, 12, 7, 1, -31000, 31000);
  d.noise_threshold = 0.3;  // no noise: a ball
  g.register_ore(d);
  d = rule("blob", mg::dirt, {mg::stone, mg::ore, mg::gravel}, 30, 20, 1, -31000, 31000);
  d.noise_params = NoiseParams{0, 1, {9, 14, 6}, 5, 3, 0.6, 2.0};
  d.noise_threshold = -0.5;
  g.register_ore(d);
  d = rule("scatter", mg::clay, {mg::stone, mg::dirt}, 40, 18, 1000, 3, 8);  // thinner than it
  g.register_ore(d);
  g.register_ore(rule("scatter", mg::sand, {mg::stone}, 3, 1, 1, -31000, 31000));
  d = rule("blob", mg::sand, {mg::stone}, 10, 5, 1, -31000, 31000);
  d.noise_params = blob;
  d.noise_threshold = 5;  // never
  g.register_ore(d);
  expect_plain(m, {{0, 0, 0}, {-1, -1, 1}, {1, 0, -1}, {0, -2, 0}});
}

// More hits than are gathered at once: they are applied in parts, in the same order.
TEST(Ores, RulesWithMoreHitsThanAreGatheredAtOnce) {
  MapgenWorld m({{"mg_name", "flat"}, {"mg_flat_height", "40"}});
  auto& g = m.api().mapgen;
  g.register_ore(rule("scatter", mg::gravel, {mg::stone}, 1, 2, 8, -31000, 31000));
  g.register_ore(rule("blob", mg::clay, {mg::gravel}, 1, 1, 1, -31000, 31000));
  g.register_ore(rule("blob", mg::ore, {mg::clay, mg::dirt}, 1, 1, 1, -31000, 31000));
  expect_plain(m, {{0, 0, 0}});
}

}  // namespace
}  // namespace kel::test
