#include "bike/rider_feet.h"

#include <algorithm>
#include <cmath>

#include "bike/bike.h"
#include "bike/ode_vec.h"
#include "bike/rider_controls.h"
#include "common/tic.h"

namespace rv {
namespace {

constexpr float kT = float(kTic);
constexpr float kPi = 3.14159265358979f;

float clampf(float v, float lo, float hi) {
  return v < lo ? lo : (v > hi ? hi : v);
}

bool finite(Vec3 v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Replaces the part of v along the unit direction u by that part of w.
Vec3 replace_along(Vec3 v, Vec3 w, Vec3 u) {
  return v + u * (dot(w, u) - dot(v, u));
}

}  // namespace

FeetPose feet_pose(const BikeModel& row, const RiderBodies& b, int crash_timer, float dab_pose,
                   const Foot feet[2], const GroundHeight& ground) {
  FeetPose out;
  Vec3 local[2] = {row.peg_points[0], row.peg_points[1]};
  // Crashed: the feet rise off the pegs, move back and apart.
  if (crash_timer > 0) {
    const float c = float(std::clamp(crash_timer, 1, 128)) / 128;
    const float A = 0.5f * clampf(2 * (c - 0.5f), 0, 1);
    const float B = clampf(2 * c, 0, 1);
    const float C = clampf(4 * c / 3, 0, 1);
    local[0] = local[0] + Vec3{-A, 1.75f * B, C};
    local[1] = local[1] + Vec3{A, 1.75f * B, C};
  }
  const BodyState& frame = b.frame();
  Vec3 foot[2] = {frame.point(local[0]), frame.point(local[1])};
  float weight[2] = {0, 0};

  if (dab_pose != 0 && crash_timer < 128) {
    const BodyState& rider = b.rider();
    const Vec3 h0 = rider.point(row.hip_points[0]), h1 = rider.point(row.hip_points[1]);
    const Vec3 k = h1 - h0;
    const Vec3 f = frame.vector({0, 0, -1});
    const float v = dot(f, frame.velocity);
    const float r = body_roll_angle(frame);
    const float n = 1 - dab_pose;
    const float s = clampf(v / 15, 0, 1);
    const float m = clampf(std::fabs(r) * 4 / kPi, 0, 1);
    const Vec3 O = f * ((1.25f * s - 0.25f) * m * 2.5f);
    auto target = [&](Vec3 t) {
      t = t + O;
      t.y = (ground ? ground(t.x, t.z) : 0.0f) + 0.125f;
      return t;
    };
    // Near upright both feet go down; leaning, only the one on the low side.
    if (r > -0.1f) {
      const Vec3 T = target(h0 + k * (0.5f * m - 0.5f));
      weight[0] = 1 - clampf((r + 0.5f) * 2.5f, 0, 1) * n;
      foot[0] = foot[0] + (T - foot[0]) * weight[0];
    }
    if (r < 0.1f) {
      const Vec3 T = target(h1 + k * (0.5f - 0.5f * m));
      weight[1] = 1 - clampf((0.5f - r) * 2.5f, 0, 1) * n;
      foot[1] = foot[1] + (T - foot[1]) * weight[1];
    }
  }

  // From the crash on the feet follow their own simulation; they go back to the
  // pose as the timer runs down from 128 to 64.
  if (crash_timer > 0) {
    const float t = float(std::clamp(2 * int64_t{crash_timer} - 128, int64_t{1}, int64_t{128})) / 128;
    for (int i = 0; i < 2; ++i) {
      foot[i] = foot[i] + (feet[i].position - foot[i]) * t;
      weight[i] = 1;
    }
  }
  for (int i = 0; i < 2; ++i) {
    out.foot[i] = foot[i];
    out.weight[i] = weight[i];
  }
  return out;
}

void feet_step(const BikeModel& row, const RiderBodies& b, int crash_timer, float* dab_pose, Foot feet[2],
               const GroundHeight& ground) {
  *dab_pose = std::max(0.0f, *dab_pose - 4 * kT);
  const BodyState& rider = b.rider();
  if (crash_timer <= 0) {
    const FeetPose p = feet_pose(row, b, crash_timer, *dab_pose, feet, ground);
    for (int i = 0; i < 2; ++i) {
      feet[i].position = p.foot[i];
      feet[i].velocity = rider.point_velocity(p.foot[i]);
    }
    return;
  }
  const float reach = row.limb_lengths[2] + row.limb_lengths[3];
  const Vec3 down = rider.vector({0, -1, 0});
  for (int i = 0; i < 2; ++i) {
    Foot& f = feet[i];
    f.position = f.position + f.velocity * kT;
    f.velocity.y -= 32 * kT;
    const float floor = (ground ? ground(f.position.x, f.position.z) : 0.0f) + 0.25f;
    if (f.position.y < floor) {
      f.position.y = floor;
      f.velocity = Vec3{};
    }
    f.velocity = f.velocity * 0.9375f;

    const Vec3 h = rider.point(row.hip_points[i]);
    const Vec3 d = f.position - h;
    const float len = length(d);
    if (len > reach) {
      const Vec3 u = d * (1 / len);
      f.position = h + u * reach;
      f.velocity = replace_along(f.velocity, rider.point_velocity(f.position), u);
    }
    const Vec3 q = h + down;
    const float above = dot(f.position - q, down);
    if (above < 0) {
      f.position = f.position - down * above;
      f.velocity = replace_along(f.velocity, rider.point_velocity(f.position), down);
    }
    // A foot thrown somewhere unreadable starts again from the hip.
    if (!finite(f.position) || !finite(f.velocity)) f = Foot{h, rider.point_velocity(h)};
  }
}

void foot_return(const BikeModel& row, const RiderBodies& b, Foot feet[2]) {
  const int side = body_roll_angle(b.frame()) >= 0 ? 1 : 0;
  Foot& f = feet[side];
  const Vec3 target = b.frame().point(row.peg_points[side] + Vec3{0, 3, 1});
  const Vec3 d = target - f.position;
  if (d.x == 0 && d.y == 0 && d.z == 0) return;
  Vec3 w = d * 32;
  const float len = length(w);
  if (len > 1) w = w * (1 / len);
  f.velocity = w * 4;
}

// ---- on a Rider ----

FeetPose rider_feet_pose(const Rider& r) {
  const BikeModel* row = bike_model_row(r.model);
  if (!row || !r.bodies[kBodyFrame]) return {};
  return feet_pose(*row, rider_bodies(r), r.crash_timer, r.dab_pose, r.feet, rider_ground_height);
}

void rider_feet_step(Rider& r) {
  const BikeModel* row = bike_model_row(r.model);
  if (!row || !r.bodies[kBodyFrame]) return;
  feet_step(*row, rider_bodies(r), r.crash_timer, &r.dab_pose, r.feet, rider_ground_height);
}

void rider_foot_return(Rider& r) {
  const BikeModel* row = bike_model_row(r.model);
  if (!row || !r.bodies[kBodyFrame]) return;
  foot_return(*row, rider_bodies(r), r.feet);
}

// ---- body states ----

BodyState body_state(dBodyID b) {
  BodyState s;
  if (!b) return s;
  const dReal* p = dBodyGetPosition(b);
  const dReal* m = dBodyGetRotation(b);
  s.position = to_f(p);
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 3; ++col) s.rotation[row * 3 + col] = float(m[row * 4 + col]);
  s.velocity = to_f(dBodyGetLinearVel(b));
  s.angular_velocity = to_f(dBodyGetAngularVel(b));
  return s;
}

RiderBodies rider_bodies(const Rider& r) {
  RiderBodies out;
  for (int i = 0; i < kBikeBodyCount; ++i) out.body[i] = body_state(r.bodies[i]);
  return out;
}

float body_roll_angle(const BodyState& b) {
  return roll_angle_from_axes(to_d(b.axis(1)), to_d(b.axis(2) * -1.0f));
}

}  // namespace rv
