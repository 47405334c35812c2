/*
 * Provides arithmetic on continuous and whole-node coordinates and the conversions between them.
 * round_pos takes a Vec3 to its node, and to_vec gives that node's centre back. NodePos has an
 * ordering and a hash besides, so it can key both sorted and hashed containers.
 */
#pragma once
// Three-component vectors for positions, velocities and directions.
#include <cmath>
#include <compare>
#include <cstdint>
#include <functional>

namespace kel {

struct Vec3 {
  double x = 0, y = 0, z = 0;

  constexpr Vec3 operator+(const Vec3& o) const { return {x + o.x, y + o.y, z + o.z}; }
  constexpr Vec3 operator-(const Vec3& o) const { return {x - o.x, y - o.y, z - o.z}; }
  constexpr Vec3 operator*(double f) const { return {x * f, y * f, z * f}; }
  constexpr Vec3 operator/(double f) const { return {x / f, y / f, z / f}; }
  constexpr Vec3 operator-() const { return {-x, -y, -z}; }
  constexpr bool operator==(const Vec3&) const = default;
  double length() const { return std::sqrt(x * x + y * y + z * z); }
  Vec3 normalized() const {
    const double l = length();
    // The zero vector has no direction and comes back as zero; dividing would give NaN. (3,0,4)
    // has length 5 and becomes (0.6,0,0.8).
    return l == 0 ? Vec3{} : *this / l;
  }
  double distance(const Vec3& o) const { return (*this - o).length(); }
};

// Whole-number node position.
struct NodePos {
  int32_t x = 0, y = 0, z = 0;

  constexpr NodePos operator+(const NodePos& o) const { return {x + o.x, y + o.y, z + o.z}; }
  constexpr NodePos operator-(const NodePos& o) const { return {x - o.x, y - o.y, z - o.z}; }
  // Orders by x, then y, then z, and also supplies ==.
  constexpr auto operator<=>(const NodePos&) const = default;
  constexpr Vec3 to_vec() const { return {double(x), double(y), double(z)}; }
};

// A point belongs to the node whose centre is nearest (halves round away from zero).
inline NodePos round_pos(const Vec3& v) {
  // Coordinates must be finite and fit int32_t after rounding. 2.5 becomes 3 and -2.5 becomes -3.
  return {static_cast<int32_t>(std::lround(v.x)), static_cast<int32_t>(std::lround(v.y)),
          static_cast<int32_t>(std::lround(v.z))};
}

struct NodePosHash {
  size_t operator()(const NodePos& p) const noexcept {
    // Going through uint32_t stops sign extension, so -1 enters as 0xFFFFFFFF. The later steps mix
    // in the running hash, and unsigned overflow simply wraps.
    uint64_t h = uint64_t(uint32_t(p.x)) * 0x9E3779B185EBCA87ULL;
    h ^= uint64_t(uint32_t(p.y)) * 0xC2B2AE3D27D4EB4FULL + (h << 6) + (h >> 2);
    h ^= uint64_t(uint32_t(p.z)) * 0x165667B19E3779F9ULL + (h << 6) + (h >> 2);
    return size_t(h);
  }
};

}  // namespace kel
