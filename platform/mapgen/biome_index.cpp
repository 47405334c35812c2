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
  for (size_t s = 0; s < segments_.size(); ++s) {
    std::vector<int16_t> here;
    for (const int16_t i : segments_[s]) {
      const size_t p = point_of[size_t(i)];
      int16_t& first = first_at_point_[s * points_.size() + p];
      if (first < 0) {
        first = i;
        here.push_back(int16_t(p));
      }
    }
    std::sort(here.begin(), here.end());
    const auto it = std::find(groups_.begin(), groups_.end(), here);
    group_of_.push_back(size_t(it - groups_.begin()));
    if (it == groups_.end()) groups_.push_back(std::move(here));
  }
  constexpr int32_t kTableSize = 2048;
  if (bounds_.size() <= std::numeric_limits<uint16_t>::max())
    for (int32_t y = kTableLow; y < kTableLow + kTableSize; ++y)
      segment_table_.push_back(uint16_t(segment_search(y)));
  // Climate points out of range would compare unlike the search in full.
  for (const Point& p : points_)
    if (!std::isfinite(p.heat) || !std::isfinite(p.humidity))
      std::fill(group_of_.begin(), group_of_.end(), Near::kGroups);  // searched in full
}

int16_t BiomeIndex::nearest(size_t group, double heat, double humidity) const {
  // The same distances as pick() works out per biome, so the choice is the same.
  constexpr double inf = std::numeric_limits<double>::infinity();
  int16_t best = -1;
  double best_d = inf, second_d = inf;
  for (const int16_t p : groups_[group]) {
    const double dh = points_[size_t(p)].heat - heat, dm = points_[size_t(p)].humidity - humidity;
    const double d = dh * dh + dm * dm;
    // Without branches: the climate jumps between points from column to column. With finite
    // points a distance is NaN only for a NaN climate, and then no point is nearer.
    const bool nearer = d < best_d;
    second_d = std::min(second_d, std::max(best_d, d));
    best = nearer ? p : best;
    best_d = nearer ? d : best_d;
  }
  if (best < 0 || !(best_d < second_d)) return -1;
  return best;
}

namespace {

constexpr size_t kMaxGroupPoints = 64;

struct GroupPoints {
  const double *heat, *humidity, *id;
  size_t count;
};

// Point by point over the whole row, so the loop over the row runs in vector registers; the
// same distances and comparisons as BiomeIndex::nearest.
[[gnu::always_inline]] inline void nearest_points_by(const GroupPoints& pts, const double* heat,
                                                     const double* humidity, int32_t n,
                                                     double* best_d, double* second_d,
                                                     double* best) {
  for (size_t p = 0; p < pts.count; ++p) {
    const double ph = pts.heat[p], pm = pts.humidity[p], pd = pts.id[p];
    for (int32_t i = 0; i < n; ++i) {
      const double dh = ph - heat[i], dm = pm - humidity[i];
      const double d = dh * dh + dm * dm;
      const double bd = best_d[i], sd = second_d[i], bp = best[i];
      const double far = bd < d ? d : bd;
      second_d[i] = far < sd ? far : sd;
      best[i] = d < bd ? pd : bp;
      best_d[i] = d < bd ? d : bd;
    }
  }
}

// Wider vectors where the processor has them; nothing is fused, so the distances are the same.
[[gnu::target("avx2,no-fma")]] void nearest_points_wide(const GroupPoints& pts, const double* heat,
                                                        const double* humidity, int32_t n,
                                                        double* best_d, double* second_d,
                                                        double* best) {
  nearest_points_by(pts, heat, humidity, n, best_d, second_d, best);
}

void nearest_points_plain(const GroupPoints& pts, const double* heat, const double* humidity,
                          int32_t n, double* best_d, double* second_d, double* best) {
  nearest_points_by(pts, heat, humidity, n, best_d, second_d, best);
}

void nearest_points(const GroupPoints& pts, const double* heat, const double* humidity, int32_t n,
                    double* best_d, double* second_d, double* best) {
  static const bool wide = __builtin_cpu_supports("avx2");
  if (wide)
    nearest_points_wide(pts, heat, humidity, n, best_d, second_d, best);
  else
    nearest_points_plain(pts, heat, humidity, n, best_d, second_d, best);
}

}  // namespace

void BiomeIndex::nearest_row(const double* heat, const double* humidity, int32_t n,
                             Near* near) const {
  nearest_row(heat, humidity, n, near, nullptr);
}

void BiomeIndex::nearest_row(const double* heat, const double* humidity, int32_t n, Near* near,
                             Near* kept) const {
  constexpr double inf = std::numeric_limits<double>::infinity();
  for (size_t g = 0; g < groups_.size() && g < Near::kGroups; ++g) {
    // With one point (or none) there is nothing to compare: left to pick() if ever needed.
    if (groups_[g].size() <= 1) continue;
    double best_d[kRow], second_d[kRow], best[kRow];
    std::fill_n(best_d, n, inf);
    std::fill_n(second_d, n, inf);
    std::fill_n(best, n, -1.0);
    const std::vector<int16_t>& group = groups_[g];
    for (size_t from = 0; from < group.size(); from += kMaxGroupPoints) {
      double ph[kMaxGroupPoints], pm[kMaxGroupPoints], pid[kMaxGroupPoints];
      size_t count = 0;
      for (size_t k = from; k < group.size() && count < kMaxGroupPoints; ++k, ++count) {
        ph[count] = points_[size_t(group[k])].heat;
        pm[count] = points_[size_t(group[k])].humidity;
        pid[count] = group[k];
      }
      nearest_points({ph, pm, pid, count}, heat, humidity, n, best_d, second_d, best);
    }
    for (int32_t i = 0; i < n; ++i)
      near[i].point[g] = best[i] < 0 || !(best_d[i] < second_d[i]) ? int16_t(-1) : int16_t(best[i]);
    if (!kept) continue;
    // Rounding the climate by e moves each distance d by at most 2e*sqrt(2d) + 2e^2; when the
    // nearest point stays nearer than the second by more than that (and a wide slack for the
    // arithmetic), it is the nearest of the rounded climate too.
    for (int32_t i = 0; i < n; ++i) {
      const double kh = double(float(heat[i])), km = double(float(humidity[i]));
      const double e = std::max(std::abs(kh - heat[i]), std::abs(km - humidity[i]));
      const double lo = best_d[i] + 2 * e * std::sqrt(2 * best_d[i]) + 2 * e * e;
      const double hi = second_d[i] - 2 * e * std::sqrt(2 * second_d[i]) - 2 * e * e;
      const bool same = near[i].point[g] >= 0 && hi - lo > 1e-9 * (1 + second_d[i]);
      kept[i].point[g] = same ? near[i].point[g] : nearest(g, kh, km);
    }
  }
}

size_t BiomeIndex::segment_search(int32_t y) const {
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
