// Time Trial laps: the lap line starts a lap once, only a whole lap becomes
// the ghost of the fastest lap, and a faster one replaces it.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "bike/bike.h"
#include "bike/rider.h"
#include "demo/support/demo_fixture.h"
#include "track/terrain.h"
#include "track/timing.h"

namespace rv {
namespace {

int g_laps_handled = 0;
void (*g_demo_practice_lap)(bool) = nullptr;
void count_lap(bool keep) {
  ++g_laps_handled;
  g_demo_practice_lap(keep);
}

class PracticeTest : public test::DemoTest {
 protected:
  void SetUp() override {
    test::DemoTest::SetUp();
    RaceHooks hooks = race_hooks();
    g_demo_practice_lap = hooks.practice_lap;
    hooks.practice_lap = count_lap;
    race_set_hooks(hooks);
    g_laps_handled = 0;
    ASSERT_EQ(reset_race(nullptr, false, false, 0, 1000, 2), 1);
    ASSERT_TRUE(race_practice());
    ASSERT_TRUE(timing_gates().timing_on());
    F = timing_gates().first_lap_length;
    N = timing_gates().normal_lap_length;
  }

  // The player's front wheel a foot past the lap line's checkpoint, the bike
  // standing on the ground there.
  void onto_the_lap_line() {
    const TimingGates& g = timing_gates();
    const Checkpoint& c = g.checkpoints[size_t(checkpoint_at(g, F - 1))];
    Rider& r = *slot_rider(0);
    const dReal* w = dBodyGetPosition(r.bodies[kBodyFrontWheel]);
    const float len = std::hypot(c.direction.x, c.direction.z);
    const float x = c.centre.x + c.direction.x / len, z = c.centre.z + c.direction.z / len;
    const float dy =
        terrain_height_at(terrain(), x, z) - terrain_height_at(terrain(), float(w[0]), float(w[2]));
    bike_translate(r, x - float(w[0]), dy, z - float(w[2]));
  }

  // The run-up from the restart ridden up to the lap line, which the wheel
  // crosses in the next tic.
  void end_run_up() {
    RiderTiming& t = *slot_timing(0);
    ASSERT_EQ(t.position, F - 3);
    t.crossings.assign(size_t(F - 1), race_clock().tic);
    t.position = F - 1;
    onto_the_lap_line();
  }

  // A lap of lap_tics ridden up to the lap line, which the wheel crosses in
  // the next tic; skip leaves one checkpoint out.
  void ride_lap(int lap_tics, bool skip = false) {
    RiderTiming& t = *slot_timing(0);
    const int end = race_clock().tic + 1;
    set_timing_position(t, F - 1);
    t.crossings.assign(size_t(F + N - 1), -1);
    for (int p = F - 1; p < F + N - 1; ++p) t.crossings[size_t(p)] = end - lap_tics + (p - F + 1);
    if (skip) t.crossings[size_t(F + 1)] = -1;
    t.position = F + N - 1;
    onto_the_lap_line();
    race_tic();
  }

  std::string fastlap() const { return test::TempDir::read(home.file("rabbithill/fastlap.rvdemo")); }
  int last_lap() const {
    int last = 0, best = 0;
    race_practice_laps(&last, &best);
    return last;
  }
  int best_lap() const {
    int last = 0, best = 0;
    race_practice_laps(&last, &best);
    return best;
  }

  int F = 0, N = 0;
};

TEST_F(PracticeTest, TheLapLineStartsALapOnceWhileTheWheelIsStillOnIt) {
  end_run_up();
  const RiderTiming& t = *slot_timing(0);
  const int crossed = race_clock().tic + 1;
  for (int k = 0; k < 128; ++k) race_tic();
  EXPECT_EQ(g_laps_handled, 1);
  EXPECT_EQ(t.position, F);
  EXPECT_EQ(crossing_tic(t, F - 1), crossed);
  EXPECT_EQ(last_lap(), 0);  // a run-up is no lap
}

TEST_F(PracticeTest, OnlyAWholeLapBecomesTheGhostAndAFasterOneReplacesIt) {
  // The run-up ends: no fastest lap yet, so nobody to race.
  end_run_up();
  race_tic();
  EXPECT_EQ(g_laps_handled, 1);
  EXPECT_TRUE(fastlap().empty());
  EXPECT_EQ(slot_rider(1), nullptr);

  // A whole lap: kept, and its ghost rides from the lap line.
  ride_lap(12800);
  EXPECT_EQ(last_lap(), 12800);
  EXPECT_EQ(best_lap(), 12800);
  const std::string first = fastlap();
  ASSERT_EQ(first.rfind("RV06 1 ", 0), 0u);
  ASSERT_NE(slot_rider(1), nullptr);
  EXPECT_EQ(slot_kind(1), kSlotOutside);
  EXPECT_EQ(slot_timing(1)->position, F);
  EXPECT_EQ(demo_slot_of(0), 1);

  // A lap that missed a checkpoint times nothing and replaces nothing.
  ride_lap(9000, true);
  EXPECT_EQ(last_lap(), 0);
  EXPECT_EQ(best_lap(), 12800);
  EXPECT_EQ(fastlap(), first);
  EXPECT_NE(slot_rider(1), nullptr);

  // The ghost home first: the player's lap stays out of the fastest.
  set_timing_position(*slot_timing(1), F + N);
  ride_lap(12000);
  EXPECT_EQ(last_lap(), 12000);
  EXPECT_EQ(fastlap(), first);

  // Ahead of the ghost: the new fastest lap.
  ride_lap(11000);
  EXPECT_EQ(best_lap(), 11000);
  EXPECT_NE(fastlap(), first);
  EXPECT_EQ(fastlap().rfind("RV06 1 ", 0), 0u);
}

TEST_F(PracticeTest, TheFastestLapOfAnEarlierSessionIsRacedFromTheFirstLapLine) {
  end_run_up();
  race_tic();
  ride_lap(12800);
  ASSERT_FALSE(fastlap().empty());
  // Time Trial again: after the run-up its ghost rides from the lap line.
  ASSERT_EQ(reset_race(nullptr, false, false, 0, 1000, 2), 1);
  EXPECT_EQ(slot_rider(1), nullptr);
  end_run_up();
  race_tic();
  ASSERT_NE(slot_rider(1), nullptr);
  EXPECT_EQ(slot_kind(1), kSlotOutside);
}

}  // namespace
}  // namespace rv
