#pragma once
// Steering laws: the torque about the steering axis from the steer input and
// the bike's lean (direct torque or the lean-steering controller), the lock
// angle, the stability torque (roll damping, leveling, slow and landing
// damping, the roll limit), the clamp after a bump, the front-slide measure,
// the front wheel's alignment angle and the arcade steering's helpers.
// Plain functions over plain values; the bodies are read and pushed elsewhere.
#include "common/vec.h"

namespace rv {

constexpr float kSteerQuarterPi = 0.785398163f;
constexpr float kSteerTic = 1.0f / 128.0f;

// The rider settings the steering reads.
struct SteeringSettings {
  float roll_damping = 60, leveling = 20, roll_limit_factor = 10, roll_limit_angle = kSteerQuarterPi;
  float steering_strength = 75, max_steering_force = 400, direct_steering = 1;
  float slow_damping_speed = 0, slow_damping_factor = 1;
  float land_damping_falloff = 0.25f, land_damping_factor = 2;
  float full_lock_speed = 10, restricted_lock_speed = 50, restricted_lock = 0.08726646f;
};

// What the steering reads from the bike in one tic.
struct SteeringState {
  float steer = 0;         // s, -1..1
  float wheel_speed = 0;   // v_w: front tyre's rolling speed, ft/s
  float wheel_rate = 0;    // front axle hinge rate, rad/s
  float roll = 0;          // frame roll angle r
  float roll_rate = 0;     // frame angular velocity z, frame coordinates
  float steer_angle = 0;   // steering hinge angle
  float alignment = 0;     // front wheel alignment angle
  float speed = 0;         // frame speed, ft/s
  float front_mu = 1;      // first friction coefficient under the front wheel
  float wheel_height = 1;  // front tyre's lowest point above the ground, ft
  bool front_touch = false;
  float bump_timer = 0;
};

struct SteeringOutput {
  float torque = 0;       // about the steering axis
  float front_slide = 0;  // 0..1
};

// Lock angle L: full lock (π/4) up to the full-lock speed, shrinking towards the
// restricted lock with wheel speed; less grip allows more lock.
float steering_lock_angle(const SteeringSettings& s, float wheel_speed, float front_mu);

// Torque limits (F-, F+) near the ground: steering past the lock the way the
// wheel would have to turn to follow its path is refused, down to a small push back.
struct TorqueLimits {
  float lo, hi;
};
TorqueLimits steering_torque_limits(const SteeringSettings& s, float lock, float wheel_speed,
                                    float wheel_height, float alignment);

// Stability torque; land_damping (>= 1) is the landing multiplier, kept by the
// rider across tics and updated here.
float stability_torque(const SteeringSettings& s, const SteeringState& st, float& land_damping);

// The lean-steering controller's torque S for a steer input asking for a lean.
float lean_steer_torque(const SteeringSettings& s, float steer, float roll, float roll_rate);

// After a rider collision the stability torque is held back while the timer is
// above 64 and returns in full as it reaches 0.
float bump_clamp(float torque, float bump_timer);

// 0..1: how far the front wheel slides (its alignment beyond the lock, or the
// bars turned past 15 degrees), towards the side the bike leans. Finite for
// every lock angle, 0 included.
float front_slide_measure(float lock, float wheel_speed, float alignment, float steer_angle, float roll);

// The whole steering torque of a tic (normal physics).
SteeringOutput steering_torque_law(const SteeringSettings& s, const SteeringState& st, float& land_damping);

// Steering angle at which the front wheel would point along its own motion.
// axis = unit steering axis (frame coordinates), u = front wheel velocity in
// the upper fork's coordinates.
float front_alignment_angle(Vec3 axis, Vec3 u);

// Arcade: the steering controller towards a target steering angle.
float steer_pd(float target, float steer_angle, float steer_rate);
// Arcade: the lean motor's velocity rolling the bike towards -s·π/4.
float arcade_lean_rate(float roll_damping, float steer, float roll);

}  // namespace rv
