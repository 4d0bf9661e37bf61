#pragma once
// Bike setup: the menu-scale setup values (mostly 0..100 sliders and choices)
// turned into the physical settings a bike carries, the settings a new bike
// starts with, the fixed settings of riders driven from outside, the change
// letters reported while riding, and the read-outs of the suspension page.
//
// The setters are templates over any record with the settings' field names, so
// that the Rider and the plain BikeSettings record share one definition of each
// clamp. Every setter clamps; a NaN argument stores the low end of the range,
// so no setup value can put a NaN into the physics.
#include <cmath>
#include <cstdint>

#include "bike/bike_model.h"
#include "bike/bike_settings.h"

namespace rv {

// Bits of the flags byte that the setup writes.
namespace setup_flag {
constexpr uint8_t kCreated = 0x01;  // set at creation, never changed
constexpr uint8_t kStopWheeliesShift = 1;
constexpr uint8_t kStopWheelies = 0x06;  // mode 0..3 in bits 1-2
constexpr uint8_t kFrontAntilock = 0x08;
constexpr uint8_t kRearAntilock = 0x10;
constexpr uint8_t kAutoShift = 0x20;
constexpr uint8_t kDabWhenStopped = 0x40;
constexpr uint8_t kRealign = 0x80;
}  // namespace setup_flag

constexpr double kDegreesToRadians = 0.017453292519943295;
constexpr double kMphToFeetPerSecond = 1.4666666666666666;
constexpr float kQuarterPi = 0.785398163f;
constexpr float kPiF = 3.14159265f;

// Clamp that sends a NaN to lo.
inline float setup_clamp(float v, float lo, float hi) {
  if (!(v >= lo)) return lo;  // also NaN
  return v > hi ? hi : v;
}

// ---- conversions of the setup values ----

// High-speed damping slider 0..100 -> multiplier 0.25..4 (1 at 50).
inline float setup_hs_multiplier(double v) {
  return float(std::exp2(0.04 * v - 2.0));
}
// Low-speed damping slider 0..100 -> offset multiplier -1..1 (0 at 50).
inline float setup_ls_multiplier(double v) {
  return float(0.02 * v - 1.0);
}
// Spring, preload and oil sliders 0..100 -> t 0..1.
inline float setup_lerp_t(double v) {
  return float(0.01 * v);
}

// Final drive ratio for sprocket adjustments a, b (each clamped to -2..2): the
// row's teeth plus the adjustment, floored, at least 3.
float sprocket_ratio(const BikeModel& row, float a, float b);

// ---- the physical settings ----

template <class S>
void set_roll_damping(S& s, float v) {
  s.roll_damping = setup_clamp(v, 0, 100);
}
template <class S>
void set_leveling(S& s, float v) {
  s.leveling = setup_clamp(v, 0, 100);
}
template <class S>
void set_roll_limit_factor(S& s, float v) {
  s.roll_limit_factor = setup_clamp(v, 0, 64);
}
template <class S>
void set_roll_limit_angle(S& s, float v) {
  s.roll_limit_angle = setup_clamp(v, 0, kPiF);
}
template <class S>
void set_steering_damping(S& s, float v) {
  s.steering_damping = setup_clamp(v, 0, 100);
}
template <class S>
void set_steering_strength(S& s, float v) {
  s.steering_strength = setup_clamp(v, 0, 100);
}
template <class S>
void set_max_steering_force(S& s, float v) {
  s.max_steering_force = setup_clamp(v, 0, 1000);
}
template <class S>
void set_direct_steering(S& s, float v) {
  s.direct_steering = setup_clamp(v, 0, 1);
}
template <class S>
void set_slow_damping_speed(S& s, float v) {
  s.slow_damping_speed = setup_clamp(v, 0, 100);
}
template <class S>
void set_slow_damping_factor(S& s, float v) {
  s.slow_damping_factor = setup_clamp(v, 1, 10);
}
template <class S>
void set_land_damping_falloff(S& s, float v) {
  s.land_damping_falloff = setup_clamp(v, 0, 0.5f);
}
template <class S>
void set_land_damping_factor(S& s, float v) {
  s.land_damping_factor = setup_clamp(v, 1, 3);
}
template <class S>
void set_full_lock_speed(S& s, float v) {
  s.full_lock_speed = setup_clamp(v, 1, 100);
}
template <class S>
void set_restricted_lock_speed(S& s, float v) {
  s.restricted_lock_speed = setup_clamp(v, 1, 100);
}
template <class S>
void set_restricted_lock(S& s, float v) {
  s.restricted_lock = setup_clamp(v, 0, kQuarterPi);
}
template <class S>
void set_auto_clutch_rpms(S& s, float v) {
  s.auto_clutch_rpms = setup_clamp(v, 0, 5000);
}
template <class S>
void set_front_brake_torque(S& s, float v) {
  s.front_brake_torque = setup_clamp(v, 0, 500);
}
template <class S>
void set_rear_brake_torque(S& s, float v) {
  s.rear_brake_torque = setup_clamp(v, 0, 500);
}
template <class S>
void set_max_dab_speed(S& s, float v) {
  s.max_dab_speed = setup_clamp(v, 7, 100);
}
template <class S>
void set_arcade(S& s, int v) {
  s.arcade = v ? 1 : 0;
}

template <class S>
void setup_set_flag(S& s, uint8_t bit, int on) {
  s.flags = uint8_t(on & 1 ? (s.flags | bit) : (s.flags & ~bit));
}
// Mode 0..3 (bit 1 stops drive torque, bit 2 the front brake); others clamp.
template <class S>
void set_stop_wheelies(S& s, int mode) {
  mode = mode < 0 ? 0 : mode > 3 ? 3 : mode;
  s.flags = uint8_t((s.flags & ~setup_flag::kStopWheelies) | (mode << setup_flag::kStopWheeliesShift));
}
template <class S>
void set_front_antilock(S& s, int v) {
  setup_set_flag(s, setup_flag::kFrontAntilock, v);
}
template <class S>
void set_rear_antilock(S& s, int v) {
  setup_set_flag(s, setup_flag::kRearAntilock, v);
}
template <class S>
void set_auto_shift(S& s, int v) {
  setup_set_flag(s, setup_flag::kAutoShift, v);
}
template <class S>
void set_auto_dab(S& s, int v) {
  setup_set_flag(s, setup_flag::kDabWhenStopped, v);
}
template <class S>
void set_auto_align(S& s, int v) {
  setup_set_flag(s, setup_flag::kRealign, v);
}

// The grouped setters read the record's bike model row; a record without a
// valid row keeps these settings unchanged.
template <class S>
void set_sprockets(S& s, float front_adjustment, float rear_adjustment) {
  const BikeModel* row = bike_model_row(s.model);
  if (row) s.final_ratio = sprocket_ratio(*row, front_adjustment, rear_adjustment);
}
// High-speed multipliers 0.25..4, low-speed -1..1, t 0..1.
template <class S>
void set_fork(S& s, float hs_comp, float ls_comp, float hs_reb, float ls_reb, float spring_t, float preload_t,
              float oil_t) {
  const BikeModel* row = bike_model_row(s.model);
  if (!row) return;
  s.fork_hs_comp = setup_clamp(hs_comp, 0.25f, 4) * row->fork_hs_compression;
  s.fork_ls_comp = setup_clamp(ls_comp, -1, 1) * row->fork_ls_compression;
  s.fork_hs_reb = setup_clamp(hs_reb, 0.25f, 4) * row->fork_hs_rebound;
  s.fork_ls_reb = setup_clamp(ls_reb, -1, 1) * row->fork_ls_rebound;
  auto lerp = [](float lo, float hi, float t) { return lo + setup_clamp(t, 0, 1) * (hi - lo); };
  s.fork_spring = lerp(row->fork_spring_min, row->fork_spring_max, spring_t);
  s.fork_preload = lerp(row->fork_preload_min, row->fork_preload_max, preload_t);
  s.fork_air_gap = lerp(row->fork_air_gap_min, row->fork_air_gap_max, oil_t);
}
template <class S>
void set_shock(S& s, float hs_comp, float ls_comp, float hs_reb, float ls_reb, float spring_t,
               float preload_t) {
  const BikeModel* row = bike_model_row(s.model);
  if (!row) return;
  s.shock_hs_comp = setup_clamp(hs_comp, 0.25f, 4) * row->shock_hs_compression;
  s.shock_ls_comp = setup_clamp(ls_comp, -1, 1) * row->shock_ls_compression;
  s.shock_hs_reb = setup_clamp(hs_reb, 0.25f, 4) * row->shock_hs_rebound;
  s.shock_ls_reb = setup_clamp(ls_reb, -1, 1) * row->shock_ls_rebound;
  auto lerp = [](float lo, float hi, float t) { return lo + setup_clamp(t, 0, 1) * (hi - lo); };
  s.shock_spring = lerp(row->shock_spring_min, row->shock_spring_max, spring_t);
  s.shock_preload = lerp(row->shock_preload_min, row->shock_preload_max, preload_t);
}
template <class S>
void set_rider_springs(S& s, float yspring, float zspring) {
  s.rider_yspring = setup_clamp(yspring, 0, 1);
  s.rider_zspring = setup_clamp(zspring, 0, 1);
}
template <class S>
void set_rider_damping(S& s, float ydamping, float zdamping) {
  s.rider_ydamping = setup_clamp(ydamping, 0, 1);
  s.rider_zdamping = setup_clamp(zdamping, 0, 1);
}
inline float mass_distribution_clamp(float d) {
  return setup_clamp(d, 0.33f, 0.5f);
}
// The plain record only stores the share; the Rider's own overload rebuilds
// the frame and rider body masses.
inline void set_mass_distribution(BikeSettings& s, float d) {
  s.rider_mass_share = mass_distribution_clamp(d);
}

// Creation defaults of every setting of a bike of s.model.
template <class S>
void setup_defaults(S& s) {
  set_sprockets(s, 0, 0);
  set_fork(s, 1, 0, 1, 0, 0.5f, 0.5f, 0);
  set_shock(s, 2, 0, 2, 1, 0.5f, 0.5f);
  set_rider_springs(s, 0.5f, 0.5f);
  set_rider_damping(s, 0.75f, 0.75f);
  set_roll_damping(s, 60);
  set_leveling(s, 20);
  set_roll_limit_factor(s, 10);
  set_roll_limit_angle(s, kQuarterPi);
  set_steering_damping(s, 45);
  set_steering_strength(s, 75);
  set_max_steering_force(s, 400);
  set_direct_steering(s, 1);
  set_slow_damping_speed(s, 0);
  set_slow_damping_factor(s, 1);
  set_land_damping_falloff(s, 0.25f);
  set_land_damping_factor(s, 2);
  set_full_lock_speed(s, 10);
  set_restricted_lock_speed(s, 50);
  set_restricted_lock(s, 0.08726646f);
  set_auto_clutch_rpms(s, 5000);
  set_front_brake_torque(s, 250);
  set_rear_brake_torque(s, 250);
  set_max_dab_speed(s, 30);
  s.flags = setup_flag::kCreated;
  set_stop_wheelies(s, 2);
  set_front_antilock(s, 1);
  set_auto_align(s, 1);
  set_arcade(s, 0);
}

// Riders whose motion comes from a server or a demo: steadier steering.
template <class S>
void setup_remote(S& s) {
  setup_defaults(s);
  set_roll_damping(s, 100);
  set_full_lock_speed(s, 5);
  set_restricted_lock_speed(s, 50);
  set_restricted_lock(s, 0.04363323f);
}

// ---- the setup values ----

// The setup block's values at menu scale (the settings module keeps the live
// ones). The 39 numbers are those of the change-letter table.
struct BikeSetupValues {
  double leveling = 20, roll_damping = 80, roll_limit_angle = 45, roll_limit_factor = 32;
  double steering_damping = 60, steering_strength = 75, max_steering_force = 400, direct_steering = 0.125;
  double slow_damping_speed = 40, slow_damping_factor = 2, land_damping_falloff = 0.25,
         land_damping_factor = 2;
  double full_lock_speed = 10, restricted_lock_speed = 50, restricted_lock = 1;
  double auto_clutch_rpms = 5000, brake_torque = 500, rear_brake_torque = 250, max_dab_speed = 60;
  double front_sprocket_adjustment = 0, rear_sprocket_adjustment = 0;
  double fork_compression_adjustment = 50, fork_slow_compression_adjustment = 50;
  double fork_rebound_adjustment = 50, fork_slow_rebound_adjustment = 50;
  double fork_spring_rate_adjustment = 50, fork_preload_adjustment = 50, fork_oil_level_adjustment = 50;
  double shock_compression_adjustment = 75, shock_slow_compression_adjustment = 50;
  double shock_rebound_adjustment = 75, shock_slow_rebound_adjustment = 50;
  double shock_spring_rate_adjustment = 50, shock_preload_adjustment = 50;
  double rider_yspring = 50, rider_zspring = 50, rider_ydamping = 50, rider_zdamping = 50;
  double rider_mass_distribution = 0.33;
  // Choice indexes: arcade, brakes and the aids are "No"/"Normal" 0, "Yes"/"Antilock" 1;
  // stop_wheelies "No" 0, "Yes" 1, "Front Only" 2.
  int arcade = 1, front_brake = 1, rear_brake = 0, stop_wheelies = 1;
  int auto_shift = 1, auto_dab = 1, auto_align = 1;
  // Read by the control mapping, never copied into a bike.
  int sticky_dab = 0, reverse_steering = 1;
};

// Stop-wheelies choice index -> mode: "No" 0, "Yes" 3, "Front Only" 2.
int stop_wheelies_mode(int choice);

// Converts the setup values and hands them to the setters in the apply order
// (mass distribution last). no_arcade forces arcade off.
template <class S>
void setup_apply_values(S& s, const BikeSetupValues& v, bool no_arcade) {
  set_leveling(s, float(v.leveling));
  set_roll_damping(s, float(v.roll_damping));
  set_roll_limit_angle(s, float(v.roll_limit_angle * kDegreesToRadians));
  set_roll_limit_factor(s, float(v.roll_limit_factor));
  set_steering_damping(s, float(v.steering_damping));
  set_steering_strength(s, float(v.steering_strength));
  set_max_steering_force(s, float(v.max_steering_force));
  set_arcade(s, no_arcade ? 0 : v.arcade);
  set_front_antilock(s, v.front_brake);
  set_rear_antilock(s, v.rear_brake);
  set_stop_wheelies(s, stop_wheelies_mode(v.stop_wheelies));
  set_auto_shift(s, v.auto_shift);
  set_auto_dab(s, v.auto_dab);
  set_auto_align(s, v.auto_align);
  set_direct_steering(s, float(v.direct_steering));
  set_slow_damping_speed(s, float(v.slow_damping_speed));
  set_slow_damping_factor(s, float(v.slow_damping_factor));
  set_land_damping_falloff(s, float(v.land_damping_falloff));
  set_land_damping_factor(s, float(v.land_damping_factor));
  set_full_lock_speed(s, float(v.full_lock_speed));
  set_restricted_lock_speed(s, float(v.restricted_lock_speed));
  set_restricted_lock(s, float(v.restricted_lock * kDegreesToRadians));
  set_auto_clutch_rpms(s, float(v.auto_clutch_rpms));
  set_front_brake_torque(s, float(v.brake_torque));
  set_rear_brake_torque(s, float(v.rear_brake_torque));
  set_max_dab_speed(s, float(v.max_dab_speed * kMphToFeetPerSecond));
  set_sprockets(s, float(v.front_sprocket_adjustment), float(v.rear_sprocket_adjustment));
  set_fork(s, setup_hs_multiplier(v.fork_compression_adjustment),
           setup_ls_multiplier(v.fork_slow_compression_adjustment),
           setup_hs_multiplier(v.fork_rebound_adjustment),
           setup_ls_multiplier(v.fork_slow_rebound_adjustment), setup_lerp_t(v.fork_spring_rate_adjustment),
           setup_lerp_t(v.fork_preload_adjustment), setup_lerp_t(v.fork_oil_level_adjustment));
  set_shock(s, setup_hs_multiplier(v.shock_compression_adjustment),
            setup_ls_multiplier(v.shock_slow_compression_adjustment),
            setup_hs_multiplier(v.shock_rebound_adjustment),
            setup_ls_multiplier(v.shock_slow_rebound_adjustment),
            setup_lerp_t(v.shock_spring_rate_adjustment), setup_lerp_t(v.shock_preload_adjustment));
  set_rider_springs(s, float(0.01 * v.rider_yspring), float(0.01 * v.rider_zspring));
  set_rider_damping(s, float(0.01 * v.rider_ydamping), float(0.01 * v.rider_zdamping));
  set_mass_distribution(s, float(v.rider_mass_distribution));
}

// ---- refusing a setup while the bike moves ----

// Bikes faster than this (ft/s) refuse a setup.
constexpr float kSetupMaxSpeed = 0.125f;
constexpr const char* kSetupRefusedMessage = "Settings not applied.  Mechanic can't keep up error.";

// The time of the previous refused attempt (app clock, seconds).
struct SetupRefusal {
  double last = -20;
};
// Records a refused attempt at `now`; true when the message is due (a refused
// attempt within 10 s of the previous one).
bool setup_refusal_due(SetupRefusal& r, double now);
// A refused attempt now (app clock): the program-wide record, and the message
// when it is due.
void setup_refused();

// ---- change letters ----

constexpr int kSetupChangeCount = 39;
struct SetupChange {
  double snapshot = 0;
  int changed = 0;
  char letter = 0;
  const double* live = nullptr;  // the live setup value
};
// Key name and letter of entry i (0..38), in the reported order.
const char* setup_change_key(int i);
char setup_change_letter(int i);
// Field of entry i in a setup values record.
double& setup_change_field(BikeSetupValues& v, int i);

// The program-wide table, bound by default to the live setup block of the
// settings (settings().setup).
SetupChange* setup_changes();
// Binds every entry to the same field of v and renews the snapshots (tests).
void setup_changes_bind(const BikeSetupValues& v);
// Binds every entry to the live setup block and renews the snapshots.
void setup_changes_bind_settings();
// Marks every entry whose live value differs from its snapshot.
void setup_changes_mark();
// Snapshots the live values and clears the marks (race reset; the periodic
// report after it has listed the marks).
void setup_changes_renew();
// The letters of the marked entries, in table order, into out (at most 39 + NUL).
void setup_changes_letters(char out[kSetupChangeCount + 1]);

// ---- read-outs of the suspension and gearing page ----
// Each takes the slider value 0..100 (t = 0.01 * slider, clamped to 0..1).

float fork_spring_readout(const BikeModel& row, double slider);       // kg/mm per leg, "%.3f kg/mm"
float fork_preload_readout(const BikeModel& row, double slider);      // mm, "%.2f mm"
float fork_oil_level_readout(const BikeModel& row, double slider);    // mm, "%.2f mm"
float shock_spring_readout(const BikeModel& row, double slider);      // kg/mm, "%.2f kg/mm"
float shock_preload_readout(const BikeModel& row, double slider);     // mm, "%.2f mm"
float front_sprocket_teeth(const BikeModel& row, double adjustment);  // not floored, "%.2f teeth"
float rear_sprocket_teeth(const BikeModel& row, double adjustment);

// The values the last apply used: copied from the live setup block at every
// apply.
BikeSetupValues& bike_setup_values();

struct RiderSetup;
// The setup block's values at menu scale.
void setup_values_from(const RiderSetup& setup, BikeSetupValues& values);

// The race server may forbid arcade physics: the player's setup then applies
// with arcade off whatever the settings say.
void set_setup_no_arcade(bool on);
bool setup_no_arcade();

// Module state back to start-up: refusal time, change table bound to the live
// setup block, the values record, hooks.
void setup_module_reset();

// ---- on a bike ----

struct Rider;

// Creation defaults (bike_create calls it once the bodies exist).
void bike_setup_defaults(Rider& r);
// Fixed settings of a rider whose state comes from a server or a demo.
void bike_setup_remote(Rider& r);
// Copies the current setup into the bike unless it moves faster than
// kSetupMaxSpeed (then shows the refusal message for a repeat within 10 s).
// 1 when applied, 0 when refused.
int bike_setup_apply(Rider& r);
// Clamps d to 0.33..0.5 and rebuilds the frame and rider body masses.
void set_mass_distribution(Rider& r, float d);

}  // namespace rv
