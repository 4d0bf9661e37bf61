#include "bike/friction.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

namespace rv {

double slip_measure(int slip_function, Vec3d slip_velocity, const WheelMotion& wheel, Vec3d contact_pos) {
  double slip = length(slip_velocity);
  if (slip_function != 2 || slip < 1.0 / 16) return slip;
  // Ground speed of the contact point without the wheel's spin about its axle.
  Vec3d w = wheel.angular_velocity;
  Vec3d w_perp = w - wheel.axle * dot(w, wheel.axle);
  Vec3d v = wheel.linear_velocity + cross(w_perp, contact_pos - wheel.position);
  double u = dot(v, slip_velocity * (1.0 / slip));
  return std::clamp(u, -slip, slip);
}

double friction_mu(const GroundFriction& g, double u) {
  const bool squared = g.slip_function == 0;
  if (!std::isfinite(u)) u = 0;
  auto key = [&](double speed) { return squared ? speed * speed : speed; };
  const double ku = key(u);
  int j = 0;
  for (; j < 8; ++j) {
    float sp = g.friction_points[j][1];
    if (sp == kFrictionEndSpeed || key(sp) > ku) break;
  }
  if (j == 0) return g.friction_points[0][0];
  if (j == 8 || g.friction_points[j][1] == kFrictionEndSpeed) return g.friction_points[j - 1][0];
  double lo = key(g.friction_points[j - 1][1]), hi = key(g.friction_points[j][1]);
  double c0 = g.friction_points[j - 1][0], c1 = g.friction_points[j][0];
  double f = hi > lo ? std::clamp((ku - lo) / (hi - lo), 0.0, 1.0) : 1.0;
  return c0 + (c1 - c0) * f;
}

double arcade_friction_scale(double roll) {
  return 1 - 0.375 * std::clamp(4 * std::fabs(roll) / std::numbers::pi, 0.0, 1.0);
}

double tire_compression(double depth, double tube_radius) {
  if (!(tube_radius > 0)) return depth > 0 ? 1.0 : 0.0;
  return std::clamp(depth / tube_radius, 0.0, 1.0);
}

Stiffness tire_stiffness(double depth, double tube_radius) {
  double k = tire_compression(depth, tube_radius);
  double k3 = k * k * k;
  return {1000 + 24000 * k3, 200 + 2300 * k3};
}

SoftContact soft_contact(double kp, double kd) {
  double d = kTic * kp + kd;
  return {kTic * kp / d, 1 / d};
}

bool wheel_friction_dir(Vec3d normal, Vec3d slip_velocity, Vec3d axle, Vec3d* dir) {
  Vec3d f = cross(normal, slip_velocity);
  if (dot(f, f) < 1.0 / 1024) f = cross(normal, axle);
  if (!(dot(f, f) > 0)) return false;
  *dir = normalized(f);
  return true;
}

Vec3d rolling_resistance_force(const GroundFriction& g, Vec3d velocity, Vec3d normal, double k) {
  Vec3d vt = velocity - normal * dot(velocity, normal);
  double s = length(vt);
  if (!std::isfinite(s)) return {};
  int j = 0;
  for (; j < 8; ++j) {
    float sp = g.roll_resist_points[j][2];
    if (sp == 0 || sp > s) break;
  }
  double low, high;
  if (j == 0) {
    low = g.roll_resist_points[0][0];
    high = g.roll_resist_points[0][1];
  } else if (j == 8 || g.roll_resist_points[j][2] == 0) {
    low = g.roll_resist_points[j - 1][0];
    high = g.roll_resist_points[j - 1][1];
  } else {
    const float* a = g.roll_resist_points[j - 1];
    const float* b = g.roll_resist_points[j];
    double f = b[2] > a[2] ? std::clamp((s - a[2]) / (double(b[2]) - a[2]), 0.0, 1.0) : 1.0;
    low = a[0] + (b[0] - a[0]) * f;
    high = a[1] + (b[1] - a[1]) * f;
  }
  // Below 1 ft/s the force fades with speed instead of flipping direction.
  if (s > 1) vt = vt * (1.0 / s);
  return vt * -(low + (high - low) * k);
}

int roost_budget(int frequency, uint32_t draw) {
  if (frequency <= 0) return 0;
  int n = frequency / 100;
  if (draw % 100u < uint32_t(frequency % 100)) ++n;
  return n;
}

int roost_budget_draw(int frequency, std::mt19937& rng) {
  uint32_t draw = uint32_t(rng());  // drawn on every call, also with no roost
  return roost_budget(frequency, draw);
}

void tire_debug_text(char* buffer, size_t size, const TireDebug& front, const TireDebug& rear) {
  if (!buffer || size == 0) return;
  // 0 - x rather than -x so a zero force prints "0.00", not "-0.00".
  auto block = [](const TireDebug& t, char* out, size_t n) {
    return std::snprintf(out, n, "speed=%.2f\nslip=%.2f\nfx=%.2f\nfz=%.2f\npfx=%.2f\npfz=%.2f\n", t.speed,
                         t.slip, 0.0f - t.fx, 0.0f - t.fz, 0.0f - t.pfx, 0.0f - t.pfz);
  };
  char f[256], r[256];
  block(front, f, sizeof f);
  block(rear, r, sizeof r);
  std::snprintf(buffer, size, "front:\n%srear:\n%s", f, r);
}

}  // namespace rv
