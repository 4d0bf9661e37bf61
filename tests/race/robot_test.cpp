// Robot riders: personalities, the lines of the loaded track, and the driving
// law's pieces.
#include "race/robot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "bike/bike.h"
#include "bike/rider.h"
#include "files/files.h"
#include "race/race.h"
#include "race/race_driver.h"
#include "race/results.h"
#include "race/robot_drive.h"
#include "race/support/generated_track_test.h"
#include "support/temp_dir.h"
#include "track/terrain.h"
#include "track/timing.h"
#include "track/track.h"

namespace rv {
namespace {

TEST(RobotPersonality, TableAndUnknownNames) {
  struct Row {
    const char* name;
    int plan, leading;
    float threshold, lo, hi;
  };
  const Row rows[] = {{"kesto", 0, 0, 1, 0.2f, 0.4f},
                      {"vorlan", 2, 1, 10, 0.2f, 0.4f},
                      {"pallu", 1, 0, 10, 0, 0.1f},
                      {"tester", 3, 3, 1, 0.2f, 0.4f}};
  for (const Row& r : rows) {
    const Personality* p = find_personality(r.name);
    ASSERT_NE(p, nullptr) << r.name;
    EXPECT_EQ(p->plan, r.plan) << r.name;
    EXPECT_EQ(p->plan_leading, r.leading) << r.name;
    EXPECT_FLOAT_EQ(p->lead_threshold, r.threshold) << r.name;
    EXPECT_FLOAT_EQ(p->delay_min, r.lo) << r.name;
    EXPECT_FLOAT_EQ(p->delay_max, r.hi) << r.name;
  }
  EXPECT_EQ(find_personality("empty"), nullptr);  // never chosen
  EXPECT_EQ(find_personality("nobody"), nullptr);
  EXPECT_EQ(find_personality(nullptr), nullptr);

  robot_module_reset();
  Rider r;
  r.slot = 7;
  set_personality(r, "nobody");
  ASSERT_NE(slot_personality(7), nullptr);
  EXPECT_STREQ(slot_personality(7)->name, "kesto");
  robot_module_reset();
}

TEST(RobotLaw, SpeedClutchAndThrottleRules) {
  // Full throttle below the target less 1 ft/s, none above it, brakes by the excess.
  EXPECT_EQ(throttle_for(20, 30), 1);
  EXPECT_FLOAT_EQ(throttle_for(29.5f, 30), 0.5f);
  EXPECT_EQ(throttle_for(31, 30), 0);
  EXPECT_EQ(brake_for(30, 30), 0);
  EXPECT_FLOAT_EQ(brake_for(30.25f, 30), 0.25f);
  EXPECT_EQ(brake_for(40, 30), 1);
  // The clutch slips in first gear between downshift - 1000 and downshift rpm.
  EXPECT_EQ(clutch_for(0, 5000, 7000), 0);
  EXPECT_FLOAT_EQ(clutch_for(0, 6500, 7000), 0.5f);
  EXPECT_EQ(clutch_for(0, 9000, 7000), 1);
  EXPECT_EQ(clutch_for(2, 1000, 7000), 1);
  // The throttle falls by 1/32 a tic and rises at once; just after a grip cut
  // the other way round.
  EXPECT_FLOAT_EQ(throttle_rate_limit(1, 0, false), 1 - 1.0f / 32);
  EXPECT_FLOAT_EQ(throttle_rate_limit(0, 1, false), 1);
  EXPECT_FLOAT_EQ(throttle_rate_limit(0, 1, true), 1.0f / 32);
  EXPECT_FLOAT_EQ(throttle_rate_limit(1, 0, true), 0);
}

TEST(RobotLaw, RobotsAtTheGateBlipOnTheirOwnAndHoldTheirRevsLast) {
  // Forty habits through 14 s at the gate, the engine answering the throttle
  // crudely: every one blips, never all at once, and holds its revs at the end.
  constexpr int kDrop = 14 * kTicsPerSecond;
  std::vector<int> blipping(kDrop, 0);
  for (uint32_t seed = 0; seed < 40; ++seed) {
    GateHabit h = gate_habit(uint64_t(seed) * 2654435761u << 8 | seed, kDrop);
    EXPECT_LT(h.hold_from, kDrop);
    EXPECT_GE(h.hold_from, kDrop - 3 * kTicsPerSecond);
    float rpm = 1500;
    int blips = 0;
    bool was_open = false;
    for (int tic = 0; tic < kDrop; ++tic) {
      const float throttle = gate_throttle(h, tic, rpm, 9000);
      rpm = std::clamp(rpm + (throttle * 120 - 25) * 4, 1500.0f, 11000.0f);
      if (tic < h.hold_from) {
        blipping[size_t(tic)] += throttle > 0;
        blips += throttle > 0 && !was_open;
        was_open = throttle > 0;
      }
    }
    EXPECT_GE(blips, 3) << seed;
    EXPECT_NEAR(rpm, h.hold_rpm, 1500) << seed;  // held near its launch revs at the drop
  }
  for (int tic = 0; tic < kDrop; ++tic) EXPECT_LT(blipping[size_t(tic)], 20) << tic;
  // Holding: a little throttle at the mark, more below it, none far above.
  GateHabit h = gate_habit(7, kDrop);
  EXPECT_FLOAT_EQ(gate_throttle(h, kDrop, h.hold_rpm, 9000), 0.12f);
  EXPECT_GT(gate_throttle(h, kDrop, h.hold_rpm - 1000, 9000), 0.12f);
  EXPECT_EQ(gate_throttle(h, kDrop, h.hold_rpm + 2000, 9000), 0);
}

TEST(RobotLaw, PursuitLeansIntoTheTurnWithinTheGrip) {
  DriveSense s;
  s.position = {0, 0, 0};
  s.forward = {0, 0, -1};  // a bike in its build pose: right is +x
  s.right = {1, 0, 0};
  // A point ahead and to the right: turn right on the arc through it.
  const float k = pursuit_curvature(s, {10, 0, -30});
  EXPECT_NEAR(k, 2 * 10 / (10.0f * 10 + 30 * 30), 1e-6);
  EXPECT_LT(pursuit_curvature(s, {-10, 0, -30}), 0);
  EXPECT_GT(pursuit_curvature(s, {5, 0, 20}), 0);  // behind: full lock its way
  // The lean for a turn, and the speed a lean allows.
  EXPECT_NEAR(lean_for(40, 1.0f / 50), std::atan(1600.0f / (50 * 32)), 1e-6);
  EXPECT_NEAR(speed_for_lean(1.0f / 50, std::atan(1.0f)), 40, 1e-3);
  // The grip limits the lean; arcade steering holds no more than its own limit.
  EXPECT_NEAR(lean_limit(1, false), std::atan(kGripUse), 1e-6);
  EXPECT_NEAR(lean_limit(10, false), kMaxLean, 1e-6);
  EXPECT_NEAR(lean_limit(10, true), kArcadeLean, 1e-6);

  // At 40 ft/s a turn of radius 25 is beyond the grip: the target speed is cut
  // to what the lean limit allows and the robot steers right.
  s.velocity = {0, 0, -40};
  s.front_touch = s.rear_touch = true;
  s.arcade = true;
  DriveMemory m;
  const ControlValues c = drive_controls(s, {10, 0, -20}, 40, 1, 100, m);
  EXPECT_NEAR(c.steer, lean_limit(1, true) / 0.785398163f, 1e-5);
  EXPECT_EQ(m.cut_tic, 100);
  EXPECT_GT(c.rear_brake, 0);
  EXPECT_EQ(c.throttle, 0);
  // Crashed: every control let go.
  s.crashed = true;
  const ControlValues none = drive_controls(s, {10, 0, -20}, 40, 1, 101, m);
  EXPECT_EQ(none.throttle, 0);
  EXPECT_EQ(none.steer, 0);
}

TEST(RobotLaw, LineProgressAndLookAhead) {
  // A straight line along -z at 40 ft/s that slows to 10 ft/s at its end.
  std::vector<LinePoint> line;
  for (int i = 0; i < 30; ++i) line.push_back({0, 0, -10.0f * i, i < 25 ? 40.0f : 10.0f, 0});
  EXPECT_FLOAT_EQ(line_progress(line, 0, {3, 0, -35}), 3.5f);
  EXPECT_FLOAT_EQ(line_progress(line, 5, {3, 0, -35}), 5);  // never backwards
  const LineLook far = look_along(line, 3.5f, 40, 18, 1);
  EXPECT_NEAR(far.aim.z, -35 - 40 * 0.75f, 1e-3);  // three quarters of a second on
  EXPECT_FLOAT_EQ(far.speed, 40);
  // Near the slow end it brakes in time: no faster than braking at 18 ft/s² allows.
  const LineLook near = look_along(line, 22, 40, 18, 1);
  EXPECT_NEAR(near.speed, std::sqrt(10.0f * 10 + 2 * 18 * 30), 1e-3);
  // Points in the air do not brake it; the take-off ahead is found.
  line[8].speed = -38;
  line[9].speed = -36;
  const LineLook jump = look_along(line, 5, 40, 18, 1);
  EXPECT_TRUE(jump.takeoff_ahead);
  EXPECT_NEAR(jump.takeoff_distance, 20, 1e-3);
  EXPECT_FLOAT_EQ(jump.speed, 40);
}

TEST(RobotLaw, RidersAheadAreFollowedOrPassed) {
  DriveSense s;
  s.forward = {0, 0, -1};
  s.right = {1, 0, 0};
  s.velocity = {0, 0, -40};
  const Vec3 aim{0, 0, -30};
  // Nobody in the box, or a rider pulling away: nothing changes.
  Obstacle quicker{{0, 0, -15}, {0, 0, -50}};
  EXPECT_FALSE(watch_box(s, aim, 40, &quicker, 1).blocked);
  Obstacle beside{{6, 0, -15}, {0, 0, -10}};
  EXPECT_FALSE(watch_box(s, aim, 40, &beside, 1).blocked);
  // A slower rider close ahead: slow towards its speed and aim past it.
  Obstacle slower{{1, 0, -12}, {0, 0, -25}};
  const BoxResult follow = watch_box(s, aim, 40, &slower, 1);
  EXPECT_TRUE(follow.blocked);
  EXPECT_LT(follow.speed, 40);
  EXPECT_GE(follow.speed, 25);
  EXPECT_LT(follow.aim.x, 0);  // it is to the right, so pass on the left
  // A rider stopped in the way is passed at walking pace, not waited behind.
  Obstacle stopped{{-1, 0, -6}, {0, 0, 0}};
  const BoxResult pass = watch_box(s, aim, 40, &stopped, 1);
  EXPECT_TRUE(pass.blocked);
  EXPECT_GT(pass.speed, 5);
  EXPECT_GT(pass.aim.x, 0);
  // A bike going exactly as fast just ahead may be pushed along by this one
  // (lying across its front wheel): it is in the way, not pulling away.
  Obstacle pushed{{0.5f, 0, -4}, {0, 0, -40}};
  const BoxResult round = watch_box(s, aim, 40, &pushed, 1);
  EXPECT_TRUE(round.blocked);
  EXPECT_LT(round.aim.x, 0);
}

TEST(RobotLaw, CrossedLinesDropBackBehindTheRiderAlongside) {
  DriveSense s;
  s.forward = {0, 0, -1};
  s.right = {1, 0, 0};
  s.velocity = {0, 0, -40};
  s.position = {0, 0, 0};
  const Vec3 aim_right{12, 0, -30};
  const Vec3 aim_left{-12, 0, -30};
  Obstacle level_right{{3, 0, -1}, {0, 0, -40}};
  // Its aim lies beyond the rider alongside: hold the course, slower than them.
  const BoxResult drop = watch_box(s, aim_right, 40, &level_right, 1);
  EXPECT_TRUE(drop.blocked);
  EXPECT_LT(drop.speed, 40);
  EXPECT_NEAR(drop.aim.x, 0, 1e-3);
  // Its aim on the free side, or the other a little behind (it yields): nothing
  // changes.
  EXPECT_FALSE(watch_box(s, aim_left, 40, &level_right, 1).blocked);
  Obstacle behind_right{{3, 0, 1}, {0, 0, -40}};
  EXPECT_FALSE(watch_box(s, aim_right, 40, &behind_right, 1).blocked);
}

TEST(RobotLaw, OfTwoCrawlingTogetherTheOneBehindMovesAside) {
  // Two riders climbing out of a trough side by side at 6 ft/s, 3 ft apart,
  // the right one half a foot ahead, both aiming up the face ahead.
  DriveSense left, right;
  for (DriveSense* s : {&left, &right}) {
    s->forward = {0, 0, -1};
    s->right = {1, 0, 0};
    s->velocity = {0, 0, -6};
  }
  left.position = {0, 0, 0};
  right.position = {3, 0, -0.5f};
  const Vec3 aim{1.5f, 0, -20};
  const Obstacle as_left{left.position, left.velocity}, as_right{right.position, right.velocity};
  // The one behind steers away from the other and keeps its speed; the one
  // ahead rides on as if alone.
  const BoxResult behind = watch_box(left, aim, 6, &as_right, 1);
  EXPECT_TRUE(behind.blocked);
  EXPECT_LT(behind.aim.x, aim.x - 5);
  EXPECT_FLOAT_EQ(behind.speed, 6);
  EXPECT_FALSE(watch_box(right, aim, 6, &as_left, 1).blocked);
  // Going their different ways, the measure still picks exactly one of them.
  right.velocity = {2, 0, -5};
  const Obstacle turning{right.position, right.velocity};
  EXPECT_NE(watch_box(left, aim, 6, &turning, 1).blocked, watch_box(right, aim, 6, &as_left, 1).blocked);
  // Under way, or with the other stopped (down, passed as such), or apart: no
  // crawling rule.
  Obstacle stopped{right.position, {0, 0, 0}};
  EXPECT_GT(watch_box(left, aim, 6, &stopped, 1).aim.x, -5);
  Obstacle apart{{7, 0, -0.5f}, {0, 0, -6}};
  EXPECT_FALSE(watch_box(left, aim, 6, &apart, 1).blocked);
}

TEST(RobotLaw, RidersBeyondTheBoxReachChangeNothing) {
  // A robot among a crowd at every speed and heading: sifting the crowd by
  // watch_box_reach first gives the same result as the whole crowd, while
  // riders well beyond the reach are sifted out.
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> unit(-1, 1);
  int sifted_out = 0;
  for (int k = 0; k < 400; ++k) {
    DriveSense s;
    const float angle = 3.14159f * unit(rng);
    s.forward = {std::sin(angle), 0.1f * unit(rng), -std::cos(angle)};
    s.right = {std::cos(angle), 0, std::sin(angle)};
    const float speed = k % 3 == 0 ? 8 * (unit(rng) + 1) : 50 * (unit(rng) + 1);
    s.velocity = s.forward * speed + Vec3{unit(rng), 0, unit(rng)} * 3.0f;
    s.position = {100 * unit(rng), 0, 100 * unit(rng)};
    std::vector<Obstacle> crowd;
    for (int i = 0; i < 60; ++i) {
      const float spread = i < 20 ? 8.0f : i < 40 ? 30.0f : 90.0f;
      crowd.push_back({s.position + Vec3{spread * unit(rng), 2 * unit(rng), spread * unit(rng)},
                       Vec3{unit(rng), 0, unit(rng)} * (i % 2 ? 10.0f : 40.0f)});
    }
    // A few in its lane, slower than it, up to past the far end of the box.
    for (int i = 0; i < 3; ++i) {
      const float ahead = (1 + 0.75f * std::max(speed, 0.0f)) * (1.2f + unit(rng));
      crowd.push_back(
          {s.position + s.forward * ahead + s.right * (3.4f * unit(rng)), s.forward * (speed * 0.5f)});
    }
    const float reach = watch_box_reach(s);
    std::vector<Obstacle> near;
    for (const Obstacle& o : crowd) {
      const float dx = o.position.x - s.position.x, dz = o.position.z - s.position.z;
      if (dx * dx + dz * dz <= reach * reach) near.push_back(o);
    }
    sifted_out += int(crowd.size() - near.size());
    const Vec3 aim = s.position + s.forward * 30.0f + s.right * (10 * unit(rng));
    const BoxResult all = watch_box(s, aim, 30, crowd.data(), int(crowd.size()));
    const BoxResult some = watch_box(s, aim, 30, near.data(), int(near.size()));
    ASSERT_EQ(all.blocked, some.blocked) << k;
    ASSERT_EQ(all.speed, some.speed) << k;
    ASSERT_EQ(all.aim.x, some.aim.x) << k;
    ASSERT_EQ(all.aim.z, some.aim.z) << k;
  }
  EXPECT_GT(sifted_out, 400 * 10);
  // With no number for a speed the box passes anyone, so nobody is sifted out.
  DriveSense lost;
  lost.forward = {0, 0, -1};
  lost.velocity = {NAN, 0, NAN};
  EXPECT_EQ(watch_box_reach(lost), INFINITY);
}

// ---- on the generated Rabbit Hill ----

using RobotRace = test::GeneratedTrackTest;

TEST_F(RobotRace, PracticeRobotsAllExplore) {
  RobotOptions o;
  o.practice = true;
  robots_set_options(o);
  RaceDriverSetup setup;
  setup.riders = 6;
  ASSERT_EQ(race_driver_start(setup, nullptr), 1);
  for (int s = 0; s < 6; ++s) {
    ASSERT_NE(slot_personality(s), nullptr);
    EXPECT_STREQ(slot_personality(s)->name, "tester") << s;
  }
  // Without the option, each robot has its identity's personality.
  robots_set_options(RobotOptions());
  ASSERT_EQ(race_driver_start(setup, nullptr), 1);
  for (int s = 0; s < 6; ++s)
    EXPECT_STREQ(slot_personality(s)->name, robot_identity(slot_identity(s)).personality) << s;
}

TEST_F(RobotRace, LinesFilesOfTheHomeFolderOverrideAndMismatchesAreIgnored) {
  // Rabbit Hill's lap lists divide it into this many segments.
  RaceDriverSetup setup;
  setup.robot_skill = 1;
  ASSERT_EQ(race_driver_start(setup, nullptr), 1);
  const TimingGates& g = timing_gates();
  const int segments = g.first_lap_real + g.normal_lap_real;
  const int first_real = g.first_lap_real;
  ASSERT_EQ(robot_line_store().segment_count(), segments);
  const std::string one_line = "2 64 128 0 1000000 1000000 0 0 0\n[0 0 0] 30 0\n[10 0 0] 30 0\n";

  // Written for a track with one segment more: ignored, the store is empty.
  std::string other = "ct03 " + std::to_string(segments + 1) + "\n1\n" + one_line;
  for (int s = 1; s <= segments; ++s) other += "0\n";
  home.write("rabbithill/lines_amateur", other);
  ASSERT_EQ(race_driver_start(setup, nullptr), 1);
  EXPECT_EQ(robot_line_store().total_lines(), 0);

  // The right count: read.
  std::string mine = "ct03 " + std::to_string(segments) + "\n1\n" + one_line;
  for (int s = 1; s < segments; ++s) mine += "0\n";
  home.write("rabbithill/lines_amateur", mine);
  ASSERT_EQ(race_driver_start(setup, nullptr), 1);
  EXPECT_EQ(robot_line_store().total_lines(), 1);
  EXPECT_EQ(robot_lines_skill(), 1);

  // Not learning: nothing is written back; learning: the store is.
  race_driver_stop();
  EXPECT_EQ(test::TempDir::read(home.file("rabbithill/lines_amateur")), mine);
  RobotOptions o;
  o.learn = true;
  robots_set_options(o);
  ASSERT_EQ(race_driver_start(setup, nullptr), 1);
  robot_line_store().segments[1][0] = robot_line_store().segments[0][0];
  race_driver_stop();
  const std::string saved = test::TempDir::read(home.file("rabbithill/lines_amateur"));
  EXPECT_EQ(saved.rfind("ct03 " + std::to_string(segments) + "\n1\n2 64 128 0", 0), 0u)
      << saved.substr(0, 40);
  LineStore back = make_line_store(segments, first_real);
  parse_lines(saved, back);
  EXPECT_EQ(back.total_lines(), 2);
}

TEST_F(RobotRace, RealignTargetIsFourPointsOnAlongTheLine) {
  RaceDriverSetup setup;
  setup.robot_skill = 2;
  ASSERT_EQ(race_driver_start(setup, nullptr), 1);
  if (robot_line_store().total_lines() == 0) GTEST_SKIP() << "no shipped lines: build the gamedata target";
  Rider& r = *slot_rider(0);
  Vec3 target;
  EXPECT_FALSE(robot_realign_target(r, &target));  // no checkpoint passed yet
  // As if it had passed the third checkpoint: the line the plan names for
  // segment 2, four points on from the one nearest to the bike.
  set_timing_position(*slot_timing(0), 3);
  ASSERT_TRUE(robot_realign_target(r, &target));
  const LineStore& store = robot_line_store();
  const RobotLine& l = store.segments[2][size_t(store.plans[kPlanFast][2])];
  const Vec3 at = bike_frame_position(r);
  const int near = nearest_point(l.points, 0, l.split, at);
  EXPECT_FLOAT_EQ(target.x, l.points[size_t(near + 4)].x);
  EXPECT_FLOAT_EQ(target.z, l.points[size_t(near + 4)].z);
  slot_timing(0)->finished = true;  // its race is over
  EXPECT_FALSE(robot_realign_target(r, &target));
}

}  // namespace
}  // namespace rv
