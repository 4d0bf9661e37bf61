// Race rules: seeding, identities, rider codes, lineup, gate animation, race length.
#include "race/race.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "bike/bike.h"
#include "bike/physics.h"
#include "bike/rider.h"
#include "course.h"
#include "files/files.h"
#include "race/identities.h"
#include "race/race_driver.h"
#include "race/results.h"
#include "race/support/generated_track_test.h"
#include "support/temp_dir.h"
#include "track/erosion.h"
#include "track/roost.h"
#include "track/scenery.h"
#include "track/terrain.h"
#include "track/timing.h"
#include "track/track.h"

namespace rv {
namespace {

TEST(RaceRules, SeedZeroGivesTheSameDropAndIdentitiesEveryRun) {
  // What the reset draws, in its order: 79 exchanges, then the gate drop.
  auto draw = [] {
    std::mt19937 rng(0);
    IdentityOrder ids = shuffle_identities(rng);
    return std::make_pair(ids.order, gate_drop_tic_from_draw(uint32_t(rng())));
  };
  const auto a = draw();
  const auto b = draw();
  EXPECT_EQ(a.first, b.first);
  EXPECT_EQ(a.second, b.second);
  EXPECT_GE(a.second, 1664);
  EXPECT_LT(a.second, 1920);
  // Pinned: a change here changes every recorded first race.
  EXPECT_EQ(a.second, 1894);
  EXPECT_EQ(int(a.first[0]), 48);
  EXPECT_EQ(int(a.first[79]), 22);
  // A permutation of 0..79 in which no entry stays in place... at least the
  // last one never does.
  std::set<int> seen(a.first.begin(), a.first.end());
  EXPECT_EQ(seen.size(), 80u);
  EXPECT_NE(a.first[79], 79);
}

TEST(RaceRules, GateDropStaysBetween13And15Seconds) {
  EXPECT_EQ(gate_drop_tic_from_draw(0), 1664);
  EXPECT_EQ(gate_drop_tic_from_draw(0x80000000u), 1664);  // the top bit is cleared
  EXPECT_EQ(gate_drop_tic_from_draw(0x7fffffffu), 1919);
  EXPECT_EQ(gate_drop_tic_from_draw(0xffffffffu), 1919);
  EXPECT_EQ(gate_drop_tic_from_draw(0x40000000u), 1792);  // 14 s
}

TEST(RaceRules, EveryIdentityHasItsOwnName) {
  std::set<std::string> names;
  for (int i = 0; i < kIdentityCount; ++i) {
    const std::string n = robot_identity_name(i);
    EXPECT_GE(n.size(), 4u) << i;
    EXPECT_LE(n.size(), 10u) << i;  // fits the ticker's name box
    names.insert(n);
  }
  EXPECT_EQ(names.size(), size_t(kIdentityCount));
  EXPECT_EQ(robot_identity_name(kIdentityCount + 3), robot_identity_name(3));  // modulo the table
  EXPECT_NE(robot_identity_name(0), "Dovuvozur");
}

TEST(RaceRules, IdentityTable) {
  const RobotIdentity& first = robot_identity(0);
  EXPECT_EQ(first.number, 20);
  EXPECT_STREQ(first.personality, "vorlan");
  EXPECT_STREQ(first.bike, "kx125");
  EXPECT_EQ(first.body_texture, "@rider_body-alt1.png");
  EXPECT_EQ(first.head_texture, "@rider_head-alt1.png");
  EXPECT_EQ(first.bike_texture, "");
  const RobotIdentity& r23 = robot_identity(3);
  EXPECT_EQ(r23.head_texture, "");
  EXPECT_EQ(r23.bike_texture, "@kx125-alt1.png");
  EXPECT_EQ(r23.wheels_texture, "@wheels-alt1.png");
  EXPECT_STREQ(robot_identity(59 - 20).bike, "yz250f_se(2006)");
  EXPECT_STREQ(robot_identity(59 - 20).personality, "kesto");
  EXPECT_STREQ(robot_identity(94 - 20).bike, "yz250f");
  EXPECT_STREQ(robot_identity(95 - 20).personality, "pallu");
  const RobotIdentity& r99 = robot_identity(79);
  EXPECT_EQ(r99.number, 99);
  EXPECT_EQ(r99.bike_texture, "@rmz250-alt2.png");
  EXPECT_EQ(robot_identity(80 - 20).wheels_texture, "@wheels-alt1.png");
  for (int i = 0; i < kIdentityCount; ++i) EXPECT_EQ(robot_identity(i).number, 20 + i);
  // Indices past the table wrap instead of reading beyond it.
  EXPECT_EQ(robot_identity(80).number, 20);
  EXPECT_EQ(robot_identity(-1).number, 99);
}

TEST(RaceRules, TakeIdentityByCode) {
  std::mt19937 rng(0);
  IdentityOrder ids = shuffle_identities(rng);
  const auto shuffled = ids.order;
  EXPECT_EQ(take_identity(ids, kCodeRobot), shuffled[0]);
  // 125: searched from the end back.
  int row = take_identity(ids, kCodeRobot125);
  EXPECT_NE(std::string(robot_identity(row).bike).find("125"), std::string::npos);
  row = take_identity(ids, kCodeRobot250);
  EXPECT_NE(std::string(robot_identity(row).bike).find("250"), std::string::npos);
  const int wanted = robot_identity(ids.order[70]).number;  // still free
  row = take_identity(ids, kCodeIdentity + wanted);
  EXPECT_EQ(robot_identity(row).number, wanted);
  // One already handed out is not found again.
  const int taken = robot_identity(ids.order[0]).number;
  const int next_free = ids.order[size_t(ids.next)];
  EXPECT_EQ(take_identity(ids, kCodeIdentity + taken), next_free);
  // A number nobody has: the next identity unchanged.
  const int next = ids.order[ids.next];
  EXPECT_EQ(take_identity(ids, kCodeIdentity + 7), next);
  // The order stays a permutation.
  std::set<int> seen(ids.order.begin(), ids.order.end());
  EXPECT_EQ(seen.size(), 80u);
}

TEST(RaceRules, MoreThan80RobotsWrapRoundTheTable) {
  std::mt19937 rng(5);
  IdentityOrder ids = shuffle_identities(rng);
  std::vector<int> rows;
  for (int i = 0; i < 160; ++i) rows.push_back(take_identity(ids, i % 2 ? kCodeRobot125 : kCodeRobot));
  for (int r : rows) EXPECT_TRUE(r >= 0 && r < kIdentityCount);
  EXPECT_EQ(ids.next, 160);
}

TEST(RaceRules, RiderCodes) {
  struct Case {
    const char* what;
    std::vector<std::pair<int, int>> set;  // slot, code
    bool demo;
    std::vector<std::pair<int, int>> want;
    int watched;
  };
  const Case cases[] = {
      {"two players: the second slot is emptied", {{3, 1}, {7, 1}}, false, {{3, 1}, {7, 0}}, 3},
      {"all zero: a robot rides alone in slot 0", {}, false, {{0, 2}}, 0},
      {"all zero with a demo: stays empty", {}, true, {{0, 0}}, 0},
      {"first non-zero is watched", {{4, 2}, {9, 3}}, false, {{4, 2}, {9, 3}}, 4},
      {"the player is watched over earlier robots", {{0, 2}, {5, 1}}, false, {{0, 2}, {5, 1}}, 5},
      {"demo: first rider watched", {{2, 0}, {6, 2}}, true, {{6, 2}}, 6},
  };
  for (const Case& c : cases) {
    int set[kSlotCount] = {};
    for (auto [s, code] : c.set) set[s] = code;
    const RiderSetPlan p = plan_rider_set(set, c.demo);
    int players = 0;
    for (int code : p.codes) players += code == kCodePlayer;
    EXPECT_LE(players, 1) << c.what;
    for (auto [s, code] : c.want) EXPECT_EQ(p.codes[size_t(s)], code) << c.what;
    EXPECT_EQ(p.watched_slot, c.watched) << c.what;
    EXPECT_FALSE(p.practice) << c.what;
  }
  const RiderSetPlan practice = plan_rider_set(nullptr, false);
  EXPECT_TRUE(practice.practice);
  EXPECT_EQ(practice.codes[0], kCodePlayer);
  for (int s = 1; s < kSlotCount; ++s) EXPECT_EQ(practice.codes[size_t(s)], 0);
}

TEST(RaceRules, LineupPlacesSlotsBehindTheGates) {
  std::vector<StartGatePose> gates(8);
  for (int g = 0; g < 8; ++g) gates[size_t(g)] = {{100.0f + 4.0f * g, 0, 200}, 0};
  // Slot 10 with 8 gates: gate 2, one row back (heading 0 faces -z, so back is +z).
  StartPlace p = start_place(gates.data(), 8, 10, 1536);
  EXPECT_FLOAT_EQ(p.x, 108);
  EXPECT_FLOAT_EQ(p.z, 200 + 10.625f);
  EXPECT_FLOAT_EQ(p.heading, 0);
  p = start_place(gates.data(), 8, 2, 1536);
  EXPECT_FLOAT_EQ(p.z, 200.625f);
  // A gate turned by a quarter turn faces -x: its rows run out along +x.
  gates[2].heading = float(M_PI / 2);
  p = start_place(gates.data(), 8, 10, 1536);
  EXPECT_NEAR(p.x, 108 + 10.625f, 1e-4);
  EXPECT_NEAR(p.z, 200, 1e-4);
  // No gates: a row across the middle of the world.
  p = start_place(nullptr, 0, 3, 1536);
  EXPECT_FLOAT_EQ(p.x, 768 + 15);
  EXPECT_FLOAT_EQ(p.z, 768);
  EXPECT_FLOAT_EQ(p.heading, 0);
}

TEST(RaceRules, RaceLength) {
  int half = 0, finish = 0;
  race_length(128 * 600, 2, &half, &finish);
  EXPECT_EQ(finish, kLapsWhileTimed);
  EXPECT_EQ(half, kLapsWhileTimed);
  race_length(0, 5, &half, &finish);
  EXPECT_EQ(finish, 5);
  EXPECT_EQ(half, 3);
  race_length(0, 4, &half, &finish);
  EXPECT_EQ(half, 2);
}

TEST(RaceRules, GateAnimationSequence) {
  RaceClock c;
  c.gate_drop_tic = 100;
  std::vector<GateAnimation> gates(2);
  gates[0].fraction = 0.5f;  // knocked before the drop: raised again
  for (c.tic = 0; c.tic < 100; ++c.tic) gate_animation_tic(gates, c);
  EXPECT_EQ(gates[0].fraction, 1);
  EXPECT_EQ(gates[0].speed, 0);
  // From the drop: speed grows by 32 T, the fraction falls by T speed, speed
  // capped at 8 afterwards.
  const float T = 1.0f / 128;
  std::vector<float> want;
  float f = 1, v = 0;
  for (int i = 0; i < 60; ++i) {
    v += 32 * T;
    f = std::max(0.0f, f - T * v);
    v = std::min(v, 8.0f);
    want.push_back(f);
  }
  gates[1].touched_tic = 102;  // a rider leans on gate 1 in tic 102
  for (int i = 0; i < 60; ++i, ++c.tic) {
    gate_animation_tic(gates, c);
    EXPECT_FLOAT_EQ(gates[0].fraction, want[size_t(i)]) << i;
    if (c.tic == 102) {
      EXPECT_EQ(gates[1].speed, 0);
      EXPECT_FLOAT_EQ(gates[1].fraction, want[1]);  // not moved in that tic
    }
    if (c.tic == 110) {
      EXPECT_GT(gates[1].fraction, gates[0].fraction);  // lost its speed
    }
  }
  EXPECT_EQ(gates[0].fraction, 0);  // down within half a second
  EXPECT_EQ(gates[0].speed, 8);
  // No more animation 10 s after the drop.
  c.tic = 100 + 1281;
  gates[1].fraction = 0.5f;
  EXPECT_FALSE(gates_animating(c));
  gate_animation_tic(gates, c);
  EXPECT_EQ(gates[1].fraction, 0.5f);
  c.tic = 100 + 1280;
  EXPECT_TRUE(gates_animating(c));
  EXPECT_NEAR(gate_statue_turn(1), 3 * M_PI / 16, 1e-6);
}

// Reset to track: on the last checkpoint passed, facing along the course;
// before the first one (or without timing) back at the start place.
TEST(RaceRules, ResetPlaceIsTheLastCheckpointPassed) {
  TimingGates g;
  for (int i = 0; i < 4; ++i) {
    Checkpoint cp;
    cp.centre = {100.0f * float(i), 0, 50};
    cp.direction = i % 2 ? Vec3{0, 0, 1} : Vec3{1, 0, 0};
    g.checkpoints.push_back(cp);
  }
  // First lap 0 1 2 3, then laps of 1 2 3 0... as "1 2 3 0".
  g.sequence = {0, 1, 2, 3, 1, 2, 3, 0};
  g.first_lap_length = 4;
  g.normal_lap_length = 4;
  g.first_lap_real = g.normal_lap_real = 4;
  const StartPlace start{7, 8, 0.5f};
  struct Case {
    int position;
    float x, z;
    Vec3 facing;
  };
  const Case cases[] = {
      {0, 7, 8, {}},             // not past a checkpoint yet: the start place
      {1, 0, 50, {1, 0, 0}},     // checkpoint 0
      {4, 300, 50, {0, 0, 1}},   // the first lap's last
      {5, 100, 50, {0, 0, 1}},   // the second lap's first entry: checkpoint 1
      {8, 0, 50, {1, 0, 0}},     // its lap line, checkpoint 0
      {13, 100, 50, {0, 0, 1}},  // a later lap wraps the same way
  };
  for (const Case& c : cases) {
    RiderTiming t;
    t.position = c.position;
    const StartPlace p = reset_place(g, t, start);
    EXPECT_FLOAT_EQ(p.x, c.x) << c.position;
    EXPECT_FLOAT_EQ(p.z, c.z) << c.position;
    if (c.position == 0) {
      EXPECT_FLOAT_EQ(p.heading, start.heading);
      continue;
    }
    // A bike turned by the heading faces (-sin, -cos).
    EXPECT_NEAR(-std::sin(p.heading), c.facing.x, 1e-6) << c.position;
    EXPECT_NEAR(-std::cos(p.heading), c.facing.z, 1e-6) << c.position;
  }
  // Without timing every rider goes back to its start place.
  RiderTiming far;
  far.position = 9;
  const StartPlace none = reset_place(TimingGates(), far, start);
  EXPECT_FLOAT_EQ(none.x, 7);
  EXPECT_FLOAT_EQ(none.z, 8);
}

// A take-off close ahead of the last checkpoint passed sends the rider back
// to the checkpoint before, for a run-up; bumps and gentle hills do not.
TEST(RaceRules, ResetPlaceLeavesARunUpBeforeAJump) {
  TimingGates g;
  for (int i = 0; i < 4; ++i) {
    Checkpoint cp;
    cp.centre = {200.0f * float(i), 0, 50};
    cp.direction = {1, 0, 0};
    g.checkpoints.push_back(cp);
  }
  g.sequence = {0, 1, 2, 3, 0, 1, 2, 3};
  g.first_lap_length = g.normal_lap_length = 4;
  g.first_lap_real = g.normal_lap_real = 4;
  const StartPlace start{7, 8, 0.5f};
  // A jump: a 6 ft face over 20 ft of run from x0, 20 ft flat on top, then down.
  auto jump = [](float x, float x0) {
    const float u = x - x0;
    if (u < 0 || u > 60) return 0.0f;
    return 6.0f * std::min({u / 20, 1.0f, (60 - u) / 20});
  };
  struct Case {
    const char* what;
    int position;
    GroundHeightAt ground;
    float x;
  };
  const Case cases[] = {
      {"flat", 3, [](float, float) { return 0.0f; }, 400},
      {"no ground given", 3, {}, 400},
      {"jump 60 ft ahead", 3, [&](float x, float) { return jump(x, 460); }, 200},
      {"jump 140 ft ahead", 3, [&](float x, float) { return jump(x, 540); }, 200},
      {"jump 300 ft ahead", 3, [&](float x, float) { return jump(x, 700); }, 400},
      {"jumps ahead of both", 3, [&](float x, float) { return jump(x, 460) + jump(x, 260); }, 0},
      {"at most two back", 4, [&](float x, float) { return jump(x, 660) + jump(x, 460) + jump(x, 260); },
       200},
      {"nothing before the first", 1, [&](float x, float) { return jump(x, 60); }, 0},
      {"2 ft whoops", 3, [](float x, float) { return 1 + std::sin(x * 0.6f); }, 400},
      {"a long hill", 3, [](float x, float) { return 0.08f * x; }, 400},
  };
  for (const Case& c : cases) {
    RiderTiming t;
    t.position = c.position;
    const StartPlace p = reset_place(g, t, start, c.ground);
    EXPECT_FLOAT_EQ(p.x, c.x) << c.what;
    EXPECT_FLOAT_EQ(p.z, 50) << c.what;
  }
}

TEST(RaceRules, ResetRefusals) {
  EXPECT_EQ(reset_refusal(true, false, false, 0), ResetRefusal::kNone);
  EXPECT_EQ(reset_refusal(true, true, true, 0), ResetRefusal::kNone);        // the server allows it
  EXPECT_EQ(reset_refusal(true, true, false, 0), ResetRefusal::kOnlineOff);  // by default online
  EXPECT_EQ(reset_refusal(false, false, false, 0), ResetRefusal::kNoRace);
  EXPECT_EQ(reset_refusal(true, false, false, 12), ResetRefusal::kHeld);
}

// ---- Races on the generated Rabbit Hill ----

using RabbitHillRace = test::GeneratedTrackTest;

// A rider waiting at the gate: brakes on, clutch out, foot down.
RiderControls hold_at_gate(int, int, const Rider&) {
  RiderControls c;
  c.front_brake = c.rear_brake = 1;
  c.clutch = 0;
  c.throttle = 0;
  c.dab = 1;
  return c;
}

TEST_F(RabbitHillRace, FirstResetIsSeededWithZeroAndLinesUpBehindTheGates) {
  RaceDriverSetup setup;
  setup.riders = 30;
  ASSERT_EQ(race_driver_start(setup, hold_at_gate), 1);
  const RaceClock& c = race_clock();
  EXPECT_EQ(c.tic, 0);
  EXPECT_EQ(c.gate_drop_tic, 1894);  // the same as the pure draw of seed 0
  EXPECT_EQ(c.five_seconds, 640);
  EXPECT_EQ(c.finish_lap, 1000);
  EXPECT_EQ(c.halfway_lap, 500);
  EXPECT_EQ(rider_count(), 30);
  const int gates = c.start_gates;
  ASSERT_GT(gates, 0);
  ASSERT_EQ(int(gate_animations().size()), gates);

  std::mt19937 rng(0);
  IdentityOrder ids = shuffle_identities(rng);
  const std::vector<StartGate>& sg = timing_gates().start_gates;
  for (int s = 0; s < 30; ++s) {
    EXPECT_EQ(slot_kind(s), kSlotRobot);
    EXPECT_EQ(slot_identity(s), ids.order[size_t(s)]) << s;
    const Rider* r = slot_rider(s);
    ASSERT_NE(r, nullptr);
    // The frame stands over its place: gate s mod gates, row s div gates.
    const StartGate& gate = sg[size_t(s % gates)];
    const float back = 10.0f * (float(s / gates) + 0.0625f);
    const Vec3 p = bike_frame_position(*r);
    const Vec3 start{gate.position.x + std::sin(gate.heading) * back, 0,
                     gate.position.z + std::cos(gate.heading) * back};
    // The bike's build pose turned by the gate's heading, its origin on the place.
    const Vec3 f = bike_model_row(r->model)->frame_pos;
    const float ch = std::cos(gate.heading), sh = std::sin(gate.heading);
    EXPECT_NEAR(p.x, start.x + ch * f.x + sh * f.z, 1e-3f) << s;
    EXPECT_NEAR(p.z, start.z - sh * f.x + ch * f.z, 1e-3f) << s;
    EXPECT_GT(p.y, terrain_height_at(terrain(), p.x, p.z)) << s;
  }
  EXPECT_EQ(slot_rider(30), nullptr);
  // The next race is seeded with the tic the old one reached.
  race_driver_run(5);
  ASSERT_EQ(race_driver_start(setup, hold_at_gate), 1);
  std::mt19937 rng5(5);
  shuffle_identities(rng5);
  EXPECT_EQ(race_clock().gate_drop_tic, gate_drop_tic_from_draw(uint32_t(rng5())));
}

// Whether the next reset loads its track, asked before it without using up a
// reload request (the caches of pictures and models start a new generation then).
TEST_F(RabbitHillRace, TheResetSaysAheadWhetherItLoadsItsTrack) {
  race_select_track("rabbithill");
  EXPECT_TRUE(race_reset_loads_track()) << "nothing loaded yet";
  RaceDriverSetup setup;
  ASSERT_EQ(race_driver_start(setup, hold_at_gate), 1);
  EXPECT_FALSE(race_reset_loads_track()) << "the same track again";
  track_request_reload();
  EXPECT_TRUE(race_reset_loads_track());
  EXPECT_TRUE(race_reset_loads_track()) << "asking does not use up the request";
  race_select_track("elsewhere");
  EXPECT_TRUE(race_reset_loads_track());
  race_select_track("rabbithill");
  ASSERT_EQ(race_driver_start(setup, hold_at_gate), 1);
  EXPECT_FALSE(race_reset_loads_track()) << "the reset used the request";
}

TEST_F(RabbitHillRace, RidersStandStillBehindTheGateUntilTheDrop) {
  RaceDriverSetup setup;
  setup.riders = 8;
  ASSERT_EQ(race_driver_start(setup, hold_at_gate), 1);
  std::vector<Vec3> start;
  for (int s = 0; s < 8; ++s) start.push_back(bike_frame_position(*slot_rider(s)));
  // Settled on its springs first, then it waits.
  race_driver_run(256);
  for (int s = 0; s < 8; ++s) start[size_t(s)] = bike_frame_position(*slot_rider(s));
  const int drop = race_clock().gate_drop_tic;
  race_driver_run(drop - 1 - 256);
  for (int s = 0; s < 8; ++s) {
    const Rider& r = *slot_rider(s);
    const Vec3 p = bike_frame_position(r);
    EXPECT_LT(std::hypot(p.x - start[size_t(s)].x, p.z - start[size_t(s)].z), 1.0f) << s;
    EXPECT_LT(std::fabs(p.y - start[size_t(s)].y), 0.25f) << s;
    EXPECT_LT(length(bike_frame_velocity(r)), 0.5f) << s;
    EXPECT_EQ(r.crash_count, 0) << s;
  }
  for (const GateAnimation& g : gate_animations()) EXPECT_EQ(g.fraction, 1);
  // The gate statues stand raised: their placement swung up about their right axis.
  auto gate_rotation_error = [](float turn) {
    float worst = 0;
    for (const StartGate& gate : timing_gates().start_gates) {
      const Statue& s = statues()[size_t(gate.statue)];
      const std::array<float, 9> want =
          swung_about_right(statue_rotation(terrain(), s.position.x, s.position.z, s.heading), turn);
      for (size_t k = 0; k < 9; ++k) worst = std::max(worst, std::fabs(s.rotation[k] - want[k]));
    }
    return worst;
  };
  EXPECT_LT(gate_rotation_error(gate_statue_turn(1)), 1e-6f);
  race_driver_run(200);
  for (const GateAnimation& g : gate_animations()) EXPECT_EQ(g.fraction, 0);
  // Down, they lie flat again (within the last step of their fall), and nobody
  // waiting behind them touched one.
  EXPECT_LT(gate_rotation_error(0), 0.05f);
  for (const StartGate& gate : timing_gates().start_gates)
    EXPECT_EQ(statues()[size_t(gate.statue)].last_hit_tic, 0);
}

// After the drop the rider holds about 30 ft/s down the start straight with no
// steering input: the rider model keeps the bike upright and on its line.
TEST_F(RabbitHillRace, RiderHoldsThirtyFeetPerSecondUprightDownTheStraight) {
  RaceDriverSetup setup;
  setup.riders = 1;
  auto ride = [](int tic, int, const Rider& r) {
    if (tic < race_clock().gate_drop_tic) return hold_at_gate(tic, 0, r);
    const float speed = bike_speed_mph(r) / 0.681818f;
    RiderControls c;
    c.throttle = std::clamp((30.0f - speed) / 10.0f, 0.0f, 1.0f);
    return c;
  };
  ASSERT_EQ(race_driver_start(setup, ride), 1);
  const int drop = race_clock().gate_drop_tic;
  race_driver_run(drop);
  const Rider& r = *slot_rider(0);
  const Vec3 start = bike_frame_position(r);
  double roll_max = 0, speed_sum = 0;
  int samples = 0;
  for (int t = 0; t < 10 * 128; ++t) {
    race_driver_run(1);
    roll_max = std::max(roll_max, std::fabs(double(bike_roll_angle(r.bodies[kBodyFrame]))));
    if (t >= 5 * 128) speed_sum += bike_speed_mph(r) / 0.681818, ++samples;
  }
  EXPECT_EQ(r.crash_count, 0);
  EXPECT_NEAR(speed_sum / samples, 30.0, 3.0);
  EXPECT_LT(roll_max, 0.35);
  // Along the straight (+x at the gate), not off to one side.
  const Vec3 end = bike_frame_position(r);
  EXPECT_GT(end.x - start.x, 200.0f);
  EXPECT_LT(std::fabs(end.z - start.z), 20.0f);
}

// The roost is drawing, not racing: the same race with no roost and with the
// most the roost density gives moves every body the same way, crosses the same
// gates at the same tics and leaves the race's own generator where it was.
// With four riders the roost is thrown beside the world step, with two in line.
TEST_F(RabbitHillRace, TheRoostDensityDoesNotChangeTheRace) {
  struct Outcome {
    std::vector<double> bodies;
    std::vector<std::vector<int>> crossings;
    uint32_t next_draw = 0;
    int particles = 0;  // the most in the air at once
  };
  auto race = [](int riders, int roost_frequency) {
    RaceDriverSetup setup;
    setup.riders = riders;
    race_module_reset();
    race_set_roost_frequency(roost_frequency);
    // Full throttle from the drop: the rear wheels spin and throw dirt.
    auto launch = [](int tic, int slot, const Rider& r) {
      RiderControls c = ride_from_gate(tic, slot, r);
      if (tic >= race_clock().gate_drop_tic) c.throttle = 1;
      return c;
    };
    EXPECT_EQ(race_driver_start(setup, launch), 1);
    Outcome o;
    race_driver_run(race_clock().gate_drop_tic);
    for (int t = 0; t < 4 * 128; ++t) {
      race_driver_run(1);
      o.particles = std::max(o.particles, roost_live_count());
    }
    for (int s = 0; s < riders; ++s) {
      for (dBodyID b : slot_rider(s)->bodies)
        for (const dReal* v : {dBodyGetPosition(b), dBodyGetLinearVel(b), dBodyGetAngularVel(b)})
          o.bodies.insert(o.bodies.end(), v, v + 3);
      o.crossings.push_back(slot_timing(s)->crossings);
    }
    o.next_draw = uint32_t(race_rng()());
    race_driver_stop();
    return o;
  };
  for (int riders : {2, 4}) {
    SCOPED_TRACE(testing::Message() << riders << " riders");
    const Outcome none = race(riders, 0), full = race(riders, 1000);
    EXPECT_EQ(none.particles, 0);
    EXPECT_GT(full.particles, 0) << "the riders threw roost";
    EXPECT_EQ(none.bodies, full.bodies);
    EXPECT_EQ(none.crossings, full.crossings);
    EXPECT_EQ(none.next_draw, full.next_draw);
  }
}

// The race works off its own erosion queue, so a headless race ruts its ground
// as the game's does; with the strength at 0 the ground stays as loaded.
TEST_F(RabbitHillRace, TheRaceRutsItsOwnGround) {
  for (int strength : {kDefaultErosionStrength, 0}) {
    SCOPED_TRACE(testing::Message() << "strength " << strength);
    race_module_reset();
    set_configured_erosion_strength(strength);
    RaceDriverSetup setup;
    setup.riders = 4;
    ASSERT_EQ(race_driver_start(setup, ride_from_gate), 1);
    race_driver_run(race_clock().gate_drop_tic + 6 * 128);
    const Terrain& t = terrain();
    long changed = 0;
    for (size_t i = 0; i < t.heights.size(); ++i) changed += t.heights[i] != t.loaded_heights[i];
    if (strength > 0) {
      EXPECT_GT(changed, 100);
      EXPECT_LT(erosion_queue_count(), 2000) << "the queue is worked off as the race goes";
    } else {
      EXPECT_EQ(changed, 0);
    }
    race_driver_stop();
  }
  set_configured_erosion_strength(kDefaultErosionStrength);
}

// The player rides off the course; the reset key puts the bike upright on the
// last checkpoint passed, facing along the course, and holds it there with the
// brakes on for the penalty whatever the player (or the auto pilot riding the
// player's bike) presses; then it rides on.
TEST_F(RabbitHillRace, ResetToTrackStandsThePlayerOnTheLastCheckpoint) {
  for (bool autopilot : {false, true}) {
    SCOPED_TRACE(autopilot ? "auto pilot" : "keys");
    RaceDriverSetup setup;
    setup.player = true;
    // No script under the auto pilot: the robot rides the player's bike.
    const ScriptedControls script = autopilot ? ScriptedControls{} : ScriptedControls{hold_at_gate};
    ASSERT_EQ(race_driver_start(setup, script), 1);
    const TimingGates& g = timing_gates();
    ASSERT_TRUE(g.timing_on());
    ControlValues gas;
    gas.throttle = 1;
    gas.steer = 1;  // a tight circle off the line, away from where it is put back
    race_driver_run(race_clock().gate_drop_tic);
    for (int t = 0; t < 6 * 128; ++t) {
      race_player_controls(0, gas);
      race_driver_run(1);
    }
    race_set_autopilot(autopilot);
    // As if it had passed three lap positions.
    set_timing_position(*slot_timing(0), 3);
    const Checkpoint& cp = g.checkpoints[size_t(checkpoint_at(g, 2))];
    const Rider& r = *slot_rider(0);
    const Vec3 off = bike_frame_position(r);
    ASSERT_GT(std::hypot(off.x - cp.centre.x, off.z - cp.centre.z), 20.0f);
    EXPECT_EQ(race_reset_to_track(0), ResetRefusal::kNone);
    EXPECT_EQ(race_reset_to_track(0), ResetRefusal::kHeld);
    EXPECT_EQ(race_reset_count(0), 1);
    EXPECT_EQ(race_reset_to_track(1), ResetRefusal::kNoRace);
    for (int t = 0; t < kResetPenaltyTics - 1; ++t) {
      race_player_controls(0, gas);
      race_driver_run(1);
    }
    EXPECT_EQ(race_reset_hold(0), 1);
    const Vec3 p = bike_frame_position(r);
    EXPECT_LT(std::hypot(p.x - cp.centre.x, p.z - cp.centre.z), 4.0f);
    EXPECT_LT(std::fabs(bike_roll_angle(r.bodies[kBodyFrame])), 0.2f);
    EXPECT_EQ(r.crash_timer, 0);
    EXPECT_LT(bike_speed_mph(r), 2.0f);
    const dReal* m = dBodyGetRotation(r.bodies[kBodyFrame]);
    const Vec3 forward{-float(m[2]), 0, -float(m[10])};
    const Vec3 along{cp.direction.x, 0, cp.direction.z};
    EXPECT_GT(dot(forward, along) / (length(forward) * length(along)), 0.95f);
    EXPECT_EQ(slot_timing(0)->position, 3);
    // The wait is over: the throttle (or the auto pilot) takes it away.
    race_driver_run(1);
    EXPECT_EQ(race_reset_hold(0), 0);
    gas.steer = 0;
    for (int t = 0; t < 3 * 128; ++t) {
      race_player_controls(0, gas);
      race_driver_run(1);
    }
    const Vec3 q = bike_frame_position(r);
    EXPECT_GT(std::hypot(q.x - p.x, q.z - p.z), 10.0f);
    race_set_autopilot(false);
    // A new race starts with no resets.
    race_driver_start(setup, script);
    EXPECT_EQ(race_reset_count(0), 0);
  }
}

// On Rabbit Hill, every checkpoint a rider can be put back on leaves a
// run-up to the next jump's face (tabletops, doubles, step-ups), measured
// along the course's centre line.
TEST_F(RabbitHillRace, ResetPlacesLeaveARunUpToEveryJump) {
  RaceDriverSetup setup;
  ASSERT_EQ(race_driver_start(setup, hold_at_gate), 1);
  const datagen::Course course = datagen::make_rabbithill();
  const TimingGates& g = timing_gates();
  ASSERT_TRUE(g.timing_on());
  const double lap = double(course.centre.size()) * datagen::kCentreStep;
  auto along = [&](float x, float z) {
    size_t best = 0;
    for (size_t i = 1; i < course.centre.size(); ++i)
      if (std::hypot(course.centre[i].x - x, course.centre[i].z - z) <
          std::hypot(course.centre[best].x - x, course.centre[best].z - z))
        best = i;
    return double(best) * datagen::kCentreStep;
  };
  const GroundHeightAt ground = [](float x, float z) { return terrain_height_at(terrain(), x, z); };
  int jumps = 0;
  for (int position = 1; position <= g.first_lap_length; ++position) {
    RiderTiming t;
    t.position = position;
    const StartPlace p = reset_place(g, t, StartPlace{}, ground);
    const double s = along(p.x, p.z);
    for (const datagen::Feature& f : course.features) {
      if (f.kind != datagen::FeatureKind::kTabletop && f.kind != datagen::FeatureKind::kDouble &&
          f.kind != datagen::FeatureKind::kStepUp)
        continue;
      jumps += position == 1;
      const double run_up = std::fmod(f.s0 - s + lap, lap);
      EXPECT_GT(run_up, 100) << "lap position " << position << " at " << s << " ft, jump at " << f.s0
                             << " ft";
    }
  }
  EXPECT_GE(jumps, 3);
}

// Turned over where it stands, the player's bike falls on its back and the
// rider crashes; a robot's bike is refused.
TEST_F(RabbitHillRace, TurningTheBikeOverCrashesIt) {
  RaceDriverSetup setup;
  setup.player = true;
  setup.riders = 2;
  ASSERT_EQ(race_driver_start(setup, hold_at_gate), 1);
  race_driver_run(64);
  EXPECT_FALSE(race_turn_over(1));
  ASSERT_TRUE(race_turn_over(0));
  const Rider& r = *slot_rider(0);
  EXPECT_LT(dBodyGetRotation(r.bodies[kBodyFrame])[5], -0.9) << "the frame's up axis points down";
  int crashed_at = -1;
  for (int t = 0; t < 3 * 128 && crashed_at < 0; ++t) {
    race_driver_run(1);
    if (bike_crashed(r)) crashed_at = t;
  }
  EXPECT_GE(crashed_at, 0);
}

// Laid on its side, or turned over onto its back (a crash), where it stands
// on the default setup (arcade physics on): with no key pressed the player's
// bike is back on its wheels with the rider on it within 10 s, ready to ride.
TEST_F(RabbitHillRace, AFallenArcadeBikeIsPickedUp) {
  RaceDriverSetup setup;
  setup.player = true;
  ASSERT_EQ(race_driver_start(setup, hold_at_gate), 1);
  Rider& r = *slot_rider(0);
  ASSERT_TRUE(r.arcade);
  race_driver_run(race_clock().gate_drop_tic + 128);
  for (int way = 0; way < 2; ++way) {
    SCOPED_TRACE(way ? "turned over" : "on its side");
    if (way == 0) {
      // A quarter turn about the frame's forward axis, through its centre.
      const dReal* at = dBodyGetPosition(r.bodies[kBodyFrame]);
      const dReal* m = dBodyGetRotation(r.bodies[kBodyFrame]);
      const dReal centre[3] = {at[0], at[1] - 1.5, at[2]};
      dMatrix3 turn;
      dRFromAxisAndAngle(turn, -m[2], -m[6], -m[10], M_PI / 2);
      for (dBodyID b : r.bodies) {
        if (!b) continue;
        const dReal* p = dBodyGetPosition(b);
        const dVector3 d = {p[0] - centre[0], p[1] - centre[1], p[2] - centre[2], 0};
        dVector3 q;
        dMultiply0_331(q, turn, d);
        dBodySetPosition(b, q[0] + centre[0], q[1] + centre[1] + 1.0, q[2] + centre[2]);
        dMatrix3 rot;
        dMultiply0_333(rot, turn, dBodyGetRotation(b));
        dBodySetRotation(b, rot);
        dBodySetLinearVel(b, 0, 0, 0);
        dBodySetAngularVel(b, 0, 0, 0);
      }
      physics_discard_temporary(physics_world());
    } else {
      ASSERT_TRUE(race_turn_over(0));
    }
    int up_at = -1;
    race_player_controls(0, ControlValues{});
    for (int t = 0; t < 10 * 128 && up_at < 0; ++t) {
      race_player_controls(0, ControlValues{});
      race_driver_run(1);
      const bool upright = dBodyGetRotation(r.bodies[kBodyFrame])[5] > 0.95;
      if (upright && !bike_crashed(r)) up_at = t;
    }
    EXPECT_GE(up_at, 0) << "still down after 10 s";
    // Upright it stays, and the throttle takes it away.
    ControlValues gas;
    gas.throttle = 1;
    const Vec3 p = bike_frame_position(r);
    for (int t = 0; t < 3 * 128; ++t) {
      race_player_controls(0, gas);
      race_driver_run(1);
    }
    const Vec3 q = bike_frame_position(r);
    EXPECT_GT(std::hypot(q.x - p.x, q.z - p.z), 20.0f);
    EXPECT_LT(std::fabs(bike_roll_angle(r.bodies[kBodyFrame])), 0.5f);
  }
}

TEST_F(RabbitHillRace, TimedMotoRunsUntilTheTimeIsUp) {
  RaceDriverSetup setup;
  setup.riders = 2;
  setup.time_limit = 128 * 60;
  setup.laps = 2;
  ASSERT_EQ(race_driver_start(setup, hold_at_gate), 1);
  EXPECT_EQ(race_clock().finish_lap, kLapsWhileTimed);
  race_driver_run(256);
  EXPECT_EQ(race_clock().finish_lap, kLapsWhileTimed);
  EXPECT_EQ(race_clock().halfway_lap, kLapsWhileTimed);
}

TEST_F(RabbitHillRace, MissingTrackFailsWithNoRiders) {
  RaceDriverSetup setup;
  setup.track = "nowhere";
  setup.riders = 4;
  EXPECT_EQ(race_driver_start(setup, hold_at_gate), 0);
  EXPECT_EQ(rider_count(), 0);
  EXPECT_FALSE(race_exists());
}

}  // namespace
}  // namespace rv
