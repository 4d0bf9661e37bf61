#include "race/race_driver.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "bike/bike_modules.h"
#include "bike/physics.h"
#include "bike/rider.h"
#include "race/race.h"
#include "track/track.h"

namespace rv {
namespace {

ScriptedControls g_controls;

void scripted(Rider& r) {
  if (g_controls) g_controls(race_clock().tic, r.slot, r);
}

}  // namespace

void ride_from_gate(int tic, int slot, Rider& r) {
  const bool waiting = tic < race_clock().gate_drop_tic;
  r.front_brake = r.rear_brake = waiting ? 1.0f : 0.0f;
  r.clutch = waiting ? 0.0f : 1.0f;
  r.throttle = waiting ? 0.0f : 0.8f;
  r.dab = waiting ? 1.0f : 0.0f;
  r.steer = waiting ? 0.0f : 0.2f * std::sin(float(tic + 17 * slot) / 128.0f);
}

int race_driver_start(const RaceDriverSetup& setup, ScriptedControls controls) {
  if (track_count() == 0) scan_tracks();
  if (!physics_init()) return 0;
  bike_install_modules();
  g_controls = std::move(controls);
  RaceHooks hooks = race_hooks();
  hooks.drive_robot = scripted;
  race_set_hooks(hooks);
  race_select_track(setup.track);
  std::vector<int> set(kSlotCount, kCodeDemoRider);
  const int n = std::clamp(setup.riders, 1, kSlotCount);
  for (int s = 0; s < n; ++s) set[size_t(s)] = kCodeRobot;
  if (setup.player) set[0] = kCodePlayer;
  return reset_race(set.data(), false, false, setup.time_limit, setup.laps, 0);
}

void race_driver_run(int tics) {
  for (int i = 0; i < tics; ++i) race_tic();
}

void race_driver_stop() {
  race_free_riders();
  unload_track();
  g_controls = nullptr;
  RaceHooks hooks = race_hooks();
  hooks.drive_robot = nullptr;
  race_set_hooks(hooks);
}

}  // namespace rv
