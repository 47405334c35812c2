#pragma once
// The biome choice: at a height, the candidates are the biomes whose height range holds it;
// the one whose (heat, humidity) point lies nearest the climate wins, ties going to the
// earlier registration. Heights are cut into segments at every range's ends, so a column
// finds its candidates without testing every biome. Biomes of one family share a point and
// together cover most heights, so the point nearest a column's climate usually decides every
// segment at once.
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
  // The climate point nearest a climate, when it is strictly nearer than every other.
  struct Nearest {
    int32_t point = -1;  // -1: a tie (or no points); each segment is searched in full
  };

  BiomeIndex() : BiomeIndex(std::vector<ResolvedBiome>{}) {}
  explicit BiomeIndex(const std::vector<ResolvedBiome>& biomes);
  bool empty() const { return biomes_.empty(); }
  Nearest nearest(double heat, double humidity) const;
  // The biome index at height y for the climate, -1 when none holds that height.
  int16_t choose(int32_t y, double heat, double humidity) const {
    return choose(y, heat, humidity, nearest(heat, humidity));
  }
  int16_t choose(int32_t y, double heat, double humidity, Nearest near) const {
    if (biomes_.empty()) return -1;
    return pick(segment_of(y), heat, humidity, near);
  }
  // Calls fn(y_low, y_high, biome) for the runs of [lo, hi] with one biome each, downwards.
  template <class F>
  void runs(int32_t lo, int32_t hi, double heat, double humidity, F&& fn) const {
    if (lo > hi) return;
    size_t s = segment_of(hi);
    int32_t top = hi;
    const Nearest near = nearest(heat, humidity);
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
  size_t segment_of(int32_t y) const;
  int16_t pick(size_t segment, double heat, double humidity) const;
  int16_t pick(size_t segment, double heat, double humidity, Nearest near) const {
    if (near.point >= 0) {
      const int16_t b = first_at_point_[segment * points_.size() + size_t(near.point)];
      if (b >= 0) return b;
    }
    return pick(segment, heat, humidity);
  }

  std::vector<ResolvedBiome> biomes_;
  std::vector<int32_t> bounds_;                 // segment i starts at bounds_[i]
  std::vector<std::vector<int16_t>> segments_;  // the candidates of each segment
  std::vector<Point> points_;                   // the distinct climate points
  // Per segment and point: the earliest candidate at that point, -1 none.
  std::vector<int16_t> first_at_point_;
};

}  // namespace kel::mapgen
