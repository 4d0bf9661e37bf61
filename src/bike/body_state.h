#pragma once
// A rigid body as the pose arithmetic sees it: where it is, how it is turned
// and how it moves, copied out of the physics world so that feet, limbs and
// head can be worked out (and tested) without ODE.
#include "bike/rider.h"
#include "common/vec.h"

namespace rv {

struct BodyState {
  Vec3 position;
  // Row by row; the columns are the body's axes in the world.
  float rotation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  Vec3 velocity;
  Vec3 angular_velocity;

  Vec3 axis(int i) const { return {rotation[i], rotation[3 + i], rotation[6 + i]}; }
  // A direction given in the body's coordinates, in the world.
  Vec3 vector(Vec3 v) const { return axis(0) * v.x + axis(1) * v.y + axis(2) * v.z; }
  // A point given in the body's coordinates, in the world.
  Vec3 point(Vec3 p) const { return position + vector(p); }
  // A world direction in the body's coordinates.
  Vec3 to_local(Vec3 v) const { return {dot(axis(0), v), dot(axis(1), v), dot(axis(2), v)}; }
  // The velocity of the body's material at a world point.
  Vec3 point_velocity(Vec3 p) const { return velocity + cross(angular_velocity, p - position); }
};

// The seven bodies of a rider, indexed as Rider::bodies.
struct RiderBodies {
  BodyState body[kBikeBodyCount];
  const BodyState& frame() const { return body[kBodyFrame]; }
  const BodyState& fork() const { return body[kBodyForkUpper]; }
  const BodyState& rider() const { return body[kBodyRider]; }
};

// The bodies of a rider's bike as they are now (all at rest at the origin when
// the bike has no bodies).
RiderBodies rider_bodies(const Rider& r);
BodyState body_state(dBodyID b);

// A body's lean: 0 upright, +-pi/2 on its side, from its up and forward axes.
float body_roll_angle(const BodyState& b);

}  // namespace rv
