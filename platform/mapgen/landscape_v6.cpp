// "v6": hills and seas with a surface of its own by climate region (grassland, desert, jungle,
// snow), sandy shores in places, and its own trees; no biomes.
#include <algorithm>
#include <cmath>

#include "platform/mapgen/landscape.hpp"
#include "platform/mapgen/noise.hpp"

namespace kel::mapgen {

namespace {

enum Region : uint8_t { kNormal = 0, kDesert = 1, kJungle = 2, kSnowy = 3 };
constexpr int32_t kDesertStoneDepth = 40;

// Cold is tested first and the limits are strict, so heat of exactly 25 is kNormal. Heat 68 with
// humidity 70 is jungle, while 72 with humidity 50 is normal.
Region region_of(double heat, double humidity) {
  if (heat < 25) return kSnowy;
  if (heat > 70 && humidity < 40) return kDesert;
  if (heat > 65 && humidity > 65) return kJungle;
  return kNormal;
}

// A tree template from generator aliases; the caller resolves it.
struct TreeShape {
  Schematic s;
  // Sets only the size; clear() gives cells their full length, so it has to run before the first
  // set().
  TreeShape(int32_t sx, int32_t sy, int32_t sz) { s.size = {sx, sy, sz}; }
  void set(int32_t x, int32_t y, int32_t z, const std::string& name,
           std::optional<uint8_t> chance = std::nullopt) {
    s.cells[s.index(x, y, z)] = SchematicCell{name, 0, chance};
  }
  void clear() {
    s.cells.assign(size_t(s.size.x) * size_t(s.size.y) * size_t(s.size.z),
                   SchematicCell{"air", 0, uint8_t(0)});
  }
};

// Apple tree: a trunk of 4 and a round crown of leaves with a few apples.
Schematic apple_tree() {
  TreeShape t(5, 7, 5);
  t.clear();
  for (int32_t y = 3; y <= 6; ++y)
    for (int32_t z = 0; z < 5; ++z)
      for (int32_t x = 0; x < 5; ++x) {
        // d counts steps along x and z from the trunk at (2, 2). Layers 3 and 6 keep d <= 1, a
        // plus of 5 cells; layers 4 and 5 keep d <= 3, all but the four corners.
        const int32_t d = std::abs(x - 2) + std::abs(z - 2);
        const bool edge = (y == 3 || y == 6) ? d > 1 : d > 3;
        if (edge) continue;
        const bool outer = d >= 3 || y == 6;
        t.set(x, y, z, "mapgen_leaves", outer ? std::optional<uint8_t>(200) : std::nullopt);
      }
  // Later set() calls overwrite earlier ones: the apples replace leaves at d = 1, then the trunk
  // replaces the centre leaves up to y = 5, which leaves one on top at y = 6.
  for (const auto& [x, z] : {std::pair{1, 2}, std::pair{3, 2}, std::pair{2, 1}})
    t.set(x, 3, z, "mapgen_apple", 64);
  for (int32_t y = 1; y <= 5; ++y) t.set(2, y, 2, "mapgen_tree");
  return t.s;
}

// Jungle tree: a tall trunk under a wide, flat crown.
Schematic jungle_tree() {
  TreeShape t(5, 12, 5);
  t.clear();
  for (int32_t y = 9; y <= 11; ++y)
    for (int32_t z = 0; z < 5; ++z)
      for (int32_t x = 0; x < 5; ++x) {
        const int32_t d = std::abs(x - 2) + std::abs(z - 2);
        if (y == 11 && d > 2) continue;
        t.set(x, y, z, "mapgen_jungleleaves", d >= 3 ? std::optional<uint8_t>(180) : std::nullopt);
      }
  for (int32_t y = 1; y <= 10; ++y) t.set(2, y, 2, "mapgen_jungletree");
  return t.s;
}

// Pine: a trunk with rings of needles narrowing upwards.
Schematic pine_tree() {
  TreeShape t(5, 11, 5);
  t.clear();
  for (int32_t y = 3; y <= 10; ++y) {
    // r is 2 at y = 3 and 4, 1 at 6, 7 and 9, and 0 at 10, which leaves a single needle node as
    // the tip; the trunk stops at 9 and does not overwrite it.
    const int32_t r = y <= 4 ? 2 : (y <= 7 ? 1 : (y <= 9 ? 1 : 0));
    if (y == 5 || y == 8) continue;  // gaps between the rings
    for (int32_t z = 2 - r; z <= 2 + r; ++z)
      for (int32_t x = 2 - r; x <= 2 + r; ++x) t.set(x, y, z, "mapgen_pine_needles");
  }
  for (int32_t y = 1; y <= 9; ++y) t.set(2, y, 2, "mapgen_pine_tree");
  return t.s;
}

// column() does the noise and climate work for an (x, z) and stores height, region and top node;
// fill() gets no x or z and rebuilds the layers from that column alone. Whatever fill() needs must
// therefore be kept in Column.
class V6Landscape final : public Landscape {
 public:
  explicit V6Landscape(const LandscapeInputs& in) : seed_(in.seed), climate_(*in.climate) {
    NameResolver& n = *in.names;
    const std::string user = "the v6 terrain goes without it";
    const auto need = [&](const char* alias, content_t fallback) {
      return n.generator_node(alias, user).value_or(fallback);
    };
    // The order of these calls matters, as most fallbacks are nodes resolved earlier: without the
    // snow, grass and dirt aliases, snowy_grass_ ends as stone_. add_trees() comes last because it
    // reads grass_ and snowy_grass_.
    stone_ = need("mapgen_stone", CONTENT_AIR);
    water_ = need("mapgen_water_source", CONTENT_AIR);
    has_ground_ = stone_ != CONTENT_AIR;
    dirt_ = need("mapgen_dirt", stone_);
    grass_ = need("mapgen_dirt_with_grass", dirt_);
    sand_ = need("mapgen_sand", stone_);
    gravel_ = need("mapgen_gravel", sand_);
    desert_sand_ = need("mapgen_desert_sand", sand_);
    desert_stone_ = need("mapgen_desert_stone", stone_);
    snowy_grass_ = need("mapgen_dirt_with_snow", grass_);
    snow_ = need("mapgen_snow", CONTENT_IGNORE);
    ice_ = need("mapgen_ice", water_);
    add_trees(n);
  }

  Column column(int32_t x, int32_t z) const override {
    Column c;
    const double base = noise2d(base_, x, z, seed_);
    const double hills = noise2d(hills_, x, z, seed_);
    // Only hills above 0.3 count: base 10 with hills 0.8 gives 10 + 0.5 * 60 = 40, and with hills
    // 0.2 it stays 10. floor() also rounds negative heights down, where a plain cast would round
    // towards zero.
    c.height = int32_t(std::floor(base + std::max(0.0, hills - 0.3) * 60.0));
    const ClimatePoint cp = climate_.at(x, z);
    c.heat = float(cp.heat);
    c.humidity = float(cp.humidity);
    c.region = region_of(cp.heat, cp.humidity);
    c.ground = surface(c, x, z).top;
    if (c.region == kSnowy && c.height >= kWaterLevel) c.dust = snow_;
    return c;
  }

  void fill(const Column& c, int32_t y0, int32_t y1, MapNode* out) const override {
    const int32_t h = c.height;
    // One cursor runs down through all the loops, each starting where the last stopped; a range
    // wholly underground skips the first ones. Grass with h = 10 gives the top at 10, dirt at 9 to
    // 7 and stone from 6 down.
    int32_t y = y1;
    for (; y > std::max(h, kWaterLevel) && y >= y0; --y) out[y - y0] = MapNode{CONTENT_AIR, 0, 0};
    for (; y > h && y >= y0; --y) {
      const bool frozen = c.region == kSnowy && y == kWaterLevel;
      out[y - y0] = MapNode{frozen ? ice_ : water_, 0, 0};
    }
    if (y < y0) return;
    const Surface s = surface_of(c);
    for (; y > h - 1 && y >= y0; --y) out[y - y0] = MapNode{s.top, 0, 0};
    for (; y > h - 1 - s.depth && y >= y0; --y) out[y - y0] = MapNode{s.filler, 0, 0};
    // Outside the desert the bound is y + 1, so the next loop does not run and stone starts at
    // once.
    const int32_t desert_to = c.region == kDesert ? h - 1 - s.depth - kDesertStoneDepth : y + 1;
    for (; y >= desert_to && y >= y0; --y) out[y - y0] = MapNode{desert_stone_, 0, 0};
    if (y >= y0) std::fill(out, out + (y - y0 + 1), MapNode{stone_, 0, 0});
  }

 private:
  struct Surface {
    content_t top, filler;
    int32_t depth;
  };

  // The top node tells which surface a column has; fill() reads it back from the column.
  Surface surface_of(const Column& c) const {
    // Aliases may share a node after a fallback, and the first match then decides. The fillers and
    // depths repeat those in surface(), so change both together.
    const content_t t = c.ground;
    if (t == grass_ || t == snowy_grass_) return {t, dirt_, 3};
    if (t == desert_sand_) return {t, desert_sand_, 2};
    if (t == gravel_) return {t, sand_, 2};
    return {t, sand_, 2};
  }

  // The desert test decides first, so a desert column keeps desert sand under the sea too. A
  // column at exactly kWaterLevel is not wet but can be a shore, as can one a node higher.
  Surface surface(const Column& c, int32_t x, int32_t z) const {
    const int32_t h = c.height;
    const bool wet = h < kWaterLevel;
    const bool shore = h <= kWaterLevel + 1 && noise2d(beach_, x, z, seed_) > 0.1;
    if (c.region == kDesert) return {desert_sand_, desert_sand_, 2};
    if (wet) {
      const bool gravel = noise2d(gravel_noise_, x, z, seed_) > 0.45;
      return {gravel ? gravel_ : sand_, sand_, 2};
    }
    if (shore) return {sand_, sand_, 2};
    if (c.region == kSnowy) return {snowy_grass_, dirt_, 3};
    return {grass_, dirt_, 3};
  }

  void add_tree(NameResolver& n, const Schematic& s, content_t on, Region region, double fill,
                std::optional<NoiseParams> noise, int64_t key) {
    ResolvedDecoration d;
    d.key = key;
    d.schematic = true;
    // A table indexed by content id that ends at `on`: for id 7 it has 8 entries, with only the
    // last set.
    d.place_on.assign(size_t(on) + 1, 0);
    d.place_on[on] = 1;
    d.sidelen = 16;
    d.fill_ratio = fill;
    d.noise = noise;
    d.regions = uint8_t(1u << region);
    d.y_min = kWaterLevel + 1;
    d.y_max = 31000;
    d.tmpl = resolve_template(s, n, "the v6 trees go without it");
    d.center_x = d.center_z = true;
    d.rotation = -1;
    own_decorations_.push_back(std::move(d));
  }

  void add_trees(NameResolver& n) {
    constexpr int64_t kKey = 1'000'000;  // apart from the registered decorations' keys
    if (grass_ != CONTENT_AIR)
      add_tree(n, apple_tree(), grass_, kNormal, 0,
               NoiseParams{0.004, 0.02, {125, 125, 125}, 2, 3, 0.66, 2.0}, kKey);
    if (grass_ != CONTENT_AIR) {
      add_tree(n, jungle_tree(), grass_, kJungle, 0.03, std::nullopt, kKey + 1);
      if (const auto jg = n.generator_node("mapgen_junglegrass", "the v6 jungles go without it")) {
        ResolvedDecoration d;
        d.key = kKey + 2;
        d.place_on.assign(size_t(grass_) + 1, 0);
        d.place_on[grass_] = 1;
        d.sidelen = 16;
        d.fill_ratio = 0.08;
        d.regions = uint8_t(1u << kJungle);
        d.y_min = kWaterLevel;
        d.node = *jg;
        own_decorations_.push_back(std::move(d));
      }
    }
    // snowy_grass_ may have fallen back to grass_; the kSnowy mask is then what sets the pines
    // apart from the other trees.
    if (snowy_grass_ != CONTENT_AIR)
      add_tree(n, pine_tree(), snowy_grass_, kSnowy, 0,
               NoiseParams{0.004, 0.02, {125, 125, 125}, 3, 3, 0.66, 2.0}, kKey + 3);
  }

  uint64_t seed_;
  const Climate& climate_;
  NoiseParams base_{4, 20, {250, 250, 250}, 82341, 5, 0.6, 2.0};
  NoiseParams hills_{0, 1, {500, 500, 500}, 5934, 3, 0.5, 2.0};
  NoiseParams beach_{0, 1, {250, 250, 250}, 59420, 3, 0.5, 2.0};
  NoiseParams gravel_noise_{0, 1, {80, 80, 80}, 7710, 2, 0.5, 2.0};
  content_t stone_ = CONTENT_AIR, water_ = CONTENT_AIR, dirt_ = CONTENT_AIR, grass_ = CONTENT_AIR,
            sand_ = CONTENT_AIR, gravel_ = CONTENT_AIR, desert_sand_ = CONTENT_AIR,
            desert_stone_ = CONTENT_AIR, snowy_grass_ = CONTENT_AIR, snow_ = CONTENT_IGNORE,
            ice_ = CONTENT_AIR;
};

}  // namespace

std::unique_ptr<Landscape> make_v6_landscape(const LandscapeInputs& in) {
  return std::make_unique<V6Landscape>(in);
}

}  // namespace kel::mapgen
