#pragma once
// Fork and rear shock. Neither is an ODE spring: the fork slider and the
// swingarm pivot hinge only carry travel stops, and every tic the program
// computes the spring and damper force and hands it to that joint's motor.
//
// The laws are plain functions over plain values; the ODE side only reads the
// joint position and rate and sets the motor.
//
// Signs: fork position x is 0 at full extension and -travel at full
// compression; the swingarm angle likewise runs from 0 down to -travel.
// Velocities and forces are positive towards extension.
#include <ode/ode.h>

#include "bike/bike_model.h"

namespace rv {

struct Rider;

// Damper of either end. The high-speed coefficients scale with velocity; the
// low-speed offsets shift that force by a constant, but the result stays within
// one eighth to eight times the pure high-speed force (so it is 0 at rest).
struct DamperSettings {
  float hs_comp = 0;  // lbf·s/ft (fork) or at the shock shaft
  float hs_reb = 0;
  float ls_comp = 0;  // lbf
  float ls_reb = 0;
};

// The per-rider fork settings (set by the bike setup).
struct ForkSettings {
  DamperSettings damper;
  float spring = 0;   // lbf/ft, both legs
  float preload = 0;  // ft
  float air_gap = 0;  // air column length at full extension, ft
};

struct ShockSettings {
  DamperSettings damper;  // at the shock shaft
  float spring = 0;       // lbf/ft
  float preload = 0;      // ft
};

// Rising-rate linkage: shock stroke as a two-piece cubic Hermite curve of the
// normalised swingarm travel, joined at `knot`.
struct LinkageCurve {
  float knot = 0.75f;
  float knot_value = 0;
  float end_value = 0;
  float slope_start = 0;
  float slope_knot = 0;
  float slope_end = 0;
};
LinkageCurve linkage_curve_of(const BikeModel& row);

struct LinkagePoint {
  float stroke = 0;    // ft of shock shaft travel
  float leverage = 0;  // d stroke / d travel fraction
};
LinkagePoint linkage_eval(const LinkageCurve& curve, float travel_fraction);

// Damping force for velocity v (positive = extending); positive pushes towards
// extension.
float damper_force(float v, const DamperSettings& d);

// Force of the fork's air column at slider position x (<= 0): air compressed
// adiabatically from atmospheric pressure, both legs together.
float fork_air_force(float x, float fork_travel, float air_gap);

// Total fork force at slider position x and rate v, after the top-out ramp.
float fork_force(float x, float v, const ForkSettings& s, float fork_travel);

// Torque about the swingarm pivot at hinge angle theta and rate omega, after
// the top-out ramp.
float shock_torque(float theta, float omega, const ShockSettings& s, const LinkageCurve& curve,
                   float swingarm_travel);

// A joint motor command: the suspension pushes towards extension with at most
// the force, or, when the force is negative (rebound damping stronger than the
// springs), holds the joint still rather than pulling it in.
struct MotorCommand {
  float vel = 0;
  float fmax = 0;
};
MotorCommand suspension_motor(float force);

// HUD read-outs; the damping share uses the row's coefficients, not the
// rider's adjusted settings.
struct SuspensionReadout {
  float fork_travel = 0;  // fraction of travel used, 0..1
  float fork_velocity = 0;
  float fork_damping_share = 0;
  float shock_travel = 0;  // fraction of swingarm travel used, 0..1
  float shock_speed = 0;   // shaft speed
  float shock_damping_share = 0;
};
// Share of the low-speed offset in the damping force at velocity v.
float damping_share(float v, float hs_comp, float hs_reb, float ls_comp, float ls_reb);
SuspensionReadout suspension_readout(const BikeModel& row, float fork_x, float fork_v, float swingarm_theta,
                                     float swingarm_omega);

// ODE shells: read the joint, compute, set its motor; return the force or
// torque applied (signed as above).
float fork_apply(dJointID fork_slider, const ForkSettings& s, float fork_travel);
float shock_apply(dJointID swingarm_hinge, const ShockSettings& s, const LinkageCurve& curve,
                  float swingarm_travel);

// ---- on a Rider ----

ForkSettings rider_fork_settings(const Rider& r);
ShockSettings rider_shock_settings(const Rider& r);
// The bike step's fork force and shock force (fork first).
void bike_fork_force(Rider& r);
void bike_shock_force(Rider& r);
// Read-outs of the rider's fork and shock for the HUD graph.
SuspensionReadout bike_suspension_readout(const Rider& r);

}  // namespace rv
