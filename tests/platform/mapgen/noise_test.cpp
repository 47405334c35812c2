#include "platform/mapgen/noise.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace kel::mapgen {
namespace {

TEST(Noise, DependsOnlyOnParametersSeedAndPosition) {
  const NoiseParams np{0, 1, {100, 100, 100}, 42, 3, 0.7, 2.0};
  const double a = noise3d(np, 12.5, -7, 300, 99);
  // Calls in between (other parameters, other places) change nothing.
  noise3d(NoiseParams{0, 1, {5, 5, 5}, 43, 1, 0, 2}, 1, 2, 3, 99);
  noise2d(np, 4, 5, 99);
  EXPECT_EQ(noise3d(np, 12.5, -7, 300, 99), a);
  EXPECT_NE(noise3d(np, 12.5, -7, 300, 100), a);  // another world
  NoiseParams other = np;
  other.seed = 43;
  EXPECT_NE(noise3d(other, 12.5, -7, 300, 99), a);
}

TEST(Noise, OffsetAndScaleApplyToTheSum) {
  const NoiseParams base{0, 1, {50, 50, 50}, 7, 2, 0.5, 2.0};
  NoiseParams shifted = base;
  shifted.offset = 3;
  shifted.scale = -2;
  for (const double x : {-40.0, 0.0, 17.0, 333.0}) {
    EXPECT_DOUBLE_EQ(noise2d(shifted, x, x / 3, 5), 3 - 2 * noise2d(base, x, x / 3, 5));
    EXPECT_DOUBLE_EQ(noise3d(shifted, x, 1, x / 3, 5), 3 - 2 * noise3d(base, x, 1, x / 3, 5));
  }
}

TEST(Noise, OneOctaveStaysWithinAboutOneAndVaries) {
  double lo = 1e9, hi = -1e9;
  for (int i = 0; i < 20000; ++i) {
    const double v2 = gradient2(11, i * 0.137, i * 0.071);
    const double v3 = gradient3(11, i * 0.137, i * 0.29, i * 0.071);
    for (const double v : {v2, v3}) {
      ASSERT_TRUE(std::isfinite(v));
      lo = std::min(lo, v);
      hi = std::max(hi, v);
    }
  }
  EXPECT_GE(lo, -1.05);
  EXPECT_LE(hi, 1.05);
  EXPECT_LT(lo, -0.4);  // it really varies
  EXPECT_GT(hi, 0.4);
  // Zero on the lattice points.
  EXPECT_DOUBLE_EQ(gradient3(11, 3, -4, 5), 0);
  EXPECT_DOUBLE_EQ(gradient2(11, -3, 4), 0);
}

TEST(Noise, SpreadStretchesTheAxes) {
  const NoiseParams wide{0, 1, {200, 200, 200}, 1, 1, 0.5, 2.0};
  const NoiseParams narrow{0, 1, {100, 100, 100}, 1, 1, 0.5, 2.0};
  EXPECT_DOUBLE_EQ(noise2d(wide, 150, -70, 3), noise2d(narrow, 75, -35, 3));
}

// The row and lattice-box forms are shortcuts: they must give the very same values.
TEST(Noise, RowsAndBoxesGiveTheSameValues) {
  const NoiseParams params[] = {{6, 24, {400, 400, 400}, 82341, 5, 0.55, 2.0},
                                {0, 1, {100, 100, 100}, 42, 3, 0.7, 2.0},
                                {0.5, 0.2, {5, 5, 5}, 766, 1, 0, 2.0},
                                {3, -2, {7, 13, 3}, 9, 4, 0.5, 3.0},
                                {0, 1, {0.7, 0.9, 0.5}, 3, 2, 0.5, 2.0}};  // hashed per value
  for (const NoiseParams& np : params) {
    const SeededNoise noise(np, 1234);
    for (const int32_t z : {-301, -1, 0, 77}) {
      double row[150];
      noise.row2(-75, 150, z, row);
      for (int32_t i = 0; i < 150; ++i) {
        ASSERT_EQ(row[i], noise.at2(-75 + i, z)) << i;
        ASSERT_EQ(row[i], noise2d(np, -75 + i, z, 1234)) << i;
      }
    }
    const LatticeBox3 box(noise, {-32, -20, 48}, {47, 11, 127});
    for (int32_t x = -40; x <= 55; x += 3)
      for (int32_t y = -25; y <= 15; y += 2)
        for (int32_t z = 40; z <= 130; z += 5)  // inside the box and around it
          ASSERT_EQ(box.at(x, y, z), noise.at3(x, y, z)) << x << " " << y << " " << z;
    // The box's bounds hold at every point of it, and are no wider than max3().
    for (int32_t x = -32; x <= 47; ++x)
      for (int32_t y = -20; y <= 11; ++y)
        for (int32_t z = 48; z <= 127; z += 3) {
          const double v = box.at(x, y, z);
          ASSERT_LE(v, box.most()) << x << " " << y << " " << z;
          ASSERT_GE(v, box.least()) << x << " " << y << " " << z;
        }
    EXPECT_LT(box.most(), noise.max3());
    EXPECT_LT(box.most() - box.least(), 2 * (noise.max3() - np.offset));
    // No octave leaves [-2, 2], so no value passes max3().
    for (int32_t i = 0; i < 2000; ++i)
      EXPECT_LE(noise.at3(i * 0.37, i * 1.3, i * 0.11), noise.max3());
  }
}

// The blob noise at whole-numbered points stays well inside the plain bound: the box's bounds
// leave out the cells of a blob no noise can reach and spare the noise where every value hits.
TEST(Noise, BoxBoundsOfTheBlobNoise) {
  const SeededNoise noise({0.5, 0.2, {5, 5, 5}, -316, 1, 0, 2.0}, 99);
  const LatticeBox3 box(noise, {-32, -32, -32}, {47, 47, 47});
  EXPECT_LT(box.most(), 0.78);
  EXPECT_GT(box.least(), 0.22);
  double lo = 1, hi = 0;
  for (int32_t x = -32; x <= 47; ++x)
    for (int32_t y = -32; y <= 47; ++y)
      for (int32_t z = -32; z <= 47; z += 7) {
        lo = std::min(lo, box.at(x, y, z));
        hi = std::max(hi, box.at(x, y, z));
      }
  EXPECT_GE(lo, box.least());
  EXPECT_LE(hi, box.most());
}

}  // namespace
}  // namespace kel::mapgen
