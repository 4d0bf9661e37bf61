#pragma once
// Wheel and shape contacts as one-step ODE contact joints: the thin layer that
// reads bodies, runs the pure tests (bike/ground.h, bike/collide.h,
// bike/friction.h) and makes joints and forces.
#include <ode/ode.h>

#include <cstdint>
#include <vector>

#include "bike/collide.h"
#include "bike/friction.h"
#include "bike/ground.h"
#include "common/vec.h"
#include "track/collision_shape.h"
#include "track/terrain.h"

namespace rv {

static_assert(sizeof(dReal) == 8, "ODE must be built in double precision");

// Contact mode: soft ERP, soft CFM, friction pyramid on both directions.
constexpr int kContactModeSoft = 0x3018;
// Friction direction 1 given.
constexpr int kContactModeFDir1 = 0x0002;

// Per-wheel contact state of the tic.
struct WheelContact {
  dBodyID body = nullptr;  // the wheel body
  Vec3 axle{1, 0, 0};      // in wheel-body coordinates
  float ring_radius = 0;
  float tube_radius = 0;
  Vec3 contact_pos;
  Vec3 slip_velocity;  // wheel body velocity at contact_pos
  Vec3 normal;         // unit, out of the ground
  float depth = 0;     // 0 = no contact this tic
  dJointFeedback feedback{};
};

// The ground a contact needs: the loaded height field and the tyre values of
// its ground types, indexed by the tile map. The ground-type reader owns the
// table; until a track gives one, every tile grips as the default type.
struct Ground {
  const Terrain* terrain = nullptr;
  const GroundFriction* types = nullptr;
  int type_count = 0;
};

// The height field as the contact walk sees it.
GroundGrid ground_grid(const Terrain& terrain);

// Ground type under (x, z) (the tile lookup of the height field); the default
// type when the ground has no table or the index is beyond it.
const GroundFriction& ground_friction_at(const Ground& ground, double x, double z);

// A contact joint waiting to be made: tests that run off the main thread
// queue their joints, and the main thread makes them in a fixed order, so the
// world sees the same joints in the same order however the tests were shared.
struct PendingContact {
  dBodyID body1 = nullptr, body2 = nullptr;
  dContact contact{};
  dJointFeedback* feedback = nullptr;
};
using ContactQueue = std::vector<PendingContact>;

// Where one-step contacts go: the world and its temporary joint group, or
// the queue when one is given.
struct ContactSpace {
  dWorldID world = nullptr;
  dJointGroupID group = nullptr;
  ContactQueue* queue = nullptr;
};

// One contact joint between body1 and body2 (either may be null = static world),
// normal pointing the way body1 must move to separate. Queued (and no joint
// returned) when the space has a queue.
dJointID add_contact_joint(const ContactSpace& space, dBodyID body1, dBodyID body2, Vec3d pos, Vec3d normal,
                           double depth, double mu, double kp, double kd, const Vec3d* fdir1,
                           dJointFeedback* feedback);

// Makes the queued joints in the space's world and group, in queue order, and
// empties the queue.
void make_queued_contacts(const ContactSpace& space, ContactQueue& queue);

// The wheel's torus in world coordinates.
Torus wheel_torus(const WheelContact& contact);

// Tests the tyre against the ground; on contact fills the record, makes the
// wheel's contact joint (feedback attached) and adds rolling resistance.
bool wheel_contact(const Ground& ground, WheelContact& contact, double friction_scale,
                   const ContactSpace& space);

// Fills contact_pos, normal and depth of the first contact found, middle-out;
// no joint, no forces.
bool wheel_contact_probe(const Ground& ground, WheelContact& contact);

// Body pose as a Pose (ODE keeps rotations as 3x4).
Pose body_pose(dBodyID body);

// The world centres of the shape's spheres (and their box) are refreshed by
// every test; shape_refresh makes them for a pose without a test, so that
// tests on several threads afterwards only read them.
void shape_refresh(Shape& shape, const Pose& pose);

// Every sphere of the shape against the ground; with a body, each touching
// sphere gets a contact joint to the static world.
bool shape_terrain_collide(Shape& shape, dBodyID body, const Pose& pose, const Ground& ground,
                           const ContactSpace& space);

// Every sphere pair of two shapes whose bounding spheres overlap, resolved by
// mode (joint, report, force).
bool shape_shape_collide(Shape& a, dBodyID body_a, const Pose& pose_a, Shape& b, dBodyID body_b,
                         const Pose& pose_b, ContactMode mode, const ContactSpace& space);

// Every sphere of the shape against a tyre. A touch on a wheel without ground
// contact becomes the wheel's contact of the tic.
bool shape_wheel_collide(Shape& shape, dBodyID body, const Pose& pose, WheelContact& wheel, ContactMode mode,
                         const ContactSpace& space);

// One rider's side of a rider-rider collision. The bike body module fills it
// from its Rider.
struct RiderCollider {
  Shape* shapes[kPartCount] = {};  // null = no shape
  dBodyID bodies[kPartCount] = {};
  WheelContact* front = nullptr;
  WheelContact* rear = nullptr;
  int* last_collision_tic = nullptr;
  float* bump_timer = nullptr;
  bool crashed = false;
  double speed = 0;  // frame speed, ft/s
};
// Masks (bits of RiderPart) of the parts that touched on each side.
struct RiderTouch {
  unsigned parts_a = 0, parts_b = 0;
};
RiderTouch rider_rider_collide(RiderCollider& a, RiderCollider& b, bool report_flag, int tic,
                               const ContactSpace& space);

// The same test in two halves, so that many pairs can be tested on several
// threads and resolved in order on one. rider_pair_find only looks: it finds
// the touching sphere pairs (in test order) and the parts that touched, and
// changes nothing but the shapes' world centres, which are already fresh
// when both riders' parts met the ground in the same pose this tic.
// rider_pair_resolve then does what rider_rider_collide would: joints or
// pushes (forces once either rider has touched another this tic), tyre
// contacts, bump timers and the last collision tics.
struct HeldSpherePair {
  SpherePair pair;
  dBodyID body_a = nullptr, body_b = nullptr;
  WheelContact* wheel = nullptr;  // b's tyre when the sphere met it
  bool report_only = false;
};
struct RiderPairTest {
  std::vector<HeldSpherePair> pairs;
  RiderTouch touch;
};
void rider_pair_find(RiderCollider& a, RiderCollider& b, bool report_flag, RiderPairTest* out);
RiderTouch rider_pair_resolve(RiderCollider& a, RiderCollider& b, const RiderPairTest& test, int tic,
                              const ContactSpace& space);

}  // namespace rv
