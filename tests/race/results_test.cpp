#include "race/results.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "files/files.h"
#include "support/temp_dir.h"
#include "sys/clock.h"

namespace rv {
namespace {

// Checkpoints 0..3; first lap 0 1 2 3 (F = 4), normal lap 1 2 3 (N = 3):
// lap L ends at lap position 3L.
TimingGates four_by_three() {
  return parse_timing_gates(
      "checkpoints:\n"
      "10 [0 0 0] [1 0 0]\n10 [100 0 0] [1 0 0]\n10 [200 0 0] [1 0 0]\n10 [300 0 0] [1 0 0]\n"
      "firstlap: 0 1 2 3\nnormallap: 1 2 3\n");
}

RiderTiming rider(std::vector<int> crossings) {
  RiderTiming r;
  r.position = static_cast<int>(crossings.size());
  r.crossings = std::move(crossings);
  return r;
}

class Results : public ::testing::Test {
 protected:
  void SetUp() override {
    results_reset();
    race.gates = &gates;
    race.finish_lap = 2;
    race.laps = 2;
  }
  void TearDown() override { results_reset(); }
  // Puts timing into a slot.
  void seat(int slot, RiderTiming* timing, int kind = 2, const char* number = "", const char* bike = "") {
    race.slots[slot].timing = timing;
    race.slots[slot].kind = kind;
    race.slots[slot].number = number;
    race.slots[slot].bike = bike;
  }
  TimingGates gates = four_by_three();
  RaceFacts race;
};

TEST_F(Results, RunningOrderByPositionThenCrossingThenSlot) {
  RiderTiming a = rider({10, 20, 30, 40, 50, 900}), b = rider({10, 20, 30, 40, 50, 900}),
              c = rider({10, 20, 30, 40, 50, 800}), d = rider({10, 20, 30, 40, 50, 60, 70}), e;
  seat(3, &a);
  seat(1, &b);
  seat(2, &c);
  seat(0, &e);
  seat(7, &d);
  std::vector<RunningEntry> order = build_running_order(race);
  ASSERT_EQ(order.size(), 5u);
  int slots[] = {7, 2, 1, 3, 0};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(order[i].slot, slots[i]) << i;
  EXPECT_EQ(order[1].tic, 800);
  EXPECT_EQ(order[4].position, 0);
  EXPECT_EQ(order[4].tic, 0);
}

// A moto of 10 minutes and 2 laps: the leader ends lap 7 at 9:50 and lap 8 at
// 11:05, so the race ends after lap 10.
TEST_F(Results, MinutesPlusLaps) {
  const int minute = 60 * 128;
  race.time_limit = 10 * minute;
  race.laps = 2;
  race.gate_drop_tic = 0;
  race.halfway_lap = race.finish_lap = kRaceLapsRunning;
  // Lap L's line is lap position 3L: line 21 at 9:50, line 24 at 11:05.
  std::vector<int> all;
  for (int p = 0; p <= 21; ++p) all.push_back(p * (9 * minute + 50 * 128) / 21);
  for (int p = 22; p <= 24; ++p) all.push_back(all[21] + (p - 21) * (75 * 128) / 3);
  for (int p = 25; p <= 30; ++p) all.push_back(all[24] + (p - 24) * 1000);
  RiderTiming leader;
  seat(0, &leader);
  auto at = [&](int tic) {
    race.tic = tic;
    std::vector<int> seen;
    for (int c : all)
      if (c <= tic) seen.push_back(c);
    leader = rider(seen);
    update_race_length(race, build_running_order(race));
  };
  at(4 * minute);
  EXPECT_EQ(race.halfway_lap, kRaceLapsRunning);
  at(5 * minute);  // leader has 3 laps: the moto is half over on lap 4
  EXPECT_EQ(race.halfway_lap, 4);
  at(10 * minute + 30 * 128);
  EXPECT_EQ(race.finish_lap, kRaceLapsRunning);
  at(11 * minute + 6 * 128);
  EXPECT_EQ(race.finish_lap, 10);
  at(12 * minute + 30 * 128);
  EXPECT_EQ(race.finish_lap, 10);
  EXPECT_EQ(race.halfway_lap, 4);
}

// Two riders ride lap positions 1 to 3 in 1000 and 1200 tics; a third skips 2
// and gets from 1 to 3 three seconds quicker than their average of 1100.
TEST_F(Results, CutPenaltyIsTheTimeGainedPlusOneSecond) {
  RiderTiming a = rider({100, 1000, 1500, 2000}), b = rider({100, 1000, 1600, 2200}),
              c = rider({100, 1000, -1, 1000 + 1100 - 3 * 128});
  seat(0, &a);
  seat(1, &b);
  seat(2, &c);
  std::vector<RunningEntry> order = build_running_order(race);
  EXPECT_EQ(section_average(race, order, 1, 3), 1100);
  EXPECT_EQ(cut_penalty(race, order, 2), 4 * 128);
  EXPECT_EQ(cut_penalty(race, order, 0), 0);
  // Nobody rode a section cleanly: 60 s.
  EXPECT_EQ(section_average(race, order, 3, 5), 60 * 128);
  // A cut that took longer than the others costs nothing.
  c.crossings[3] = 1000 + 1300;
  EXPECT_EQ(cut_penalty(race, order, 2), 0);
}

TEST_F(Results, SectionAverageOverLaterLapsAveragesEachRidersLaps) {
  // Section 4 -> 5 of every lap (lap positions 4, 7, 10 start it).
  RiderTiming a = rider({0, 10, 20, 30, 40, 140, 150, 160, 360, 370, 380, 480}),
              b = rider({0, 10, 20, 30, 40, 90, 100, 110});
  seat(0, &a);
  seat(1, &b);
  std::vector<RunningEntry> order = build_running_order(race);
  // a: 100, 200, 100 -> 133; b has not crossed 8 yet: 50.
  EXPECT_EQ(section_average(race, order, 7, 8), (133 + 50) / 2);
}

// A penalty larger than the best lap takes laps away first.
TEST_F(Results, PenaltyCostsWholeLapsFirst) {
  // The cutter misses lap position 1; the clean rider's 0 -> 2 took 2000 tics.
  RiderTiming clean = rider({100, 1100, 2100, 2500});
  // 0 -> 2 in 928: penalty 2000 + 128 - 928 = 1200. Laps 2, 3, 4: 600, 500, 550.
  RiderTiming cutter = rider({100, -1, 1028, 1500, 1700, 1900, 2100, 2300, 2400, 2600, 2800, 3000, 3150});
  seat(0, &clean);
  seat(1, &cutter);
  std::vector<RunningEntry> order = build_running_order(race);
  ASSERT_EQ(cut_penalty(race, order, 1), 1200);
  ASSERT_EQ(best_lap(gates, cutter, 0), 3);
  std::vector<RunningEntry> final_order = build_final_order(race, order);
  ASSERT_EQ(final_order.size(), 2u);
  EXPECT_EQ(final_order[0].slot, 1);
  EXPECT_EQ(final_order[0].position, 13 - 2 * 3);
  EXPECT_EQ(final_order[0].tic, 3150 + 200);
  EXPECT_EQ(final_order[1].tic, 2500);
}

TEST_F(Results, FinalWhenNobodyWhoCountsIsStillRiding) {
  RiderTiming done = rider({1, 2, 3, 4, 5, 6, 7}), riding = rider({1, 2, 3});
  done.finished = true;
  struct Case {
    const char* name;
    bool online, player_has_race_slot;
    int kind, age;
    bool final_expected;
  } cases[] = {
      {"robot", false, false, 2, 0, false},
      {"player", false, false, 0, 0, false},
      {"recording still playing", false, false, 1, 10 * 128, false},
      {"recording ended", false, false, 1, 10 * 128 + 1, true},
      {"online player racing", true, true, 0, 0, false},
      {"online player watching", true, false, 0, 0, true},
      {"remote sending", true, true, 1, 127, false},
      {"remote silent", true, true, 1, 128, true},
  };
  for (const Case& c : cases) {
    race = RaceFacts{};
    race.gates = &gates;
    race.finish_lap = 2;
    race.online = c.online;
    race.player_has_race_slot = c.player_has_race_slot;
    seat(0, &done);
    seat(1, &riding, c.kind);
    race.slots[1].latest_state_age = c.age;
    EXPECT_EQ(results_are_final(race, build_running_order(race)), c.final_expected) << c.name;
  }
  race = RaceFacts{};
  EXPECT_FALSE(results_are_final(race, {}));
}

TEST_F(Results, ResultsFileBytes) {
  race.track_key = "rabbithill";
  race.gate_drop_tic = 1000;
  RiderTiming winner = rider({1128, 1256, 1384, 1512, 1640, 1768, 2024});
  RiderTiming lapped = rider({1192, -1, 1512, 2100});
  RiderTiming out = rider({1100, 1300});
  winner.finished = lapped.finished = true;
  seat(0, &winner, 0, "7", "KX250");
  seat(3, &lapped, 2, "12", "CR125");
  seat(5, &out, 2, "3", "YZ125");
  std::vector<RunningEntry> order = build_running_order(race);
  const std::string expected =
      "Time=0.00|Laps=2|Track=rabbithill|Date=1234567890\r\n"
      " No. |         Bike | Laps | Total Time | BLap |  Best Time\r\n"
      "   7 |        KX250 |    2 |   0:08.000 |    2 |   0:04.000\r\n"
      "  12 |        CR125 |    1 |   0:08.593 |    0 |   0:00.000\r\n"
      "\r\n7\r\n"
      "   1.000    2.000    3.000    4.000\r\n"
      "   5.000    6.000    8.000\r\n"
      "\r\n4\r\n"
      "   1.500       -1    4.000    8.594\r\n";
  EXPECT_EQ(format_results(race, order, 1234567890L), expected);
  race.time_limit = 15 * 60 * 128 + 64;
  EXPECT_EQ(format_results(race, order, 0).substr(0, 21), "Time=900.50|Laps=2|Tr");
}

int64_t fixed_date() {
  return 42;
}

TEST_F(Results, UpdateResultsWritesTheFileOnceTheWinnerIsIn) {
  test::TempDir home;
  set_base_folders({home.path()});
  const ClockHooks old_clock = clock_set_hooks({nullptr, nullptr, fixed_date});
  race.track_key = "rabbithill";
  RiderTiming leader = rider({1, 2, 3, 4, 5, 6}), robot = rider({1, 2, 3, 4, 5});
  seat(0, &leader, 0, "1", "KX250");
  seat(1, &robot, 2, "2", "CR250");
  update_results(race);
  EXPECT_FALSE(results_final());
  EXPECT_EQ(running_order_leader_slot(), 0);
  EXPECT_EQ(running_order_leader(race), &leader);
  // The leader crosses the finish line; the robot its next lap line.
  leader = rider({1, 2, 3, 4, 5, 6, 7});
  leader.finished = true;
  update_results(race);
  EXPECT_FALSE(results_final());
  robot = rider({1, 2, 3, 4, 5, 6, 8});
  update_results(race);
  ASSERT_TRUE(results_final());
  EXPECT_TRUE(robot.finished);
  ASSERT_EQ(final_order().size(), 2u);
  std::optional<std::string> file = file_to_string("@results.txt");
  ASSERT_TRUE(file);
  EXPECT_EQ(file->substr(0, 43), "Time=0.00|Laps=2|Track=rabbithill|Date=42\r\n");
  EXPECT_NE(file->find("   2 |        CR250 |    2 |"), std::string::npos);
  // Final results stay as they are.
  robot = rider({});
  update_results(race);
  EXPECT_EQ(running_order().size(), 2u);
  EXPECT_EQ(running_order()[1].position, 7);
  results_clear_final();
  update_results(race);
  EXPECT_EQ(running_order()[1].position, 0);
  clock_set_hooks(old_clock);
  index_free();
}

TEST_F(Results, OffCourseAndGhosts) {
  race.online = true;
  race.player_has_race_slot = true;
  race.gate_drop_tic = 0;
  race.finish_lap = 5;
  // The leader rode lap positions 2 -> 3 and 3 -> 4 in 1000 tics each.
  RiderTiming leader = rider({100, 200, 300, 1300, 2300}), own = rider({100, 200, 300}),
              remote = rider({100, 200, 300});
  seat(0, &own, 0);
  seat(1, &leader, 1);
  seat(2, &remote, 1);
  for (int s : {1, 2}) {
    race.slots[s].history_oldest = 0;
    race.slots[s].history_newest = 100000;
    race.slots[s].latest_state_age = 0;
  }
  race.tic = 3000;
  update_results(race);
  ASSERT_EQ(running_order_leader_slot(), 1);
  // From the crossing at 300 the limit is 1.5 * 1000 + 10 s = 2780 tics on.
  race.tic = 3079;
  EXPECT_FALSE(is_off_course(race, 2, 3));
  EXPECT_FALSE(is_ghosted(race, 2));
  race.tic = 3080;
  EXPECT_TRUE(is_off_course(race, 2, 3));
  // Both are off course: the own rider is out of it, so nobody is ghosted.
  EXPECT_FALSE(is_ghosted(race, 2));
  own = rider({100, 200, 300, 1300});
  update_results(race);
  EXPECT_TRUE(is_ghosted(race, 2));
  EXPECT_FALSE(is_ghosted(race, 1));
  EXPECT_FALSE(is_ghosted(race, 0));
  // Nobody is beyond lap position 5 to compare with.
  race.tic = 100000;
  EXPECT_FALSE(is_off_course(race, 1, 5));
  race.tic = 3080;

  // Outside its history, or silent for a second, a remote rider is a ghost.
  race.slots[1].history_newest = race.tic - 129;
  EXPECT_TRUE(is_ghosted(race, 1));
  race.slots[1].history_newest = race.tic;
  race.slots[1].latest_state_age = 128;
  EXPECT_TRUE(is_ghosted(race, 1));
  EXPECT_TRUE(is_ghosted(race, 9));  // empty slot
  // Watching without a race slot: other local-player slots are ghosts.
  race.player_has_race_slot = false;
  race.watched_slot = 2;
  EXPECT_TRUE(is_ghosted(race, 0));
}

}  // namespace
}  // namespace rv
