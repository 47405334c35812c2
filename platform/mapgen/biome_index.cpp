#include "platform/mapgen/biome_index.hpp"

#include <algorithm>
#include <cmath>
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
  std::vector<size_t> point_of(biomes_.size());
  for (size_t i = 0; i < biomes_.size(); ++i) {
    const auto same = [&](const Point& p) {
      return p.heat == biomes_[i].heat && p.humidity == biomes_[i].humidity;
    };
    const auto it = std::find_if(points_.begin(), points_.end(), same);
    point_of[i] = size_t(it - points_.begin());
    if (it == points_.end()) points_.push_back({biomes_[i].heat, biomes_[i].humidity});
  }
  first_at_point_.assign(segments_.size() * points_.size(), -1);
  for (size_t s = 0; s < segments_.size(); ++s)
    for (const int16_t i : segments_[s]) {
      int16_t& first = first_at_point_[s * points_.size() + point_of[size_t(i)]];
      if (first < 0) first = i;
    }
}

BiomeIndex::Nearest BiomeIndex::nearest(double heat, double humidity) const {
  // The same distances as pick() works out per biome, so the choice is the same.
  constexpr double inf = std::numeric_limits<double>::infinity();
  int32_t best = -1;
  double best_d = inf, second_d = inf;
  bool unordered = false;
  for (size_t p = 0; p < points_.size(); ++p) {
    const double dh = points_[p].heat - heat, dm = points_[p].humidity - humidity;
    const double d = dh * dh + dm * dm;
    unordered |= d != d;
    // Without branches: the climate jumps between points from column to column.
    const bool nearer = d < best_d;
    second_d = std::min(second_d, std::max(best_d, d));
    best = nearer ? int32_t(p) : best;
    best_d = nearer ? d : best_d;
  }
  if (unordered || best < 0 || !(best_d < second_d)) return Nearest{};
  return Nearest{best};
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

}  // namespace kel::mapgen
