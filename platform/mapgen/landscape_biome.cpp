// The biome-driven landscapes: rolling hills with seas ("hills") and a flat world ("flat").
#include <algorithm>
#include <cmath>

#include "platform/mapgen/landscape.hpp"
#include "platform/mapgen/noise.hpp"

namespace kel::mapgen {

namespace {

// The surface when no biome is registered.
constexpr int32_t kDefaultFillerDepth = 3;

class BiomeLandscape : public Landscape {
 public:
  explicit BiomeLandscape(const LandscapeInputs& in) : climate_(*in.climate), biomes_(*in.biomes) {
    NameResolver& n = *in.names;
    const std::string user = "the terrain goes without it";
    stone_ = n.generator_node("mapgen_stone", user).value_or(CONTENT_AIR);
    water_ = n.generator_node("mapgen_water_source", user).value_or(CONTENT_AIR);
    has_ground_ = stone_ != CONTENT_AIR;
    for (const ResolvedBiome& b : biomes_.biomes())
      stones_.push_back(b.stone != CONTENT_IGNORE ? b.stone : stone_);
    if (biomes_.empty()) {
      grass_ = n.generator_node("mapgen_dirt_with_grass", user).value_or(stone_);
      dirt_ = n.generator_node("mapgen_dirt", user).value_or(stone_);
      sand_ = n.generator_node("mapgen_sand", user).value_or(stone_);
    }
  }

  virtual int32_t surface_height(int32_t x, int32_t z) const = 0;
  // surface_height(x0 + i, z) into out[i] for i in [0, n), n <= kRow.
  virtual void surface_row(int32_t x0, int32_t n, int32_t z, int32_t* out) const {
    for (int32_t i = 0; i < n; ++i) out[i] = surface_height(x0 + i, z);
  }

  Column column(int32_t x, int32_t z) const override {
    const ClimatePoint cp = climate_.at(x, z);
    return make_column(surface_height(x, z), cp.heat, cp.humidity, {}, {});
  }

  void column_row(int32_t x0, int32_t n, int32_t z, Column* out) const override {
    int32_t height[kRow];
    double heat[kRow], humidity[kRow];
    BiomeIndex::Near near[kRow], near_kept[kRow];
    for (int32_t done = 0; done < n; done += kRow) {
      const int32_t k = std::min(kRow, n - done);
      surface_row(x0 + done, k, z, height);
      climate_.row(x0 + done, k, z, heat, humidity);
      // Also for the climate as a column keeps it (float), for the stone below.
      biomes_.nearest_row(heat, humidity, k, near, near_kept);
      for (int32_t i = 0; i < k; ++i)
        out[done + i] = make_column(height[i], heat[i], humidity[i], near[i], near_kept[i]);
    }
  }

  void fill(const Column& c, int32_t y0, int32_t y1, MapNode* out) const override {
    if (y0 == y1) {  // one node (neighbour and cover tests)
      out[0] = MapNode{node(c, y0), 0, 0};
      return;
    }
    each_run(c, y0, y1, [&](int32_t lo, int32_t hi, content_t n) {
      fill_nodes(out + (lo - y0), out + (hi - y0 + 1), MapNode{n, 0, 0});
    });
  }

  int32_t runs(const Column& c, int32_t y0, int32_t y1, NodeRun* out) const override {
    int32_t n = 0;
    each_run(c, y0, y1, [&](int32_t lo, int32_t, content_t node) {
      out[n++] = NodeRun{lo, MapNode{node, 0, 0}};
    });
    return n;
  }

 protected:
  static constexpr int32_t kRow = BiomeIndex::kRow;

 private:
  Column make_column(int32_t height, double heat, double humidity, BiomeIndex::Near near,
                     BiomeIndex::Near near_kept) const {
    Column c;
    c.height = height;
    c.heat = float(heat);
    c.humidity = float(humidity);
    c.biome = biomes_.choose(c.height, heat, humidity, near);
    c.near = near_kept;
    c.ground = node_at(c, c.height);
    if (c.biome >= 0 && c.height >= kWaterLevel) c.dust = biome(c).dust;
    return c;
  }
  const ResolvedBiome& biome(const Column& c) const { return biomes_.biomes()[size_t(c.biome)]; }
  // The stone under biome `at` (-1: none, the terrain's).
  content_t stone_of(int16_t at) const { return at >= 0 ? stones_[size_t(at)] : stone_; }

  // The node at y: the same as each_run gives there.
  content_t node(const Column& c, int32_t y) const {
    const int32_t h = c.height;
    if (y > std::max(h, kWaterLevel)) return CONTENT_AIR;
    const ResolvedBiome* b = c.biome >= 0 ? &biome(c) : nullptr;
    if (y > h) {
      if (b && y > std::max<int64_t>(h, int64_t(kWaterLevel) - b->depth_water_top))
        return b->water_top;
      return water_;
    }
    if (b) {
      if (int64_t(y) > int64_t(h) - b->depth_top) return b->top;
      if (int64_t(y) > int64_t(h) - b->depth_top - b->depth_filler) return b->filler;
    } else if (biomes_.empty()) {
      const bool wet = h <= kWaterLevel;
      if (int64_t(y) > int64_t(h) - 1) return wet ? sand_ : grass_;
      if (int64_t(y) > int64_t(h) - 1 - kDefaultFillerDepth) return wet ? sand_ : dirt_;
    }
    BiomeIndex::Near near = c.near;
    const int16_t at = biomes_.choose(y, c.heat, c.humidity, near);
    return stone_of(at);
  }

  // Calls emit(lo, hi, node) for the column's runs between y0 and y1 from the top down.
  template <class Emit>
  void each_run(const Column& c, int32_t y0, int32_t y1, Emit&& emit) const {
    const int32_t h = c.height;
    // `down_to(lo, n)` puts n at the heights above lo not yet done; what is left is from y0
    // to y.
    int32_t y = y1;
    const auto down_to = [&](int64_t lo, content_t n) {
      const int32_t stop = int32_t(std::max<int64_t>(lo, int64_t(y0) - 1));
      if (y <= stop) return;
      emit(stop + 1, y, n);
      y = stop;
    };
    // Air above the ground and the sea.
    down_to(std::max(h, kWaterLevel), CONTENT_AIR);
    // The sea, its top `depth_water_top` nodes of the biome's water top.
    const ResolvedBiome* b = c.biome >= 0 ? &biome(c) : nullptr;
    if (b) down_to(std::max<int64_t>(h, int64_t(kWaterLevel) - b->depth_water_top), b->water_top);
    down_to(h, water_);
    if (y < y0) return;
    // Top and filler of the surface biome (or the default surface).
    content_t top = CONTENT_IGNORE, filler = CONTENT_IGNORE;
    int32_t depth_top = 0, depth_filler = 0;
    if (b) {
      top = b->top;
      filler = b->filler;
      depth_top = b->depth_top;
      depth_filler = b->depth_filler;
    } else if (biomes_.empty()) {
      const bool wet = h <= kWaterLevel;
      top = wet ? sand_ : grass_;
      filler = wet ? sand_ : dirt_;
      depth_top = 1;
      depth_filler = kDefaultFillerDepth;
    }
    down_to(int64_t(h) - depth_top, top);
    down_to(int64_t(h) - depth_top - depth_filler, filler);
    if (y < y0) return;
    // Stone: each height takes the stone of the biome that holds it; runs of one stone are
    // joined (most biomes keep the terrain's stone).
    content_t run = CONTENT_IGNORE;
    int32_t run_top = y;
    biomes_.runs(y0, y, c.heat, c.humidity, c.near, [&](int32_t, int32_t hi, int16_t at) {
      const content_t s = stone_of(at);
      if (s != run) {
        if (run != CONTENT_IGNORE) emit(hi + 1, run_top, run);
        run = s;
        run_top = hi;
      }
    });
    emit(y0, run_top, run);
  }

  const Climate& climate_;
  const BiomeIndex& biomes_;
  content_t stone_ = CONTENT_AIR, water_ = CONTENT_AIR;
  content_t grass_ = CONTENT_AIR, dirt_ = CONTENT_AIR, sand_ = CONTENT_AIR;
  std::vector<content_t> stones_;  // by biome
};

class HillsLandscape final : public BiomeLandscape {
 public:
  explicit HillsLandscape(const LandscapeInputs& in)
      : BiomeLandscape(in),
        base_({6, 24, {400, 400, 400}, 82341, 5, 0.55, 2.0}, in.seed),
        hills_({0, 1, {300, 300, 300}, 1605, 3, 0.5, 2.0}, in.seed) {}
  int32_t surface_height(int32_t x, int32_t z) const override {
    return height_of(base_.at2(x, z), hills_.at2(x, z));
  }
  void surface_row(int32_t x0, int32_t n, int32_t z, int32_t* out) const override {
    double base[kRow], hills[kRow];
    base_.row2(x0, n, z, base);
    hills_.row2(x0, n, z, hills);
    for (int32_t i = 0; i < n; ++i) out[i] = height_of(base[i], hills[i]);
  }

 private:
  static int32_t height_of(double base, double hills) {
    return int32_t(std::floor(base + std::max(0.0, hills - 0.25) * 90.0));
  }
  SeededNoise base_, hills_;
};

class FlatLandscape final : public BiomeLandscape {
 public:
  explicit FlatLandscape(const LandscapeInputs& in) : BiomeLandscape(in), height_(in.flat_height) {}
  int32_t surface_height(int32_t, int32_t) const override { return height_; }

 private:
  int32_t height_;
};

}  // namespace

std::unique_ptr<Landscape> make_hills_landscape(const LandscapeInputs& in) {
  return std::make_unique<HillsLandscape>(in);
}

std::unique_ptr<Landscape> make_flat_landscape(const LandscapeInputs& in) {
  return std::make_unique<FlatLandscape>(in);
}

}  // namespace kel::mapgen
