#pragma once
// Rider controls on a simulated bike: the control values of a tic onto the
// Rider, the rider body's springs, the steering torque (or the arcade
// steering), the stand-still aids and sit/dab. The laws are in
// bike/rider_model.h and bike/steering.h; this is the layer that reads the
// bodies and joints and makes forces, torques and one-step joints.
//
// The work runs inside bike_step through its hooks: rider_controls_install()
// puts it there (with the setup defaults for new bikes).
#include "bike/rider_model.h"
#include "bike/steering.h"
#include "common/vec.h"

namespace rv {

struct Rider;
struct Ground;

// What the aids need from outside the bike.
struct RiderControlHooks {
  // Timing and racing lines: the realign target of the rider (the point four
  // samples on along its line from the nearest one). False when the race has
  // no timing gates, the rider has passed none, its race is over or there is
  // no line. Null until the timing and robot modules install it: no realign.
  bool (*realign_target)(const Rider& r, Vec3* target) = nullptr;
  // Its per-rider search state, cleared by bike_reset.
  void (*realign_reset)(Rider& r) = nullptr;
  // Drivetrain: a shift command (+1, -1 or 0) of the controls. Null until the
  // drivetrain installs it: no shifting.
  void (*shift)(Rider& r, int direction) = nullptr;
};
RiderControlHooks& rider_control_hooks();

// The ground the steering and the aids look at (heights, grip under the front
// wheel, the sit/dab reach test). Null = none: full grip, no lock limits near
// the ground, nothing in reach.
void rider_controls_set_ground(const Ground* ground);

// Puts the rider work and the setup defaults into bike_hooks().
void rider_controls_install();
// Module state back to start-up: hooks, ground, the sticky sit/dab latch.
void rider_controls_reset();

// The local rider's nine control values of a tic, with the setup's Reversed
// Steering and Sticky Sit/Dab.
void apply_controls(Rider& r, const ControlValues& values);

// The pieces bike_step runs (installed as its hooks).
void rider_stand_still_aids(Rider& r);
void rider_springs(Rider& r);
void rider_steering(Rider& r);  // steering_torque or arcade_steering
void steering_torque(Rider& r);
void arcade_steering(Rider& r);
void rider_sit_dab(Rider& r);

// Torque t about the steering axis on the front wheel, -t on the frame.
void apply_steering_torque(Rider& r, float t);
// The front wheel's alignment angle.
float front_alignment_angle(const Rider& r);

// Whether a sphere touches the ground; no joint, no force.
bool ground_sphere_touch(const Ground* ground, Vec3 centre, float radius);

}  // namespace rv
