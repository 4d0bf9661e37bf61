#include "race/race_driver.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "bike/physics.h"
#include "bike/rider.h"
#include "race/race.h"
#include "race/robot.h"
#include "track/track.h"

namespace rv {
namespace {

// The script as every driven slot's controller.
class ScriptController : public RiderController {
 public:
  ScriptedControls script;
  RiderControls decide(int tic, const Rider& r) override { return script(tic, r.slot, r); }
};

ScriptController g_controller;

}  // namespace

RiderControls ride_from_gate(int tic, int slot, const Rider&) {
  const bool waiting = tic < race_clock().gate_drop_tic;
  RiderControls c;
  c.front_brake = c.rear_brake = waiting ? 1.0f : 0.0f;
  c.clutch = waiting ? 0.0f : 1.0f;
  c.throttle = waiting ? 0.0f : 0.8f;
  c.dab = waiting ? 1.0f : 0.0f;
  c.steer = waiting ? 0.0f : 0.2f * std::sin(float(tic + 17 * slot) / 128.0f);
  return c;
}

int race_driver_start(const RaceDriverSetup& setup, ScriptedControls controls) {
  if (track_count() == 0) scan_tracks();
  if (!physics_init()) return 0;
  g_controller.script = std::move(controls);
  race_select_track(setup.track);
  std::vector<int> set(kSlotCount, kCodeDemoRider);
  const int n = std::clamp(setup.riders, 1, kSlotCount);
  for (int s = 0; s < n; ++s) set[size_t(s)] = kCodeRobot;
  if (setup.player) set[0] = kCodePlayer;
  const RaceLineup lineup = lineup_from_codes(set.data());
  if (!reset_race(&lineup, false, setup.record_demo, setup.time_limit, setup.laps, setup.robot_skill))
    return 0;
  if (g_controller.script)
    for (int s = 0; s < n; ++s) race_set_controller(s, &g_controller);
  return 1;
}

void race_driver_run(int tics) {
  for (int i = 0; i < tics; ++i) race_tic();
}

void race_driver_stop() {
  robot_lines_shutdown();
  race_free_riders();
  unload_track();
  g_controller.script = nullptr;
}

}  // namespace rv
