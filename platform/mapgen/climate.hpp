#pragma once
// Heat and humidity as functions of the horizontal position, from two seeded noises (about 0
// to 100). The biome choice, the engine's heat and humidity queries and the weather all read
// these, so they agree; a test can force one climate everywhere.
#include <algorithm>
#include <cstdint>
#include <optional>

#include "platform/mapgen/noise.hpp"

namespace kel::mapgen {

struct ClimatePoint {
  double heat = 50;
  double humidity = 50;
};

class Climate {
 public:
  void set_seed(uint64_t world_seed) { seed_ = world_seed; }
  ClimatePoint at(double x, double z) const {
    if (override_) return *override_;
    return {seeded(heat_noise, heat_).at2(x, z), seeded(humidity_noise, humidity_).at2(x, z)};
  }
  // at(x0 + i, z) for i in [0, n).
  void row(int32_t x0, int32_t n, double z, double* heat, double* humidity) const {
    if (override_) {
      std::fill(heat, heat + n, override_->heat);
      std::fill(humidity, humidity + n, override_->humidity);
      return;
    }
    seeded(heat_noise, heat_).row2(x0, n, z, heat);
    seeded(humidity_noise, humidity_).row2(x0, n, z, humidity);
  }
  double heat(double x, double z) const { return at(x, z).heat; }
  double humidity(double x, double z) const { return at(x, z).humidity; }
  // For tests: one climate everywhere (nothing: the noises again).
  void set_override(std::optional<ClimatePoint> point) { override_ = point; }
  const std::optional<ClimatePoint>& override_point() const { return override_; }

  NoiseParams heat_noise{50, 50, {1000, 1000, 1000}, 5349, 3, 0.5, 2.0};
  NoiseParams humidity_noise{50, 50, {1000, 1000, 1000}, 842, 3, 0.5, 2.0};

 private:
  // The octave seeds, worked out again when the seed or the parameters changed.
  const SeededNoise& seeded(const NoiseParams& np, std::optional<SeededNoise>& cache) const {
    if (!cache || cache->world_seed() != seed_ || !(cache->params() == np))
      cache.emplace(np, seed_);
    return *cache;
  }

  uint64_t seed_ = 0;
  std::optional<ClimatePoint> override_;
  mutable std::optional<SeededNoise> heat_, humidity_;
};

}  // namespace kel::mapgen
