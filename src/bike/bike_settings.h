#pragma once
#include <cstdint>

namespace rv {

// The settings a bike carries: its model, gearing, suspension, rider springs and
// riding aids. The Rider is built on this record; on its own it computes and
// checks a setup without a bike.
struct BikeSettings {
  int model = -1;
  float final_ratio = 0;
  float fork_hs_comp = 0, fork_ls_comp = 0, fork_hs_reb = 0, fork_ls_reb = 0;
  float fork_spring = 0, fork_preload = 0, fork_air_gap = 0;
  float shock_hs_comp = 0, shock_ls_comp = 0, shock_hs_reb = 0, shock_ls_reb = 0;
  float shock_spring = 0, shock_preload = 0;
  float rider_yspring = 0, rider_ydamping = 0, rider_zspring = 0, rider_zdamping = 0;
  float roll_damping = 0, leveling = 0, roll_limit_factor = 0, roll_limit_angle = 0;
  float steering_damping = 0, steering_strength = 0, max_steering_force = 0, direct_steering = 0;
  float slow_damping_speed = 0, slow_damping_factor = 0;
  float land_damping_falloff = 0, land_damping_factor = 0;
  float full_lock_speed = 0, restricted_lock_speed = 0, restricted_lock = 0;
  float front_brake_torque = 0, rear_brake_torque = 0;
  float auto_clutch_rpms = 0, max_dab_speed = 0;
  float rider_mass_share = 1.0f / 3.0f;
  int arcade = 0;
  uint8_t flags = 0;
};

}  // namespace rv
