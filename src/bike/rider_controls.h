#pragma once
// Rider controls on a simulated bike: the control values of a tic onto the
// Rider, the rider body's springs, the steering torque (or the arcade
// steering), the stand-still aids and sit/dab. The laws are in
// bike/rider_model.h and bike/steering.h; this is the layer that reads the
// bodies and joints and makes forces, torques and one-step joints.
//
// bike_step runs this work at its places in the tic.
#include "bike/rider_model.h"
#include "bike/steering.h"
#include "common/vec.h"

namespace rv {

struct Rider;
struct Ground;

// The ground the steering and the aids look at (heights, grip under the front
// wheel, the sit/dab reach test). Null = none: full grip, no lock limits near
// the ground, nothing in reach.
void rider_controls_set_ground(const Ground* ground);
// The height of that ground under (x, z); 0 without one.
float rider_ground_height(float x, float z);
// That ground itself (null when none); the return after a crash stands the
// bike on it.
const Ground* rider_controls_ground();

// Module state back to start-up: ground, the sticky sit/dab latch.
void rider_controls_reset();
// Whether the local rider's sticky sit/dab is latched down.
bool sticky_dab_latched();

// The local rider's nine control values of a tic, with the setup's Reversed
// Steering and Sticky Sit/Dab.
void apply_controls(Rider& r, const ControlValues& values);
// A controller's decision for the tic: the inputs through the setters, then the
// shift (never while crashed).
void apply_rider_controls(Rider& r, const RiderControls& c);

// The pieces bike_step runs.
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
