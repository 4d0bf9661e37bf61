// A rider point driven round each generated course is timed lap by lap
// through the track's own timing_gates file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "course.h"
#include "files/files.h"
#include "support/temp_dir.h"
#include "track/terrain.h"
#include "track/timing.h"
#include "track/track.h"

namespace rv {
namespace {

class TrackLaps : public ::testing::TestWithParam<std::string> {};

TEST_P(TrackLaps, DrivingTheCentreLineCompletesTimedLaps) {
  datagen::Course course;
  ASSERT_TRUE(datagen::make_course_by_key(GetParam(), &course));
  test::TempDir home;
  set_base_folders({home.path(), std::string(RV_BINARY_DIR) + "/bin"});
  track_reset();
  terrain_module_reset();
  timing_reset();
  ASSERT_EQ(scan_tracks(), 1);
  set_current_track(GetParam());
  ASSERT_EQ(load_track(), 1);

  const TimingGates& g = timing_gates();
  ASSERT_TRUE(g.timing_on());
  EXPECT_EQ(g.start_gates.size(), course.gates.size());
  EXPECT_EQ(g.checkpoint_count(), int(course.checkpoints.size()));
  const int F = g.first_lap_length, N = g.normal_lap_length;
  EXPECT_EQ(F, int(course.checkpoints.size()));
  EXPECT_EQ(N, F);
  const auto& centre = course.centre;
  // Start on the centre line level with the middle of the gate row.
  const auto& a = course.gates[course.gates.size() / 2 - 1];
  const auto& b = course.gates[course.gates.size() / 2];
  const double gx = (a.x + b.x) / 2, gz = (a.z + b.z) / 2;
  size_t start = 0;
  double best = 1e30;
  for (size_t i = 0; i < centre.size(); ++i) {
    double d = (centre[i].x - gx) * (centre[i].x - gx) + (centre[i].z - gz) * (centre[i].z - gz);
    if (d < best) best = d, start = i;
  }
  ASSERT_LT(best, 4.0);

  // Three laps at one foot a tic, a little short of the gate again.
  const int laps = 3;
  const int gate_drop = 0;
  RiderTiming rider;
  TimingClock clock{0, laps};
  const size_t steps = centre.size() * laps - 20;
  for (size_t k = 0; k < steps; ++k) {
    const auto& p = centre[(start + k) % centre.size()];
    clock.tic = static_cast<int>(k);
    update_timing(g, rider, Vec3{float(p.x), 0, float(p.z)}, clock, &rider);
  }
  EXPECT_EQ(rider.position, F + N * (laps - 1));
  EXPECT_EQ(laps_completed(g, rider.position), laps);
  EXPECT_TRUE(rider.finished);
  // Every checkpoint was seen, in order.
  ASSERT_EQ(rider.crossings.size(), size_t(rider.position));
  for (size_t i = 1; i < rider.crossings.size(); ++i)
    EXPECT_GT(rider.crossings[i], rider.crossings[i - 1]) << i;
  EXPECT_GE(rider.crossings[0], 0);
  // Later laps are a whole centre line long; the first runs from the gate.
  for (int lap = 2; lap <= laps; ++lap)
    EXPECT_NEAR(lap_time_tics(g, rider, lap, gate_drop), double(centre.size()), 2) << lap;
  EXPECT_GT(lap_time_tics(g, rider, 1, gate_drop), 0);
  EXPECT_LT(lap_time_tics(g, rider, 1, gate_drop), int(centre.size()));
  EXPECT_NE(best_lap(g, rider, gate_drop), 0);

  unload_track();
  track_reset();
  terrain_module_reset();
  timing_reset();
  index_free();
}

std::vector<std::string> track_keys() {
  std::vector<std::string> keys;
  for (const auto& p : datagen::course_plans()) keys.push_back(p.key);
  return keys;
}
INSTANTIATE_TEST_SUITE_P(Tracks, TrackLaps, ::testing::ValuesIn(track_keys()),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace rv
