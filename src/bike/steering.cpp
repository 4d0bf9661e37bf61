#include "bike/steering.h"

#include <algorithm>
#include <cmath>

namespace rv {

namespace {

float clampf(float v, float lo, float hi) {
  if (!(v >= lo)) return lo;  // also NaN
  return v > hi ? hi : v;
}

}  // namespace

float steering_lock_angle(const SteeringSettings& s, float wheel_speed, float front_mu) {
  float full = std::max(1.0f, s.full_lock_speed);
  float v = std::max(1.0f, wheel_speed);
  float v2 = std::max(full + 1, s.restricted_lock_speed);
  float b = clampf((1 / v - 1 / v2) / (1 / full - 1 / v2), 0, 1);
  float mu = std::max(0.125f, front_mu);
  float restricted = std::min(kSteerQuarterPi, s.restricted_lock / mu);
  return restricted + (kSteerQuarterPi - restricted) * b;
}

TorqueLimits steering_torque_limits(const SteeringSettings& s, float lock, float wheel_speed,
                                    float wheel_height, float alignment) {
  TorqueLimits l{-s.max_steering_force, s.max_steering_force};
  if (wheel_speed > 1 && wheel_height < 0.5f) {
    float lk = lock + (kSteerQuarterPi - lock) * clampf(2 * wheel_height, 0, 1);
    float lambda = 1.125f * lk + 0.015f;  // lambda > lk, so both spans are nonzero
    if (alignment > lk) l.lo *= 1.25f * clampf((alignment - lambda) / (lk - lambda), 0, 1) - 0.25f;
    if (alignment < -lk) l.hi *= 1.25f * clampf((alignment + lambda) / (lambda - lk), 0, 1) - 0.25f;
  }
  return l;
}

float stability_torque(const SteeringSettings& s, const SteeringState& st, float& land_damping) {
  if (!st.front_touch || st.wheel_rate <= kSteerQuarterPi) {
    land_damping = s.land_damping_factor;
    return -50 * st.steer_angle;  // in the air the bars centre themselves
  }
  float tau = st.roll_rate * s.roll_damping * land_damping;
  if (land_damping > 1) {
    if (s.land_damping_falloff > 0)
      land_damping -= (s.land_damping_factor - 1) * kSteerTic / s.land_damping_falloff;
    else
      land_damping = 1;
    if (land_damping < 1) land_damping = 1;
  }
  float lev = st.roll * s.leveling;
  float speed = std::fabs(st.speed);
  if (speed < s.slow_damping_speed) {
    float k =
        s.slow_damping_factor + (1 - s.slow_damping_factor) * clampf(speed / s.slow_damping_speed, 0, 1);
    lev *= k;
    tau *= k;
  }
  float r = std::fabs(st.roll);
  // The roll rate carries the bike further over: damp harder beyond the limit.
  if ((st.roll_rate < 0) != (st.roll >= 0) && r > s.roll_limit_angle)
    tau *= 1 + (r - s.roll_limit_angle) * s.roll_limit_factor;
  return tau + lev;
}

float lean_steer_torque(const SteeringSettings& s, float steer, float roll, float roll_rate) {
  float e = 2.5f * (-steer * s.roll_limit_angle - roll);
  bool opposite = (e < 0 && 0 <= roll) || (roll < 0 && 0 <= e);
  float g = opposite ? 9.817477f : 3.926991f;
  e = clampf(e, -g, g);
  float dd = clampf(e - roll_rate, -0.125f, 0.125f);
  float u = clampf(4 * (roll_rate - (e - dd)), -1, 1);
  return s.steering_strength * u;
}

float bump_clamp(float torque, float bump_timer) {
  if (!(bump_timer > 0)) return torque;
  float lim = 200 * clampf((64 - bump_timer) / 64, 0, 1);
  return clampf(torque, -lim, lim);
}

float front_slide_measure(float lock, float wheel_speed, float alignment, float steer_angle, float roll) {
  float a0 = clampf((wheel_speed - 5) / 10, 0, 1);
  float lo = 0.25f * a0 * lock;
  float hi = (0.625f * a0 + 0.125f) * lock;
  float x = roll >= 0 ? -alignment : alignment;
  float span = hi - lo;
  float a;
  // With no lock at all the ramp has no width: any alignment past it counts in full.
  if (span > 1e-6f)
    a = clampf((x - lo) / span, 0, 1);
  else
    a = x > lo ? 1.0f : 0.0f;
  const float kTwelfthPi = 0.261799388f, kTwelveOverPi = 3.81971863f;
  float b = roll >= 0 ? clampf((steer_angle - kTwelfthPi) * kTwelveOverPi, 0, 1)
                      : clampf((steer_angle + kTwelfthPi) * -kTwelveOverPi, 0, 1);
  return std::max(a, b);
}

SteeringOutput steering_torque_law(const SteeringSettings& s, const SteeringState& st, float& land_damping) {
  SteeringOutput out;
  float d = s.steering_strength * st.steer * s.direct_steering;
  float lock = steering_lock_angle(s, st.wheel_speed, st.front_mu);
  TorqueLimits lim = steering_torque_limits(s, lock, st.wheel_speed, st.wheel_height, st.alignment);
  float tau = stability_torque(s, st, land_damping);
  if (s.direct_steering < 1) {
    float lean = lean_steer_torque(s, st.steer, st.roll, st.roll_rate);
    d = (d - lean) * s.direct_steering + lean;
  }
  tau = bump_clamp(tau, st.bump_timer);
  float t = 1.5f * (d + tau);
  t = std::min(std::max(t, lim.lo), lim.hi);
  out.torque = std::isfinite(t) ? t : 0.0f;
  out.front_slide = front_slide_measure(lock, st.wheel_speed, st.alignment, st.steer_angle, st.roll);
  return out;
}

float front_alignment_angle(Vec3 axis, Vec3 u) {
  float y = u.x;
  float f = u.y * -axis.z + u.z * axis.y;
  if (f * f + y * y <= 1) return 0;
  return -std::atan2(y, -f);
}

float steer_pd(float target, float steer_angle, float steer_rate) {
  const float kBand = 1.0f / 32, kRateBand = 1.0f / 2400;
  float c = clampf(target - steer_angle, -0.25f, 0.25f);
  c = c > kBand ? c - kBand : c < -kBand ? c + kBand : 0;
  float d = 8 * c - steer_rate;
  d = d > kRateBand ? d - kRateBand : d < -kRateBand ? d + kRateBand : 0;
  return clampf(0.5f * d, -2.0f / 3, 2.0f / 3);
}

float arcade_lean_rate(float roll_damping, float steer, float roll) {
  float k = clampf((roll_damping - 40) * 0.025f, 0, 1);
  float e = roll + steer * kSteerQuarterPi;
  float rate = (1.5f - 0.5f * k) * 16 * std::min(std::fabs(e), 1.0f / 16);
  return -steer * kSteerQuarterPi <= roll ? -rate : rate;
}

}  // namespace rv
