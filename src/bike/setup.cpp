#include "bike/setup.h"

#include <cmath>

#include "files/settings.h"
#include "sys/clock.h"
#include "sys/messages.h"

namespace rv {

namespace {

struct ChangeKey {
  const char* key;
  char letter;
  double BikeSetupValues::*field;
  NumberSetting RiderSetup::*setting;
};

// The reported order and letters are fixed: peers and logs read them.
constexpr ChangeKey kChangeKeys[kSetupChangeCount] = {
    {"leveling", 'l', &BikeSetupValues::leveling, &RiderSetup::leveling},
    {"roll_damping", 'd', &BikeSetupValues::roll_damping, &RiderSetup::roll_damping},
    {"roll_limit_angle", 'a', &BikeSetupValues::roll_limit_angle, &RiderSetup::roll_limit_angle},
    {"roll_limit_factor", 'x', &BikeSetupValues::roll_limit_factor, &RiderSetup::roll_limit_factor},
    {"steering_damping", 'd', &BikeSetupValues::steering_damping, &RiderSetup::steering_damping},
    {"steering_strength", 's', &BikeSetupValues::steering_strength, &RiderSetup::steering_strength},
    {"max_steering_force", 'm', &BikeSetupValues::max_steering_force, &RiderSetup::max_steering_force},
    {"direct_steering", 'd', &BikeSetupValues::direct_steering, &RiderSetup::direct_steering},
    {"slow_damping_speed", 's', &BikeSetupValues::slow_damping_speed, &RiderSetup::slow_damping_speed},
    {"slow_damping_factor", 'x', &BikeSetupValues::slow_damping_factor, &RiderSetup::slow_damping_factor},
    {"land_damping_falloff", 'l', &BikeSetupValues::land_damping_falloff, &RiderSetup::land_damping_falloff},
    {"land_damping_factor", 'x', &BikeSetupValues::land_damping_factor, &RiderSetup::land_damping_factor},
    {"full_lock_speed", 'l', &BikeSetupValues::full_lock_speed, &RiderSetup::full_lock_speed},
    {"restricted_lock_speed", 's', &BikeSetupValues::restricted_lock_speed,
     &RiderSetup::restricted_lock_speed},
    {"restricted_lock", 'a', &BikeSetupValues::restricted_lock, &RiderSetup::restricted_lock},
    {"auto_clutch_rpms", 'c', &BikeSetupValues::auto_clutch_rpms, &RiderSetup::auto_clutch_rpms},
    {"brake_torque", 'f', &BikeSetupValues::brake_torque, &RiderSetup::brake_torque},
    {"rear_brake_torque", 'r', &BikeSetupValues::rear_brake_torque, &RiderSetup::rear_brake_torque},
    {"max_dab_speed", 'd', &BikeSetupValues::max_dab_speed, &RiderSetup::max_dab_speed},
    {"front_sprocket_adjustment", 'g', &BikeSetupValues::front_sprocket_adjustment,
     &RiderSetup::front_sprocket_adjustment},
    {"rear_sprocket_adjustment", 'g', &BikeSetupValues::rear_sprocket_adjustment,
     &RiderSetup::rear_sprocket_adjustment},
    {"fork_compression_adjustment", 'C', &BikeSetupValues::fork_compression_adjustment,
     &RiderSetup::fork_compression_adjustment},
    {"fork_slow_compression_adjustment", 'c', &BikeSetupValues::fork_slow_compression_adjustment,
     &RiderSetup::fork_slow_compression_adjustment},
    {"fork_rebound_adjustment", 'R', &BikeSetupValues::fork_rebound_adjustment,
     &RiderSetup::fork_rebound_adjustment},
    {"fork_slow_rebound_adjustment", 'r', &BikeSetupValues::fork_slow_rebound_adjustment,
     &RiderSetup::fork_slow_rebound_adjustment},
    {"fork_spring_rate_adjustment", 's', &BikeSetupValues::fork_spring_rate_adjustment,
     &RiderSetup::fork_spring_rate_adjustment},
    {"fork_preload_adjustment", 'p', &BikeSetupValues::fork_preload_adjustment,
     &RiderSetup::fork_preload_adjustment},
    {"fork_oil_level_adjustment", 'l', &BikeSetupValues::fork_oil_level_adjustment,
     &RiderSetup::fork_oil_level_adjustment},
    {"shock_compression_adjustment", 'C', &BikeSetupValues::shock_compression_adjustment,
     &RiderSetup::shock_compression_adjustment},
    {"shock_slow_compression_adjustment", 'c', &BikeSetupValues::shock_slow_compression_adjustment,
     &RiderSetup::shock_slow_compression_adjustment},
    {"shock_rebound_adjustment", 'R', &BikeSetupValues::shock_rebound_adjustment,
     &RiderSetup::shock_rebound_adjustment},
    {"shock_slow_rebound_adjustment", 'r', &BikeSetupValues::shock_slow_rebound_adjustment,
     &RiderSetup::shock_slow_rebound_adjustment},
    {"shock_spring_rate_adjustment", 's', &BikeSetupValues::shock_spring_rate_adjustment,
     &RiderSetup::shock_spring_rate_adjustment},
    {"shock_preload_adjustment", 'p', &BikeSetupValues::shock_preload_adjustment,
     &RiderSetup::shock_preload_adjustment},
    {"rider_yspring", 'y', &BikeSetupValues::rider_yspring, &RiderSetup::rider_yspring},
    {"rider_zspring", 'z', &BikeSetupValues::rider_zspring, &RiderSetup::rider_zspring},
    {"rider_ydamping", 'Y', &BikeSetupValues::rider_ydamping, &RiderSetup::rider_ydamping},
    {"rider_zdamping", 'Z', &BikeSetupValues::rider_zdamping, &RiderSetup::rider_zdamping},
    {"rider_mass_distribution", 'm', &BikeSetupValues::rider_mass_distribution,
     &RiderSetup::rider_mass_distribution},
};

BikeSetupValues g_values;
SetupChange g_changes[kSetupChangeCount];
SetupRefusal g_refusal;  // one for the program
bool g_bound = false;
bool g_no_arcade = false;  // the race server's word

// The table watches the live setup block unless a test bound it elsewhere.
void ensure_bound() {
  if (!g_bound) setup_changes_bind_settings();
}

int teeth(float row_teeth, float adjustment) {
  int n = int(std::floor(row_teeth + setup_clamp(adjustment, -2, 2)));
  return n < 3 ? 3 : n;
}

float lerp_slider(float lo, float hi, double slider) {
  float t = setup_clamp(float(slider * 0.01), 0, 1);
  return lo + t * (hi - lo);
}

}  // namespace

float sprocket_ratio(const BikeModel& row, float a, float b) {
  return float(teeth(row.rear_sprocket, b)) / float(teeth(row.front_sprocket, a));
}

int stop_wheelies_mode(int choice) {
  switch (choice) {
    case 1:
      return 3;
    case 2:
      return 2;
    default:
      return 0;
  }
}

bool setup_refusal_due(SetupRefusal& r, double now) {
  bool due = now - 10.0 < r.last;
  r.last = now;
  return due;
}

const char* setup_change_key(int i) {
  return i >= 0 && i < kSetupChangeCount ? kChangeKeys[i].key : "";
}
char setup_change_letter(int i) {
  return i >= 0 && i < kSetupChangeCount ? kChangeKeys[i].letter : 0;
}
double& setup_change_field(BikeSetupValues& v, int i) {
  return v.*(kChangeKeys[i].field);
}

SetupChange* setup_changes() {
  ensure_bound();
  return g_changes;
}

void setup_changes_bind(const BikeSetupValues& v) {
  for (int i = 0; i < kSetupChangeCount; ++i) {
    g_changes[i].letter = kChangeKeys[i].letter;
    g_changes[i].live = &(v.*(kChangeKeys[i].field));
  }
  g_bound = true;
  setup_changes_renew();
}

void setup_changes_bind_settings() {
  RiderSetup& live = settings().setup;
  for (int i = 0; i < kSetupChangeCount; ++i) {
    g_changes[i].letter = kChangeKeys[i].letter;
    g_changes[i].live = &(live.*(kChangeKeys[i].setting)).value;
  }
  g_bound = true;
  setup_changes_renew();
}

void setup_values_from(const RiderSetup& setup, BikeSetupValues& v) {
  for (int i = 0; i < kSetupChangeCount; ++i)
    v.*(kChangeKeys[i].field) = (setup.*(kChangeKeys[i].setting)).value;
  v.arcade = setup.arcade.selected;
  v.front_brake = setup.front_brake.selected;
  v.rear_brake = setup.rear_brake.selected;
  v.stop_wheelies = setup.stop_wheelies.selected;
  v.auto_shift = setup.auto_shift.selected;
  v.auto_dab = setup.auto_dab.selected;
  v.auto_align = setup.auto_align.selected;
  v.sticky_dab = setup.sticky_dab.selected;
  v.reverse_steering = setup.reverse_steering.selected;
}

void setup_changes_mark() {
  ensure_bound();
  for (SetupChange& c : g_changes)
    if (c.live && *c.live != c.snapshot) c.changed = 1;
}

void setup_changes_renew() {
  if (!g_bound) {
    setup_changes_bind_settings();  // binds, then comes back here
    return;
  }
  for (SetupChange& c : g_changes) {
    c.snapshot = c.live ? *c.live : 0;
    c.changed = 0;
  }
}

void setup_changes_letters(char out[kSetupChangeCount + 1]) {
  ensure_bound();
  int n = 0;
  for (const SetupChange& c : g_changes)
    if (c.changed) out[n++] = c.letter;
  out[n] = 0;
}

// lbf/ft (both legs) to kgf/mm; the fork read-out is per leg.
constexpr double kSpringToKgPerMm = 0.0014881639448175144;
constexpr double kForkSpringToKgPerMm = 0.0007440819724087572;
constexpr double kFeetToMm = 304.8;

float fork_spring_readout(const BikeModel& row, double slider) {
  return float(lerp_slider(row.fork_spring_min, row.fork_spring_max, slider) * kForkSpringToKgPerMm);
}
float fork_preload_readout(const BikeModel& row, double slider) {
  return float(lerp_slider(row.fork_preload_min, row.fork_preload_max, slider) * kFeetToMm);
}
float fork_oil_level_readout(const BikeModel& row, double slider) {
  return float(lerp_slider(row.fork_air_gap_min, row.fork_air_gap_max, slider) * kFeetToMm);
}
float shock_spring_readout(const BikeModel& row, double slider) {
  return float(lerp_slider(row.shock_spring_min, row.shock_spring_max, slider) * kSpringToKgPerMm);
}
float shock_preload_readout(const BikeModel& row, double slider) {
  return float(lerp_slider(row.shock_preload_min, row.shock_preload_max, slider) * kFeetToMm);
}
float front_sprocket_teeth(const BikeModel& row, double adjustment) {
  return float(row.front_sprocket + adjustment);
}
float rear_sprocket_teeth(const BikeModel& row, double adjustment) {
  return float(row.rear_sprocket + adjustment);
}

BikeSetupValues& bike_setup_values() {
  return g_values;
}

void setup_refused() {
  const double now = clock_seconds();
  if (setup_refusal_due(g_refusal, now)) show_message(kSetupRefusedMessage);
}

void set_setup_no_arcade(bool on) {
  g_no_arcade = on;
}

bool setup_no_arcade() {
  return g_no_arcade;
}

void setup_module_reset() {
  g_no_arcade = false;
  g_values = BikeSetupValues{};
  g_refusal = SetupRefusal{};
  setup_changes_bind_settings();
}

}  // namespace rv
