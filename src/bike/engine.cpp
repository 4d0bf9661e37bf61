#include "bike/engine.h"

#include <cmath>

#include "bike/bike.h"
#include "bike/rider.h"

namespace rv {

namespace {

float clampf(float v, float lo, float hi) {
  return std::fmax(lo, std::fmin(v, hi));
}

// Into -pi..pi.
float wrap_angle(float a) {
  return static_cast<float>(std::remainder(static_cast<double>(a), 2 * M_PI));
}

constexpr float kQuarterPi = static_cast<float>(M_PI / 4);

}  // namespace

int gear_select(int gear, int direction, const float gear_ratios[kGearCount]) {
  int g = gear + direction;
  if (g < 0) g = 0;
  if (g > kGearCount - 1) g = kGearCount - 1;
  while (g > 0 && !(gear_ratios[g] > 0)) --g;
  return g;
}

void shift_gear(int& gear, float& last_shift, int direction, bool crashed,
                const float gear_ratios[kGearCount]) {
  if (static_cast<float>(direction) == last_shift) return;
  last_shift = static_cast<float>(direction);
  if (crashed || direction == 0) return;
  gear = gear_select(gear, direction, gear_ratios);
}

float engine_curve_torque(const float closed[kTorquePoints], const float open[kTorquePoints], float rpm,
                          float throttle) {
  float x = rpm * (1.0f / kTorqueRpmStep);
  if (!(x > 0)) x = 0;  // also catches NaN
  if (x > kTorquePoints - 1) x = kTorquePoints - 1;
  int i = static_cast<int>(std::floor(x));
  float f = x - static_cast<float>(i);
  int j = i + 1 < kTorquePoints ? i + 1 : kTorquePoints - 1;
  float c = closed[i] + (closed[j] - closed[i]) * f;
  float o = open[i] + (open[j] - open[i]) * f;
  return c + (o - c) * throttle;
}

bool wheelie_stop_active(int flags, bool front_touch, bool rear_touch, float pitch_rate) {
  return (flags & kDriveStopWheelies) && !front_touch && rear_touch && pitch_rate > -1.0f / 32;
}

float clutch_engagement(float rpm, float clutch, float auto_clutch_rpms) {
  if (rpm <= auto_clutch_rpms + 2000) {
    return std::fmin(clutch, clampf((rpm - auto_clutch_rpms) / 2000, 0, 1));
  }
  return clutch;
}

bool auto_shift_due(int flags, int64_t tic, float swingarm_angle, bool rear_touch, float rear_slip) {
  if (!(flags & kDriveAutoShift)) return false;
  if (tic % kAutoShiftPeriodTics != 0) return false;
  // Only with the rear suspension loaded, and not while the rear tire spins
  // up: its rate would not say what the bike's speed needs.
  if (!(swingarm_angle < -0.01f)) return false;
  return !rear_touch || rear_slip <= 2;
}

int auto_shift_gear(int gear, float wheel_rpm, const BikeModel& row) {
  if (wheel_rpm < row.downshift_rpm) return gear_select(gear, -1, row.gear_ratios);
  if (wheel_rpm > row.upshift_rpm) return gear_select(gear, +1, row.gear_ratios);
  return gear;
}

float drive_reduction(const BikeModel& row, int gear, float final_ratio) {
  if (gear < 0 || gear >= kGearCount) return 0;
  return row.primary_ratio * row.gear_ratios[gear] * final_ratio;
}

DrivelineParams driveline_params(const BikeModel& row, int gear, float final_ratio) {
  DrivelineParams p;
  p.reduction = drive_reduction(row, gear, final_ratio);
  p.stiffness = row.driveline_stiffness;
  p.damping = row.driveline_damping;
  p.inertia = row.engine_inertia;
  return p;
}

float driveline_step(float& driveline_angle, float& engine_speed, float rear_axle_angle, float rear_axle_rate,
                     float engine_torque, float clutch, float auto_clutch_rpms, const DrivelineParams& p) {
  constexpr float T = 1.0f / 128;
  const float rho = p.reduction;
  const float rpm = engine_speed * kRadPerSecToRpm;

  float E;
  float tau_t = 0;
  if (rho > 0) {
    float delta = wrap_angle(driveline_angle - rear_axle_angle);
    E = clutch_engagement(rpm, clutch, auto_clutch_rpms);
    float tau = p.stiffness * delta + clampf((engine_speed - rho * rear_axle_rate) * p.damping, -500, 500);
    // Engine braking goes through the lever alone: the automatic clutch only
    // keeps the engine from being dragged down under drive.
    if (tau < 0) E = clutch;
    tau = clampf(tau, -1000000, 1000000);
    float slip_limit = E * kQuarterPi;
    if (delta > slip_limit) driveline_angle = rear_axle_angle + slip_limit;
    if (delta < -slip_limit) driveline_angle = rear_axle_angle - slip_limit;
    tau_t = E * E * tau;
  }

  // A row without a usable gear leaves the engine free rather than dividing by
  // zero; so does a massless engine.
  if (p.inertia > 0) {
    float load = rho > 0 ? tau_t / rho : 0;
    float next = engine_speed + T * (engine_torque - load) / p.inertia;
    if (std::isfinite(next)) engine_speed = next;
  }
  if (rho > 0) {
    driveline_angle = wrap_angle(driveline_angle + T * engine_speed / rho);
  } else {
    driveline_angle = wrap_angle(rear_axle_angle);
  }
  return tau_t;
}

BrakeTorques brake_torques(const BrakeInputs& in) {
  BrakeTorques b;
  b.front = in.front_brake_torque * in.front_brake;
  if ((in.flags & kDriveFrontAntilock) && in.front_touch && in.front_slip > 2) b.front = 0;
  if ((in.flags & kDriveNoFrontBrakeLifted) && in.front_touch && !in.rear_touch) b.front = 0;
  b.rear = in.rear_brake_torque * in.rear_brake;
  if ((in.flags & kDriveRearAntilock) && in.rear_touch && in.rear_slip > 2) b.rear = 0;
  return b;
}

float drivetrain_engine_torque(const DrivetrainState& s, const DrivetrainInputs& in, const BikeModel& row) {
  float T = engine_curve_torque(row.closed_throttle_torque, row.open_throttle_torque,
                                s.engine_speed * kRadPerSecToRpm, in.throttle);
  if (T > 0 &&
      wheelie_stop_active(in.brakes.flags, in.brakes.front_touch, in.brakes.rear_touch, in.pitch_rate)) {
    T = 0;
  }
  return T;
}

DrivetrainOutputs drivetrain_update(DrivetrainState& s, const DrivetrainInputs& in, const BikeModel& row) {
  DrivetrainOutputs out;
  if (auto_shift_due(in.brakes.flags, in.tic, in.swingarm_angle, in.brakes.rear_touch, in.brakes.rear_slip) &&
      s.gear >= 0 && s.gear < kGearCount) {
    float wheel_rpm =
        row.gear_ratios[s.gear] * row.primary_ratio * s.final_ratio * in.rear_axle_rate * kRadPerSecToRpm;
    s.gear = auto_shift_gear(s.gear, wheel_rpm, row);
  }
  out.engine_torque = drivetrain_engine_torque(s, in, row);
  out.transmitted = driveline_step(s.driveline_angle, s.engine_speed, in.rear_axle_angle, in.rear_axle_rate,
                                   out.engine_torque, in.clutch, in.auto_clutch_rpms,
                                   driveline_params(row, s.gear, s.final_ratio));
  out.brakes = brake_torques(in.brakes);
  return out;
}

void drivetrain_read(const DrivetrainBodies& b, DrivetrainInputs& in) {
  in.rear_axle_angle = static_cast<float>(dJointGetHingeAngle(b.rear_axle));
  in.rear_axle_rate = static_cast<float>(dJointGetHingeAngleRate(b.rear_axle));
  in.swingarm_angle = static_cast<float>(dJointGetHingeAngle(b.swingarm));
  const dReal* w = dBodyGetAngularVel(b.frame);
  dVector3 local;
  dBodyVectorFromWorld(b.frame, w[0], w[1], w[2], local);
  in.pitch_rate = static_cast<float>(local[0]);
}

DrivetrainOutputs drivetrain_apply(const DrivetrainBodies& b, DrivetrainState& s, DrivetrainInputs in,
                                   const BikeModel& row) {
  drivetrain_read(b, in);
  DrivetrainOutputs out = drivetrain_update(s, in, row);
  dBodyAddRelTorque(b.rear_wheel, -out.transmitted, 0, 0);
  dBodyAddRelTorque(b.frame, out.transmitted, 0, 0);
  dJointSetHingeParam(b.front_axle, dParamVel, 0);
  dJointSetHingeParam(b.front_axle, dParamFMax, out.brakes.front);
  dJointSetHingeParam(b.rear_axle, dParamVel, 0);
  dJointSetHingeParam(b.rear_axle, dParamFMax, out.brakes.rear);
  return out;
}

// ---- on a Rider ----

static_assert((kDriveStopWheelies | kDriveNoFrontBrakeLifted) == kFlagStopWheelies);
static_assert(kDriveFrontAntilock == kFlagFrontAntilock);
static_assert(kDriveRearAntilock == kFlagRearAntilock);
static_assert(kDriveAutoShift == kFlagAutoShift);

namespace {

DrivetrainState state_of(const Rider& r) {
  DrivetrainState s;
  s.gear = r.gear;
  s.last_shift = r.last_shift;
  s.driveline_angle = r.driveline_angle;
  s.engine_speed = r.engine_speed;
  s.final_ratio = r.final_ratio;
  return s;
}

// The rider-side inputs; the joint reads come from drivetrain_read.
DrivetrainInputs inputs_of(const Rider& r) {
  DrivetrainInputs in;
  in.throttle = r.throttle;
  in.clutch = r.clutch;
  in.auto_clutch_rpms = r.auto_clutch_rpms;
  in.brakes.front_brake = r.front_brake;
  in.brakes.rear_brake = r.rear_brake;
  in.brakes.front_brake_torque = r.front_brake_torque;
  in.brakes.rear_brake_torque = r.rear_brake_torque;
  in.brakes.flags = r.flags;
  in.brakes.front_touch = r.front_contact.depth > 0;
  in.brakes.rear_touch = r.rear_contact.depth > 0;
  in.brakes.front_slip = length(r.front_contact.slip_velocity);
  in.brakes.rear_slip = length(r.rear_contact.slip_velocity);
  in.tic = bike_clock().tic;
  return in;
}

DrivetrainBodies bodies_of(const Rider& r) {
  DrivetrainBodies b;
  b.frame = r.bodies[kBodyFrame];
  b.rear_wheel = r.bodies[kBodyRearWheel];
  b.front_axle = r.joints[kJointFrontAxle];
  b.rear_axle = r.joints[kJointRearAxle];
  b.swingarm = r.joints[kJointSwingarm];
  return b;
}

bool has_drivetrain(const DrivetrainBodies& b) {
  return b.frame && b.rear_wheel && b.front_axle && b.rear_axle && b.swingarm;
}

}  // namespace

void shift(Rider& r, int direction) {
  const BikeModel* row = bike_model_row(r.model);
  if (!row) return;
  if (direction < -1) direction = -1;
  if (direction > 1) direction = 1;
  shift_gear(r.gear, r.last_shift, direction, bike_crashed(r), row->gear_ratios);
}

float engine_torque(const Rider& r) {
  const BikeModel* row = bike_model_row(r.model);
  DrivetrainBodies b = bodies_of(r);
  if (!row || !has_drivetrain(b)) return 0;
  DrivetrainInputs in = inputs_of(r);
  drivetrain_read(b, in);
  return drivetrain_engine_torque(state_of(r), in, *row);
}

void drivetrain_step(Rider& r) {
  const BikeModel* row = bike_model_row(r.model);
  DrivetrainBodies b = bodies_of(r);
  if (!row || !has_drivetrain(b)) return;
  DrivetrainState s = state_of(r);
  // A gear outside the box (a damaged remote state) falls back to first.
  if (s.gear < 0 || s.gear >= kGearCount) s.gear = 0;
  drivetrain_apply(b, s, inputs_of(r), *row);
  r.gear = s.gear;
  r.driveline_angle = s.driveline_angle;
  r.engine_speed = s.engine_speed;
}

}  // namespace rv
