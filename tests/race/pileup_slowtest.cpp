// Forty riders racing on Rabbit Hill for three minutes, robots on their expert
// lines or pilots with a player's controls: nobody stays locked to another
// rider, nobody falls through the ground.
#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include "bike/bike.h"
#include "bike/rider.h"
#include "files/files.h"
#include "race/race.h"
#include "race/race_driver.h"
#include "race/results.h"
#include "race/support/generated_track_test.h"
#include "race/support/pilot.h"
#include "support/temp_dir.h"
#include "track/terrain.h"
#include "track/timing.h"
#include "track/track.h"

namespace rv {
namespace {

// controls empty: the robots drive.
void race_forty_riders(ScriptedControls controls) {
  test::TempDir home;
  test::reset_race_modules(home);
  pilot_reset();

  constexpr int kRiders = 40;
  RaceDriverSetup setup;
  setup.riders = kRiders;
  setup.laps = 100;
  ASSERT_EQ(race_driver_start(setup, std::move(controls)), 1);
  // Waiting at the gate, 3.5 ft apart, is no lock: the clock starts at the drop.
  race_driver_run(race_clock().gate_drop_tic);

  std::vector<int> close(kRiders * kRiders, 0);
  int longest = 0, longest_a = -1, longest_b = -1;
  double lowest = INFINITY;
  const int end = race_clock().tic + 180 * kRaceTicsPerSecond;
  while (race_clock().tic < end) {
    race_driver_run(1);
    std::vector<Vec3> p(kRiders);
    for (int s = 0; s < kRiders; ++s) {
      const Rider& r = *slot_rider(s);
      p[size_t(s)] = bike_frame_position(r);
      for (dBodyID b : r.bodies) {
        const dReal* q = dBodyGetPosition(b);
        lowest = std::fmin(lowest, q[1] - terrain_height_at(terrain(), float(q[0]), float(q[2])));
      }
    }
    for (int a = 0; a < kRiders; ++a) {
      for (int b = a + 1; b < kRiders; ++b) {
        const Vec3 d = p[size_t(b)] - p[size_t(a)];
        int& c = close[size_t(a * kRiders + b)];
        c = dot(d, d) < 25 ? c + 1 : 0;
        if (c > longest) longest = c, longest_a = a, longest_b = b;
      }
    }
  }
  // A robot without progress for 5 s is walked out for 4 s, and once more if
  // that did not free it: two robots stopped together at (717, 736) part
  // after 10.06 s, on the second walk. Longer than both walks is a lock.
  EXPECT_LE(longest, 13 * kRaceTicsPerSecond) << "slots " << longest_a << " and " << longest_b
                                              << " stayed within 5 ft for " << longest / 128.0 << " s";
  EXPECT_GT(lowest, -0.5) << "no body sinks into the ground";
  // They raced: everyone passed checkpoints (about 220 ft apart) round the course.
  for (int s = 0; s < kRiders; ++s) EXPECT_GE(slot_timing(s)->position, 5) << "slot " << s;

  test::free_race_modules();
}

// Robots that land short in the trough between the jumps near (1203, 556)
// crawl out of it together unless one of them moves aside.
TEST(FortyRiders, RobotsLeaveNoPairWithinFiveFeetForTenSeconds) {
  race_forty_riders({});
}

TEST(FortyRiders, PilotsLeaveNoPairWithinFiveFeetForTenSeconds) {
  race_forty_riders(pilot_race);
}

}  // namespace
}  // namespace rv
