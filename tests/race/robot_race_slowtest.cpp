// Robots on the generated tracks: a scripted rider's lap on Rabbit Hill
// becomes lines through the race's own recorder and writer, and on every
// track twenty expert robots race three laps on the lines the data tool
// shipped.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "bike/bike.h"
#include "bike/rider.h"
#include "course.h"
#include "files/files.h"
#include "race/race.h"
#include "race/race_driver.h"
#include "race/results.h"
#include "race/robot.h"
#include "race/support/generated_track_test.h"
#include "robot_lines.h"
#include "support/temp_dir.h"
#include "track/terrain.h"
#include "track/timing.h"
#include "track/track.h"

namespace rv {
namespace {

using RobotsOnRabbitHill = test::GeneratedTrackTest;

TEST_F(RobotsOnRabbitHill, AScriptedLapBecomesLines) {
  const datagen::Course course = datagen::make_rabbithill();
  const datagen::PaceLevel pace = datagen::pace_levels()[1];
  LineFollower follower;
  auto ride = [&](int tic, int, const Rider& r) {
    if (follower.line.empty())
      follower.line = datagen::lane_line(course, bike_frame_position(r), 0, pace, 1.3 * course.lap_length);
    if (tic < race_clock().gate_drop_tic) {
      RiderControls held;
      held.front_brake = held.rear_brake = 1;
      held.dab = 1;
      return held;
    }
    return follow_line(r, follower, tic);
  };
  RaceDriverSetup setup;
  setup.robot_skill = 0;
  ASSERT_EQ(race_driver_start(setup, ride), 1);
  const TimingGates& g = timing_gates();
  const int segments = g.first_lap_real + g.normal_lap_real;
  // Start from no lines: an empty file of the home folder hides the shipped one.
  race_driver_stop();
  std::string empty = "ct03 " + std::to_string(segments) + "\n";
  for (int s = 0; s < segments; ++s) empty += "0\n";
  home.write("rabbithill/lines_novice", empty);
  RobotOptions o;
  o.learn = true;
  robots_set_options(o);
  ASSERT_EQ(race_driver_start(setup, ride), 1);
  ASSERT_EQ(robot_line_store().total_lines(), 0);
  // One lap and two checkpoints: lines for every segment of the first lap.
  const int goal = g.first_lap_length + 2;
  for (int t = 0; t < 200 * kTicsPerSecond && slot_timing(0)->position < goal; ++t) race_tic();
  ASSERT_GE(slot_timing(0)->position, goal);
  // Segments whose checkpoints the rider missed or where it fell have none.
  const LineStore& store = robot_line_store();
  int with_line = 0;
  for (int s = 0; s < g.first_lap_real; ++s) {
    ASSERT_LE(store.line_count(s), 1) << s;
    if (store.line_count(s) == 0) continue;
    ++with_line;
    const RobotLine& l = store.segments[size_t(s)][0];
    // Points a quarter of a second apart over two segments, the first of them
    // ending at the checkpoint between.
    EXPECT_NEAR(double(l.count()), l.time / 32.0, 2) << s;
    EXPECT_NEAR(double(l.split), l.first_time / 32.0, 1) << s;
    EXPECT_EQ(l.tests, 0);
  }
  EXPECT_GE(with_line, g.first_lap_real - 3);
  for (int s = g.first_lap_real; s < segments; ++s) EXPECT_EQ(store.line_count(s), 0) << s;
  // A robot drives the recorded lines from the gate, line after line.
  const int recorded = store.total_lines();
  race_driver_stop();
  const std::string file = home.file("rabbithill/lines_novice");
  ASSERT_FALSE(test::TempDir::read(file).empty());

  setup.riders = 1;
  robots_set_options(RobotOptions());
  ASSERT_EQ(race_driver_start(setup, nullptr), 1);
  EXPECT_EQ(robot_line_store().total_lines(), recorded);
  for (int t = 0; t < 160 * kTicsPerSecond && slot_timing(0)->position < g.first_lap_length; ++t) race_tic();
  EXPECT_EQ(slot_timing(0)->position, g.first_lap_length) << robot_describe(0);
  // It drove the lines to their ends: they carry its tests now.
  int tests = 0;
  for (int s = 0; s < segments; ++s) tests += robot_line_store().segments[size_t(s)][0].tests;
  EXPECT_GE(tests, with_line - 6);
}

// The fastest lap the shipped lines were recorded at: the quickest recorded
// first segment of every segment of the normal lap.
double recorded_lap_seconds(const LineStore& store) {
  double sum = 0;
  for (int s = store.first_real; s < store.segment_count(); ++s) {
    int best = 0;
    for (const RobotLine& l : store.segments[size_t(s)])
      if (!l.empty() && (best == 0 || l.first_time < best)) best = l.first_time;
    if (best == 0) return 0;
    sum += best;
  }
  return sum * double(kTic);
}

class RobotsRace : public test::GeneratedTrackTest, public ::testing::WithParamInterface<std::string> {};

TEST_P(RobotsRace, TwentyExpertsRaceThreeLaps) {
  constexpr int kRiders = 20, kLaps = 3;
  RaceDriverSetup setup;
  setup.track = GetParam();
  setup.riders = kRiders;
  setup.laps = kLaps;
  setup.robot_skill = 2;
  ASSERT_EQ(race_driver_start(setup, nullptr), 1);
  const LineStore& store = robot_line_store();
  const double recorded = recorded_lap_seconds(store);
  ASSERT_GT(recorded, 0) << "no shipped lines_expert for " << GetParam() << ": build the gamedata target";
  // The shipped lines join up into a plan round the normal lap, and on Rabbit
  // Hill round the first lap from the gate as well (on the new tracks the
  // robots still pick the first lap's lines segment by segment).
  const int planned_from = GetParam() == std::string("rabbithill") ? 0 : store.first_real;
  for (int s = planned_from; s < store.segment_count(); ++s)
    EXPECT_GE(store.plans[kPlanFast][size_t(s)], 0) << s;

  const int drop = race_clock().gate_drop_tic;
  std::vector<int> still(kRiders, 0), worst(kRiders, 0);
  for (int t = 0; t < drop + kLaps * 150 * kTicsPerSecond; ++t) {
    race_tic();
    bool all = true;
    for (int s = 0; s < kRiders; ++s) {
      const Rider& r = *slot_rider(s);
      if (slot_timing(s)->finished) continue;
      all = false;
      if (race_clock().tic < drop + 5 * kTicsPerSecond) continue;
      still[size_t(s)] = length(bike_frame_velocity(r)) < 3 ? still[size_t(s)] + 1 : 0;
      worst[size_t(s)] = std::max(worst[size_t(s)], still[size_t(s)]);
    }
    if (all) break;
  }
  int finished = 0;
  double best = 0;
  for (int s = 0; s < kRiders; ++s) {
    const RiderTiming& t = *slot_timing(s);
    finished += t.finished;
    for (int lap = 2; lap <= kLaps; ++lap) {
      const double l = lap_time(timing_gates(), t, lap, drop);
      if (l > 0 && (best == 0 || l < best)) best = l;
    }
    // On the new tracks a robot may still lose up to 20 s being walked out of
    // somewhere it got stuck (one does on Dune Hollow).
    EXPECT_LE(worst[size_t(s)], (planned_from == 0 ? 10 : 20) * kTicsPerSecond)
        << "slot " << s << " stood still too long; " << robot_describe(s);
  }
  EXPECT_GE(finished, 18);
  EXPECT_GT(best, 0);
  EXPECT_LE(best, 1.15 * recorded) << "best robot lap " << best << " s, recorded " << recorded << " s";
  std::printf("%s: %d of %d robots finished; best lap %.2f s; the lines allow %.2f s\n", GetParam().c_str(),
              finished, kRiders, best, recorded);
}

INSTANTIATE_TEST_SUITE_P(Tracks, RobotsRace, ::testing::Values("rabbithill", "dunehollow", "ridgeback"),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace rv
