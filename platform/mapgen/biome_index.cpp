#include "platform/mapgen/biome_index.hpp"

#include <algorithm>
#include <limits>

namespace kel::mapgen {

BiomeIndex::BiomeIndex(const std::vector<ResolvedBiome>& biomes) : biomes_(biomes) {
  bounds_.push_back(std::numeric_limits<int32_t>::min());
  for (const auto& b : biomes_) {
    bounds_.push_back(b.y_min);
    if (b.y_max < std::numeric_limits<int32_t>::max()) bounds_.push_back(b.y_max + 1);
  }
  std::sort(bounds_.begin(), bounds_.end());
  bounds_.erase(std::unique(bounds_.begin(), bounds_.end()), bounds_.end());
  segments_.resize(bounds_.size());
  for (size_t s = 0; s < bounds_.size(); ++s) {
    const int32_t y = bounds_[s];  // a segment's candidates are those of its first height
    for (size_t i = 0; i < biomes_.size(); ++i)
      if (biomes_[i].y_min <= y && y <= biomes_[i].y_max) segments_[s].push_back(int16_t(i));
  }
}

size_t BiomeIndex::segment_of(int32_t y) const {
  return size_t(std::upper_bound(bounds_.begin(), bounds_.end(), y) - bounds_.begin()) - 1;
}

int16_t BiomeIndex::pick(size_t segment, double heat, double humidity) const {
  int16_t best = -1;
  double best_d = 0;
  for (const int16_t i : segments_[segment]) {
    const double dh = biomes_[size_t(i)].heat - heat, dm = biomes_[size_t(i)].humidity - humidity;
    const double d = dh * dh + dm * dm;
    if (best < 0 || d < best_d) {
      best = i;
      best_d = d;
    }
  }
  return best;
}

int16_t BiomeIndex::choose(int32_t y, double heat, double humidity) const {
  if (biomes_.empty()) return -1;
  return pick(segment_of(y), heat, humidity);
}

}  // namespace kel::mapgen
