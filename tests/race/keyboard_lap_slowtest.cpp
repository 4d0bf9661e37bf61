// A newcomer rides a lap of Rabbit Hill on the keyboard with the setup a fresh
// home folder gives: on/off keys only, pressed 150 ms after the rider sees what
// calls for them. The course must be ridable that way: the lap finished, and no
// more than 10 s in all spent beyond the course's edge.
#include <gtest/gtest.h>

#include <cstdio>

#include "bike/bike.h"
#include "bike/rider.h"
#include "files/settings.h"
#include "race/race.h"
#include "race/race_driver.h"
#include "race/support/generated_track_test.h"
#include "race/support/key_pilot.h"

namespace rv {
namespace {

using KeyboardLap = test::GeneratedTrackTest;

RiderControls nobody(int, int, const Rider&) {
  return RiderControls();
}

TEST_F(KeyboardLap, ANewcomerOnKeysRidesALapOfRabbitHillOnTheCourse) {
  settings_reset();
  RaceDriverSetup setup;
  setup.player = true;
  setup.laps = 1;
  ASSERT_EQ(race_driver_start(setup, nobody), 1);
  const Rider& r = *slot_rider(0);
  // The default setup: arcade physics on, full stability.
  ASSERT_EQ(r.arcade, 1);
  ASSERT_FLOAT_EQ(r.roll_damping, 80);

  constexpr int kReactionTics = 150 * kRaceTicsPerSecond / 1000;  // 19 tics
  test::KeyPilot pilot(kReactionTics);
  const int drop = race_clock().gate_drop_tic;
  const int limit = drop + 240 * kRaceTicsPerSecond;
  while (race_clock().tic < limit && !slot_timing(0)->finished) {
    race_player_controls(0, pilot.drive(race_clock().tic, r));
    // Stuck for a while (lying over, or against a jump's face): what a player
    // does then is press the reset key.
    if (pilot.wants_reset(race_clock().tic)) race_reset_to_track(0);
    race_driver_run(1);
    if (race_clock().tic > drop) pilot.observe(r);
  }
  const double lap = double(race_clock().tic - drop) / kRaceTicsPerSecond;
  std::printf("lap %.1f s, top speed %.0f mph, %d resets, %.1f s off the course in %zu rides off it\n", lap,
              pilot.top_mph(), race_reset_count(0), pilot.seconds_off(), pilot.excursions().size());
  for (const test::KeyPilot::Excursion& e : pilot.excursions())
    std::printf(
        "  at %4.0f ft of the lap (%s): %.1f s off, up to %.1f ft beyond the edge, left it at %.0f mph\n",
        e.along, e.feature.c_str(), e.seconds, e.farthest, e.mph);
  EXPECT_TRUE(slot_timing(0)->finished)
      << "rode " << pilot.progress() << " ft of a " << pilot.course().centre.size() << " ft lap";
  EXPECT_LE(pilot.seconds_off(), 10.0);
  EXPECT_LE(race_reset_count(0), 1);
}

}  // namespace
}  // namespace rv
