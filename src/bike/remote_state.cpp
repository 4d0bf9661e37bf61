#include "bike/remote_state.h"

#include <algorithm>
#include <cmath>

#include "bike/bike.h"
#include "bike/bike_contact.h"
#include "bike/bike_model.h"
#include "bike/collide.h"
#include "bike/ode_vec.h"
#include "bike/packed_layout.h"
#include "bike/rider_feet.h"
#include "common/tic.h"
#include "track/terrain.h"

namespace rv {
namespace {

Rot3 multiply(const Rot3& a, const Rot3& b) {
  Rot3 r;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      r.m[3 * i + j] = a.m[3 * i] * b.m[j] + a.m[3 * i + 1] * b.m[3 + j] + a.m[3 * i + 2] * b.m[6 + j];
  return r;
}

// a * b^T
Rot3 multiply_transposed(const Rot3& a, const Rot3& b) {
  Rot3 r;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      r.m[3 * i + j] =
          a.m[3 * i] * b.m[3 * j] + a.m[3 * i + 1] * b.m[3 * j + 1] + a.m[3 * i + 2] * b.m[3 * j + 2];
  return r;
}

Vec3d apply(const Rot3& r, Vec3d v) {
  return {r.m[0] * v.x + r.m[1] * v.y + r.m[2] * v.z, r.m[3] * v.x + r.m[4] * v.y + r.m[5] * v.z,
          r.m[6] * v.x + r.m[7] * v.y + r.m[8] * v.z};
}

// Rotation about axis (any length but zero) by angle.
Rot3 axis_angle(Vec3d axis, double angle) {
  const double n = length(axis);
  Rot3 r;
  if (!(n > 0)) return r;
  const double x = axis.x / n, y = axis.y / n, z = axis.z / n;
  const double c = std::cos(angle), s = std::sin(angle), t = 1 - c;
  r.m[0] = t * x * x + c;
  r.m[1] = t * x * y - s * z;
  r.m[2] = t * x * z + s * y;
  r.m[3] = t * x * y + s * z;
  r.m[4] = t * y * y + c;
  r.m[5] = t * y * z - s * x;
  r.m[6] = t * x * z - s * y;
  r.m[7] = t * y * z + s * x;
  r.m[8] = t * z * z + c;
  return r;
}

Rot3 from_quat(const PackedQuat& q) {
  const double w = q.w, x = q.x, y = q.y, z = q.z;
  Rot3 r;
  r.m[0] = 1 - 2 * (y * y + z * z);
  r.m[1] = 2 * (x * y - w * z);
  r.m[2] = 2 * (x * z + w * y);
  r.m[3] = 2 * (x * y + w * z);
  r.m[4] = 1 - 2 * (x * x + z * z);
  r.m[5] = 2 * (y * z - w * x);
  r.m[6] = 2 * (x * z - w * y);
  r.m[7] = 2 * (y * z + w * x);
  r.m[8] = 1 - 2 * (x * x + y * y);
  return r;
}

void set_body(dBodyID b, Vec3d p, const Rot3& r) {
  if (!b) return;
  dBodySetPosition(b, p.x, p.y, p.z);
  dMatrix3 m;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) m[4 * i + j] = r.m[3 * i + j];
    m[4 * i + 3] = 0;
  }
  dBodySetRotation(b, m);
}

struct BodyPose {
  Vec3d p;
  Rot3 r;
};
BodyPose pose_of(dBodyID b) {
  return {to_d(dBodyGetPosition(b)), body_rotation(b)};
}

Vec3d world(const BodyPose& b, Vec3 local) {
  return b.p + apply(b.r, to_d(local));
}

// The swingarm and fork bytes carry a marker in bit 0, not part of the value.
double read_marked(const uint8_t* at, double lo, double hi) {
  return packed_dequantise(uint32_t(*at & ~1u), lo, hi, 1);
}

Vec3d frame_position_of(const uint8_t* state, const PackedFrameRange& fr) {
  const double ws = fr.world_size, mh = fr.min_height;
  return {packed_read(state + packed::kPosX, 0, ws, 3), packed_read(state + packed::kPosY, mh, mh + ws, 3),
          packed_read(state + packed::kPosZ, 0, ws, 3)};
}

// The rider body back on its mount (the mount's geometry fixed at the rest
// pose) where it is now.
void rejoin_rider(Rider& r) {
  dBodyID rider = r.bodies[kBodyRider];
  const BodyPose kept = pose_of(rider);
  bike_attach_rider(r);
  set_body(rider, kept.p, kept.r);
}

// The discrete part of a state: crash state, gear, throttle, engine speed.
void place_discrete(Rider& r, const BikeModel& row, const uint8_t* state, int version) {
  const PackedFlags f = packed_read_flags(state[packed_flags_offset(version)]);
  if (f.down) {
    dJointAttach(r.joints[kJointRiderMount], nullptr, nullptr);
    r.crash_timer = f.crash_timer;
    r.throttle = 0;
  } else {
    if (r.crash_timer != 0) rejoin_rider(r);
    r.crash_timer = 0;
    r.gear = packed_gear_on(row, f.gear_bits);
    r.throttle = f.throttle;
  }
  r.engine_speed = float(packed_engine_speed(state, version));
}

}  // namespace

Rot3 body_rotation(dBodyID b) {
  Rot3 r;
  const dReal* m = dBodyGetRotation(b);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) r.m[3 * i + j] = m[4 * i + j];
  return r;
}

Vec3d orientation_step(const Rot3& a, const Rot3& b) {
  // The relative rotation as a quaternion, from its largest component so that
  // neither a tiny angle nor one near pi loses its axis.
  const Rot3 d = multiply_transposed(b, a);
  const double* m = d.m;
  const double tr = m[0] + m[4] + m[8];
  double w, x, y, z;
  if (tr >= m[0] && tr >= m[4] && tr >= m[8]) {
    const double s = std::sqrt(std::max(0.0, 1 + tr)) * 2;
    w = s / 4;
    x = (m[7] - m[5]) / s;
    y = (m[2] - m[6]) / s;
    z = (m[3] - m[1]) / s;
  } else if (m[0] >= m[4] && m[0] >= m[8]) {
    const double s = std::sqrt(std::max(0.0, 1 + m[0] - m[4] - m[8])) * 2;
    w = (m[7] - m[5]) / s;
    x = s / 4;
    y = (m[1] + m[3]) / s;
    z = (m[2] + m[6]) / s;
  } else if (m[4] >= m[8]) {
    const double s = std::sqrt(std::max(0.0, 1 + m[4] - m[0] - m[8])) * 2;
    w = (m[2] - m[6]) / s;
    x = (m[1] + m[3]) / s;
    y = s / 4;
    z = (m[5] + m[7]) / s;
  } else {
    const double s = std::sqrt(std::max(0.0, 1 + m[8] - m[0] - m[4])) * 2;
    w = (m[3] - m[1]) / s;
    x = (m[2] + m[6]) / s;
    y = (m[5] + m[7]) / s;
    z = s / 4;
  }
  if (w < 0) {
    w = -w;
    x = -x;
    y = -y;
    z = -z;
  }
  const double sn = std::sqrt(x * x + y * y + z * z);
  if (!(sn > 0) || !std::isfinite(sn)) return {};
  const double angle = 2 * std::atan2(sn, w);  // 0..pi
  const double k = angle / sn / kTic;
  return {x * k, y * k, z * k};
}

PackedFrameRange packed_frame_range() {
  const Terrain& t = terrain();
  return {double(t.world_size), double(t.min_height)};
}

void state_place_bodies(Rider& r, const uint8_t* state, int version) {
  const BikeModel* rowp = bike_model_row(r.model);
  if (!rowp || !r.bodies[kBodyFrame] || packed_state_size(version) == 0) return;
  const BikeModel& row = *rowp;
  const PackedFrameRange fr = packed_frame_range();
  constexpr Vec3d kX{1, 0, 0}, kMinusX{-1, 0, 0};

  BodyPose frame{frame_position_of(state, fr), from_quat(packed_read_quat(state + packed::kFrameQuat))};
  set_body(r.bodies[kBodyFrame], frame.p, frame.r);

  const double steer = packed_read(state + packed::kSteer, -packed::kSteerRange, packed::kSteerRange, 1);
  BodyPose upper{world(frame, row.fork_upper_pos - row.frame_pos),
                 multiply(frame.r, axis_angle(to_d(row.fork_upper_pos) - to_d(row.fork_lower_pos), steer))};
  set_body(r.bodies[kBodyForkUpper], upper.p, upper.r);

  const double s = read_marked(state + packed::kSwingarm, -double(row.swingarm_travel), 0);
  const Rot3 turn = axis_angle(kX, s);
  const Vec3d arm = to_d(row.swingarm_pivot) + apply(turn, to_d(row.swingarm_pos) - to_d(row.swingarm_pivot));
  BodyPose swingarm{frame.p + apply(frame.r, arm - to_d(row.frame_pos)), multiply(frame.r, turn)};
  set_body(r.bodies[kBodySwingarm], swingarm.p, swingarm.r);

  const double slide = read_marked(state + packed::kFork, -double(row.fork_travel), 0);
  const Vec3d u = normalized(to_d(row.fork_lower_pos) - to_d(row.fork_upper_pos));
  BodyPose lower{upper.p + apply(upper.r, to_d(row.fork_lower_pos) + u * slide - to_d(row.fork_upper_pos)),
                 upper.r};
  set_body(r.bodies[kBodyForkLower], lower.p, lower.r);

  if (version == 5) {
    Vec3d offset;
    double* c[3] = {&offset.x, &offset.y, &offset.z};
    for (int i = 0; i < 3; ++i)
      *c[i] = packed_read(state + packed::kRiderOffset + 2 * i, -packed::kRiderOffsetRange,
                          packed::kRiderOffsetRange, 2);
    set_body(r.bodies[kBodyRider], frame.p + offset, from_quat(packed_read_quat(state + packed::kRiderQuat)));
  } else {
    const double t = packed_read(state + packed::kSlideV4, row.rider_slide_min, row.rider_slide_max, 1);
    const Vec3d along = to_d(row.rider_pos) + normalized(to_d(row.rider_slide_dir)) * t - to_d(row.frame_pos);
    set_body(r.bodies[kBodyRider], frame.p + apply(frame.r, along), frame.r);
  }

  const int front_at = version == 5 ? packed::kFrontAxle : packed::kFrontAxleV4;
  const int rear_at = version == 5 ? packed::kRearAxle : packed::kRearAxleV4;
  const double front = packed_read(state + front_at, -packed::kPi, packed::kPi, 1);
  const double rear = packed_read(state + rear_at, -packed::kPi, packed::kPi, 1);
  set_body(r.bodies[kBodyFrontWheel], world(lower, row.front_wheel_pos - row.fork_lower_pos),
           multiply(lower.r, axis_angle(kMinusX, front)));
  set_body(r.bodies[kBodyRearWheel], world(swingarm, row.rear_wheel_pos - row.swingarm_pos),
           multiply(swingarm.r, axis_angle(kMinusX, rear)));

  place_discrete(r, row, state, version);
}

namespace {

void placed_apply(Rider& r, const uint8_t* display, const uint8_t* older, const uint8_t* newer, int distance,
                  int version) {
  const int crash_before = r.crash_timer;
  state_place_bodies(r, older, version);
  BodyPose before[kBikeBodyCount];
  for (int i = 0; i < kBikeBodyCount; ++i) before[i] = pose_of(r.bodies[i]);
  state_place_bodies(r, newer, version);
  const double span = kTic * distance;
  for (int i = 0; i < kBikeBodyCount; ++i) {
    const BodyPose now = pose_of(r.bodies[i]);
    const Vec3d v = (now.p - before[i].p) * (1.0 / span);
    const Vec3d w = orientation_step(before[i].r, now.r) * (1.0 / distance);
    dBodySetLinearVel(r.bodies[i], v.x, v.y, v.z);
    dBodySetAngularVel(r.bodies[i], w.x, w.y, w.z);
  }
  state_place_bodies(r, display, version);

  // The rear tyre's lowest point stays out of the ground: the whole bike rises.
  const Terrain& t = terrain();
  if (t.loaded()) {
    const BodyPose frame = pose_of(r.bodies[kBodyFrame]);
    const Vec3d q = to_d(dBodyGetPosition(r.bodies[kBodyRearWheel])) +
                    apply(frame.r, Vec3d{0, -double(r.rear_contact.ring_radius), 0});
    const double ground = terrain_height_at(t, float(q.x), float(q.z));
    if (q.y < ground) bike_translate(r, 0, float(ground - q.y), 0);
  }

  if (crash_before == 0 && r.crash_timer != 0) bike_feet_start_crash(r);
  const PackedFlags f = packed_read_flags(display[packed_flags_offset(version)]);
  if (f.down || f.dab) r.dab_pose = std::min(1.0f, r.dab_pose + float(8 * kTic));
}

void driven_apply(Rider& r, const uint8_t* display, const uint8_t* older, const uint8_t* newer,
                  int distance) {
  const BikeModel& row = *bike_model_row(r.model);
  const PackedFrameRange fr = packed_frame_range();
  const RemotePull g = remote_pull_gains(r.presence);
  dBodyID frame = r.bodies[kBodyFrame];

  const Vec3d target = frame_position_of(display, fr);
  const Vec3d target_velocity =
      (frame_position_of(newer, fr) - frame_position_of(older, fr)) * (1.0 / (distance * kTic));
  const Vec3d x = to_d(dBodyGetPosition(frame)), v = to_d(dBodyGetLinearVel(frame));
  const Vec3d force = remote_pull_capped((v - target_velocity) * g.kd + (target - x) * g.kp);
  dBodyAddForce(frame, force.x, force.y, force.z);

  const Rot3 target_rot = from_quat(packed_read_quat(display + packed::kFrameQuat));
  const Vec3d error = orientation_step(body_rotation(frame), target_rot);
  const Vec3d w = to_d(dBodyGetAngularVel(frame));
  const Vec3d torque = remote_pull_capped(w * g.kd + error * (g.kp * kTic));
  dBodyAddTorque(frame, torque.x, torque.y, torque.z);

  const double steer = packed_read(display + packed::kSteer, -packed::kSteerRange, packed::kSteerRange, 1);
  dJointID j = r.joints[kJointSteering];
  r.steer =
      float(std::clamp((steer - dJointGetHingeAngle(j) - dJointGetHingeAngleRate(j)) * 0.25, -1.0, 1.0));

  const PackedFlags f = packed_read_flags(display[packed::kFlags]);
  float dab;
  if (f.down) {
    if (r.crash_timer == 0) bike_feet_start_crash(r);
    dJointAttach(r.joints[kJointRiderMount], nullptr, nullptr);
    r.crash_timer = f.crash_timer;
    dab = 1;
  } else {
    if (r.crash_timer != 0) rejoin_rider(r);
    r.crash_timer = 0;
    r.gear = packed_gear_on(row, f.gear_bits);
    dab = f.dab ? 1.0f : 0.0f;
  }
  const bool crashed = r.crash_timer >= 1;
  r.throttle = crashed ? 0.0f : f.throttle;
  r.dab = r.crash_timer > 0 ? 0.0f : std::clamp(dab, 0.0f, 1.0f);

  Vec3d d;
  double* c[3] = {&d.x, &d.y, &d.z};
  for (int i = 0; i < 3; ++i)
    *c[i] = packed_read(display + packed::kRiderOffset + 2 * i, -packed::kRiderOffsetRange,
                        packed::kRiderOffsetRange, 2);
  const Vec3d axis_y{target_rot.m[1], target_rot.m[4], target_rot.m[7]};
  const Vec3d axis_z{target_rot.m[2], target_rot.m[5], target_rot.m[8]};
  const Vec3 rest = row.rider_pos - row.frame_pos;
  const double lean = (rest.y - dot(d, axis_y)) * (0.5 + 0.5 * r.dab) - (rest.z - dot(d, axis_z));
  r.lean = crashed ? 0.0f : float(std::clamp(lean, -1.0, 1.0));

  r.engine_speed = float(packed_engine_speed(display, 5));
}

}  // namespace

RemotePull remote_pull_gains(float presence) {
  const double p = presence;
  if (p > 0.75) return {};
  if (p > 0.5) {
    const double s = std::clamp(4 * (0.75 - p), 0.0, 1.0);
    return {5000 * s, -500 * s};
  }
  const double s = std::clamp(2 * (0.5 - p), 0.0, 1.0);
  return {5000 + 45000 * s, -500};
}

Vec3d remote_pull_capped(Vec3d v) {
  const double n = length(v);
  if (!std::isfinite(n)) return {};
  return n > 2500 ? v * (2500 / n) : v;
}

void remote_state_apply(Rider& r, const uint8_t* display, const uint8_t* older, const uint8_t* newer,
                        int distance, int version) {
  if (!r.bodies[kBodyFrame] || !bike_model_row(r.model) || packed_state_size(version) == 0) return;
  distance = std::max(distance, 1);
  // Only online states (always the current layout) drive a touched rider.
  if (r.presence > 0.25f && version == kPackedStateVersion)
    driven_apply(r, display, older, newer, distance);
  else
    placed_apply(r, display, older, newer, distance, version);
}

void remote_rider_touched(Rider& r) {
  if (!r.bodies[kBodyFrame]) return;
  if (r.presence <= 0.25f)
    for (dBodyID b : r.bodies) {
      dBodySetForce(b, 0, 0, 0);
      dBodySetTorque(b, 0, 0, 0);
    }
  bike_set_presence(r, presence_after_touch(r.presence));
}

void remote_presence_fade(Rider& r) {
  if (!(r.presence > 0) || !r.bodies[kBodyFrame]) return;
  bike_set_presence(r, std::clamp(r.presence - float(kTic), 0.0f, 1.0f));
}

}  // namespace rv
