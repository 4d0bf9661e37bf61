// Riders never fall off the world or stay stuck: the ground beyond the field's
// edge, bikes lying on their side, riders wedged against each other.
#include <gtest/gtest.h>

#include <cmath>

#include "bike/bike.h"
#include "bike/rider_controls.h"
#include "support/physics_fixture.h"
#include "track/terrain.h"

namespace rv {
namespace {

using test::GroundShape;
using test::PhysicsFixture;

constexpr double kPi = 3.14159265358979323846;

// Turns every body about the vertical through the frame by heading (a bike
// turned by it faces (-sin, -cos)), then sets it rolling at speed that way.
void turn_and_roll(Rider& r, double heading, double speed) {
  const dReal* c = dBodyGetPosition(r.bodies[kBodyFrame]);
  const double cx = c[0], cz = c[2];
  dMatrix3 turn;
  dRFromAxisAndAngle(turn, 0, 1, 0, heading);
  const double fx = -std::sin(heading), fz = -std::cos(heading);
  for (int i = 0; i < kBikeBodyCount; ++i) {
    dBodyID b = r.bodies[i];
    const dReal* p = dBodyGetPosition(b);
    const double dx = p[0] - cx, dz = p[2] - cz;
    dBodySetPosition(b, cx + turn[0] * dx + turn[2] * dz, p[1], cz + turn[8] * dx + turn[10] * dz);
    dMatrix3 rot;
    dMultiply0_333(rot, turn, dBodyGetRotation(b));
    dBodySetRotation(b, rot);
    dBodySetLinearVel(b, fx * speed, 0, fz * speed);
  }
  for (const WheelContact* w : {&r.front_contact, &r.rear_contact}) {
    // Rolling forward is a negative spin about the axle.
    const double spin = -speed / (w->ring_radius + w->tube_radius);
    dVector3 axle;
    dBodyVectorToWorld(w->body, 1, 0, 0, axle);
    dBodySetAngularVel(w->body, axle[0] * spin, axle[1] * spin, axle[2] * spin);
  }
}

// Lowest body centre relative to the ground under it (beyond the field too).
double lowest_above_ground(const Terrain& t, const Rider& r) {
  double low = INFINITY;
  for (dBodyID b : r.bodies) {
    const dReal* p = dBodyGetPosition(b);
    low = std::fmin(low, p[1] - terrain_height_at(t, float(p[0]), float(p[2])));
  }
  return low;
}

TEST(WorldEdge, BikesRiddenOffEveryEdgeStayOnTheGround) {
  // The field is 128 ft square; its edge rows are bumpy, so the ground beyond
  // carries the bumps on along x and stays level along z.
  struct Edge {
    const char* name;
    float x, z;
    double heading;
  } const edges[] = {
      {"-z", 64, 24, 0}, {"+z", 64, 104, kPi}, {"-x", 24, 64, kPi / 2}, {"+x", 104, 64, -kPi / 2}};
  for (const Edge& e : edges) {
    for (double speed : {30.0, 60.0}) {
      SCOPED_TRACE(testing::Message() << "edge " << e.name << " at " << speed << " ft/s");
      PhysicsFixture f(GroundShape::Bumps);
      Ground ground = f.ground_view();
      rider_controls_set_ground(&ground);
      Rider& r = f.add_bike("yz250f(2017)", 0, e.x, e.z);
      turn_and_roll(r, e.heading, speed);
      double lowest = INFINITY;
      for (int t = 0; t < 10 * 128; ++t) {
        f.step([&](PhysicsFixture&, Rider& rr) {
          ControlValues c{};
          c.throttle = std::clamp(float(speed) / 60 - bike_speed_mph(rr) / 0.681818f / 60, 0.0f, 1.0f);
          apply_controls(rr, c);
        });
        lowest = std::fmin(lowest, lowest_above_ground(f.terrain, r));
      }
      const Vec3 p = bike_frame_position(r);
      const float beyond = std::fmax(std::fmax(-p.x, p.x - 128), std::fmax(-p.z, p.z - 128));
      EXPECT_GT(beyond, 50) << "the bike left the field";
      EXPECT_GT(lowest, -0.1) << "no body sinks into the ground beyond the edge";
      EXPECT_LT(p.y - terrain_height_at(f.terrain, p.x, p.z), 4) << "and it is back on the ground at the end";
      rider_controls_set_ground(nullptr);
    }
  }
}

}  // namespace
}  // namespace rv
