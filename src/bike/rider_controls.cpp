#include "bike/rider_controls.h"

#include <ode/ode.h>

#include <cmath>

#include "bike/bike.h"
#include "bike/contact.h"
#include "bike/engine.h"
#include "bike/ode_vec.h"
#include "bike/rider.h"
#include "bike/setup.h"
#include "files/settings.h"
#include "track/terrain.h"

namespace rv {

namespace {

const Ground* g_ground = nullptr;
StickyDab g_sticky;

constexpr float kPi = 3.14159265f;

Vec3 body_vector_to_world(dBodyID b, Vec3 v) {
  dVector3 out;
  dBodyVectorToWorld(b, v.x, v.y, v.z, out);
  return to_f(out);
}
Vec3 body_vector_from_world(dBodyID b, Vec3 v) {
  dVector3 out;
  dBodyVectorFromWorld(b, v.x, v.y, v.z, out);
  return to_f(out);
}

bool touching(const WheelContact& c) {
  return c.depth > 0;
}

const BikeModel* row_of(const Rider& r) {
  return bike_model_row(r.model);
}

float frame_speed(const Rider& r) {
  return length(to_f(dBodyGetLinearVel(r.bodies[kBodyFrame])));
}

float frame_roll_rate(const Rider& r) {
  dBodyID frame = r.bodies[kBodyFrame];
  return body_vector_from_world(frame, to_f(dBodyGetAngularVel(frame))).z;
}

Vec3 steering_axis(const BikeModel& row) {
  return normalized(row.fork_upper_pos - row.fork_lower_pos);
}

float ground_height(float x, float z) {
  if (!g_ground || !g_ground->terrain) return 0;
  return terrain_height_at(*g_ground->terrain, x, z);
}

// One-axis angular motor on the frame alone, living for one step.
void frame_motor(Rider& r, Vec3 axis, float velocity, float max_torque) {
  PhysicsWorld& w = *r.world;
  dJointID m = dJointCreateAMotor(w.world, w.temporary);
  dJointAttach(m, r.bodies[kBodyFrame], nullptr);
  dJointSetAMotorNumAxes(m, 1);
  dJointSetAMotorAxis(m, 0, 0, axis.x, axis.y, axis.z);
  dJointSetAMotorParam(m, dParamVel, std::isfinite(velocity) ? velocity : 0);
  dJointSetAMotorParam(m, dParamFMax, max_torque);
}

// A spring between the rider body and the frame along a frame axis.
void spring_contact(Rider& r, const RiderSpring& s, Vec3 axis_world, Vec3 at) {
  if (!s.made) return;
  const ContactSpace space{r.world->world, r.world->temporary};
  Vec3 n = axis_world * s.sign;
  add_contact_joint(space, r.bodies[kBodyRider], r.bodies[kBodyFrame], {at.x, at.y, at.z}, {n.x, n.y, n.z},
                    s.depth, 0, s.kp, s.kd, nullptr, nullptr);
}

}  // namespace

void rider_controls_set_ground(const Ground* ground) {
  g_ground = ground;
}

float rider_ground_height(float x, float z) {
  return ground_height(x, z);
}

const Ground* rider_controls_ground() {
  return g_ground;
}

void rider_controls_reset() {
  g_ground = nullptr;
  g_sticky = StickyDab{};
}

bool sticky_dab_latched() {
  return g_sticky.latched;
}

void apply_controls(Rider& r, const ControlValues& values) {
  const RiderSetup& setup = settings().setup;
  ControlOptions o{setup.reverse_steering.selected != 0, setup.sticky_dab.selected != 0};
  apply_rider_controls(r, player_controls(r, values, o, g_sticky));
}

void apply_rider_controls(Rider& r, const RiderControls& c) {
  rider_set_inputs(r, c);
  // A crashed rider never shifts.
  if (!rider_input_crashed(r)) shift(r, c.shift);
}

bool ground_sphere_touch(const Ground* ground, Vec3 centre, float radius) {
  if (!ground || !ground->terrain) return false;
  GroundHit hit;
  return sphere_ground_test(ground_grid(*ground->terrain), {centre.x, centre.y, centre.z}, radius, &hit);
}

void rider_springs(Rider& r) {
  const BikeModel* row = row_of(r);
  if (!row || bike_crashed(r)) return;
  dBodyID frame = r.bodies[kBodyFrame];
  dBodyID rider = r.bodies[kBodyRider];
  Vec3 yf = body_vector_to_world(frame, {0, 1, 0});
  Vec3 zf = body_vector_to_world(frame, {0, 0, 1});
  Vec3 rest = row->rider_pos - row->frame_pos;
  dVector3 q;
  dBodyGetRelPointPos(frame, rest.x, rest.y, rest.z, q);
  Vec3 p = to_f(dBodyGetPosition(rider));
  Vec3 d = to_f(q) - p;
  RiderSpringSettings s{r.rider_yspring, r.rider_ydamping, r.rider_zspring, r.rider_zdamping};
  RiderSprings law = rider_spring_law(dot(d, yf), dot(d, zf), r.dab, r.lean, s, row->rider_mass);
  spring_contact(r, law.z, zf, p);
  spring_contact(r, law.y, yf, p);
  dJointID mount = r.joints[kJointRiderMount];
  dJointSetHinge2Param(mount, dParamSuspensionERP, 0);
  dJointSetHinge2Param(mount, dParamSuspensionCFM, law.mount_cfm);
}

void apply_steering_torque(Rider& r, float t) {
  const BikeModel* row = row_of(r);
  if (!row || !std::isfinite(t)) return;
  Vec3 a = body_vector_to_world(r.bodies[kBodyFrame], steering_axis(*row)) * t;
  dBodyAddTorque(r.bodies[kBodyFrontWheel], a.x, a.y, a.z);
  dBodyAddTorque(r.bodies[kBodyFrame], -a.x, -a.y, -a.z);
}

float front_alignment_angle(const Rider& r) {
  const BikeModel* row = row_of(r);
  if (!row) return 0;
  Vec3 u =
      body_vector_from_world(r.bodies[kBodyForkUpper], to_f(dBodyGetLinearVel(r.bodies[kBodyFrontWheel])));
  return front_alignment_angle(steering_axis(*row), u);
}

void steering_torque(Rider& r) {
  const BikeModel* row = row_of(r);
  if (!row || bike_crashed(r)) return;
  r.front_slide = 0;
  SteeringSettings s{r.roll_damping,          r.leveling,
                     r.roll_limit_factor,     r.roll_limit_angle,
                     r.steering_strength,     r.max_steering_force,
                     r.direct_steering,       r.slow_damping_speed,
                     r.slow_damping_factor,   r.land_damping_falloff,
                     r.land_damping_factor,   r.full_lock_speed,
                     r.restricted_lock_speed, r.restricted_lock};
  SteeringState st;
  float tyre = row->front_ring_radius + row->front_tube_radius;
  st.steer = r.steer;
  st.wheel_rate = float(dJointGetHingeAngleRate(r.joints[kJointFrontAxle]));
  st.wheel_speed = tyre * st.wheel_rate;
  st.roll = bike_roll_angle(r.bodies[kBodyFrame]);
  st.roll_rate = frame_roll_rate(r);
  st.steer_angle = float(dJointGetHingeAngle(r.joints[kJointSteering]));
  st.alignment = front_alignment_angle(r);
  st.speed = frame_speed(r);
  Vec3 wheel = to_f(dBodyGetPosition(r.bodies[kBodyFrontWheel]));
  if (g_ground && g_ground->terrain) {
    st.front_mu = ground_friction_at(*g_ground, wheel.x, wheel.z).friction_points[0][0];
    st.wheel_height = wheel.y - ground_height(wheel.x, wheel.z) - tyre;
  }
  st.front_touch = touching(r.front_contact);
  st.bump_timer = r.bump_timer;
  SteeringOutput out = steering_torque_law(s, st, r.land_damping);
  apply_steering_torque(r, out.torque);
  r.front_slide = out.front_slide;
}

void arcade_steering(Rider& r) {
  const BikeModel* row = row_of(r);
  if (!row || bike_crashed(r)) return;
  dBodyID frame = r.bodies[kBodyFrame];
  float s = r.steer;
  float delta = float(dJointGetHingeAngle(r.joints[kJointSteering]));
  if (!touching(r.front_contact)) {
    // Still well up on a ballistic path a second from now: only centre the bars.
    Vec3 q = to_f(dBodyGetPosition(frame)) + to_f(dBodyGetLinearVel(frame)) - Vec3{0, 16, 0};
    if (q.y - ground_height(q.x, q.z) > row->frame_pos.y) {
      apply_steering_torque(r, 1.5f * (r.steering_strength * s * r.direct_steering - 50 * delta));
      return;
    }
  }
  float roll = bike_roll_angle(frame);
  frame_motor(r, body_vector_to_world(frame, {0, 0, 1}), arcade_lean_rate(r.roll_damping, s, roll), 1000);
  float target = front_alignment_angle(r) - 0.5f * s;
  float rate = float(dJointGetHingeAngleRate(r.joints[kJointSteering]));
  apply_steering_torque(r, r.steering_strength * steer_pd(target, delta, rate));
  // Yaw stabiliser 20 ft behind the frame.
  dVector3 w;
  dBodyGetRelPointVel(frame, 0, 0, 20, w);
  dBodyAddForceAtRelPos(frame, -0.25 * w[0], -0.25 * w[1], -0.25 * w[2], 0, 0, 20);
}

void rider_steering(Rider& r) {
  if (r.arcade)
    arcade_steering(r);
  else
    steering_torque(r);
}

void rider_stand_still_aids(Rider& r) {
  dBodyID frame = r.bodies[kBodyFrame];
  if (!frame) return;
  StandStillState s;
  s.speed = frame_speed(r);
  s.roll = bike_roll_angle(frame);
  s.throttle = r.throttle;
  s.clutch = r.clutch;
  s.dab = r.dab;
  s.back_up = r.back_up;
  s.max_dab_speed = r.max_dab_speed;
  s.crashed = bike_crashed(r);
  s.dab_when_stopped = (r.flags & setup_flag::kDabWhenStopped) != 0;
  s.front_touch = touching(r.front_contact);
  s.rear_touch = touching(r.rear_contact);
  StandStillAction a = stand_still_law(s);
  r.dab = a.dab;
  if (a.backing_up) {
    const BikeClock& clock = bike_clock();
    float w = back_up_weight(clock.tic, clock.race_start_tic);
    body_push_horizontal(frame, 2000, body_vector_to_world(frame, {0, 0, 1}) * (4 * w));
    frame_motor(r, {0, 1, 0}, -r.steer * w * kPi / 2, 2000);
  } else if (a.hold) {
    r.front_brake = r.rear_brake = 1;
    body_push_horizontal(frame, 1000, {0, 0, 0});
  }
}

void rider_sit_dab(Rider& r) {
  const BikeModel* row = row_of(r);
  if (!row) return;
  if (bike_crashed(r)) {
    r.dab_pose = std::fmin(1.0f, r.dab_pose + 8 * kRiderTic);
    return;
  }
  if (!(r.dab > 0)) return;
  dBodyID frame = r.bodies[kBodyFrame];
  SitDabState s;
  s.speed = frame_speed(r);
  s.roll = bike_roll_angle(frame);
  s.roll_rate = frame_roll_rate(r);
  s.steer = r.steer;
  s.back_up = r.back_up;
  s.max_dab_speed = r.max_dab_speed;
  s.roll_limit_angle = r.roll_limit_angle;
  s.front_slide = r.front_slide;
  s.bump_timer = r.bump_timer;
  s.front_touch = touching(r.front_contact);
  s.rear_touch = touching(r.rear_contact);
  s.arcade = r.arcade != 0;
  if (!s.front_touch)
    s.ground_in_reach =
        ground_sphere_touch(g_ground, to_f(dBodyGetPosition(r.bodies[kBodyRider])), row->rider_pos.y + 1);
  SitDabStage stage = sit_dab_stage(s);
  if (stage == SitDabStage::None) return;
  r.dab_pose = std::fmin(1.0f, r.dab_pose + 8 * kRiderTic);
  if (stage != SitDabStage::Aids) return;

  if (realign_wanted(s, (r.flags & setup_flag::kRealign) != 0) && r.realign_target_set) {
    const Vec3 target = r.realign_target;
    RealignAction a = realign_law(to_f(dBodyGetPosition(frame)), body_vector_to_world(frame, {0, 0, 1}),
                                  target, r.total_mass);
    if (a.act) {
      frame_motor(r, {0, 1, 0}, a.velocity, a.max_torque);
      if (a.lift_and_stop) {
        if (touching(r.front_contact)) dBodyAddForce(r.bodies[kBodyFrontWheel], 0, 32 * r.total_mass, 0);
        if (touching(r.rear_contact)) dBodyAddForce(r.bodies[kBodyRearWheel], 0, 32 * r.total_mass, 0);
        return;
      }
    }
  }

  float push = upright_push(s);
  if (push == 0 || !std::isfinite(push)) return;
  float up_y = body_vector_to_world(frame, {0, 1, 0}).y;
  if (up_y >= 0.707f) {
    dBodyAddForceAtRelPos(frame, 0, std::fabs(push) / 8, 0, 0, 4, 0);
    dBodyAddRelForceAtRelPos(frame, push, 0, 0, 0, 4, 0);
  } else {
    dBodyAddForceAtRelPos(frame, 0, std::fabs(push), 0, 0, 4, 0);  // lift a bike that is far over
  }
}

}  // namespace rv
