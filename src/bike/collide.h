#pragma once
// Collision rules between sphere shapes, tyres and riders: geometry and
// decisions only. The ODE side (joints, forces) is in bike/contact.h.
#include "bike/torus.h"

namespace rv {

// Position and rotation (row-major 3x3) of a body or a scenery object.
struct Pose {
  Vec3d pos;
  double rot[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
};
// The body's point `local` in the world (rotation rows times it, plus the position).
inline Vec3d pose_point(const Pose& p, Vec3d l) {
  const double* r = p.rot;
  return {p.pos.x + r[0] * l.x + r[1] * l.y + r[2] * l.z, p.pos.y + r[3] * l.x + r[4] * l.y + r[5] * l.z,
          p.pos.z + r[6] * l.x + r[7] * l.y + r[8] * l.z};
}

// How a touch between two bodies is resolved.
enum ContactMode { kContactReport = -1, kContactJoint = 0, kContactForce = 1 };

// Sphere-sphere rule. `touch`: the spheres overlap. `has_contact`: a contact
// (point, normal from a to b, depth, surface) exists; centres that (nearly)
// coincide touch without one.
struct SphereSurface {
  double mu = 0, kp = 0, kd = 0;
};
struct SpherePair {
  bool touch = false;
  bool has_contact = false;
  Vec3d pos, normal;
  double depth = 0;
  SphereSurface surface;
};
// Far apart by the squares, with room enough that an exact test decides every
// close call: centres d apart cannot come within reach of each other. The
// distance tests start with it, so that most pairs cost no square root.
inline bool clearly_beyond(Vec3d d, double reach) {
  return dot(d, d) > reach * reach * (1 + 1e-9) + 1e-12;
}

SpherePair sphere_sphere(Vec3d pa, double ra, const SphereSurface& sa, Vec3d pb, double rb,
                         const SphereSurface& sb);

// The force mode's push along the normal, at most 1000 lbf. It never pulls:
// the damping of a pair already moving apart would otherwise hold two riders
// together.
double sphere_push_force(double va_n, double vb_n, double depth, double kp, double kd);

// Tyre seen by a sphere: the point of the wheel's core nearest p (the ring, or
// the disc inside it) as a sphere of the tube
// radius with mu 1, kp 25000, kd 2500.
constexpr SphereSurface kTireSurface = {1, 25000, 2500};

// Ground contacts of shapes use the entry's mu with these spring values.
constexpr double kShapeGroundKp = 2500, kShapeGroundKd = 250;

// Parts of a rider for rider-rider collisions; masks use bit (1 << part).
enum RiderPart {
  kPartFrontWheel,
  kPartRearWheel,
  kPartFrame,
  kPartForkUpper,
  kPartForkLower,
  kPartSwingarm,
  kPartRider,
  kPartCount
};
constexpr unsigned part_bit(int part) {
  return 1u << part;
}
constexpr unsigned kFrontEndParts = part_bit(kPartFrontWheel) | part_bit(kPartForkLower);

// Joint mode, or force mode when either rider already collided this tic.
ContactMode rider_collision_mode(int last_collision_tic_a, int last_collision_tic_b, int tic);

// With the report flag, a's rear wheel, frame, swingarm and rider against b's
// upper fork, lower fork, swingarm and rider are only reported.
bool rider_pair_report_only(int part_a, int part_b, bool report_flag);

// Collision timers after a rider-rider touch (masks of the parts that touched
// on each side).
struct BumpRider {
  float bump_timer = 0;
  double speed = 0;  // ft/s
  bool crashed = false;
};
void rider_bump_timers(unsigned touched_a, unsigned touched_b, BumpRider* a, BumpRider* b);

// Presence of a rider driven from outside after the watched rider touched it.
float presence_after_touch(float presence);

}  // namespace rv
