#include "bike/suspension.h"

#include <cmath>

#include "bike/bike.h"
#include "bike/rider.h"

namespace rv {

namespace {

// clamp that never has undefined behaviour when the band is inverted (a
// negative coefficient from a bad row): the lower bound then wins.
float clampf(float v, float lo, float hi) {
  return std::fmax(lo, std::fmin(v, hi));
}

// Shared top-out ramp: nothing at full extension, full strength after 1/32 of
// the travel. Keeps the motor from pushing against the extension stop.
float top_out(float position, float travel) {
  if (!(travel > 0)) return 0;
  float s = position / (-travel / 32.0f);
  if (s < 0) return 0;
  return s < 1 ? s : 1;
}

}  // namespace

LinkageCurve linkage_curve_of(const BikeModel& row) {
  LinkageCurve c;
  c.knot = row.linkage_knot;
  c.knot_value = row.linkage_knot_value;
  c.end_value = row.linkage_end_value;
  c.slope_start = row.linkage_slope_start;
  c.slope_knot = row.linkage_slope_knot;
  c.slope_end = row.linkage_slope_end;
  return c;
}

LinkagePoint linkage_eval(const LinkageCurve& curve, float travel_fraction) {
  float k = curve.knot;
  float S = travel_fraction;
  float y0, y1, g0, g1, l, t;
  // A knot at 0 or 1 leaves one piece; an empty piece would divide by zero.
  if (S <= k && k > 0) {
    y0 = 0;
    y1 = curve.knot_value;
    g0 = curve.slope_start;
    g1 = curve.slope_knot;
    l = k;
    t = S / k;
  } else if (k < 1) {
    y0 = curve.knot_value;
    y1 = curve.end_value;
    g0 = curve.slope_knot;
    g1 = curve.slope_end;
    l = 1 - k;
    t = (S - k) / l;
  } else {
    return {curve.knot_value, curve.slope_knot};
  }
  float b0 = g0 * l;
  float b1 = g1 * l;
  float c2 = 3 * (y1 - y0) - 2 * b0 - b1;
  float c3 = 2 * (y0 - y1) + b0 + b1;
  LinkagePoint p;
  p.stroke = y0 + b0 * t + c2 * t * t + c3 * t * t * t;
  p.leverage = (b0 + 2 * c2 * t + 3 * c3 * t * t) / l;
  return p;
}

float damper_force(float v, const DamperSettings& d) {
  if (v >= 0) {
    float m = -v * d.hs_reb;
    return clampf(m - d.ls_reb, 8 * m, m / 8);
  }
  float m = -v * d.hs_comp;
  return clampf(m + d.ls_comp, m / 8, 8 * m);
}

float fork_air_force(float x, float fork_travel, float air_gap) {
  float L = fork_travel + air_gap;
  if (!(L > 0)) return 0;
  float p = clampf(-x, 0, fork_travel);
  // With no air column at all the pressure would be infinite at full
  // compression; keep the column at least 1/256 ft so the force stays finite.
  float column = std::fmax(L - p, 1.0f / 256.0f);
  // The exponent is the single-precision 1.4 on purpose.
  double ratio = static_cast<double>(L) / column;
  return static_cast<float>(82.4616928100586 * (std::pow(ratio, static_cast<double>(1.4f)) - 1.0));
}

float fork_force(float x, float v, const ForkSettings& s, float fork_travel) {
  float D = damper_force(v, s.damper);
  float A = fork_air_force(x, fork_travel, s.air_gap);
  float F = A + D + (s.preload - x) * s.spring;
  return F * top_out(x, fork_travel);
}

float shock_torque(float theta, float omega, const ShockSettings& s, const LinkageCurve& curve,
                   float swingarm_travel) {
  if (!(swingarm_travel > 0)) return 0;
  float S = clampf(-theta / swingarm_travel, 0, 1);
  LinkagePoint p = linkage_eval(curve, S);
  float u = omega * p.leverage;
  float D = damper_force(u, s.damper);
  float Q = ((p.stroke + s.preload) * s.spring + D) * p.leverage;
  return Q * top_out(theta, swingarm_travel);
}

MotorCommand suspension_motor(float force) {
  MotorCommand m;
  if (!std::isfinite(force)) return m;  // never hand ODE a NaN limit
  m.vel = force >= 0 ? 100.0f : 0.0f;
  m.fmax = std::fabs(force);
  return m;
}

float damping_share(float v, float hs_comp, float hs_reb, float ls_comp, float ls_reb) {
  float num, den;
  if (v >= 0) {
    num = ls_reb;
    den = v * hs_reb + ls_reb;
  } else {
    num = ls_comp;
    den = ls_comp + (-v) * hs_comp;
  }
  // At rest with no low-speed offset there is no damping to share.
  if (den == 0) return 0;
  return num / den;
}

SuspensionReadout suspension_readout(const BikeModel& row, float fork_x, float fork_v, float swingarm_theta,
                                     float swingarm_omega) {
  SuspensionReadout r;
  r.fork_travel = row.fork_travel > 0 ? -fork_x / row.fork_travel : 0;
  r.fork_velocity = fork_v;
  r.fork_damping_share = damping_share(fork_v, row.fork_hs_compression, row.fork_hs_rebound,
                                       row.fork_ls_compression, row.fork_ls_rebound);
  float S = row.swingarm_travel > 0 ? clampf(-swingarm_theta / row.swingarm_travel, 0, 1) : 0;
  LinkagePoint p = linkage_eval(linkage_curve_of(row), S);
  r.shock_travel = S;
  r.shock_speed = swingarm_omega * p.leverage;
  r.shock_damping_share = damping_share(r.shock_speed, row.shock_hs_compression, row.shock_hs_rebound,
                                        row.shock_ls_compression, row.shock_ls_rebound);
  return r;
}

float fork_apply(dJointID fork_slider, const ForkSettings& s, float fork_travel) {
  float x = static_cast<float>(dJointGetSliderPosition(fork_slider));
  float v = static_cast<float>(dJointGetSliderPositionRate(fork_slider));
  float F = fork_force(x, v, s, fork_travel);
  MotorCommand m = suspension_motor(F);
  dJointSetSliderParam(fork_slider, dParamVel, m.vel);
  dJointSetSliderParam(fork_slider, dParamFMax, m.fmax);
  return F;
}

float shock_apply(dJointID swingarm_hinge, const ShockSettings& s, const LinkageCurve& curve,
                  float swingarm_travel) {
  float theta = static_cast<float>(dJointGetHingeAngle(swingarm_hinge));
  float omega = static_cast<float>(dJointGetHingeAngleRate(swingarm_hinge));
  float Q = shock_torque(theta, omega, s, curve, swingarm_travel);
  MotorCommand m = suspension_motor(Q);
  dJointSetHingeParam(swingarm_hinge, dParamVel, m.vel);
  dJointSetHingeParam(swingarm_hinge, dParamFMax, m.fmax);
  return Q;
}

// ---- on a Rider ----

ForkSettings rider_fork_settings(const Rider& r) {
  ForkSettings s;
  s.damper = {r.fork_hs_comp, r.fork_hs_reb, r.fork_ls_comp, r.fork_ls_reb};
  s.spring = r.fork_spring;
  s.preload = r.fork_preload;
  s.air_gap = r.fork_air_gap;
  return s;
}

ShockSettings rider_shock_settings(const Rider& r) {
  ShockSettings s;
  s.damper = {r.shock_hs_comp, r.shock_hs_reb, r.shock_ls_comp, r.shock_ls_reb};
  s.spring = r.shock_spring;
  s.preload = r.shock_preload;
  return s;
}

void bike_fork_force(Rider& r) {
  const BikeModel* row = bike_model_row(r.model);
  dJointID slider = r.joints[kJointForkSlider];
  if (!row || !slider) return;
  fork_apply(slider, rider_fork_settings(r), row->fork_travel);
}

void bike_shock_force(Rider& r) {
  const BikeModel* row = bike_model_row(r.model);
  dJointID pivot = r.joints[kJointSwingarm];
  if (!row || !pivot) return;
  shock_apply(pivot, rider_shock_settings(r), linkage_curve_of(*row), row->swingarm_travel);
}

SuspensionReadout bike_suspension_readout(const Rider& r) {
  const BikeModel* row = bike_model_row(r.model);
  dJointID slider = r.joints[kJointForkSlider];
  dJointID pivot = r.joints[kJointSwingarm];
  if (!row || !slider || !pivot) return {};
  return suspension_readout(*row, float(dJointGetSliderPosition(slider)),
                            float(dJointGetSliderPositionRate(slider)), float(dJointGetHingeAngle(pivot)),
                            float(dJointGetHingeAngleRate(pivot)));
}

}  // namespace rv
