/*
 * Integrates an object's motion over one time step and stops its box at the node faces it meets.
 * collision_move derives one displacement from the old and new velocity and passes it to move_axis
 * one axis at a time; each call sweeps from where the previous axis ended, so the order of axes
 * shapes the result. sweep chooses between a search over full cubes and one over the boxes that
 * nodes report. Nothing is kept between calls: position and velocity belong to the caller and
 * change in place.
 */
#include "platform/objects/physics.hpp"

#include <algorithm>
#include <cmath>

namespace kel {
namespace {

constexpr double kEps = kCollisionEpsilon;
// Layers looked at along one axis in one move; beyond this a move is not checked further.
constexpr int kMaxLayers = 1024;

double& comp(Vec3& v, int axis) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; }
double comp(const Vec3& v, int axis) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; }

int32_t to_node(double v) {
  // Clamp so that absurd positions cannot overflow the conversion.
  v = std::clamp(v, -2.0e9, 2.0e9);
  // Callers pass floored or ceiled values, so the cast drops no fraction, and the clamp leaves
  // room in int32_t for the layer offsets they add afterwards.
  return static_cast<int32_t>(v);
}

WorldBox world_box(const Vec3& pos, const Box& b) {
  return {pos.x + b[0], pos.y + b[1], pos.z + b[2], pos.x + b[3], pos.y + b[4], pos.z + b[5]};
}

// Node coordinates whose unit cell overlaps [lo, hi] by more than the epsilon.
void overlap_range(double lo, double hi, int32_t& first, int32_t& last) {
  // Node n fills n - 0.5 to n + 0.5. A box from -0.5 to 0.5 gives first = last = 0, so neighbours
  // that merely touch it are left out. A box thinner than the epsilon margins can give first >
  // last, an empty range.
  first = to_node(std::floor(lo + kEps - 0.5)) + 1;
  last = to_node(std::ceil(hi - kEps + 0.5)) - 1;
}

struct SweepHit {
  bool hit = false;
  double face = 0;  // the world coordinate of the face that stopped the box
};

NodePos make_node(int axis, int32_t a, int o1axis, int32_t b, int32_t c) {
  int32_t v[3];
  v[axis] = a;
  v[o1axis] = b;
  // The axes 0, 1 and 2 add up to 3, so this index is the one remaining axis.
  v[3 - axis - o1axis] = c;
  return {v[0], v[1], v[2]};
}

SweepHit sweep_cubes(const WorldBox& wb, int axis, double d, const CollisionWorld& world) {
  const int o1 = axis == 0 ? 1 : 0;
  const int o2 = 3 - axis - o1;
  int32_t f1, l1, f2, l2;
  overlap_range(wb[o1], wb[o1 + 3], f1, l1);
  overlap_range(wb[o2], wb[o2 + 3], f2, l2);
  if (f1 > l1 || f2 > l2) return {};
  auto layer_blocked = [&](int32_t n) {
    for (int32_t a = f1; a <= l1; ++a)
      for (int32_t b = f2; b <= l2; ++b)
        if (world.is_walkable(make_node(axis, n, o1, a, b))) return true;
    return false;
  };
  if (d < 0) {
    const double bmin = wb[axis];
    // Start at the highest node whose top face is not above the box bottom, give or take the
    // epsilon; nodes the box is already sunk into are passed over, so they cannot hold it. With
    // bmin = 1.2 and d = -1, start and end are both 0, and a walkable node 0 stops the box at 0.5.
    const int32_t start = to_node(std::floor(bmin + kEps - 0.5));
    const int32_t end =
        std::max<int32_t>(to_node(std::floor(bmin + d - 0.5)) + 1, start - kMaxLayers);
    for (int32_t n = start; n >= end; --n)
      if (layer_blocked(n)) return {true, n + 0.5};
  } else {
    const double bmax = wb[axis + 3];
    const int32_t start = to_node(std::ceil(bmax - kEps + 0.5));
    const int32_t end =
        std::min<int32_t>(to_node(std::ceil(bmax + d + 0.5)) - 1, start + kMaxLayers);
    for (int32_t n = start; n <= end; ++n)
      if (layer_blocked(n)) return {true, n - 0.5};
  }
  return {};
}

SweepHit sweep_boxes(const WorldBox& wb, int axis, double d, const CollisionWorld& world) {
  const int o1 = axis == 0 ? 1 : 0;
  const int o2 = 3 - axis - o1;
  // The swept volume, one node wider on every side for boxes that reach out of their cell.
  WorldBox sw = wb;
  if (d < 0) sw[axis] += d; else sw[axis + 3] += d;
  int32_t lo[3], hi[3];
  for (int i = 0; i < 3; ++i) {
    lo[i] = to_node(std::floor(sw[i] + 0.5)) - 1;
    hi[i] = to_node(std::floor(sw[i + 3] + 0.5)) + 1;
  }
  // The cut is made at the far end of the motion, so the layers nearest the box are still
  // searched.
  if (hi[axis] - lo[axis] > kMaxLayers) {
    if (d < 0) lo[axis] = hi[axis] - kMaxLayers; else hi[axis] = lo[axis] + kMaxLayers;
  }
  SweepHit best;
  std::vector<WorldBox> boxes;
  for (int32_t x = lo[0]; x <= hi[0]; ++x)
    for (int32_t y = lo[1]; y <= hi[1]; ++y)
      for (int32_t z = lo[2]; z <= hi[2]; ++z) {
        boxes.clear();
        world.node_boxes({x, y, z}, boxes);
        for (const WorldBox& nb : boxes) {
          if (!(nb[o1] < wb[o1 + 3] - kEps && nb[o1 + 3] > wb[o1] + kEps)) continue;
          if (!(nb[o2] < wb[o2 + 3] - kEps && nb[o2 + 3] > wb[o2] + kEps)) continue;
          if (d < 0) {
            const double face = nb[axis + 3];
            // Cells are not visited in order of distance, so every candidate is compared and the
            // nearest face kept. A face the motion would only just reach is no hit.
            if (face <= wb[axis] + kEps && face > wb[axis] + d && (!best.hit || face > best.face))
              best = {true, face};
          } else {
            const double face = nb[axis];
            if (face >= wb[axis + 3] - kEps && face < wb[axis + 3] + d &&
                (!best.hit || face < best.face))
              best = {true, face};
          }
        }
      }
  return best;
}

SweepHit sweep(const WorldBox& wb, int axis, double d, const CollisionWorld& world) {
  if (world.node_boxes) return sweep_boxes(wb, axis, d, world);
  if (world.is_walkable) return sweep_cubes(wb, axis, d, world);
  return {};
}

// Moves pos along one axis by d; true when a face stopped it (pos then touches the face).
bool move_axis(Vec3& pos, const Box& box, int axis, double d, const CollisionWorld& world) {
  // A zero displacement never reports a collision, even for a box resting on a face.
  if (d == 0) return false;
  const SweepHit h = sweep(world_box(pos, box), axis, d, world);
  if (!h.hit) {
    comp(pos, axis) += d;
    return false;
  }
  // Offsets the face by the box side that met it: a face at 0.5 and a box bottom of -0.5 put pos
  // at 1.0.
  comp(pos, axis) = d < 0 ? h.face - box[axis] : h.face - box[axis + 3];
  return true;
}

// Probes 0.01 downwards without moving anything, which finds the floor under an object whose own
// vertical move did not hit it.
bool on_ground(const Vec3& pos, const Box& box, const CollisionWorld& world) {
  return sweep(world_box(pos, box), 1, -0.01, world).hit;
}

}  // namespace

void free_move(Vec3& pos, Vec3& velocity, const Vec3& acceleration, double dt) {
  if (!(dt > 0)) return;
  // Displacement uses the mean of both velocities, so the old one must survive until pos is
  // updated. From rest with acceleration -10 and dt 0.1, v1 is -1 and the move is -0.05.
  const Vec3 v1 = velocity + acceleration * dt;
  pos = pos + (velocity + v1) * (0.5 * dt);
  velocity = v1;
}

MoveResult collision_move(Vec3& pos, Vec3& velocity, const Vec3& acceleration, const Box& box,
                          double dt, const CollisionWorld& world, double stepheight) {
  MoveResult r;
  if (!(dt > 0)) return r;
  const Vec3 v1 = velocity + acceleration * dt;
  const Vec3 disp = (velocity + v1) * (0.5 * dt);
  velocity = v1;

  if (move_axis(pos, box, 1, disp.y, world)) {
    r.collided[1] = true;
    velocity.y = 0.0;
    if (disp.y < 0) r.touching_ground = true;
  }
  // Taken after the vertical move, so the climbing attempt starts at the height already resolved.
  const Vec3 before_horizontal = pos;
  for (int axis : {0, 2}) {
    if (move_axis(pos, box, axis, comp(disp, axis), world)) {
      r.collided[axis] = true;
      comp(velocity, axis) = 0.0;
    }
  }

  // Climbing: retry the horizontal part raised by up to stepheight, then settle down again.
  if (stepheight > 0 && (r.collided[0] || r.collided[2]) &&
      (r.touching_ground || on_ground(before_horizontal, box, world))) {
    Vec3 p = before_horizontal;
    const double y0 = p.y;
    move_axis(p, box, 1, stepheight, world);
    bool hit[3] = {false, false, false};
    for (int axis : {0, 2}) hit[axis] = move_axis(p, box, axis, comp(disp, axis), world);
    // Goes down by the height actually gained, which a ceiling may have kept below stepheight.
    move_axis(p, box, 1, -(p.y - y0), world);
    const double plain = std::abs(pos.x - before_horizontal.x) + std::abs(pos.z - before_horizontal.z);
    const double climbed = std::abs(p.x - before_horizontal.x) + std::abs(p.z - before_horizontal.z);
    // The climb counts only if it got farther sideways and ended higher; otherwise the plain
    // result stands. With stepheight 0.6, a ledge 0.5 high leaves the box 0.5 up, while one 1 high
    // still blocks it.
    if (climbed > plain + kEps && p.y > y0 + kEps) {
      pos = p;
      for (int axis : {0, 2}) {
        r.collided[axis] = hit[axis];
        // The plain attempt zeroed the blocked components, so they are restored from v1 where the
        // raised path was free.
        comp(velocity, axis) = hit[axis] ? 0.0 : comp(v1, axis);
      }
      r.stepped_up = true;
    }
  }
  return r;
}

}  // namespace kel
