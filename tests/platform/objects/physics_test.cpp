#include <gtest/gtest.h>

#include <set>

#include "platform/objects/object_manager.hpp"
#include "platform/objects/physics.hpp"
#include "tests/platform/objects/test_entities.hpp"

namespace kel {
namespace {
using test::item_like;
using test::register_probe;

// A floor of walkable nodes at y <= 0, plus any extra solid nodes.
struct Terrain {
  std::set<NodePos> solid;
  bool floor = true;
  bool operator()(const NodePos& p) const { return (floor && p.y <= 0) || solid.count(p) > 0; }
};

TEST(Physics, FallsUnderGravityAndLandsExactlyOnTheFloor) {
  ObjectManager om;
  register_probe(om, {}, item_like());
  Object* o = om.spawn_entity("test:probe", {0.2, 5, -0.1});
  o->set_acceleration({0, -10, 0});
  Terrain t;
  double lowest = 10;
  for (int i = 0; i < 40; ++i) {
    om.step(0.09, std::cref(t));
    lowest = std::min(lowest, o->get_pos().y);
  }
  // Resting on top of node (0,0,0): box bottom on its top face, never below it.
  EXPECT_EQ(o->get_velocity().y, 0.0);
  EXPECT_DOUBLE_EQ(o->get_pos().y - 0.3, 0.5);
  EXPECT_GE(lowest - 0.3, 0.5 - 1e-12);
  EXPECT_EQ(o->get_pos().x, 0.2);
  EXPECT_EQ(o->get_pos().z, -0.1);
  // And stays there, with velocity exactly 0 after every further step.
  const Vec3 rest = o->get_pos();
  for (int i = 0; i < 5; ++i) {
    om.step(0.09, std::cref(t));
    EXPECT_EQ(o->get_velocity(), Vec3{});
    EXPECT_EQ(o->get_pos(), rest);
  }
}

TEST(Physics, TheStepHookSeesTheLandingAtOnce) {
  // Physics runs before the step hook, so the hook of the landing step already sees v.y == 0
  // (the dropped item's support test relies on it).
  ObjectManager om;
  std::vector<double> vy;
  std::vector<double> bottom;
  register_probe(om, [&](test::ProbeEntity& e) {
    e.step = [&](test::ProbeEntity& me, double) {
      vy.push_back(me.object().get_velocity().y);
      bottom.push_back(me.object().get_pos().y - 0.3);
    };
  }, item_like());
  Object* o = om.spawn_entity("test:probe", {0, 1.5, 0});
  o->set_velocity({0, 1.7, 0});  // thrown up a little (no step ends exactly at the apex)
  o->set_acceleration({0, -10, 0});
  Terrain t;
  for (int i = 0; i < 12; ++i) om.step(0.05, std::cref(t));
  size_t landed = 0;
  while (landed < vy.size() && vy[landed] != 0.0) ++landed;
  ASSERT_LT(landed, vy.size());
  EXPECT_GT(landed, 2u);
  EXPECT_DOUBLE_EQ(bottom[landed], 0.5);
  for (size_t i = 0; i < landed; ++i) EXPECT_GT(bottom[i], 0.5);
}

TEST(Physics, FastFallDoesNotTunnel) {
  Vec3 pos{0, 50, 0}, vel{0, -400, 0};
  Terrain t;
  CollisionWorld w{std::cref(t), {}};
  MoveResult r = collision_move(pos, vel, {0, -10, 0}, {-0.5, -0.5, -0.5, 0.5, 0.5, 0.5}, 0.5, w);
  EXPECT_TRUE(r.collided[1]);
  EXPECT_TRUE(r.touching_ground);
  EXPECT_EQ(vel.y, 0.0);
  EXPECT_EQ(pos.y, 1.0);
}

TEST(Physics, CeilingStopsUpwardMotion) {
  Terrain t;
  t.solid.insert({0, 3, 0});
  Vec3 pos{0, 1, 0}, vel{0, 20, 0};
  CollisionWorld w{std::cref(t), {}};
  collision_move(pos, vel, {}, {-0.3, -0.3, -0.3, 0.3, 0.3, 0.3}, 1.0, w);
  EXPECT_EQ(vel.y, 0.0);
  EXPECT_DOUBLE_EQ(pos.y + 0.3, 2.5);
}

struct WallCase {
  const char* name;
  Vec3 velocity;
  NodePos wall;        // a column of wall nodes at this x/z, y 1..3
  int axis;            // 0 = x, 2 = z
  double face;         // the face the box must end on
  double other_speed;  // the untouched horizontal component after the hit
};

class WallTest : public ::testing::TestWithParam<WallCase> {};

TEST_P(WallTest, SlidingStopsAtWallsWithThatComponentExactlyZero) {
  const WallCase& c = GetParam();
  ObjectManager om;
  register_probe(om, {}, item_like());
  Object* o = om.spawn_entity("test:probe", {0, 0.8, 0});
  o->set_velocity(c.velocity);
  o->set_acceleration({0, -10, 0});
  Terrain t;
  for (int y = 1; y <= 3; ++y)
    for (int k = -20; k <= 20; ++k)
      t.solid.insert(c.axis == 0 ? NodePos{c.wall.x, y, k} : NodePos{k, y, c.wall.z});
  for (int i = 0; i < 30; ++i) om.step(0.1, std::cref(t));
  const Vec3 v = o->get_velocity();
  const Vec3 p = o->get_pos();
  EXPECT_EQ(c.axis == 0 ? v.x : v.z, 0.0) << c.name;
  EXPECT_EQ(c.axis == 0 ? v.z : v.x, c.other_speed) << c.name;
  EXPECT_EQ(v.y, 0.0) << c.name;
  const double pc = c.axis == 0 ? p.x : p.z;
  const bool positive = (c.axis == 0 ? c.velocity.x : c.velocity.z) > 0;
  EXPECT_DOUBLE_EQ(positive ? pc + 0.3 : pc - 0.3, c.face)
      << c.name;
  EXPECT_DOUBLE_EQ(p.y - 0.3, 0.5) << c.name;  // slid along the floor without catching on it
}

INSTANTIATE_TEST_SUITE_P(
    Walls, WallTest,
    ::testing::Values(WallCase{"east", {3, 0, 0.5}, {3, 0, 0}, 0, 2.5, 0.5},
                      WallCase{"west", {-3, 0, 0}, {-2, 0, 0}, 0, -1.5, 0},
                      WallCase{"north", {0.25, 0, 4}, {0, 0, 4}, 2, 3.5, 0.25},
                      WallCase{"south", {0, 0, -2}, {0, 0, -3}, 2, -2.5, 0}),
    [](const auto& tp) { return std::string(tp.param.name); });

TEST(Physics, ObjectInsideASolidNodeCanMoveOutOfIt) {
  Terrain t;
  t.solid.insert({0, 1, 0});
  Vec3 pos{0, 1.2, 0}, vel{0, 2, 0};
  CollisionWorld w{std::cref(t), {}};
  collision_move(pos, vel, {}, {-0.3, -0.3, -0.3, 0.3, 0.3, 0.3}, 0.1, w);
  EXPECT_DOUBLE_EQ(pos.y, 1.4);
  EXPECT_EQ(vel.y, 2.0);
}

TEST(Physics, NonPhysicalObjectsMoveFreelyWithExactIntegration) {
  ObjectManager om;
  register_probe(om);  // physical = false
  Object* o = om.spawn_entity("test:probe", {0, 0.5, 0});
  o->set_velocity({1, 0, 0});
  o->set_acceleration({0, -10, 0});
  Terrain t;
  om.step(0.5, std::cref(t));
  // Through the floor: x = v t, y = y0 + a t^2 / 2, v = v0 + a t.
  EXPECT_DOUBLE_EQ(o->get_pos().x, 0.5);
  EXPECT_DOUBLE_EQ(o->get_pos().y, 0.5 - 1.25);
  EXPECT_DOUBLE_EQ(o->get_velocity().y, -5);
}

TEST(Physics, StepheightClimbsALowStepButNotAWall) {
  Terrain t;
  for (int x = 2; x < 10; ++x) t.solid.insert({x, 1, 0});  // a one-node step up
  const Box box{-0.3, -0.5, -0.3, 0.3, 0.5, 0.3};
  CollisionWorld w{std::cref(t), {}};
  Vec3 pos{0, 1, 0}, vel{4, 0, 0};
  for (int i = 0; i < 10; ++i) collision_move(pos, vel, {0, -10, 0}, box, 0.1, w, 1.1);
  EXPECT_GT(pos.x, 2.0);
  EXPECT_DOUBLE_EQ(pos.y, 2.0);

  for (int x = 2; x < 10; ++x) t.solid.insert({x, 2, 0});  // now two nodes high
  pos = {0, 1, 0};
  vel = {4, 0, 0};
  for (int i = 0; i < 10; ++i) collision_move(pos, vel, {0, -10, 0}, box, 0.1, w, 1.1);
  EXPECT_DOUBLE_EQ(pos.x + 0.3, 1.5);
  EXPECT_EQ(vel.x, 0.0);
}

TEST(Physics, NodeBoxesReplaceFullCubes) {
  // A bottom slab at (0,0,0): its top is at y = 0.
  CollisionWorld w;
  w.node_boxes = [](const NodePos& p, std::vector<WorldBox>& out) {
    if (p == NodePos{0, 0, 0}) out.push_back({-0.5, -0.5, -0.5, 0.5, 0.0, 0.5});
  };
  Vec3 pos{0, 2, 0}, vel{};
  for (int i = 0; i < 30; ++i)
    collision_move(pos, vel, {0, -10, 0}, {-0.3, -0.3, -0.3, 0.3, 0.3, 0.3}, 0.1, w);
  EXPECT_DOUBLE_EQ(pos.y - 0.3, 0.0);
  EXPECT_EQ(vel.y, 0.0);
}

TEST(Physics, RestingObjectsNeedNoNodeReads) {
  ObjectManager om;
  register_probe(om, {}, item_like());
  Object* o = om.spawn_entity("test:probe", {0, 0.8, 0});
  (void)o;
  int reads = 0;
  om.step(0.1, [&](const NodePos&) {
    ++reads;
    return true;
  });
  EXPECT_EQ(reads, 0);
}

TEST(Physics, PlayerVelocityIsAnImpulse) {
  ObjectManager om;
  Player* p = om.add_player("p", {0, 0.5, 0});
  p->set_velocity({10, 0, 0});
  Terrain t;
  om.step(0.1, std::cref(t));
  EXPECT_DOUBLE_EQ(p->get_pos().x, 1.0);
  EXPECT_EQ(p->get_pos().y, 0.5);
  EXPECT_EQ(p->get_velocity(), Vec3{});
}

}  // namespace
}  // namespace kel
