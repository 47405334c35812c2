/*
 * Checks how a biome is picked from height and climate: among the biomes whose height range holds
 * y, the one with the nearest heat and humidity wins. Small tables with known answers come first,
 * for single heights and for runs along a column. The later tests compare the index with a plain
 * loop over the biomes, and its nearest points worked out in rows with those of separate calls.
 * Rows are handed over in pieces of at most kRow climates, and the results can then be passed to
 * choose and runs.
 */
#include "platform/mapgen/biome_index.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace kel::mapgen {
namespace {

ResolvedBiome biome(const char* name, int32_t y_min, int32_t y_max, double heat, double hum) {
  ResolvedBiome b;
  b.name = name;
  b.y_min = y_min;
  b.y_max = y_max;
  b.heat = heat;
  b.humidity = hum;
  return b;
}

TEST(BiomeIndex, NearestClimateAmongThoseHoldingTheHeight) {
  const BiomeIndex index({biome("desert", 5, 31000, 85, 20), biome("desert_ocean", -112, 4, 85, 20),
                          biome("tundra", 2, 31000, 15, 35),
                          biome("underground", -31000, -113, 50, 50),
                          biome("twin", 5, 31000, 85, 20)});
  const auto name = [&](int32_t y, double heat, double hum) {
    // The result is a position in registration order, or -1 where no biome holds the height.
    const int16_t i = index.choose(y, heat, hum);
    return i < 0 ? std::string("none") : index.biomes()[size_t(i)].name;
  };
  EXPECT_EQ(name(10, 80, 25), "desert");  // ties go to the earlier registration (twin)
  EXPECT_EQ(name(10, 20, 30), "tundra");
  EXPECT_EQ(name(4, 80, 25), "desert_ocean");  // the desert does not reach down to 4
  EXPECT_EQ(name(4, 20, 30), "tundra");
  EXPECT_EQ(name(3, 20, 30), "tundra");
  EXPECT_EQ(name(-113, 85, 20), "underground");
  // The climate is exactly the tundra's, but that starts at 2; height decides first, however far
  // off the remaining climate is.
  EXPECT_EQ(name(-112, 15, 35), "desert_ocean");
  EXPECT_EQ(name(31001, 50, 50), "none");
  EXPECT_EQ(BiomeIndex().choose(0, 50, 50), -1);
}

TEST(BiomeIndex, RunsSplitAColumnAtRangeEnds) {
  const BiomeIndex index({biome("land", 5, 31000, 50, 50), biome("sea", -112, 4, 50, 50),
                          biome("deep", -31000, -113, 50, 50)});
  std::vector<std::tuple<int32_t, int32_t, int16_t>> runs;
  // Runs arrive from the top down with both ends included, cut to the range asked for: land
  // reaches 31000 but is reported as 5 to 10.
  index.runs(-120, 10, 50, 50,
             [&](int32_t lo, int32_t hi, int16_t b) { runs.emplace_back(lo, hi, b); });
  const std::vector<std::tuple<int32_t, int32_t, int16_t>> want{
      {5, 10, 0}, {-112, 4, 1}, {-120, -113, 2}};
  EXPECT_EQ(runs, want);
}

// The choice by groups of climate points against the plain rule, over many climates and
// heights, ties and a NaN climate included.
TEST(BiomeIndex, ChoiceByClimatePointsIsThePlainRule) {
  std::vector<ResolvedBiome> table;
  // Each point gets three biomes stacked in height, so many biomes share a climate and differ in
  // range alone.
  const double points[][2] = {{0, 50}, {15, 35}, {15, 65}, {40, 35}, {85, 20}, {60, 35}};
  int k = 0;
  for (const auto& p : points) {
    const std::string n = "b" + std::to_string(k++);
    table.push_back(biome((n + "_land").c_str(), 5, 31000, p[0], p[1]));
    table.push_back(biome((n + "_shore").c_str(), -3, 4, p[0], p[1]));
    table.push_back(biome((n + "_sea").c_str(), -112, -4, p[0], p[1]));
  }
  table.push_back(biome("deep", -31000, -113, 50, 50));
  table.push_back(biome("gap", 10, 20, 50, 50));  // a point of its own, at some heights only
  const BiomeIndex index(table);
  const auto plain = [&](int32_t y, double heat, double hum) {
    int16_t best = -1;
    double best_d = 0;
    for (size_t i = 0; i < table.size(); ++i) {
      if (y < table[i].y_min || y > table[i].y_max) continue;
      const double dh = table[i].heat - heat, dm = table[i].humidity - hum;
      const double d = dh * dh + dm * dm;
      // The strict comparison leaves ties with the earlier biome. It also settles a NaN climate:
      // the first biome in range sets best_d to NaN, nothing compares less than that, and so it
      // stays.
      if (best < 0 || d < best_d) {
        best = int16_t(i);
        best_d = d;
      }
    }
    return best;
  };
  // The first climate is equally far from (0, 50) and (15, 35), the second from (15, 35), (15, 65)
  // and (40, 35). The huge pair makes every squared distance infinite, so that the earliest biome
  // in range wins there too.
  std::vector<std::pair<double, double>> climates{
      {7.5, 42.5}, {27.5, 50}, {50, 50}, {std::nan(""), 50}, {-1e300, 1e300}};
  for (int i = 0; i < 400; ++i) climates.emplace_back(-20 + (i * 37 % 140), -10 + (i * 53 % 120));
  std::vector<double> heat, hum;
  for (const auto& c : climates) {
    heat.push_back(c.first);
    hum.push_back(c.second);
  }
  std::vector<BiomeIndex::Near> near(climates.size());
  for (size_t at = 0; at < climates.size(); at += BiomeIndex::kRow) {
    // The last piece is shorter when the number of climates is not a multiple of kRow.
    const int32_t n = int32_t(std::min<size_t>(BiomeIndex::kRow, climates.size() - at));
    index.nearest_row(&heat[at], &hum[at], n, &near[at]);
  }
  for (size_t c = 0; c < climates.size(); ++c) {
    const auto [h, m] = climates[c];
    // The heights sit on both sides of the range ends, such as -113 and -112, 4 and 5, 20 and 21;
    // at 40000 no biome is left.
    for (const int32_t y : {-31000, -2000, -1025, -1024, -200, -113, -112, -50,  -4,   -3,
                            0,      4,     5,     10,    15,   20,   21,   1023, 1024, 40000}) {
      // A fresh copy for each height, so near[c] reaches the runs call below as nearest_row left
      // it, whatever choose does with its argument.
      BiomeIndex::Near given = near[c];
      ASSERT_EQ(index.choose(y, h, m), plain(y, h, m)) << h << " " << m << " " << y;
      ASSERT_EQ(index.choose(y, h, m, given), plain(y, h, m)) << h << " " << m << " " << y;
    }
    index.runs(-150, 30, h, m, near[c], [&](int32_t lo, int32_t hi, int16_t b) {
      // Every height of a run is checked, both ends included, so a run that reaches one step too
      // far fails.
      for (int32_t y = lo; y <= hi; ++y) ASSERT_EQ(b, plain(y, h, m)) << y;
    });
  }
}

// The nearest points of the climates rounded to float, taken from the exact ones where the
// rounding cannot change them, against working them out from the rounded climates; near the
// halfway lines between points the rounding does change them.
TEST(BiomeIndex, RoundedClimateGetsItsOwnNearestPoints) {
  std::vector<ResolvedBiome> table;
  const double points[][2] = {{0, 50}, {15, 35}, {40, 35}, {15, 65}, {85, 20}, {1e-7, 50}};
  // The equal names do no harm, as this test compares points and not names.
  for (const auto& p : points) table.push_back(biome("b", -112, 31000, p[0], p[1]));
  table.push_back(biome("deep", -31000, -113, 50, 50));
  const BiomeIndex index(table);
  std::vector<double> heat, hum;
  const auto add = [&](double h, double m) {
    heat.push_back(h);
    hum.push_back(m);
  };
  // Halfway between (15, 35) and (40, 35), between (15, 35) and (15, 65), and between the two
  // points 1e-7 apart, with offsets below, at and above what float rounding moves.
  for (const double off : {0.0, 1e-9, -1e-9, 1e-7, -1e-7, 1e-6, -1e-6, 3e-6, -3e-6, 1e-3}) {
    // Floats near 27.5 lie about 1.9e-6 apart. An offset of 1e-7 is therefore rounded away, onto
    // the halfway line, while 3e-6 becomes about 3.8e-6 and stays on its side.
    add(27.5 + off, 35);
    add(27.5 + off, 40.123456789);
    // Heat 15.1 keeps (0, 50) just out of it, at a squared distance of 228.01 against 225.01 for
    // the two points meant; at 15 all three would tie.
    add(15.1, 50 + off);
    add(5e-8 + off, 50);
    add(1000.000001 + off, -1000.000001);
  }
  add(std::nan(""), 50);
  add(std::numeric_limits<double>::infinity(), 50);
  add(1e300, -1e300);
  // Tenths and thirds mostly have no exact float, so rounding shifts many of these climates as
  // well.
  for (int i = 0; i < 300; ++i) add(-20 + (i * 37 % 140) + 0.1 * i, -10 + (i * 53 % 120) / 3.0);
  std::vector<double> heat_f, hum_f;
  for (size_t i = 0; i < heat.size(); ++i) {
    // Rounded to float but stored as double again, so nearest_row can work on the rounded values
    // directly.
    heat_f.push_back(float(heat[i]));
    hum_f.push_back(float(hum[i]));
  }
  for (size_t at = 0; at < heat.size(); at += BiomeIndex::kRow) {
    const int32_t n = int32_t(std::min<size_t>(BiomeIndex::kRow, heat.size() - at));
    const size_t count = static_cast<size_t>(n);
    std::vector<BiomeIndex::Near> near(count), kept(count), plain(count), plain_f(count);
    // One call fills both arrays: near for the exact climates and kept for the rounded ones. The
    // two calls below work out each separately as the reference.
    index.nearest_row(&heat[at], &hum[at], n, near.data(), kept.data());
    index.nearest_row(&heat[at], &hum[at], n, plain.data());
    index.nearest_row(&heat_f[at], &hum_f[at], n, plain_f.data());
    for (int32_t i = 0; i < n; ++i)
      for (size_t g = 0; g < BiomeIndex::Near::kGroups; ++g) {
        // Asking for the rounded results as well must not change the exact ones.
        ASSERT_EQ(near[size_t(i)].point[g], plain[size_t(i)].point[g]) << heat[at + size_t(i)];
        ASSERT_EQ(kept[size_t(i)].point[g], plain_f[size_t(i)].point[g])
            << heat[at + size_t(i)] << " " << hum[at + size_t(i)];
      }
  }
}

}  // namespace
}  // namespace kel::mapgen
