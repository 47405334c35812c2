#pragma once
// The stand-in engine's simple physics: axis-aligned collision of an object's collision box
// against walkable nodes, resolved y first, then x, then z. A component whose motion collides
// becomes exactly 0.0 and the box ends exactly on the node face it met.
#include <functional>
#include <vector>

#include "platform/core/vector.hpp"
#include "platform/objects/object_properties.hpp"

namespace kel {

// A box in world coordinates: min x, y, z, max x, y, z.
using WorldBox = std::array<double, 6>;

struct CollisionWorld {
  // Is the node at this position walkable (a full cube for collision)? How unloaded positions
  // count is the caller's choice (the engine counts them as solid).
  std::function<bool(const NodePos&)> is_walkable;
  // Optional: the collision boxes of the node at a position, in world coordinates; when set it
  // replaces the full-cube rule (nodes with boxes are looked for up to one node around).
  std::function<void(const NodePos&, std::vector<WorldBox>&)> node_boxes;
};

struct MoveResult {
  bool collided[3] = {false, false, false};  // x, y, z
  bool touching_ground = false;               // stopped by a face below
  bool stepped_up = false;
};

// Gap below which two boxes count as touching, not overlapping.
inline constexpr double kCollisionEpsilon = 1e-6;

// Moves pos by velocity and acceleration over dt (constant-acceleration integration:
// v' = v + a dt, displacement (v + v') / 2 dt) with collision of `box` (relative to pos).
// A physical object with stepheight > 0 that is on the ground and blocked sideways climbs an
// obstacle up to that height.
MoveResult collision_move(Vec3& pos, Vec3& velocity, const Vec3& acceleration, const Box& box,
                          double dt, const CollisionWorld& world, double stepheight = 0);

// Free motion without collision, same integration.
void free_move(Vec3& pos, Vec3& velocity, const Vec3& acceleration, double dt);

}  // namespace kel
