#pragma once
// Gradient noise in two and three dimensions with octaves. A value depends only on the noise
// parameters, the world seed and the position, never on the order of the calls, so chunks
// generated in any order agree at their borders.
#include <cstdint>
#include <vector>

#include "platform/core/vector.hpp"

namespace kel::mapgen {

struct NoiseParams {
  double offset = 0;
  double scale = 1;
  Vec3 spread{250, 250, 250};  // nodes per cycle of the first octave, per axis
  int32_t seed = 0;
  int octaves = 3;
  double persistence = 0.6;  // amplitude factor from one octave to the next
  double lacunarity = 2.0;   // frequency factor from one octave to the next
  bool operator==(const NoiseParams&) const = default;
};

// offset + scale * (sum over octaves of persistence^i * gradient noise at frequency
// lacunarity^i / spread); each octave's gradient noise lies in about [-1, 1].
double noise2d(const NoiseParams& np, double x, double z, uint64_t world_seed);
double noise3d(const NoiseParams& np, double x, double y, double z, uint64_t world_seed);

// A noise with its octave seeds worked out once, for the lookups made per column; the same
// values as noise2d and noise3d.
class SeededNoise {
 public:
  SeededNoise() = default;
  SeededNoise(const NoiseParams& np, uint64_t world_seed);
  double at2(double x, double z) const;
  double at3(double x, double y, double z) const;
  // at2(x0 + i, z) into out[i] for i in [0, n): each lattice cell's corners are hashed once
  // per row instead of once per value.
  void row2(int32_t x0, int32_t n, double z, double* out) const;
  // No at3 value lies above this (each octave's gradient noise lies within [-2, 2]).
  double max3() const;
  const NoiseParams& params() const { return np_; }
  const std::vector<uint64_t>& seeds() const { return seeds_; }
  uint64_t world_seed() const { return world_seed_; }

 private:
  NoiseParams np_;
  uint64_t world_seed_ = 0;
  std::vector<uint64_t> seeds_;
};

// A 3D noise at the whole-numbered points of a box, for rules that ask for many values close
// together: the lattice corners inside it are hashed once and each coordinate's lattice cell
// and fade worked out once per axis. The same values as SeededNoise::at3 (points outside the
// box are worked out as at3 does).
class LatticeBox3 {
 public:
  LatticeBox3(const SeededNoise& noise, NodePos lo, NodePos hi);
  double at(int32_t x, int32_t y, int32_t z) const;
  // No value at a point of the box lies above most() or below least().
  double most() const;
  double least() const;

 private:
  // A coordinate's lattice cell, its place in that cell and the fade of that place.
  struct Point {
    double f, fade;
    int32_t cell;
  };
  struct Octave {
    uint64_t seed = 0;
    std::vector<Point> axis[3];    // per axis, from lo
    int32_t first[3] = {0, 0, 0};  // the lowest lattice corner
    size_t row = 0, layer = 0;
    std::vector<uint8_t> grad;  // empty: hashed per value
  };
  SeededNoise noise_;
  NodePos lo_, hi_;
  std::vector<Octave> octaves_;
  double spread_ = 0;  // how far a value of the box may lie from the offset
};

// One octave of gradient noise at lattice frequency 1, about [-1, 1].
double gradient2(uint64_t seed, double x, double z);
double gradient3(uint64_t seed, double x, double y, double z);

}  // namespace kel::mapgen
