#include "track/timing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace rv {
namespace {

constexpr float kPi = 3.14159265358979323846f;

// ---- Reading ----------------------------------------------------------------

const char* const kFiveCheckpoints =
    "checkpoints:\n"
    "10 [0 0 0] [1 0 0]\n"
    "10 [100 0 0] [1 0 0]\n"
    "10 [200 0 0] [1 0 0]\n"
    "10 [300 0 0] [1 0 0]\n"
    "10 [400 0 0] [1 0 0]\n";

TEST(TimingGatesRead, LapEntriesAreClampedNotRejected) {
  TimingGates g = parse_timing_gates(std::string(kFiveCheckpoints) +
                                     "firstlap: 0 1 2 -3 100007 12\n"
                                     "normallap: 1 2 3 250000\n");
  ASSERT_TRUE(g.timing_on());
  EXPECT_EQ(g.checkpoint_count(), 5);
  EXPECT_EQ(g.first_lap_length, 6);
  EXPECT_EQ(g.normal_lap_length, 4);
  EXPECT_EQ(g.sequence, (std::vector<int>{0, 1, 2, 0, 100004, 4, 1, 2, 3, 100004}));
  // Marked entries are timed but do not count as real gates.
  EXPECT_EQ(g.first_lap_real, 5);
  EXPECT_EQ(g.normal_lap_real, 3);
  EXPECT_EQ(checkpoint_at(g, 4), 4);
}

TEST(TimingGatesRead, TimingNeedsCheckpointsAndThreeRealEntriesInEachList) {
  struct Case {
    const char* name;
    std::string text;
  } cases[] = {
      {"two entries each", std::string(kFiveCheckpoints) + "firstlap: 0 1\nnormallap: 0 1\n"},
      {"first lap too short", std::string(kFiveCheckpoints) + "firstlap: 0 1\nnormallap: 0 1 2\n"},
      {"two real entries", std::string(kFiveCheckpoints) + "firstlap: 0 1 100002\nnormallap: 0 1 2\n"},
      {"no normal lap", std::string(kFiveCheckpoints) + "firstlap: 0 1 2\n"},
      {"no checkpoints", "firstlap: 0 1 2\nnormallap: 0 1 2\n"},
      {"empty", ""},
  };
  for (const Case& c : cases) {
    TimingGates g = parse_timing_gates("startinggate:\n[1 2 3] 0\n" + c.text);
    EXPECT_FALSE(g.timing_on()) << c.name;
    EXPECT_EQ(g.first_lap_length, 0) << c.name;
    EXPECT_EQ(g.normal_lap_length, 0) << c.name;
    EXPECT_TRUE(g.sequence.empty()) << c.name;
    // The starting gates stay either way.
    EXPECT_EQ(g.start_gates.size(), 1u) << c.name;
  }
}

TEST(TimingGatesRead, StartingGatesHeadingsAndStatueFiles) {
  TimingGates g = parse_timing_gates(
      "startinggate:\n"
      "[1 2 3] 4.0\n"
      "  [ 4 5 6 ] -4.0 gate.jm null gate.shp\n"
      "[7 8 9] 3.0 m.jm\n"
      "[1 1 1] nan\n"  // not a gate: ends the section
      "[2 2 2] 0\n");
  ASSERT_EQ(g.start_gates.size(), 3u);
  EXPECT_FLOAT_EQ(g.start_gates[0].heading, 4.0f - 2 * kPi);
  EXPECT_FLOAT_EQ(g.start_gates[1].heading, -4.0f + 2 * kPi);
  EXPECT_FLOAT_EQ(g.start_gates[2].heading, 3.0f);
  EXPECT_FLOAT_EQ(g.start_gates[1].position.z, 6);
  EXPECT_EQ(g.start_gates[0].model, "@startgate.jm");
  EXPECT_EQ(g.start_gates[0].texture, "@startgate.ppm");
  EXPECT_EQ(g.start_gates[0].shape, "@startgate.shp");
  EXPECT_EQ(g.start_gates[1].model, "gate.jm");
  EXPECT_EQ(g.start_gates[1].texture, "");
  EXPECT_EQ(g.start_gates[1].shape, "gate.shp");
  EXPECT_EQ(g.start_gates[2].model, "m.jm");
  EXPECT_EQ(g.start_gates[2].texture, "@startgate.ppm");
}

TEST(TimingGatesRead, SectionsAndLimits) {
  std::string text = "startinggate:\n";
  for (int i = 0; i < 170; ++i) text += "[" + std::to_string(i) + " 0 0] 0\n";
  text += "checkpoints:\n";
  for (int i = 0; i < 260; ++i) text += "5 [" + std::to_string(i) + " 0 0] [0 0 1]\n";
  TimingGates g = parse_timing_gates(text + "firstlap: 0 1 2\nnormallap: 0 1 2\n");
  EXPECT_EQ(g.start_gates.size(), 160u);
  // The 257th checkpoint is where the lap lists were expected: no timing.
  EXPECT_FALSE(g.timing_on());

  // A section word glued to what follows is not the section word.
  g = parse_timing_gates(std::string("startinggate:[1 2 3] 0\n") + kFiveCheckpoints +
                         "firstlap: 0 1 2\nnormallap: 0 1 2\n");
  EXPECT_TRUE(g.start_gates.empty());
  EXPECT_FALSE(g.timing_on());

  // Gates on the section word's line, the checkpoint list without gates.
  g = parse_timing_gates(
      "startinggate: [1 2 3] 0.5\n[4 5 6] 0\ncheckpoints: 3 [1 0 1] [0 0 1] 3 [2 0 2] [0 0 1]"
      " 3 [3 0 3] [0 0 1] firstlap: 0 1 2 normallap: 1 2 0");
  EXPECT_EQ(g.start_gates.size(), 2u);
  ASSERT_TRUE(g.timing_on());
  EXPECT_EQ(g.checkpoint_count(), 3);
  EXPECT_EQ(g.sequence, (std::vector<int>{0, 1, 2, 1, 2, 0}));
}

TEST(TimingGatesWrite, WritesWhatItReads) {
  const std::string text =
      "startinggate:\n"
      "[1.000000 2.000000 3.000000] 0.500000\n"
      "[4.000000 5.000000 6.000000] -1.000000 gate.jm null @startgate.shp\n"
      "checkpoints:\n"
      "10.000000 [0.000000 0.000000 0.000000] [1.000000 0.000000 0.000000]\n"
      "10.000000 [100.000000 0.000000 0.000000] [1.000000 0.000000 0.000000]\n"
      "12.500000 [200.000000 0.000000 0.000000] [1.000000 0.000000 0.000000]\n"
      "firstlap:\n"
      "0 1 2 100001 \n"
      "normallap:\n"
      "2 0 1 \n";
  TimingGates g = parse_timing_gates(text);
  EXPECT_EQ(format_timing_gates(g), text);
  // A track without timing keeps only its gates.
  g = parse_timing_gates("startinggate:\n[1 2 3] 0.5\nfirstlap: 0 1\n");
  EXPECT_EQ(format_timing_gates(g), "startinggate:\n[1.000000 2.000000 3.000000] 0.500000\n");
}

// ---- Gate statues and bikes ---------------------------------------------------

// A bike in its build pose faces -z; turned by a about the vertical axis it
// faces (-sin a, 0, -cos a).
Vec3 bike_facing(float a) {
  return {-std::sin(a), 0, -std::cos(a)};
}

// A statue's rotation on flat ground: rows r = (cos a, 0, -sin a), u = (0, 1, 0),
// b = r x u; its columns are the drawn right, up and backward axes.
Vec3 statue_drawn_forward(float a) {
  Vec3 r{std::cos(a), 0, -std::sin(a)}, u{0, 1, 0};
  Vec3 b = cross(r, u);
  Vec3 backward{r.z, u.z, b.z};  // third column
  return backward * -1.0f;
}

TEST(GateStatue, StandsAheadOfTheGateFacingLikeTheBikes) {
  for (float theta : {0.0f, 0.7f, -1.9f, kPi / 2, 3.0f}) {
    StartGate gate;
    gate.position = {50, 7, 80};
    gate.heading = theta;
    Vec3 facing = bike_facing(theta);
    Vec3 at = gate_statue_position(gate);
    EXPECT_NEAR(at.x, 50 + 3 * facing.x, 1e-4) << theta;
    EXPECT_NEAR(at.z, 80 + 3 * facing.z, 1e-4) << theta;
    EXPECT_FLOAT_EQ(at.y, 7);
    // The statue given the gate's own heading would face the mirror image
    // across the z axis; the statue heading we give it lines it up.
    Vec3 raw = statue_drawn_forward(theta);
    EXPECT_NEAR(raw.x, -facing.x, 1e-5) << theta;
    EXPECT_NEAR(raw.z, facing.z, 1e-5) << theta;
    Vec3 placed = statue_drawn_forward(gate_statue_heading(theta));
    EXPECT_NEAR(placed.x, facing.x, 1e-5) << theta;
    EXPECT_NEAR(placed.z, facing.z, 1e-5) << theta;
  }
}

TEST(GateStatue, ReadingKeepsTheGatesAndCounts) {
  timing_reset();
  std::string text = "startinggate:\n[10 1 20] 4.0\n[0 0 0] 0 x.jm null null\n" +
                     std::string(kFiveCheckpoints) + "firstlap: 0 1 2 3\nnormallap: 1 2 3 100003\n";
  read_timing_gates(&text, "@tracks/t/timing_gates");
  const std::vector<StartGate>& sg = timing_gates().start_gates;
  ASSERT_EQ(sg.size(), 2u);
  const float h = 4.0f - 2 * kPi;
  // The heading kept for the file is the gate's own.
  EXPECT_FLOAT_EQ(sg[0].heading, h);
  EXPECT_EQ(sg[0].model, "@startgate.jm");
  EXPECT_EQ(sg[1].model, "@x.jm");  // a plain name is the game's file
  EXPECT_EQ(sg[1].texture, "");
  EXPECT_EQ(timing_gates().first_lap_real + timing_gates().normal_lap_real, 4 + 3);

  int first = -1, normal = -1, total = -1;
  timing_gate_counts(&first, &normal, &total);
  EXPECT_EQ(first, 4);
  EXPECT_EQ(normal, 4);
  EXPECT_EQ(total, 2);

  // A missing file leaves the track without gates or timing.
  read_timing_gates(nullptr, "@tracks/t/timing_gates");
  EXPECT_TRUE(timing_gates().start_gates.empty());
  EXPECT_FALSE(timing_gates().timing_on());
  timing_reset();
}

// ---- Laps ---------------------------------------------------------------------

// Checkpoints 0..3 in a line along x, 100 ft apart, crossed travelling +x.
// First lap 0 1 2 3 (F = 4), normal lap 1 2 3 (N = 3): lap lines 3, 6, 9, ...
TimingGates four_by_three() {
  return parse_timing_gates(
      "checkpoints:\n"
      "10 [0 0 0] [1 0 0]\n10 [100 0 0] [1 0 0]\n10 [200 0 0] [1 0 0]\n10 [300 0 0] [1 0 0]\n"
      "firstlap: 0 1 2 3\nnormallap: 1 2 3\n");
}

TEST(LapArithmetic, FirstLapOfFourNormalLapOfThree) {
  TimingGates g = four_by_three();
  ASSERT_EQ(g.first_lap_length, 4);
  ASSERT_EQ(g.normal_lap_length, 3);
  EXPECT_EQ(lap_line(g, 0), 0);
  EXPECT_EQ(lap_line(g, 1), 3);
  EXPECT_EQ(lap_line(g, 2), 6);
  EXPECT_EQ(lap_line(g, 3), 9);
  struct Row {
    int p, laps, gate, seq, checkpoint;
    bool line;
  } rows[] = {
      {0, 0, 0, 0, 0, false}, {3, 0, 3, 3, 3, true},  {4, 1, 1, 4, 1, false}, {5, 1, 2, 5, 2, false},
      {6, 1, 3, 6, 3, true},  {7, 2, 1, 4, 1, false}, {9, 2, 3, 6, 3, true},  {10, 3, 1, 4, 1, false},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(laps_completed(g, r.p), r.laps) << r.p;
    EXPECT_EQ(gate_in_lap(g, r.p), r.gate) << r.p;
    EXPECT_EQ(sequence_index(g, r.p), r.seq) << r.p;
    EXPECT_EQ(checkpoint_at(g, r.p), r.checkpoint) << r.p;
    EXPECT_EQ(is_lap_line(g, r.p), r.line) << r.p;
  }
}

TEST(LapArithmetic, LapTimesAndBestLap) {
  TimingGates g = four_by_three();
  const int drop = 1000;
  RiderTiming r;
  // Lap lines at positions 3, 6, 9, 12: laps of 2000, 1500, 1400, 1400 tics.
  r.crossings = {1100, 1500, 2000, 3000, 3500, 4000, 4500, 5000, 5500, 5900, 6300, 6800, 7300};
  r.position = 13;
  EXPECT_EQ(laps_completed(g, r.position), 4);
  EXPECT_EQ(lap_time_tics(g, r, 1, drop), 2000);
  EXPECT_EQ(lap_time_tics(g, r, 2, drop), 1500);
  EXPECT_EQ(lap_time_tics(g, r, 3, drop), 1400);
  EXPECT_EQ(lap_time_tics(g, r, 4, drop), 1400);
  EXPECT_EQ(lap_time_tics(g, r, 5, drop), 0);      // not ridden
  EXPECT_EQ(lap_time_tics(g, r, -1, drop), 1400);  // the last one
  EXPECT_DOUBLE_EQ(lap_time(g, r, 2, drop), 1500 / 128.0);
  EXPECT_EQ(best_lap(g, r, drop), 3);  // the earlier of two equal laps
  // A missed lap line makes that lap and the next unknown.
  r.crossings[9] = -1;
  EXPECT_EQ(lap_time_tics(g, r, 3, drop), 0);
  EXPECT_EQ(lap_time_tics(g, r, 4, drop), 0);
  EXPECT_EQ(best_lap(g, r, drop), 2);
  // The first lap never counts as best.
  r.position = 7;
  r.crossings.resize(7);
  EXPECT_EQ(best_lap(g, r, drop), 2);
  r.position = 4;
  EXPECT_EQ(best_lap(g, r, drop), 0);
}

TEST(LapArithmetic, SetTimingPositionCutsCrossings) {
  RiderTiming r;
  r.crossings = {1, 2, 3, 4, 5};
  r.position = 5;
  r.finished = true;
  set_timing_position(r, 6);
  EXPECT_TRUE(r.finished);
  EXPECT_EQ(r.crossings.size(), 5u);
  set_timing_position(r, 2);
  EXPECT_FALSE(r.finished);
  EXPECT_EQ(r.crossings, (std::vector<int>{1, 2}));
  EXPECT_EQ(crossing_tic(r, 1), 2);
  EXPECT_EQ(crossing_tic(r, 2), -1);
  EXPECT_EQ(crossing_tic(r, -1), -1);
}

// ---- Advancing ----------------------------------------------------------------

// Just past checkpoint c's plane.
Vec3 at_checkpoint(int c) {
  return {100.0f * c + 1, 0, 0};
}
const Vec3 kNowhere{50, 0, 500};

class Riding : public ::testing::Test {
 protected:
  TimingGates g = four_by_three();
  TimingClock clock{0, 3};
  // Rides the lap positions given through their checkpoints, one tic each.
  void ride(RiderTiming& r, std::initializer_list<int> checkpoints, const RiderTiming* leader = nullptr) {
    for (int c : checkpoints) {
      ++clock.tic;
      update_timing(g, r, at_checkpoint(c), clock, leader);
    }
  }
};

TEST_F(Riding, CrossesInOrderAndIgnoresTheWrongSideOfAPlane) {
  RiderTiming r;
  // Inside the circle but before the plane.
  update_timing(g, r, {-1, 0, 0}, clock, nullptr);
  EXPECT_EQ(r.position, 0);
  clock.tic = 10;
  TimingStep step = update_timing(g, r, {0, 0, 9}, clock, nullptr);
  EXPECT_EQ(step.crossed, 0);
  EXPECT_EQ(r.position, 1);
  EXPECT_EQ(r.crossings, (std::vector<int>{10}));
  // Staying there changes nothing: the checkpoint just crossed is not tested.
  step = update_timing(g, r, {0, 0, 9}, clock, nullptr);
  EXPECT_EQ(step.crossed, -1);
  ride(r, {1, 2, 3, 1, 2, 3});
  EXPECT_EQ(r.position, 7);
  EXPECT_EQ(laps_completed(g, r.position), 2);
}

TEST_F(Riding, SkipAndReturn) {
  RiderTiming r;
  ride(r, {0, 1, 2, 3, 1});
  ASSERT_EQ(r.position, 5);
  // Around lap position 5 (checkpoint 2) and through 6 (checkpoint 3).
  ride(r, {3});
  EXPECT_EQ(r.position, 7);
  EXPECT_EQ(crossing_tic(r, 5), -1);
  EXPECT_EQ(crossing_tic(r, 6), clock.tic);
  // Back through 5: recorded, and 6 has to be ridden again.
  ride(r, {2});
  EXPECT_EQ(r.position, 6);
  EXPECT_EQ(crossing_tic(r, 5), clock.tic);
  EXPECT_EQ(crossing_tic(r, 6), -1);
  EXPECT_EQ(r.crossings.size(), 6u);
  ride(r, {3});
  EXPECT_EQ(r.position, 7);
  EXPECT_EQ(crossing_tic(r, 6), clock.tic);
}

TEST_F(Riding, ACutAcrossTheLapLineGainsNothing) {
  RiderTiming r;
  ride(r, {0, 1, 2});
  ASSERT_EQ(r.position, 3);  // lap line 3 (checkpoint 3) is next
  // Straight to the checkpoints of lap positions 4 and 5.
  ride(r, {1, 2, 1, 2});
  EXPECT_EQ(r.position, 3);
  ride(r, {3});
  EXPECT_EQ(r.position, 4);
}

TEST_F(Riding, GoingBackDropsStaleCrossingsSoTheyCannotOpenALapLine) {
  RiderTiming r;
  ride(r, {0, 1, 2, 3, 1, 3});  // skips lap position 5, crosses lap line 6
  ASSERT_EQ(r.position, 7);
  ride(r, {2});  // back through 5
  ASSERT_EQ(r.position, 6);
  // Lap line 6 has to be crossed again: the old crossing does not let the
  // rider carry on to lap positions 7 and 8.
  ride(r, {1, 2});
  EXPECT_EQ(r.position, 6);
  EXPECT_EQ(laps_completed(g, r.position), 1);
}

TEST_F(Riding, SkipsAtMostTwoCheckpoints) {
  RiderTiming r;
  ride(r, {3});  // three ahead of position 0: too far
  EXPECT_EQ(r.position, 0);
  ride(r, {2});  // two ahead is fine; lap positions 0 and 1 stay missed
  EXPECT_EQ(r.position, 3);
  EXPECT_EQ(r.crossings, (std::vector<int>{-1, -1, clock.tic}));
}

TEST_F(Riding, LeaderAndFollowersFinish) {
  clock.finish_lap = 2;  // finish line: lap position 6
  RiderTiming leader, close, lapped;
  ride(leader, {0, 1, 2, 3, 1, 2});
  ride(close, {0, 1, 2, 3, 1, 2});
  ride(lapped, {0, 1, 2});
  EXPECT_FALSE(is_finished(g, close, &leader, clock.finish_lap));
  // The leader finishes by completing the race's laps.
  ++clock.tic;
  TimingStep step = update_timing(g, leader, at_checkpoint(3), clock, &leader);
  EXPECT_TRUE(step.finished_now);
  EXPECT_TRUE(leader.finished);
  EXPECT_TRUE(is_finished(g, leader, &leader, clock.finish_lap));
  // A finished rider's timing stays as it is.
  ride(leader, {1});
  EXPECT_EQ(leader.position, 7);
  // The others finish at the first lap line they cross after that, a lapped
  // rider one lap short.
  EXPECT_FALSE(is_finished(g, lapped, &leader, clock.finish_lap));
  ++clock.tic;
  step = update_timing(g, lapped, at_checkpoint(3), clock, &leader);
  EXPECT_TRUE(step.finished_now);
  EXPECT_EQ(laps_completed(g, lapped.position), 1);
  ride(close, {3}, &leader);
  EXPECT_TRUE(close.finished);
  // A rider flagged by nobody yet, whose latest lap line came after the
  // leader's finish, is found finished when asked.
  RiderTiming late;
  late.crossings = {1, 2, 3, clock.tic + 5};
  late.position = 4;
  EXPECT_TRUE(is_finished(g, late, &leader, clock.finish_lap));
  EXPECT_TRUE(late.finished);
  // Without timing nobody finishes.
  TimingGates none;
  RiderTiming flagged;
  flagged.finished = true;
  EXPECT_FALSE(is_finished(none, flagged, &leader, 2));
}

}  // namespace
}  // namespace rv
