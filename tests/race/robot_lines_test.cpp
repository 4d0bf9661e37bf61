// The robots' line store: its file, pruning, the worst-line rule, offers of
// new recordings, plan costs and plans, and line choice.
#include "race/robot_lines.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace rv {
namespace {

// A straight line along +x at lane z, from x0, n points `step` ft apart at
// `speed`; the first half is its first segment.
RobotLine straight(float x0, float z, int n, float step = 10, float speed = 40) {
  RobotLine l;
  for (int i = 0; i < n; ++i) l.points.push_back({x0 + step * float(i), 5, z, speed, 0});
  l.split = n / 2;
  l.first_time = 32 * l.split;
  l.time = 32 * n;
  return l;
}

RobotLine tested(RobotLine l, int tests, int64_t first_avg, int failures = 0) {
  l.tests = tests;
  l.sum_first = first_avg * tests;
  l.sum_time = 2 * first_avg * tests;
  l.best_first = int(first_avg);
  l.best_time = int(2 * first_avg);
  l.failures = failures;
  return l;
}

TEST(RobotLinesFile, RoundTripKeepsEveryFieldAndGivesIds) {
  LineStore a = make_line_store(3, 1);
  a.segments[0][0] = tested(straight(0, 0, 6), 7, 90, 2);
  a.segments[0][1] = straight(0, 4, 4);
  a.segments[2][0] = straight(100, -3, 5);
  a.segments[2][0].points[2].speed = -41.5f;  // in the air
  const std::string text = format_lines(a);
  EXPECT_EQ(
      text.rfind("ct03 3\n2\n6 96 192 7 90 180 630 1260 2\n[0.000000 5.000000 0.000000] 40.000000 0.000000\n",
                 0),
      0u)
      << text.substr(0, 120);

  LineStore b = make_line_store(3, 1);
  b.next_id = 10;
  const LinesFileReport rep = parse_lines(text, b);
  ASSERT_TRUE(rep.matched);
  EXPECT_TRUE(rep.problem.empty()) << rep.problem;
  EXPECT_EQ(rep.lines_read, 3);
  EXPECT_EQ(b.line_count(0), 2);
  EXPECT_EQ(b.line_count(1), 0);
  EXPECT_EQ(b.line_count(2), 1);
  const RobotLine& l = b.segments[0][0];
  EXPECT_EQ(l.count(), 6);
  EXPECT_EQ(l.split, 3);  // from the times
  EXPECT_EQ(l.tests, 7);
  EXPECT_EQ(l.failures, 2);
  EXPECT_EQ(l.sum_first, 630);
  EXPECT_EQ(l.best_time, 180);
  EXPECT_EQ(l.id, 10);
  EXPECT_EQ(b.segments[0][1].id, 11);
  EXPECT_EQ(b.segments[2][0].id, 12);
  EXPECT_FLOAT_EQ(b.segments[2][0].points[2].speed, -41.5f);
  EXPECT_EQ(format_lines(b), text);
}

// Every malformed file leaves a usable store: what could be read is kept, the
// rest is dropped, and nothing is allocated from a count the file cannot hold.
TEST(RobotLinesFile, MalformedFilesTable) {
  const std::string good_line = "2 64 128 0 1000000 1000000 0 0 0\n[0 0 0] 30 0\n[10 0 0] 30 0\n";
  struct Case {
    const char* what;
    std::string text;
    bool matched;
    int seg0, seg1;  // lines kept
  };
  const Case cases[] = {
      {"another format", "ct02 2\n0\n0\n", false, 0, 0},
      {"another track's segment count", "ct03 3\n1\n" + good_line + "0\n0\n", false, 0, 0},
      {"empty", "", false, 0, 0},
      {"negative line count", "ct03 2\n1\n" + good_line + "-4\n", true, 1, 0},
      {"unreadable line count", "ct03 2\nlots\n", true, 0, 0},
      {"negative point count", "ct03 2\n2\n-3 64 128 0 0 0 0 0 0\n" + good_line + "0\n", true, 1, 0},
      {"point count beyond the file", "ct03 2\n1\n2000000000 64 128 0 0 0 0 0 0\n[0 0 0] 1 0\n0\n", true, 0,
       0},
      {"a point that does not parse",
       "ct03 2\n2\n2 64 128 0 0 0 0 0 0\n[0 0 0] 30 0\n[1 x 0] 3 0\n" + good_line + "1\n" + good_line, true,
       1, 1},
      {"a point that is not finite",
       "ct03 2\n1\n2 64 128 0 0 0 0 0 0\n[0 0 0] nan 0\n[1 0 0] 3 0\n1\n" + good_line, true, 0, 1},
      {"a header that is not nine numbers", "ct03 2\n1\n2 64 128\n", true, 0, 0},
      {"the file ends inside a line", "ct03 2\n1\n3 64 128 0 0 0 0 0 0\n[0 0 0] 30 0\n", true, 0, 0},
      {"a line without a time", "ct03 2\n1\n2 0 0 0 0 0 0 0 0\n[0 0 0] 30 0\n[1 0 0] 30 0\n0\n", true, 0, 0},
      {"counts out of int range", "ct03 2\n1\n2 64 99999999999 0 0 0 0 0 0\n", true, 0, 0},
  };
  for (const Case& c : cases) {
    LineStore s = make_line_store(2, 1);
    const LinesFileReport rep = parse_lines(c.text, s);
    EXPECT_EQ(rep.matched, c.matched) << c.what;
    EXPECT_EQ(s.line_count(0), c.seg0) << c.what;
    EXPECT_EQ(s.line_count(1), c.seg1) << c.what;
    if (c.seg0 + c.seg1 < 2 && c.matched) {
      EXPECT_FALSE(rep.problem.empty()) << c.what;
    }
    for (int seg = 0; seg < 2; ++seg)
      for (const RobotLine& l : s.segments[size_t(seg)])
        for (const LinePoint& p : l.points) EXPECT_TRUE(std::isfinite(p.speed)) << c.what;
  }
}

TEST(RobotLinesFile, KeepsAtMost45LinesASegment) {
  std::string text = "ct03 1\n50\n";
  for (int i = 0; i < 50; ++i)
    text += "2 64 128 0 1000000 1000000 0 0 0\n[0 0 " + std::to_string(i) + "] 30 0\n[10 0 0] 30 0\n";
  LineStore s = make_line_store(1, 0);
  const LinesFileReport rep = parse_lines(text, s);
  EXPECT_EQ(s.line_count(0), kLineSlots);
  EXPECT_EQ(rep.lines_dropped, 5);
  EXPECT_FLOAT_EQ(s.segments[0][44].points[0].z, 44);
}

// Tests and failures stay in range; the sums shrink with the tests so that the
// averages the plans use stay what they were, and a recorded time is never
// scaled (it is one rider's time, not a sum).
TEST(RobotLinesFile, NormalisingKeepsAverages) {
  RobotLine l;
  l.tests = 200000;
  l.failures = 70000;
  l.sum_first = int64_t(200000) * 500;
  l.sum_time = int64_t(200000) * 1000;
  l.time = 1000;
  l.first_time = 500;
  normalise_line(l);
  EXPECT_LE(l.tests, kLineCountCap);
  EXPECT_LE(l.failures, kLineCountCap);
  EXPECT_LE(l.sum_time, kLineTimeCap);
  EXPECT_NEAR(double(l.sum_first) / l.tests, 500, 1);
  EXPECT_NEAR(double(l.sum_time) / l.tests, 1000, 1);
  EXPECT_EQ(l.time, 1000);
  EXPECT_EQ(l.first_time, 500);

  RobotLine neg;
  neg.tests = -5;
  neg.failures = -1;
  neg.time = 2000000000;
  neg.sum_first = -7;
  normalise_line(neg);
  EXPECT_EQ(neg.tests, 0);
  EXPECT_EQ(neg.failures, 0);
  EXPECT_EQ(neg.time, kLineTimeCap);
  EXPECT_EQ(neg.sum_first, 0);
}

TEST(RobotLinesJudging, ValuesAndTheWorstLine) {
  // Untested: time·5/4, +5 s with failures; tested: average + 5 s · failure ratio.
  RobotLine u = straight(0, 0, 4);
  u.time = 800;
  EXPECT_DOUBLE_EQ(line_value(u), 1000);
  u.failures = 1;
  EXPECT_DOUBLE_EQ(line_value(u), 1000 + kFiveSecondTics);
  RobotLine t = tested(straight(0, 0, 4), 3, 400, 1);
  EXPECT_DOUBLE_EQ(line_value(t), 800 + kFiveSecondTics / 4.0);

  // Lines sharing their start; the slowest is the worst. A line whose start is
  // its own has its value cut to 3/4.
  LineSegment seg;
  seg[0] = straight(0, 0, 4);
  seg[0].time = 1000;
  seg[1] = straight(0, 1, 4);
  seg[1].time = 1100;
  seg[2] = straight(0, 30, 4);  // unique start
  seg[2].time = 1400;           // 1750 · 3/4 = 1312.5 < 1375
  double v = 0;
  EXPECT_EQ(worst_line(seg, &v), 1);
  EXPECT_DOUBLE_EQ(v, 1375);

  // With more than 22 reliable lines (fewer failures than tests) any line may
  // go; with fewer, only those failing at least as often as they pass.
  LineSegment many;
  for (int i = 0; i < 23; ++i) many[size_t(i)] = tested(straight(0, 0, 4), 5, 100 + i);
  many[23] = straight(0, 0, 4);
  many[23].time = 10;  // untested and quick
  EXPECT_EQ(worst_line(many), 22);
  many[0].failures = 5;  // now 22 reliable lines
  EXPECT_NE(worst_line(many), 22);
  EXPECT_GE(many[size_t(worst_line(many))].failures, many[size_t(worst_line(many))].tests);
}

TEST(RobotLinesJudging, FullSegmentsArePrunedInPairsTo43) {
  for (int n : {45, 44, 43, 20}) {
    LineSegment seg;
    for (int i = 0; i < n; ++i) {
      seg[size_t(i)] = straight(0, float(i) * 0.5f, 6);
      seg[size_t(i)].time = 1000 + i;
    }
    // Two lines that cross the others: they go first.
    if (n >= 44) {
      seg[3].points = {{0, 5, -10, 40, 0}, {50, 5, 40, 40, 0}};
      seg[7].points = {{0, 5, 40, 40, 0}, {50, 5, -10, 40, 0}};
    }
    const int removed = prune_segment(seg);
    int left = 0;
    for (const RobotLine& l : seg) left += !l.empty();
    const int want = n == 45 ? 43 : n == 44 ? 42 : n;
    EXPECT_EQ(left, want) << n;
    EXPECT_EQ(removed, n - want) << n;
    if (n >= 44) {
      EXPECT_TRUE(seg[3].empty() || seg[7].empty()) << n;
    }
  }
}

TEST(RobotLinesOffer, DuplicatesAreRejectedAndAFullSegmentEvictsOnlyForBetter) {
  LineStore s = make_line_store(2, 1);
  const RobotLine rec = straight(0, 0, 6);
  EXPECT_EQ(offer_line(s, 0, rec).result, OfferResult::kStored);
  EXPECT_EQ(offer_line(s, 0, rec).result, OfferResult::kDuplicate);
  const Offer third = offer_line(s, 0, rec);
  EXPECT_EQ(third.result, OfferResult::kDuplicate);
  EXPECT_EQ(third.log, "auto pilot: 0 rejected (duplicate)");
  RobotLine near = rec;
  near.points[3].x += 0.05f;  // within 1/16 ft
  EXPECT_EQ(offer_line(s, 0, near).result, OfferResult::kDuplicate);
  RobotLine other = rec;
  other.points[3].x += 0.1f;
  EXPECT_EQ(offer_line(s, 0, other).result, OfferResult::kStored);
  EXPECT_EQ(s.line_count(0), 2);
  EXPECT_NE(s.segments[0][0].id, s.segments[0][1].id);

  // A full segment of lines taking 1000 tics: a slower recording is refused, a
  // faster one replaces the worst.
  LineStore full = make_line_store(1, 0);
  for (int i = 0; i < kLineSlots; ++i) {
    full.segments[0][size_t(i)] = straight(0, 0, 6);
    full.segments[0][size_t(i)].time = 1000 + i;
  }
  RobotLine slow = straight(0, 0.5f, 6);
  slow.time = 1100;  // 1375 > 1044 · 5/4 = 1305
  const Offer refused = offer_line(full, 0, slow);
  EXPECT_EQ(refused.result, OfferResult::kTooSlow);
  EXPECT_EQ(refused.log, "auto pilot: 0 rejected (too slow)");
  RobotLine quick = straight(0, 0.5f, 6);
  quick.time = 900;
  const Offer evicted = offer_line(full, 0, quick);
  EXPECT_EQ(evicted.result, OfferResult::kEvicted);
  EXPECT_EQ(evicted.slot, kLineSlots - 1);
  EXPECT_EQ(full.segments[0][size_t(kLineSlots - 1)].time, 900);
  EXPECT_EQ(evicted.log.rfind("auto pilot: evicting 0 (times: ", 0), 0u) << evicted.log;
}

TEST(RobotLinesPlans, CostsByPlanType) {
  RobotLine l = tested(straight(0, 0, 4), 5, 600, 5);  // failure ratio 1/2
  EXPECT_DOUBLE_EQ(line_cost(l, kPlanSafe), 600 + 0.5 * kFiveSecondTics);
  EXPECT_DOUBLE_EQ(line_cost(l, kPlanCareful), 600 + std::min(1.0, 0.5 * 8 / 7) * kFiveSecondTics);
  EXPECT_DOUBLE_EQ(line_cost(l, kPlanFast), 600 + kFiveSecondTics);
  RobotLine few = tested(straight(0, 0, 4), 4, 600);
  EXPECT_DOUBLE_EQ(line_cost(few, kPlanSafe), 1000000);
  EXPECT_DOUBLE_EQ(line_cost(few, kPlanFast), 600);
  // Exploring: untried lines are cheapest, then by the bit length of
  // tests + 4·failures; lines that mostly fail are avoided.
  EXPECT_DOUBLE_EQ(line_cost(straight(0, 0, 4), kPlanExplore), 0);
  EXPECT_DOUBLE_EQ(line_cost(tested(straight(0, 0, 4), 1, 600), kPlanExplore), 5000);
  EXPECT_DOUBLE_EQ(line_cost(tested(straight(0, 0, 4), 3, 600, 1), kPlanExplore), 7000);
  EXPECT_DOUBLE_EQ(line_cost(tested(straight(0, 0, 4), 1, 600, 5), kPlanExplore), 100000);
}

// A round course of two halves: the first lap and the normal lap are each two
// segments, one half circle each. A line of segment k runs round its half and
// on round the next; lanes are circles of different radii, so lines connect
// only within a lane.
RobotLine half_circle(int seg, float radius, int64_t cost) {
  constexpr int kHalf = 18;
  const float step = 3.14159265f / kHalf;
  RobotLine l;
  for (int j = 0; j < 2 * kHalf; ++j) {
    const float a = float(seg % 2) * 3.14159265f + float(j) * step;
    l.points.push_back({radius * std::cos(a), 5, radius * std::sin(a), 40, 0});
  }
  l.split = kHalf;
  l.first_time = 32 * kHalf;
  l.time = 64 * kHalf;
  return tested(l, 5, cost);
}

TEST(RobotLinesPlans, CheapestConnectedChain) {
  LineStore s = make_line_store(4, 2);
  constexpr float kA = 60, kB = 68;
  s.segments[0][0] = half_circle(0, kA, 100);
  s.segments[0][1] = half_circle(0, kB, 150);
  s.segments[1][0] = half_circle(1, kA, 300);
  s.segments[1][1] = half_circle(1, kB, 120);
  s.segments[2][0] = half_circle(2, kA, 100);
  s.segments[2][1] = half_circle(2, kB, 130);
  s.segments[3][0] = half_circle(3, kA, 100);
  s.segments[3][1] = half_circle(3, kB, 90);
  EXPECT_TRUE(lines_connect(s.segments[0][0], s.segments[1][0]));
  EXPECT_FALSE(lines_connect(s.segments[0][0], s.segments[1][1]));
  EXPECT_TRUE(lines_connect(s.segments[3][1], s.segments[2][1]));
  RobotLine slowed = s.segments[1][0];
  for (LinePoint& p : slowed.points) p.speed = 20;  // 40 ft/s into a line that starts at 20
  EXPECT_FALSE(lines_connect(s.segments[0][0], slowed));

  const PlanTimes t = compute_plans(s);
  // Round the normal lap lane A (100 + 100) beats lane B (130 + 90), though
  // lane B has the cheapest line.
  EXPECT_EQ(s.plans[kPlanSafe][2], 0);
  EXPECT_EQ(s.plans[kPlanSafe][3], 0);
  EXPECT_DOUBLE_EQ(t.normal_lap, 200);
  // The first lap must lead into it: lane A (100 + 300), not the cheaper lane
  // B (150 + 120) that cannot join the normal lap's plan.
  EXPECT_EQ(s.plans[kPlanSafe][0], 0);
  EXPECT_EQ(s.plans[kPlanSafe][1], 0);
  EXPECT_DOUBLE_EQ(t.first_lap, 400);
  // Too few tests for the safe plans: the fast plan still has one.
  EXPECT_EQ(s.plans[kPlanFast][2], 0);

  const auto from1 = chain_costs(s, 1, kPlanSafe, 2);
  EXPECT_DOUBLE_EQ(from1[0], 400);
  EXPECT_DOUBLE_EQ(from1[1], 250);
  EXPECT_GE(from1[2], kNoChain);
}

TEST(RobotLinesChoice, MatchesTheRobotsPresentLine) {
  RobotLine ahead = straight(100, 0, 8);
  ChoiceContext c;
  // Without a line: by the distance to the nearest point of the first segment.
  c.position = {100, 5, 4};
  int start = -1;
  EXPECT_NEAR(line_match(ahead, c, &start), 10, 1e-6);
  EXPECT_EQ(start, 0);
  c.position = {120, 5, 52};  // 52 ft from point 2
  EXPECT_NEAR(line_match(ahead, c, &start), 10 * std::pow(48.0 / 96, 3), 1e-4);
  EXPECT_EQ(start, 2);
  c.position = {100, 5, 150};
  EXPECT_EQ(line_match(ahead, c, &start), 0);

  // With a line: one that carries on where it ends matches; one in another
  // lane or much slower does not.
  c.tail = {{70, 5, 0, 40, 0}, {80, 5, 0, 40, 0}, {90, 5, 0, 40, 0}};
  EXPECT_NEAR(line_match(ahead, c, &start), 1, 1e-6);
  EXPECT_EQ(line_match(straight(100, 12, 8), c, &start), 0);
  EXPECT_EQ(line_match(straight(100, 0, 8, 10, 10), c, &start), 0);
}

TEST(RobotLinesChoice, ExplorersTakeUntriedLinesAndRestedLinesAreSpread) {
  LineStore s = make_line_store(2, 1);
  s.segments[1][0] = tested(straight(0, 0, 6), 9, 100);
  s.segments[1][1] = straight(0, 2, 6);  // untried
  s.segments[1][2] = tested(straight(0, 4, 6), 2, 90);
  for (int i = 0; i < 3; ++i) s.segments[1][size_t(i)].last_picked = -1000000;
  ChoiceContext c;
  c.tic = 10000;
  c.plan_type = kPlanExplore;
  c.position = {-300, 0, 0};  // out of reach: only the scores count
  Choice pick = choose_line(s, 1, c);
  EXPECT_EQ(pick.slot, 1);
  EXPECT_DOUBLE_EQ(pick.score, 1);

  // Just picked: the next robot takes the next best line.
  s.segments[1][1].last_picked = c.tic;
  pick = choose_line(s, 1, c);
  EXPECT_EQ(pick.slot, 2);

  // The fast plan prefers the quickest tested line.
  for (int i = 0; i < 3; ++i) s.segments[1][size_t(i)].last_picked = -1000000;
  c.plan_type = kPlanFast;
  EXPECT_EQ(choose_line(s, 1, c).slot, 2);
}

}  // namespace
}  // namespace rv
