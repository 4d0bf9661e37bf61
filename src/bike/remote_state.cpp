#include "bike/remote_state.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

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

// Unit quaternions (w, x, y, z), ODE's order, for composing the bodies' turns.
struct Quat {
  double w = 1, x = 0, y = 0, z = 0;
};

Quat operator*(const Quat& a, const Quat& b) {
  return {a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z, a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
          a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x, a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w};
}

// Rotation about axis (any length but zero) by angle.
Quat axis_angle(Vec3d axis, double angle) {
  const double n = length(axis);
  if (!(n > 0)) return {};
  const double s = std::sin(angle / 2) / n;
  return {std::cos(angle / 2), axis.x * s, axis.y * s, axis.z * s};
}

Rot3 to_rot(const Quat& q) {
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

Vec3d apply(const Rot3& r, Vec3d v) {
  return {r.m[0] * v.x + r.m[1] * v.y + r.m[2] * v.z, r.m[3] * v.x + r.m[4] * v.y + r.m[5] * v.z,
          r.m[6] * v.x + r.m[7] * v.y + r.m[8] * v.z};
}

Quat read_quat(const uint8_t* at) {
  const PackedQuat q = packed_read_quat(at);
  return {q.w, q.x, q.y, q.z};
}

// The angular velocity that turns a into b in one tic (see orientation_step);
// exactly zero when a == b.
Vec3d quat_step(const Quat& a, const Quat& b) {
  Quat d = b * Quat{a.w, -a.x, -a.y, -a.z};
  if (d.w < 0) d = {-d.w, -d.x, -d.y, -d.z};
  const double sn = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
  if (!(sn > 0) || !std::isfinite(sn)) return {};
  const double k = 2 * std::atan2(sn, d.w) / sn / kTic;
  return {d.x * k, d.y * k, d.z * k};
}

// One body's place: position, turn, and the turn as a matrix for points on it.
struct BodyPose {
  Vec3d p;
  Quat q;
  Rot3 r;
};
BodyPose make_pose(Vec3d p, const Quat& q) {
  return {p, q, to_rot(q)};
}
Vec3d world(const BodyPose& b, Vec3d local) {
  return b.p + apply(b.r, local);
}
Vec3d world(const BodyPose& b, Vec3 local) {
  return world(b, to_d(local));
}

void set_body(dBodyID b, const BodyPose& pose) {
  if (!b) return;
  dBodySetPosition(b, pose.p.x, pose.p.y, pose.p.z);
  const dQuaternion q = {pose.q.w, pose.q.x, pose.q.y, pose.q.z};
  dBodySetQuaternion(b, q);
}

Vec3d frame_position_of(const uint8_t* state, const PackedFrameRange& fr) {
  const double ws = fr.world_size, mh = fr.min_height;
  return {packed_read(state + packed::kPosX, 0, ws, 3), packed_read(state + packed::kPosY, mh, mh + ws, 3),
          packed_read(state + packed::kPosZ, 0, ws, 3)};
}

// The swingarm and fork bytes carry a marker in bit 0, not part of the value.
double read_marked(const uint8_t* at, double lo, double hi) {
  return packed_dequantise(uint32_t(*at & ~1u), lo, hi, 1);
}

// Where a state puts each of the seven bodies (a pure function of the state,
// the bike and the track's range).
using StatePose = std::array<BodyPose, kBikeBodyCount>;
void state_pose(const BikeModel& row, const uint8_t* state, int version, const PackedFrameRange& fr,
                StatePose& out) {
  constexpr Vec3d kX{1, 0, 0}, kMinusX{-1, 0, 0};
  const BodyPose frame = make_pose(frame_position_of(state, fr), read_quat(state + packed::kFrameQuat));
  out[kBodyFrame] = frame;

  const double steer = packed_read(state + packed::kSteer, -packed::kSteerRange, packed::kSteerRange, 1);
  const BodyPose upper =
      make_pose(world(frame, row.fork_upper_pos - row.frame_pos),
                frame.q * axis_angle(to_d(row.fork_upper_pos) - to_d(row.fork_lower_pos), steer));
  out[kBodyForkUpper] = upper;

  const double s = read_marked(state + packed::kSwingarm, -double(row.swingarm_travel), 0);
  const Quat turn = axis_angle(kX, s);
  const Vec3d arm =
      to_d(row.swingarm_pivot) + apply(to_rot(turn), to_d(row.swingarm_pos) - to_d(row.swingarm_pivot));
  const BodyPose swingarm = make_pose(world(frame, arm - to_d(row.frame_pos)), frame.q * turn);
  out[kBodySwingarm] = swingarm;

  const double slide = read_marked(state + packed::kFork, -double(row.fork_travel), 0);
  const Vec3d u = normalized(to_d(row.fork_lower_pos) - to_d(row.fork_upper_pos));
  BodyPose lower = upper;
  lower.p = world(upper, to_d(row.fork_lower_pos) + u * slide - to_d(row.fork_upper_pos));
  out[kBodyForkLower] = lower;

  if (version == 5) {
    Vec3d offset;
    double* c[3] = {&offset.x, &offset.y, &offset.z};
    for (int i = 0; i < 3; ++i)
      *c[i] = packed_read(state + packed::kRiderOffset + 2 * i, -packed::kRiderOffsetRange,
                          packed::kRiderOffsetRange, 2);
    out[kBodyRider] = make_pose(frame.p + offset, read_quat(state + packed::kRiderQuat));
  } else {
    const double t = packed_read(state + packed::kSlideV4, row.rider_slide_min, row.rider_slide_max, 1);
    const Vec3d along = to_d(row.rider_pos) + normalized(to_d(row.rider_slide_dir)) * t - to_d(row.frame_pos);
    out[kBodyRider] = frame;
    out[kBodyRider].p = world(frame, along);
  }

  const int front_at = version == 5 ? packed::kFrontAxle : packed::kFrontAxleV4;
  const int rear_at = version == 5 ? packed::kRearAxle : packed::kRearAxleV4;
  const double front = packed_read(state + front_at, -packed::kPi, packed::kPi, 1);
  const double rear = packed_read(state + rear_at, -packed::kPi, packed::kPi, 1);
  out[kBodyFrontWheel] =
      make_pose(world(lower, row.front_wheel_pos - row.fork_lower_pos), lower.q * axis_angle(kMinusX, front));
  out[kBodyRearWheel] = make_pose(world(swingarm, row.rear_wheel_pos - row.swingarm_pos),
                                  swingarm.q * axis_angle(kMinusX, rear));
}

void set_bodies(Rider& r, const StatePose& pose) {
  for (int i = 0; i < kBikeBodyCount; ++i) set_body(r.bodies[i], pose[size_t(i)]);
}

// The rider body back on its mount (the mount's geometry fixed at the rest
// pose) where it is now.
void rejoin_rider(Rider& r) {
  dBodyID rider = r.bodies[kBodyRider];
  const dReal* p = dBodyGetPosition(rider);
  const Vec3d kept_p{p[0], p[1], p[2]};
  dQuaternion kept_q;
  dBodyCopyQuaternion(rider, kept_q);
  bike_attach_rider(r);
  dBodySetPosition(rider, kept_p.x, kept_p.y, kept_p.z);
  dBodySetQuaternion(rider, kept_q);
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
  Rot3 d;  // b * a^T
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      d.m[3 * i + j] =
          b.m[3 * i] * a.m[3 * j] + b.m[3 * i + 1] * a.m[3 * j + 1] + b.m[3 * i + 2] * a.m[3 * j + 2];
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
  return {double(t.world_size), double(t.loaded_min_height)};
}

void state_place_bodies(Rider& r, const uint8_t* state, int version) {
  const BikeModel* row = bike_model_row(r.model);
  if (!row || !r.bodies[kBodyFrame] || packed_state_size(version) == 0) return;
  StatePose pose;
  state_pose(*row, state, version, packed_frame_range(), pose);
  set_bodies(r, pose);
  place_discrete(r, *row, state, version);
}

namespace {

// The poses of the two states a placed rider was last shown between: states
// come every few tics, and the tics between them reuse the poses.
struct PlacedPoses {
  uint64_t serial = 0;
  int version = 0;
  PackedFrameRange range;
  uint8_t older[kPackedStateSize] = {}, newer[kPackedStateSize] = {};
  bool moved = false;
  StatePose before, after;
  int distance = 0;  // the velocities' tic distance
  Vec3d linear[kBikeBodyCount], angular[kBikeBodyCount];
};
std::array<PlacedPoses, kSlotCount> g_placed;

const PlacedPoses& placed_poses(const Rider& r, const BikeModel& row, const uint8_t* older,
                                const uint8_t* newer, int distance, int version, const PackedFrameRange& fr) {
  const size_t size = size_t(packed_state_size(version));
  static PlacedPoses scratch;  // a rider outside the slots (tests, tools)
  PlacedPoses& c = r.slot >= 0 && r.slot < kSlotCount ? g_placed[size_t(r.slot)] : scratch;
  if (c.serial == r.serial && &c != &scratch && c.version == version && c.range.world_size == fr.world_size &&
      c.range.min_height == fr.min_height && std::memcmp(c.older, older, size) == 0 &&
      std::memcmp(c.newer, newer, size) == 0 && c.distance == distance)
    return c;
  c.serial = r.serial;
  c.version = version;
  c.range = fr;
  std::memcpy(c.older, older, size);
  std::memcpy(c.newer, newer, size);
  state_pose(row, older, version, fr, c.before);
  c.moved = std::memcmp(older, newer, size) != 0;
  if (c.moved) state_pose(row, newer, version, fr, c.after);
  c.distance = distance;
  const double span = kTic * distance;
  for (size_t i = 0; i < size_t(kBikeBodyCount); ++i) {
    c.linear[i] = c.moved ? (c.after[i].p - c.before[i].p) * (1.0 / span) : Vec3d{};
    c.angular[i] = c.moved ? quat_step(c.before[i].q, c.after[i].q) * (1.0 / distance) : Vec3d{};
  }
  return c;
}

void placed_apply(Rider& r, const BikeModel& row, const uint8_t* display, const uint8_t* older,
                  const uint8_t* newer, int distance, int version) {
  const PackedFrameRange fr = packed_frame_range();
  const size_t size = size_t(packed_state_size(version));
  const int crash_before = r.crash_timer;
  // The poses of the two states around the display tic give the velocities;
  // the display state (often one of them) gives the place.
  const PlacedPoses& poses = placed_poses(r, row, older, newer, distance, version, fr);
  const StatePose& before = poses.before;
  const StatePose& at = !poses.moved ? before : poses.after;
  StatePose shown;
  for (int i = 0; i < kBikeBodyCount; ++i) {
    const Vec3d& v = poses.linear[i];
    const Vec3d& w = poses.angular[i];
    dBodySetLinearVel(r.bodies[i], v.x, v.y, v.z);
    dBodySetAngularVel(r.bodies[i], w.x, w.y, w.z);
  }
  const StatePose* place = &at;
  if (std::memcmp(display, newer, size) != 0) {
    if (std::memcmp(display, older, size) == 0) {
      place = &before;
    } else {
      state_pose(row, display, version, fr, shown);
      place = &shown;
    }
  }
  set_bodies(r, *place);
  place_discrete(r, row, display, version);

  // A rear tyre sunk into the ground (states made on ground that has grown
  // since) lifts the whole bike. A tyre squashed by a landing takes its ring
  // down by as much as its tube is thick, and a replay shows it as it was:
  // only a ring deeper than that is lifted, and only by the rest.
  const Terrain& t = terrain();
  if (t.loaded()) {
    const BodyPose& frame = (*place)[kBodyFrame];
    const Vec3d q =
        (*place)[kBodyRearWheel].p + apply(frame.r, Vec3d{0, -double(r.rear_contact.ring_radius), 0});
    const double ground = terrain_height_at(t, float(q.x), float(q.z)) - double(r.rear_contact.tube_radius);
    if (q.y < ground) bike_translate(r, 0, float(ground - q.y), 0);
  }

  if (crash_before == 0 && r.crash_timer != 0) bike_feet_start_crash(r);
  const PackedFlags f = packed_read_flags(display[packed_flags_offset(version)]);
  if (f.down || f.dab) r.dab_pose = std::min(1.0f, r.dab_pose + float(8 * kTic));
}

void driven_apply(Rider& r, const BikeModel& row, const uint8_t* display, const uint8_t* older,
                  const uint8_t* newer, int distance) {
  const PackedFrameRange fr = packed_frame_range();
  const RemotePull g = remote_pull_gains(r.presence);
  dBodyID frame = r.bodies[kBodyFrame];

  const Vec3d target = frame_position_of(display, fr);
  const Vec3d target_velocity =
      (frame_position_of(newer, fr) - frame_position_of(older, fr)) * (1.0 / (distance * kTic));
  const Vec3d x = to_d(dBodyGetPosition(frame)), v = to_d(dBodyGetLinearVel(frame));
  const Vec3d force = remote_pull_capped((v - target_velocity) * g.kd + (target - x) * g.kp);
  dBodyAddForce(frame, force.x, force.y, force.z);

  const Rot3 target_rot = to_rot(read_quat(display + packed::kFrameQuat));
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
  const BikeModel* row = bike_model_row(r.model);
  if (!r.bodies[kBodyFrame] || !row || packed_state_size(version) == 0) return;
  distance = std::max(distance, 1);
  // Only online states (always the current layout) drive a touched rider.
  if (r.presence > 0.25f && version == kPackedStateVersion)
    driven_apply(r, *row, display, older, newer, distance);
  else
    placed_apply(r, *row, display, older, newer, distance, version);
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
