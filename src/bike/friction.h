#pragma once
// Tyre forces from the ground type: the slip laws and friction curve, tyre
// stiffness from depth, rolling resistance, the arcade grip scale, the roost
// budget and the tyre debug text. Plain functions over plain data.
#include <cstddef>
#include <cstdint>
#include <random>

#include "bike/torus.h"
#include "common/tic.h"

namespace rv {

// The tic, seconds.
// Slip speed that ends a friction curve.
constexpr float kFrictionEndSpeed = 1048576.0f;

// The tyre-related values of one ground type.
struct GroundFriction {
  int slip_function = 0;           // 0..2
  float friction_points[8][2] = {  // (coefficient, slip speed), ascending
      {1, 1},
      {1, kFrictionEndSpeed},
      {1, kFrictionEndSpeed},
      {1, kFrictionEndSpeed},
      {1, kFrictionEndSpeed},
      {1, kFrictionEndSpeed},
      {1, kFrictionEndSpeed},
      {1, kFrictionEndSpeed}};
  float roll_resist_points[8][3] = {  // (low, high, speed); speed 0 ends the list
      {5, 15, 1}};
};

// The wheel body's motion, for the slip law that ignores the wheel's spin.
struct WheelMotion {
  Vec3d position;
  Vec3d linear_velocity;
  Vec3d angular_velocity;
  Vec3d axle;  // unit, world
};

// The slip measure u of the ground type's slip law.
double slip_measure(int slip_function, Vec3d slip_velocity, const WheelMotion& wheel, Vec3d contact_pos);

// The friction curve at slip u (squared-speed interpolation for law 0).
double friction_mu(const GroundFriction& g, double u);

// Grip scale in arcade mode: full upright, down to 0.625 at 45 degrees of roll.
double arcade_friction_scale(double roll);

// Tyre compression fraction k = min(1, depth / tube radius).
double tire_compression(double depth, double tube_radius);

// Contact spring and damper of the tyre (lbf/ft, lbf·s/ft).
struct Stiffness {
  double kp = 0, kd = 0;
};
Stiffness tire_stiffness(double depth, double tube_radius);

// A spring and damper as a contact's error reduction and softness over one tic.
struct SoftContact {
  double erp = 0, cfm = 0;
};
SoftContact soft_contact(double kp, double kd);

// Friction direction 1 of a wheel contact: normal x slip, else normal x axle
// when the slip is (nearly) along the normal; false when neither exists.
bool wheel_friction_dir(Vec3d normal, Vec3d slip_velocity, Vec3d axle, Vec3d* dir);

// Rolling resistance: the force on the wheel body for its velocity, the
// contact normal and the tyre compression k.
Vec3d rolling_resistance_force(const GroundFriction& g, Vec3d velocity, Vec3d normal, double k);

// Roost particle budget from the roost frequency F and one 32-bit draw.
int roost_budget(int frequency, uint32_t draw);
// The same, drawing from the race generator (always exactly one draw).
int roost_budget_draw(int frequency, std::mt19937& rng);

// One wheel's values from erosion's per-wheel pass, for the debug text.
struct TireDebug {
  float speed = 0, slip = 0, fx = 0, fz = 0, pfx = 0, pfz = 0;
};
// "front:\n" + front block + "rear:\n" + rear block, cut to the buffer.
void tire_debug_text(char* buffer, size_t size, const TireDebug& front, const TireDebug& rear);

}  // namespace rv
