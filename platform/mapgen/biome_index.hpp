#pragma once
// The biome choice: at a height, the candidates are the biomes whose height range holds it;
// the one whose (heat, humidity) point lies nearest the climate wins, ties going to the
// earlier registration. Heights are cut into segments at every range's ends, so a column
// finds its candidates without testing every biome. Biomes of one family share a point and
// together cover a span of heights, so segments with the same points are decided at once by
// the point nearest the column's climate.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/items/registry.hpp"

namespace kel::mapgen {

struct ResolvedBiome {
  std::string name;
  content_t dust = CONTENT_IGNORE, top = CONTENT_IGNORE, filler = CONTENT_IGNORE,
            stone = CONTENT_IGNORE, water_top = CONTENT_IGNORE;
  int32_t depth_top = 0, depth_filler = 0, depth_water_top = 0;
  int32_t y_min = 0, y_max = 0;
  double heat = 50, humidity = 50;
};

class BiomeIndex {
 public:
  // Per group of segments with the same climate points: the point strictly nearest the
  // climate (-1: a tie, search in full; -2: not worked out yet).
  struct Near {
    static constexpr size_t kGroups = 4;
    int16_t point[kGroups] = {-2, -2, -2, -2};
  };

  BiomeIndex() : BiomeIndex(std::vector<ResolvedBiome>{}) {}
  explicit BiomeIndex(const std::vector<ResolvedBiome>& biomes);
  bool empty() const { return biomes_.empty(); }
  // The biome index at height y for the climate, -1 when none holds that height.
  int16_t choose(int32_t y, double heat, double humidity) const {
    Near near;
    return choose(y, heat, humidity, near);
  }
  // With what is known of the climate's nearest points (filled in as needed).
  int16_t choose(int32_t y, double heat, double humidity, Near& near) const {
    if (biomes_.empty()) return -1;
    return pick(segment_of(y), heat, humidity, near);
  }
  // The nearest points of n climates at once, into near[0 .. n), n <= kRow.
  static constexpr int32_t kRow = 128;
  void nearest_row(const double* heat, const double* humidity, int32_t n, Near* near) const;
  // Also those of the same climates rounded to float (as a Column keeps them) into kept: taken
  // from the first wherever the rounding cannot change which point is strictly nearest.
  void nearest_row(const double* heat, const double* humidity, int32_t n, Near* near,
                   Near* kept) const;
  // Calls fn(y_low, y_high, biome) for the runs of [lo, hi] with one biome each, downwards.
  template <class F>
  void runs(int32_t lo, int32_t hi, double heat, double humidity, F&& fn) const {
    runs(lo, hi, heat, humidity, Near{}, fn);
  }
  template <class F>
  void runs(int32_t lo, int32_t hi, double heat, double humidity, Near near, F&& fn) const {
    if (lo > hi) return;
    size_t s = segment_of(hi);
    int32_t top = hi;
    while (true) {
      const int32_t start = bounds_[s];
      const int32_t bottom = std::max(lo, start);
      fn(bottom, top, pick(s, heat, humidity, near));
      if (bottom == lo) return;
      top = bottom - 1;
      --s;
    }
  }
  const std::vector<ResolvedBiome>& biomes() const { return biomes_; }

 private:
  struct Point {
    double heat, humidity;
  };
  size_t segment_of(int32_t y) const {
    const int64_t at = int64_t(y) - kTableLow;
    if (at >= 0 && at < int64_t(segment_table_.size())) return segment_table_[size_t(at)];
    return segment_search(y);
  }
  size_t segment_search(int32_t y) const;
  int16_t pick(size_t segment, double heat, double humidity) const;
  int16_t nearest(size_t group, double heat, double humidity) const;
  int16_t pick(size_t segment, double heat, double humidity, Near& near) const {
    const size_t g = group_of_[segment];
    if (g < Near::kGroups) {
      if (near.point[g] == -2) near.point[g] = nearest(g, heat, humidity);
      if (near.point[g] >= 0)
        return first_at_point_[segment * points_.size() + size_t(near.point[g])];
    }
    return pick(segment, heat, humidity);
  }

  std::vector<ResolvedBiome> biomes_;
  std::vector<int32_t> bounds_;  // segment i starts at bounds_[i]
  // segment_of(y) for y in [kTableLow, kTableLow + size): the heights chunks are mostly made at.
  static constexpr int32_t kTableLow = -1024;
  std::vector<uint16_t> segment_table_;
  std::vector<std::vector<int16_t>> segments_;  // the candidates of each segment
  std::vector<Point> points_;                   // the distinct climate points
  std::vector<std::vector<int16_t>> groups_;    // the distinct sets of a segment's points
  std::vector<size_t> group_of_;                // by segment
  // Per segment and point: the earliest candidate at that point, -1 none.
  std::vector<int16_t> first_at_point_;
};

}  // namespace kel::mapgen
