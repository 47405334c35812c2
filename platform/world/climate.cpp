/*
 * Computes heat and humidity by blending hashed values at the four lattice points around a place,
 * with a different salt for each so the two do not follow one another.
 */
#include "platform/world/climate.hpp"

#include <cmath>

namespace kel {

namespace {

constexpr double kCellSize = 256;  // nodes between the noise's lattice points
constexpr double kAmplitude = 50;

uint64_t mix(uint64_t h) {
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdULL;
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ULL;
  h ^= h >> 33;
  return h;
}

// A value in [-1, 1] for one lattice point.
double lattice(int64_t x, int64_t z, uint64_t seed) {
  const uint64_t h = mix(seed ^ mix(uint64_t(x) * 0x9E3779B97F4A7C15ULL ^ uint64_t(z)));
  // The shift leaves 53 bits, which a double holds exactly; dividing by 2^52 gives 0 up to 2.
  return double(h >> 11) / double(1ULL << 52) - 1.0;
}

double smooth(double t) { return t * t * (3 - 2 * t); }

}  // namespace

double Climate::noise(NodePos p, uint64_t salt) const {
  const double fx = p.x / kCellSize, fz = p.z / kCellSize;
  // Floor keeps the offset within 0 to 1 for negative positions too: x = -1 lies in cell -1 at
  // 0.996.
  const double x0 = std::floor(fx), z0 = std::floor(fz);
  const double tx = smooth(fx - x0), tz = smooth(fz - z0);
  const auto ix = int64_t(x0), iz = int64_t(z0);
  const uint64_t s = mix(seed_ + salt);
  const double a = lattice(ix, iz, s), b = lattice(ix + 1, iz, s);
  const double c = lattice(ix, iz + 1, s), d = lattice(ix + 1, iz + 1, s);
  return (a + (b - a) * tx) * (1 - tz) + (c + (d - c) * tx) * tz;
}

double Climate::get_heat(NodePos p) const {
  if (heat_override) return heat_override(p);
  return 50 + kAmplitude * noise(p, 1);
}

double Climate::get_humidity(NodePos p) const {
  if (humidity_override) return humidity_override(p);
  return 50 + kAmplitude * noise(p, 2);
}

}  // namespace kel
