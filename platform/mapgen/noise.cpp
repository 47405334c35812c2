#include "platform/mapgen/noise.hpp"

#include <algorithm>
#include <cmath>

#include "platform/mapgen/hash_random.hpp"

namespace kel::mapgen {

namespace {

inline int32_t fast_floor(double v) {
  const auto i = static_cast<int32_t>(v);
  return v < double(i) ? i - 1 : i;
}

inline double fade(double t) { return t * t * t * (t * (t * 6 - 15) + 10); }
inline double lerp(double a, double b, double t) { return a + (b - a) * t; }

inline uint32_t lattice_hash(uint64_t seed, int32_t x, int32_t y, int32_t z) {
  uint64_t h = seed ^ (uint64_t(uint32_t(x)) * 0x9E3779B185EBCA87ULL);
  h ^= uint64_t(uint32_t(y)) * 0xC2B2AE3D27D4EB4FULL;
  h ^= uint64_t(uint32_t(z)) * 0x165667B19E3779F9ULL;
  h ^= h >> 29;
  h *= 0xBF58476D1CE4E5B9ULL;
  return uint32_t(h >> 32);
}

// Eight unit directions for two dimensions.
constexpr double kGrad2[8][2] = {{1, 0},
                                 {-1, 0},
                                 {0, 1},
                                 {0, -1},
                                 {0.7071, 0.7071},
                                 {-0.7071, 0.7071},
                                 {0.7071, -0.7071},
                                 {-0.7071, -0.7071}};
// The twelve edge directions of a cube, padded to sixteen so a mask picks one.
constexpr int8_t kGrad3[16][3] = {
    {1, 1, 0}, {-1, 1, 0}, {1, -1, 0}, {-1, -1, 0}, {1, 0, 1}, {-1, 0, 1}, {1, 0, -1}, {-1, 0, -1},
    {0, 1, 1}, {0, -1, 1}, {0, 1, -1}, {0, -1, -1}, {1, 1, 0}, {0, -1, 1}, {-1, 1, 0}, {0, -1, -1}};

inline double dot2(uint32_t h, double dx, double dz) {
  const double* g = kGrad2[h & 7];
  return g[0] * dx + g[1] * dz;
}

// The same directions as doubles, so a dot product converts nothing.
struct Grad3Table {
  double g[16][3];
  constexpr Grad3Table() : g{} {
    for (int i = 0; i < 16; ++i)
      for (int k = 0; k < 3; ++k) g[i][k] = kGrad3[i][k];
  }
};
constexpr Grad3Table kGrad3d;

inline double dot3(uint32_t h, double dx, double dy, double dz) {
  const double* g = kGrad3d.g[h & 15];
  return g[0] * dx + g[1] * dy + g[2] * dz;
}

inline uint64_t octave_seed(const NoiseParams& np, uint64_t world_seed, int octave) {
  return hash_seed(world_seed, {np.seed, octave});
}

// One octave's values for a run of a row within one lattice cell, added to out: the same
// steps as gradient2.
struct CellRun {
  double g[8];  // the corners' gradients: (x0, z0), (x0 + 1, z0), (x0, z0 + 1), (x0 + 1, z0 + 1)
  double cell, fz, v, amp;
};

[[gnu::always_inline]] inline void add_cell_run_by(const CellRun& r, const double* xx, double* out,
                                                   int32_t n) {
  const double a0 = r.g[0], a1 = r.g[1], b0 = r.g[2], b1 = r.g[3];
  const double c0 = r.g[4], c1 = r.g[5], d0 = r.g[6], d1 = r.g[7];
  const double fz = r.fz, v = r.v, amp = r.amp, cell = r.cell;
  for (int32_t k = 0; k < n; ++k) {
    const double fx = xx[k] - cell;
    const double u = fade(fx);
    const double n00 = a0 * fx + a1 * fz;
    const double n10 = b0 * (fx - 1) + b1 * fz;
    const double n01 = c0 * fx + c1 * (fz - 1);
    const double n11 = d0 * (fx - 1) + d1 * (fz - 1);
    out[k] += amp * (1.4142 * lerp(lerp(n00, n10, u), lerp(n01, n11, u), v));
  }
}

// Wider vectors where the processor has them. Nothing is fused (no-fma), so every value is
// rounded as in the plain steps and both give the same bits.
[[gnu::target("avx2,no-fma")]] void add_cell_run_wide(const CellRun& r, const double* xx,
                                                      double* out, int32_t n) {
  add_cell_run_by(r, xx, out, n);
}

void add_cell_run_plain(const CellRun& r, const double* xx, double* out, int32_t n) {
  add_cell_run_by(r, xx, out, n);
}

void add_cell_run(const CellRun& r, const double* xx, double* out, int32_t n) {
  static const bool wide = __builtin_cpu_supports("avx2");
  if (wide)
    add_cell_run_wide(r, xx, out, n);
  else
    add_cell_run_plain(r, xx, out, n);
}

}  // namespace

double gradient2(uint64_t seed, double x, double z) {
  const int32_t x0 = fast_floor(x), z0 = fast_floor(z);
  const double fx = x - x0, fz = z - z0;
  const double u = fade(fx), v = fade(fz);
  const double n00 = dot2(lattice_hash(seed, x0, 0, z0), fx, fz);
  const double n10 = dot2(lattice_hash(seed, x0 + 1, 0, z0), fx - 1, fz);
  const double n01 = dot2(lattice_hash(seed, x0, 0, z0 + 1), fx, fz - 1);
  const double n11 = dot2(lattice_hash(seed, x0 + 1, 0, z0 + 1), fx - 1, fz - 1);
  // Unit gradients reach about 0.71; scaled so an octave spans about [-1, 1].
  return 1.4142 * lerp(lerp(n00, n10, u), lerp(n01, n11, u), v);
}

namespace {

// One octave of 3D gradient noise inside a lattice cell, from the hashes of its eight corners
// (x fastest: h[1] is x0 + 1, h[2] is y0 + 1, h[4] is z0 + 1), the offsets in the cell and
// their fades. Every 3D form goes through here, so they agree to the bit.
inline double cell_value3(const uint32_t* h, double fx, double fy, double fz, double u, double v,
                          double w) {
  const double n000 = dot3(h[0], fx, fy, fz);
  const double n100 = dot3(h[1], fx - 1, fy, fz);
  const double n010 = dot3(h[2], fx, fy - 1, fz);
  const double n110 = dot3(h[3], fx - 1, fy - 1, fz);
  const double n001 = dot3(h[4], fx, fy, fz - 1);
  const double n101 = dot3(h[5], fx - 1, fy, fz - 1);
  const double n011 = dot3(h[6], fx, fy - 1, fz - 1);
  const double n111 = dot3(h[7], fx - 1, fy - 1, fz - 1);
  return lerp(lerp(lerp(n000, n100, u), lerp(n010, n110, u), v),
              lerp(lerp(n001, n101, u), lerp(n011, n111, u), v), w);
}

inline void corner_hashes3(uint64_t seed, int32_t x0, int32_t y0, int32_t z0, uint32_t* h) {
  for (int k = 0; k < 8; ++k)
    h[k] = lattice_hash(seed, x0 + (k & 1), y0 + ((k >> 1) & 1), z0 + ((k >> 2) & 1));
}

}  // namespace

double gradient3(uint64_t seed, double x, double y, double z) {
  const int32_t x0 = fast_floor(x), y0 = fast_floor(y), z0 = fast_floor(z);
  const double fx = x - x0, fy = y - y0, fz = z - z0;
  uint32_t h[8];
  corner_hashes3(seed, x0, y0, z0, h);
  return cell_value3(h, fx, fy, fz, fade(fx), fade(fy), fade(fz));
}

SeededNoise::SeededNoise(const NoiseParams& np, uint64_t world_seed)
    : np_(np), world_seed_(world_seed) {
  for (int i = 0; i < np.octaves; ++i) seeds_.push_back(octave_seed(np, world_seed, i));
}

double SeededNoise::at2(double x, double z) const {
  double sum = 0, amp = 1, freq = 1;
  for (const uint64_t s : seeds_) {
    sum += amp * gradient2(s, x * freq / np_.spread.x, z * freq / np_.spread.z);
    amp *= np_.persistence;
    freq *= np_.lacunarity;
  }
  return np_.offset + np_.scale * sum;
}

double SeededNoise::at3(double x, double y, double z) const {
  double sum = 0, amp = 1, freq = 1;
  for (const uint64_t s : seeds_) {
    sum += amp *
           gradient3(s, x * freq / np_.spread.x, y * freq / np_.spread.y, z * freq / np_.spread.z);
    amp *= np_.persistence;
    freq *= np_.lacunarity;
  }
  return np_.offset + np_.scale * sum;
}

void SeededNoise::row2(int32_t x0, int32_t n, double z, double* out) const {
  constexpr int32_t kSpan = 128;
  std::fill(out, out + n, 0.0);
  double amp = 1, freq = 1;
  for (const uint64_t s : seeds_) {
    // The same steps as gradient2, so the values are the same to the last bit.
    const double zz = z * freq / np_.spread.z;
    const int32_t iz = fast_floor(zz);
    const double fz = zz - iz;
    const double v = fade(fz);
    // x * freq / spread only grows with x (rounding keeps the order).
    const bool ascending = freq > 0 && np_.spread.x > 0 && std::isfinite(freq / np_.spread.x);
    for (int32_t start = 0; start < n; start += kSpan) {
      const int32_t m = std::min(kSpan, n - start);
      double xx[kSpan];
      for (int32_t i = 0; i < m; ++i) xx[i] = double(x0 + start + i) * freq / np_.spread.x;
      // Runs of values within one lattice cell share its corners.
      for (int32_t i = 0; i < m;) {
        const int32_t ix = fast_floor(xx[i]);
        int32_t end = i + 1;
        if (ascending) {
          // The cells never go back along the row: the run's end is found by halving.
          int32_t past = m;
          while (end < past) {
            const int32_t mid = end + (past - end) / 2;
            if (fast_floor(xx[mid]) == ix)
              end = mid + 1;
            else
              past = mid;
          }
        } else {
          while (end < m && fast_floor(xx[end]) == ix) ++end;
        }
        const double* g00 = kGrad2[lattice_hash(s, ix, 0, iz) & 7];
        const double* g10 = kGrad2[lattice_hash(s, ix + 1, 0, iz) & 7];
        const double* g01 = kGrad2[lattice_hash(s, ix, 0, iz + 1) & 7];
        const double* g11 = kGrad2[lattice_hash(s, ix + 1, 0, iz + 1) & 7];
        const CellRun run{{g00[0], g00[1], g10[0], g10[1], g01[0], g01[1], g11[0], g11[1]},
                          double(ix),
                          fz,
                          v,
                          amp};
        add_cell_run(run, xx + i, out + start + i, end - i);
        i = end;
      }
    }
    amp *= np_.persistence;
    freq *= np_.lacunarity;
  }
  for (int32_t i = 0; i < n; ++i) out[i] = np_.offset + np_.scale * out[i];
}

double SeededNoise::max3() const {
  double sum = 0, amp = 1;
  for (size_t i = 0; i < seeds_.size(); ++i) {
    sum += 2 * std::abs(amp);
    amp *= np_.persistence;
  }
  return np_.offset + std::abs(np_.scale) * sum;
}

LatticeBox3::LatticeBox3(const SeededNoise& noise, NodePos lo, NodePos hi)
    : noise_(noise), lo_(lo), hi_(hi) {
  const NoiseParams& np = noise.params();
  double freq = 1, amp = 1, amps = 0;
  for (const uint64_t s : noise.seeds()) {
    Octave o;
    o.seed = s;
    // The same steps as SeededNoise::at3, once per whole-numbered coordinate.
    const auto axis = [&](int32_t a, int32_t b, double spread, std::vector<Point>& out) {
      for (int32_t c = a; c <= b; ++c) {
        const double v = double(c) * freq / spread;
        const int32_t cell = fast_floor(v);
        const double f = v - cell;
        out.push_back({f, fade(f), cell});
      }
    };
    axis(lo.x, hi.x, np.spread.x, o.axis[0]);
    axis(lo.y, hi.y, np.spread.y, o.axis[1]);
    axis(lo.z, hi.z, np.spread.z, o.axis[2]);
    // An octave is a mean of its cell's corner products weighted by the fades, and a corner's
    // product is at most the sum of the point's distances from it along the axes. So each
    // axis adds at most its largest fade-weighted distance from the cell's two sides.
    double reach = 0;
    for (const auto& points : o.axis) {
      double most = 0;
      for (const Point& p : points) most = std::max(most, (1 - p.fade) * p.f + p.fade * (1 - p.f));
      reach += most;
    }
    spread_ += std::abs(amp) * reach;
    amps += std::abs(amp);
    int64_t count[3] = {0, 0, 0};
    for (int k = 0; k < 3; ++k) {
      if (o.axis[k].empty()) continue;  // an empty box: every value is worked out as at3 does
      const auto [mn, mx] =
          std::minmax_element(o.axis[k].begin(), o.axis[k].end(),
                              [](const Point& a, const Point& b) { return a.cell < b.cell; });
      o.first[k] = mn->cell;
      count[k] = int64_t(mx->cell) - mn->cell + 2;
    }
    // A fine octave over a large box is hashed per value instead.
    constexpr int64_t kMaxCorners = int64_t(1) << 16;
    if (count[0] * count[1] * count[2] <= kMaxCorners) {
      o.row = size_t(count[0]);
      o.layer = size_t(count[0]) * size_t(count[1]);
      o.grad.resize(o.layer * size_t(count[2]));
      size_t i = 0;
      for (int32_t z = 0; z < count[2]; ++z)
        for (int32_t y = 0; y < count[1]; ++y)
          for (int32_t x = 0; x < count[0]; ++x)
            o.grad[i++] =
                uint8_t(lattice_hash(s, o.first[0] + x, o.first[1] + y, o.first[2] + z) & 15);
    }
    octaves_.push_back(std::move(o));
    amp *= np.persistence;
    freq *= np.lacunarity;
  }
  // Rounding moves a value by far less than this margin.
  spread_ = std::abs(np.scale) * spread_ * (1 + 1e-9) +
            1e-9 * (std::abs(np.offset) + std::abs(np.scale) * amps);
}

double LatticeBox3::most() const { return noise_.params().offset + spread_; }
double LatticeBox3::least() const { return noise_.params().offset - spread_; }

double LatticeBox3::at(int32_t x, int32_t y, int32_t z) const {
  if (x < lo_.x || y < lo_.y || z < lo_.z || x > hi_.x || y > hi_.y || z > hi_.z)
    return noise_.at3(x, y, z);
  const size_t ix = size_t(x - lo_.x), iy = size_t(y - lo_.y), iz = size_t(z - lo_.z);
  const NoiseParams& np = noise_.params();
  double sum = 0, amp = 1;
  for (const Octave& o : octaves_) {
    const Point &px = o.axis[0][ix], &py = o.axis[1][iy], &pz = o.axis[2][iz];
    uint32_t h[8];
    if (o.grad.empty()) {
      corner_hashes3(o.seed, px.cell, py.cell, pz.cell, h);
    } else {
      const uint8_t* at = o.grad.data() + size_t(pz.cell - o.first[2]) * o.layer +
                          size_t(py.cell - o.first[1]) * o.row + size_t(px.cell - o.first[0]);
      for (size_t k = 0; k < 8; ++k)
        h[k] = at[(k & 1) + ((k >> 1) & 1) * o.row + ((k >> 2) & 1) * o.layer];
    }
    sum += amp * cell_value3(h, px.f, py.f, pz.f, px.fade, py.fade, pz.fade);
    amp *= np.persistence;
  }
  return np.offset + np.scale * sum;
}

double noise2d(const NoiseParams& np, double x, double z, uint64_t world_seed) {
  double sum = 0, amp = 1, freq = 1;
  for (int i = 0; i < np.octaves; ++i) {
    sum += amp * gradient2(octave_seed(np, world_seed, i), x * freq / np.spread.x,
                           z * freq / np.spread.z);
    amp *= np.persistence;
    freq *= np.lacunarity;
  }
  return np.offset + np.scale * sum;
}

double noise3d(const NoiseParams& np, double x, double y, double z, uint64_t world_seed) {
  double sum = 0, amp = 1, freq = 1;
  for (int i = 0; i < np.octaves; ++i) {
    sum += amp * gradient3(octave_seed(np, world_seed, i), x * freq / np.spread.x,
                           y * freq / np.spread.y, z * freq / np.spread.z);
    amp *= np.persistence;
    freq *= np.lacunarity;
  }
  return np.offset + np.scale * sum;
}

}  // namespace kel::mapgen
