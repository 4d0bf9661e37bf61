#pragma once
// Tests that race on the generated data of the build's bin folder, with a
// temporary home: every module a race touches starts afresh and is emptied
// afterwards, so one test's track, riders or erosion never reach the next.
#include <gtest/gtest.h>

#include <string>

#include "bike/bike.h"
#include "files/files.h"
#include "race/race.h"
#include "race/race_driver.h"
#include "race/results.h"
#include "support/temp_dir.h"
#include "track/erosion.h"
#include "track/terrain.h"
#include "track/timing.h"
#include "track/track.h"

namespace rv::test {

// Points the game files at home and the generated data, and starts every
// module a race touches afresh.
inline void reset_race_modules(const TempDir& home) {
  set_base_folders({home.path(), std::string(RV_BINARY_DIR) + "/bin"});
  track_reset();
  terrain_module_reset();
  timing_reset();
  results_reset();
  race_module_reset();
  bike_module_reset();
  erosion_module_reset();
}

// Stops the race and empties what it loaded.
inline void free_race_modules() {
  race_driver_stop();
  race_module_reset();
  erosion_module_reset();
  unload_track();
  track_reset();
  terrain_module_reset();
  timing_reset();
  index_free();
}

class GeneratedTrackTest : public ::testing::Test {
 protected:
  void SetUp() override { reset_race_modules(home); }
  void TearDown() override { free_race_modules(); }
  TempDir home;
};

}  // namespace rv::test
