#pragma once
// Seeds and random draws for map generation: every stream is seeded from the world seed and
// the place it serves (a rule, a chunk, a division), so what a chunk gets does not depend on
// which chunks were generated before it.
#include <cmath>
#include <cstdint>
#include <initializer_list>

namespace kel::mapgen {

constexpr uint64_t mix64(uint64_t z) {
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

// A seed from the world seed and a list of whole numbers (negative ones too).
constexpr uint64_t hash_seed(uint64_t world_seed, std::initializer_list<int64_t> parts) {
  uint64_t h = mix64(world_seed + 0x9E3779B97F4A7C15ULL);
  for (const int64_t p : parts) h = mix64(h ^ (uint64_t(p) + 0x9E3779B97F4A7C15ULL + (h << 6)));
  return h;
}

// A small, fast generator (splitmix64).
class MapRandom {
 public:
  explicit MapRandom(uint64_t seed) : state_(seed) {}
  uint64_t next() { return mix64(state_ += kStep); }
  // As n calls of next() would leave it.
  void skip(uint64_t n) { state_ += n * kStep; }
  // Whole number in [0, n), n > 0.
  uint32_t below(uint32_t n) { return uint32_t((uint64_t(uint32_t(next() >> 32)) * n) >> 32); }
  // Whole number in [lo, hi].
  int32_t range(int32_t lo, int32_t hi) {
    return hi <= lo ? lo : lo + int32_t(below(uint32_t(int64_t(hi) - lo + 1)));
  }
  // Fraction in [0, 1).
  double fraction() { return double(next() >> 11) * 0x1.0p-53; }
  // below_cut(cut_below(p)) is fraction() < p, drawn the same way without the floating point.
  struct Cut {
    uint64_t bound;
  };
  static Cut cut_below(double p) {
    if (!(p > 0)) return Cut{0};
    if (p >= 1) return Cut{uint64_t(1) << 53};
    return Cut{uint64_t(std::ceil(p * 0x1.0p53))};  // exact: p * 2^53 only moves the exponent
  }
  bool below_cut(Cut c) { return (next() >> 11) < c.bound; }
  // The next n draws of below_cut(c) as bits, the first in bit 0 of bits[0]; bits holds
  // (n + 63) / 64 words. Each draw depends only on how far ahead it lies, so there is no
  // branch per draw.
  void below_cut_bits(Cut c, uint32_t n, uint64_t* bits) {
    for (uint32_t w = 0; w * 64 < n; ++w) {
      const uint32_t m = n - w * 64 < 64 ? n - w * 64 : 64;
      uint64_t word = 0;
      for (uint32_t i = 0; i < m; ++i)
        word |= uint64_t((mix64(state_ + (i + 1) * kStep) >> 11) < c.bound) << i;
      state_ += m * kStep;
      bits[w] = word;
    }
  }

 private:
  static constexpr uint64_t kStep = 0x9E3779B97F4A7C15ULL;
  uint64_t state_;
};

}  // namespace kel::mapgen
