#pragma once
// Engine, clutch, gearbox and brakes.
//
// The engine is one rotating mass driven by a torque blended from the row's
// closed- and open-throttle curves. It reaches the rear wheel through a
// torsion spring and damper (the driveline) whose wind-up the clutch limits;
// the chain's reaction goes into the frame. Brakes are the axle hinge motors.
//
// Everything here is a plain function over plain values except the
// `drivetrain_apply` shell, which reads the joints and applies the torques.
#include <ode/ode.h>

#include <cstdint>

#include "bike/bike_model.h"

namespace rv {

struct Rider;

// Rider flag bits the drivetrain reads.
constexpr int kDriveStopWheelies = 1 << 1;        // no drive torque while wheelying
constexpr int kDriveNoFrontBrakeLifted = 1 << 2;  // no front brake with the rear lifted
constexpr int kDriveFrontAntilock = 1 << 3;
constexpr int kDriveRearAntilock = 1 << 4;
constexpr int kDriveAutoShift = 1 << 5;

constexpr int kGearCount = 6;
constexpr float kRadPerSecToRpm = 9.549296f;  // 60 / 2pi
// Automatic shifting looks at the gearbox every 32 tics (0.25 s).
constexpr int kAutoShiftPeriodTics = 32;

// Gear rule: one step in `direction`, kept in 0..5, then down past gears the
// bike does not have (ratio <= 0). First gear always exists.
int gear_select(int gear, int direction, const float gear_ratios[kGearCount]);

// Manual shift command. Only a change of command shifts, so holding the control
// changes one gear and releasing it (direction 0) re-arms it. The command is
// remembered even while crashed, so a control held through a crash does not
// shift on recovery; a crashed rider never changes gear.
void shift_gear(int& gear, float& last_shift, int direction, bool crashed,
                const float gear_ratios[kGearCount]);

// Crank torque from the two curves (one point per 500 rpm) mixed by throttle.
float engine_curve_torque(const float closed[kTorquePoints], const float open[kTorquePoints], float rpm,
                          float throttle);

// Stop-wheelies: only the rear touches and the nose is not falling.
bool wheelie_stop_active(int flags, bool front_touch, bool rear_touch, float pitch_rate);

// Clutch engagement: the lever's, except that the clutch lets go by itself as
// the engine slows from auto_clutch_rpms + 2000 down to auto_clutch_rpms.
float clutch_engagement(float rpm, float clutch, float auto_clutch_rpms);

// Whether the automatic shift looks at the gearbox this tic.
bool auto_shift_due(int flags, int64_t tic, float swingarm_angle, bool rear_touch, float rear_slip);
// The gear automatic shifting picks, given the rpm the engine would turn at
// with the clutch engaged.
int auto_shift_gear(int gear, float wheel_rpm, const BikeModel& row);

// Total reduction from crank to rear wheel.
float drive_reduction(const BikeModel& row, int gear, float final_ratio);

struct DrivelineParams {
  float reduction = 1;  // rho
  float stiffness = 0;  // lbf·ft/rad
  float damping = 0;
  float inertia = 1;  // slug·ft²
};
DrivelineParams driveline_params(const BikeModel& row, int gear, float final_ratio);

// One tic of driveline, clutch and engine speed. Updates driveline_angle and
// engine_speed; returns the torque passed to the rear wheel (positive drives
// forward).
float driveline_step(float& driveline_angle, float& engine_speed, float rear_axle_angle, float rear_axle_rate,
                     float engine_torque, float clutch, float auto_clutch_rpms, const DrivelineParams& p);

struct BrakeTorques {
  float front = 0;
  float rear = 0;
};
struct BrakeInputs {
  float front_brake = 0, rear_brake = 0;  // controls, 0..1
  float front_brake_torque = 0, rear_brake_torque = 0;
  int flags = 0;
  bool front_touch = false, rear_touch = false;
  float front_slip = 0, rear_slip = 0;  // tire sliding speed, ft/s
};
BrakeTorques brake_torques(const BrakeInputs& in);

// Drivetrain state kept in the Rider.
struct DrivetrainState {
  int gear = 0;
  float last_shift = 0;
  float driveline_angle = 0;
  float engine_speed = 0;  // crank, rad/s
  float final_ratio = 1;
};

// What one tic of the drivetrain reads from the rider and the world.
struct DrivetrainInputs {
  float throttle = 0;
  float clutch = 1;
  float auto_clutch_rpms = 5000;
  BrakeInputs brakes;         // also carries flags, contacts and slip speeds
  float rear_axle_angle = 0;  // phi, rear wheel relative to the swingarm
  float rear_axle_rate = 0;   // phi', positive rolling forward
  float swingarm_angle = 0;
  float pitch_rate = 0;  // frame x angular velocity in frame coordinates, + nose up
  int64_t tic = 0;
};

struct DrivetrainOutputs {
  float engine_torque = 0;  // at the crank, after the wheelie stop
  float transmitted = 0;    // into the rear wheel
  BrakeTorques brakes;
};

// Engine torque at the crank from the state and inputs, after the wheelie stop.
float drivetrain_engine_torque(const DrivetrainState& s, const DrivetrainInputs& in, const BikeModel& row);

// Automatic shifting, driveline and engine speed, then brakes.
DrivetrainOutputs drivetrain_update(DrivetrainState& s, const DrivetrainInputs& in, const BikeModel& row);

// ODE shell. Fills the joint-read fields of `in` (axle angle and rate,
// swingarm angle, pitch rate), runs drivetrain_update, then applies the chain
// torque to the rear wheel and its reaction to the frame, and the brakes as the
// axle hinge motors.
struct DrivetrainBodies {
  dBodyID frame = nullptr;
  dBodyID rear_wheel = nullptr;
  dJointID front_axle = nullptr;  // hinge, lower fork -> front wheel
  dJointID rear_axle = nullptr;   // hinge, swingarm -> rear wheel
  dJointID swingarm = nullptr;    // hinge, swingarm -> frame
};
void drivetrain_read(const DrivetrainBodies& b, DrivetrainInputs& in);
DrivetrainOutputs drivetrain_apply(const DrivetrainBodies& b, DrivetrainState& s, DrivetrainInputs in,
                                   const BikeModel& row);

// ---- on a Rider ----

// Manual shift command (-1, 0 or +1) from the controls or a robot.
void shift(Rider& r, int direction);
// Crank torque of the rider's engine now, lbf·ft, after the wheelie stop.
float engine_torque(const Rider& r);
// Automatic shifting, driveline, engine speed and brakes for one tic.
void drivetrain_step(Rider& r);

}  // namespace rv
