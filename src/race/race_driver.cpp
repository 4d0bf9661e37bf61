#include "race/race_driver.h"

#include <algorithm>
#include <vector>

#include "bike/bike_modules.h"
#include "bike/physics.h"
#include "bike/rider.h"
#include "race/race.h"
#include "race/robot.h"
#include "track/track.h"

namespace rv {

int race_driver_start(const RaceDriverSetup& setup, ScriptedControls controls) {
  if (track_count() == 0) scan_tracks();
  if (!physics_init()) return 0;
  bike_install_modules();
  robot_clear_scripted_pilots();
  race_select_track(setup.track);
  std::vector<int> set(kSlotCount, kCodeDemoRider);
  const int n = std::clamp(setup.riders, 1, kSlotCount);
  for (int s = 0; s < n; ++s) set[size_t(s)] = kCodeRobot;
  if (setup.player) set[0] = kCodePlayer;
  for (int s = 0; s < n && controls; ++s) robot_set_scripted_pilot(s, controls);
  return reset_race(set.data(), false, false, setup.time_limit, setup.laps, setup.robot_skill);
}

void race_driver_run(int tics) {
  for (int i = 0; i < tics; ++i) race_tic();
}

void race_driver_stop() {
  race_free_riders();
  robot_lines_shutdown();
  robot_clear_scripted_pilots();
  unload_track();
}

}  // namespace rv
