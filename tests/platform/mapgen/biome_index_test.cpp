#include "platform/mapgen/biome_index.hpp"

#include <gtest/gtest.h>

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
    const int16_t i = index.choose(y, heat, hum);
    return i < 0 ? std::string("none") : index.biomes()[size_t(i)].name;
  };
  EXPECT_EQ(name(10, 80, 25), "desert");  // ties go to the earlier registration (twin)
  EXPECT_EQ(name(10, 20, 30), "tundra");
  EXPECT_EQ(name(4, 80, 25), "desert_ocean");  // the desert does not reach down to 4
  EXPECT_EQ(name(4, 20, 30), "tundra");
  EXPECT_EQ(name(3, 20, 30), "tundra");
  EXPECT_EQ(name(-113, 85, 20), "underground");
  EXPECT_EQ(name(-112, 15, 35), "desert_ocean");
  EXPECT_EQ(name(31001, 50, 50), "none");
  EXPECT_EQ(BiomeIndex().choose(0, 50, 50), -1);
}

TEST(BiomeIndex, RunsSplitAColumnAtRangeEnds) {
  const BiomeIndex index({biome("land", 5, 31000, 50, 50), biome("sea", -112, 4, 50, 50),
                          biome("deep", -31000, -113, 50, 50)});
  std::vector<std::tuple<int32_t, int32_t, int16_t>> runs;
  index.runs(-120, 10, 50, 50,
             [&](int32_t lo, int32_t hi, int16_t b) { runs.emplace_back(lo, hi, b); });
  const std::vector<std::tuple<int32_t, int32_t, int16_t>> want{
      {5, 10, 0}, {-112, 4, 1}, {-120, -113, 2}};
  EXPECT_EQ(runs, want);
}

}  // namespace
}  // namespace kel::mapgen
