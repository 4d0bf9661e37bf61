#include "render/hud/hud_model.h"

#include <gtest/gtest.h>

#include <cmath>

namespace rv {
namespace {

constexpr int kTps = 128;  // tics per second

// Four checkpoints; the first lap passes 0 1 2 3, every later lap 1 2 3: lap
// lines are lap positions 3, 6, 9, ...
TimingGates four_gates() {
  TimingGates g;
  g.checkpoints.resize(4);
  g.sequence = {0, 1, 2, 3, 1, 2, 3};
  g.first_lap_length = 4;
  g.normal_lap_length = 3;
  g.first_lap_real = 4;
  g.normal_lap_real = 3;
  return g;
}

RiderTiming timing(std::vector<int> crossings, bool finished = false) {
  RiderTiming t;
  t.position = int(crossings.size());
  t.crossings = std::move(crossings);
  t.finished = finished;
  return t;
}

RunningEntry entry(int slot, const RiderTiming& t) {
  return {slot, t.position, t.position > 0 ? t.crossings.back() : 0};
}

struct Race {
  TimingGates gates = four_gates();
  std::vector<RiderTiming> timings;  // by slot; reserved so the pointers stay
  HudFacts f;
  HudState state;

  Race() {
    timings.reserve(8);
    f.gates = &gates;
    f.tic = 100 * kTps;
    f.riding_view = true;
    f.watched_slot = 0;
  }
  // Adds slots in running order.
  void add(std::vector<int> crossings, const char* number, bool finished = false) {
    timings.push_back(timing(std::move(crossings), finished));
    HudRider r;
    r.slot = int(timings.size()) - 1;
    r.number = number;
    r.timing = &timings.back();
    f.riders.push_back(r);
    f.running_order.push_back(entry(r.slot, timings.back()));
  }
  HudModel compute() { return hud_compute(f, &state); }
};

TEST(HudModel, MotoLengthTexts) {
  const struct {
    int seconds, laps;
    const char* text;
  } cases[] = {
      {600, 2, "10 minutes + 2 laps"},
      {0, 5, "5 laps"},
      {599, 0, "10 minutes"},
      {-5, 3, "3 laps"},
      {89, 0, "1 minutes"},
      {90, 1, "2 minutes + 1 laps"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(moto_length_text(c.seconds * kTps, c.laps), c.text) << c.seconds << " s, " << c.laps;
}

TEST(HudModel, LapTimeTexts) {
  EXPECT_EQ(lap_time_tenths(75.38), "1:15.3");
  EXPECT_EQ(lap_time_tenths(0), "0:00.0");
  EXPECT_EQ(lap_time_millis(61.5), "1:01.500");
  EXPECT_EQ(lap_time_millis(-1), "0:00.000");
  EXPECT_EQ(lap_time_tenths(NAN), "0:00.0");
}

TEST(HudModel, PitboardShowsLastLapOnlyFromTheSecondLap) {
  // Lap 1 ends at 10 s, lap 2 takes 15 s.
  const std::vector<int> two_laps = {100, 200, 300, 10 * kTps, 12 * kTps, 20 * kTps, 25 * kTps};
  {
    Race r;
    r.add({two_laps.begin(), two_laps.begin() + 4}, "12");
    HudModel m = r.compute();
    ASSERT_TRUE(m.pitboard.shown);
    EXPECT_EQ(m.pitboard.number, "12");
    EXPECT_EQ(m.pitboard.place, "L2 P1");
    EXPECT_EQ(m.pitboard.last, "");
    EXPECT_EQ(m.pitboard.best, "");
  }
  {
    Race r;
    r.add(two_laps, "12");
    HudModel m = r.compute();
    EXPECT_EQ(m.pitboard.place, "L3 P1");
    EXPECT_EQ(m.pitboard.last, "Last - 0:15.0 ");
    EXPECT_EQ(m.pitboard.best, "Best - 0:15.0");
  }
  {
    // Practice shows the practice laps and only the place.
    Race r;
    r.f.practice = true;
    r.f.practice_last_lap = 61.25;
    r.add(two_laps, "12");
    HudModel m = r.compute();
    EXPECT_EQ(m.pitboard.place, "P1");
    EXPECT_EQ(m.pitboard.last, "Last - 1:01.2 ");
    EXPECT_EQ(m.pitboard.best, "");
  }
}

// Reset to track: the wait counts down on the board, then the count and the
// time it cost stay there.
TEST(HudModel, PitboardShowsTheResetPenalty) {
  Race r;
  r.add({100, 200}, "12");
  EXPECT_EQ(r.compute().pitboard.reset, "");
  r.f.riders[0].reset_count = 1;
  r.f.riders[0].reset_hold_tics = 5 * kTps - 13;
  EXPECT_EQ(r.compute().pitboard.reset, "Reset - wait 4.9");
  r.f.riders[0].reset_count = 2;
  r.f.riders[0].reset_hold_tics = 0;
  EXPECT_EQ(r.compute().pitboard.reset, "Resets 2 (+10 s)");
}

// The 30-second card while the starter's board beside the gates shows its 30
// side (turned away at 5.1 s), the 5-second card for the last five seconds;
// nothing between, from the drop on, and in practice.
TEST(HudModel, StarterCardsBeforeTheDrop) {
  const int drop = 14 * kTps;
  const int turned = int(5.1 * kTps) + 1;  // the first tic past 5.1 s
  const struct {
    int tic;
    const char* card;
  } cases[] = {
      {0, "30"},       {turned - 1, "30"}, {turned, ""},    {drop - 5 * kTps - 1, ""}, {drop - 5 * kTps, "5"},
      {drop - 1, "5"}, {drop, ""},         {drop + 100, ""}};
  for (const auto& c : cases) {
    Race r;
    r.add({}, "12");
    r.f.tic = c.tic;
    r.f.gate_drop_tic = drop;
    const HudModel m = r.compute();
    EXPECT_EQ(starter_card(c.tic, drop), c.card) << c.tic;
    EXPECT_EQ(m.starter.card, c.card) << c.tic;
    EXPECT_EQ(m.starter.shown, *c.card != 0) << c.tic;
  }
  Race practice;
  practice.add({}, "12");
  practice.f.practice = true;
  practice.f.tic = 0;
  practice.f.gate_drop_tic = drop;
  EXPECT_FALSE(practice.compute().starter.shown);
}

TEST(HudModel, GapsOfLeaderAndFollower) {
  // Same position: the latest crossings; the leader one position further on:
  // both crossings of the lower position's last checkpoint.
  for (bool leader_further : {false, true}) {
    Race r;
    std::vector<int> lead = {100, 200, 300, 400, 1000};
    if (leader_further) lead.push_back(1500);
    r.add(lead, "1");
    r.add({110, 210, 310, 410, 1128}, "2");
    HudModel m = r.compute();
    EXPECT_EQ(m.pitboard.gap, "+1.0 ") << leader_further;
    r.f.watched_slot = 1;
    m = r.compute();
    EXPECT_EQ(m.pitboard.gap, "-1.0 ") << leader_further;
    EXPECT_EQ(m.pitboard.place, "L2 P2");
  }
  // Alone on the track, or before any crossing: no gap.
  Race alone;
  alone.add({100, 200}, "1");
  EXPECT_EQ(alone.compute().pitboard.gap, "+0.0 ");
}

TEST(HudModel, LappingBand) {
  // The watched rider stands at lap position 5; the other is a lap ahead
  // (position 8) and crossed the same checkpoint d seconds after it.
  const struct {
    double d;
    bool listed;
  } cases[] = {{2.5, true}, {3.5, false}, {3.0, true}, {0.0, false}};
  for (const auto& c : cases) {
    Race r;
    const int g = 60 * kTps;
    r.add({1, 2, 3, 4, 5, 6, 7, g + int(std::lround(c.d * kTps))}, "7");
    r.add({10, 20, 30, 40, g}, "9");
    r.f.watched_slot = 1;
    HudModel m = r.compute();
    if (c.listed)
      EXPECT_EQ(m.lapping, c.d == 2.5 ? " 7 (2.5) " : " 7 (3.0) ") << c.d;
    else
      EXPECT_EQ(m.lapping, "") << c.d;
  }
  {
    // The comparison lies more than 15 s behind the watched rider's latest crossing.
    Race r;
    r.add({1, 2, 3, 4, 5, 6, 7, 60 * kTps + kTps}, "7");
    // Compared at lap position 4, sixteen seconds before its latest crossing.
    r.add({10, 20, 30, 40, 60 * kTps, 76 * kTps}, "9");
    r.f.watched_slot = 1;
    EXPECT_EQ(r.compute().lapping, "");
  }
  {
    // A normal lap longer than the first: the lap-earlier position falls
    // before the start and is skipped.
    Race r;
    r.gates.sequence = {0, 1, 2, 0, 1, 2, 3, 0};
    r.gates.first_lap_length = 3;
    r.gates.normal_lap_length = 5;
    r.add({1, 2, 3, 4}, "7");
    r.add({10, 20, 30}, "9");
    r.f.watched_slot = 1;
    EXPECT_EQ(r.compute().lapping, "");
  }
}

TEST(HudModel, TitleFadesBetweenTwoAndThreeSeconds) {
  const struct {
    double seconds;
    bool shown;
    float alpha;
  } cases[] = {{0, true, 1}, {2, true, 1}, {2.5, true, 0.5f}, {3, false, 0}, {10, false, 0}};
  for (const auto& c : cases) {
    Race r;
    r.f.tic = int(c.seconds * kTps);
    r.f.track_long_name = "Rabbit Hill";
    r.f.time_limit = 0;
    r.f.laps = 4;
    r.add({}, "1");
    HudModel m = r.compute();
    EXPECT_EQ(m.title.shown, c.shown) << c.seconds;
    if (!c.shown) continue;
    EXPECT_FLOAT_EQ(m.title.alpha, c.alpha) << c.seconds;
    EXPECT_EQ(m.title.lines, (std::vector<std::string>{"Rabbit Hill", "4 laps"}));
  }
  Race series;
  series.f.tic = 0;
  series.f.series_event_name = "Round 3";
  series.add({}, "1");
  EXPECT_EQ(series.compute().title.lines, std::vector<std::string>{"Round 3"});
}

TEST(HudModel, TachometerNeedleAndGear) {
  EXPECT_FLOAT_EQ(tach_needle_degrees(8000), 0);
  EXPECT_FLOAT_EQ(tach_needle_degrees(0), -135);
  EXPECT_FLOAT_EQ(tach_needle_degrees(16000), 135);
  Race r;
  r.add({}, "1");
  r.f.watched.rpm = 8000;
  r.f.watched.gear = 4;  // fifth gear: the middle cell of the second row
  HudModel m = r.compute();
  ASSERT_TRUE(m.tach.shown);
  EXPECT_FLOAT_EQ(m.tach.needle_degrees, 0);
  EXPECT_EQ(m.tach.gear_column, 1);
  EXPECT_EQ(m.tach.gear_row, 1);
  // Its corner: one dial radius in from the bottom-right.
  EXPECT_NEAR(m.tach.cx + m.tach.scale, r.f.tx, 1e-9);
  EXPECT_NEAR(m.tach.cy - m.tach.scale, -r.f.ty, 1e-9);
}

TEST(HudModel, LeanIndicatorRing) {
  Race r;
  r.add({}, "1");
  r.f.lean_indicator = true;
  // Ground tilted 45 degrees one way: red, from -45 to -90 degrees.
  r.f.watched.ground_normal_body = {1, 1, 0};
  HudModel m = r.compute();
  ASSERT_TRUE(m.lean.shown);
  EXPECT_TRUE(m.lean.red);
  EXPECT_NEAR(m.lean.from, -M_PI / 4, 1e-6);
  EXPECT_NEAR(m.lean.to, -M_PI / 2, 1e-6);
  EXPECT_EQ(m.lean.segments, int(M_PI / 4 * 9.8676) + 2);
  // The other way, gently: black.
  r.f.watched.ground_normal_body = {-0.1f, 1, 0};
  m = r.compute();
  EXPECT_FALSE(m.lean.red);
  EXPECT_NEAR(m.lean.from, M_PI / 2, 1e-6);
  EXPECT_NEAR(m.lean.to, M_PI / 2 - std::atan(0.1), 1e-6);
  // Lying flat at 90 degrees is still a lean; past it, or once the rider has
  // come off, there is none to show (no dome over the view in a crash).
  r.f.watched.ground_normal_body = {1, 0.001f, 0};
  EXPECT_TRUE(r.compute().lean.shown);
  r.f.watched.ground_normal_body = {1, -0.5f, 0};
  EXPECT_FALSE(r.compute().lean.shown);
  r.f.watched.ground_normal_body = {0, -1, 0};  // upside down
  EXPECT_FALSE(r.compute().lean.shown);
  r.f.watched.ground_normal_body = {-0.1f, 1, 0};
  r.f.watched.crashed = true;
  EXPECT_FALSE(r.compute().lean.shown);
}

TEST(HudModel, MapMarkersInOrder) {
  Race r;
  r.f.has_map = true;
  r.f.world_size = 1000;
  r.f.map_scale = 2;
  r.add({1, 2, 3, 4, 5}, "1", true);  // finished leader
  r.add({1, 2, 3, 4}, "2");
  r.add({1, 2, 3}, "3");
  r.f.riders[0].position = {0, 0, 0};
  r.f.riders[1].position = {500, 0, 250};
  r.f.riders[1].ghosted = true;
  r.f.riders[2].position = {1000, 0, 1000};
  r.f.riders[0].forward = {0, 0, -1};  // north: up the map
  HudModel m = r.compute();
  ASSERT_TRUE(m.map.shown);
  const double side = 2 * r.f.ty * 0.46680502547313985;
  EXPECT_NEAR(m.map.x1, r.f.tx, 1e-9);
  EXPECT_NEAR(m.map.y1, r.f.ty, 1e-9);
  EXPECT_NEAR(m.map.x1 - m.map.x0, side, 1e-9);
  // Two black squares (the ghost is left out), then the order from last to first.
  ASSERT_EQ(m.map.markers.size(), 5u);
  EXPECT_EQ(m.map.markers[0].colour.g, 0);
  // Riders on the field's corners: their squares stay whole inside the map.
  EXPECT_NEAR(m.map.markers[0].half, side / 128, 1e-6);
  EXPECT_NEAR(m.map.markers[0].x, m.map.x0 + side / 128, 1e-6);
  EXPECT_NEAR(m.map.markers[0].y, m.map.y1 - side / 128, 1e-6);
  EXPECT_NEAR(m.map.markers[1].x, m.map.x1 - side / 128, 1e-6);
  EXPECT_NEAR(m.map.markers[1].y, m.map.y0 + side / 128, 1e-6);
  EXPECT_EQ(m.map.markers[2].colour.r, 1);  // rider 3: white
  EXPECT_NEAR(m.map.markers[3].x, m.map.x0 + side / 2, 1e-6);
  EXPECT_NEAR(m.map.markers[3].y, m.map.y1 - side / 4, 1e-6);
  EXPECT_FLOAT_EQ(m.map.markers[4].colour.r, 0.25f);  // the finished leader: grey
  EXPECT_NEAR(m.map.markers[4].half, side / 256, 1e-6);
  EXPECT_TRUE(m.map.arrow);
  EXPECT_FLOAT_EQ(m.map.arrow_dx, 0);
  EXPECT_FLOAT_EQ(m.map.arrow_dy, 1);
}

TEST(HudModel, MapMarkersBeyondTheFieldStayOnTheMap) {
  Race r;
  r.f.has_map = true;
  r.f.world_size = 1000;
  r.f.map_scale = 1;
  r.add({1, 2, 3}, "1");
  r.add({1, 2}, "2");
  const Vec3 places[] = {{-300, 0, 500}, {1400, 0, -50}, {500, 0, 2000}, {NAN, 0, INFINITY}};
  for (const Vec3& p : places) {
    r.f.riders[0].position = p;
    r.f.riders[1].position = p;
    const HudModel m = r.compute();
    ASSERT_EQ(m.map.markers.size(), 4u);
    for (const HudMarker& mk : m.map.markers) {
      EXPECT_GE(mk.x - mk.half, m.map.x0 - 1e-6) << p.x << " " << p.z;
      EXPECT_LE(mk.x + mk.half, m.map.x1 + 1e-6) << p.x << " " << p.z;
      EXPECT_GE(mk.y - mk.half, m.map.y0 - 1e-6) << p.x << " " << p.z;
      EXPECT_LE(mk.y + mk.half, m.map.y1 + 1e-6) << p.x << " " << p.z;
    }
    EXPECT_GE(m.map.arrow_x - m.map.arrow_outline, m.map.x0 - 1e-6);
    EXPECT_LE(m.map.arrow_x + m.map.arrow_outline, m.map.x1 + 1e-6);
    EXPECT_GE(m.map.arrow_y - m.map.arrow_outline, m.map.y0 - 1e-6);
    EXPECT_LE(m.map.arrow_y + m.map.arrow_outline, m.map.y1 + 1e-6);
  }
  // Beyond the left edge, half way down: on the left edge, half way down.
  r.f.riders[0].position = {-300, 0, 500};
  const HudModel m = r.compute();
  EXPECT_NEAR(m.map.arrow_x, m.map.x0 + m.map.arrow_outline, 1e-6);
  EXPECT_NEAR(m.map.arrow_y, (m.map.y0 + m.map.y1) / 2, 1e-6);
}

TEST(HudModel, ResultsTable) {
  Race r;
  r.f.gate_drop_tic = 10 * kTps;
  r.f.tic = 400 * kTps;
  // The winner: laps of 20 and 15 s after 30 s to the first lap line.
  r.add({1, 2, 3, 40 * kTps, 45 * kTps, 50 * kTps, 55 * kTps}, "4", true);
  r.add({1, 2, 3, 41 * kTps, 46 * kTps, 52 * kTps, 58 * kTps}, "17", true);
  r.add({1, 2, 3, 44 * kTps, 49 * kTps}, "8");
  r.f.watched_slot = 1;
  HudModel m = r.compute();
  ASSERT_TRUE(m.results.shown);
  EXPECT_EQ(m.results.title, "Unofficial Results");
  ASSERT_EQ(m.results.rows.size(), 2u);  // only finished riders until it is final
  const HudResultRow& first = m.results.rows[0];
  EXPECT_EQ(first.place, "1");
  EXPECT_EQ(first.number, "  4");
  EXPECT_EQ(first.laps, "L2");
  EXPECT_EQ(first.gap, "  0.000");
  EXPECT_EQ(first.best_time, "0:15.000");
  EXPECT_EQ(first.best_lap, "(2)");
  EXPECT_FALSE(first.watched);
  EXPECT_EQ(m.results.rows[1].gap, "  3.000");
  EXPECT_TRUE(m.results.rows[1].watched);
  EXPECT_TRUE(m.results.rows[1].shaded);
  EXPECT_DOUBLE_EQ(m.status_x, 19.5);

  // Nobody finished: no table.
  r.timings[0].finished = false;
  EXPECT_FALSE(r.compute().results.shown);
}

TEST(HudModel, FinalResultsWithAPenalisedRider) {
  Race r;
  r.f.gate_drop_tic = 0;
  r.add({1, 2, 3, 40 * kTps, 45 * kTps, 50 * kTps, 55 * kTps}, "4", true);
  r.add({1, 2, 3, 41 * kTps, 46 * kTps, 52 * kTps, 54 * kTps}, "7", true);
  r.f.results_final = true;
  // Rider 7 lost a lap and 12.5 s for cutting.
  r.f.final_order = {entry(0, r.timings[0]), {1, 4, 54 * kTps + 1600}};
  HudModel m = r.compute();
  ASSERT_TRUE(m.results.shown);
  EXPECT_EQ(m.results.title, "Final Results");
  ASSERT_EQ(m.results.rows.size(), 2u);
  EXPECT_EQ(m.results.rows[1].laps, "L1");
  EXPECT_EQ(m.results.total_time, "Total Race Time: 0:55.000");
  ASSERT_EQ(m.results.penalties.size(), 1u);
  EXPECT_EQ(m.results.penalties[0], "  7 penalized 1 lap 12.50 seconds for cutting track");
}

// A three-lap race: the best lap is the fastest of laps 2 and 3, with its own
// number, whichever it is.
TEST(HudModel, BestLapsOfAThreeLapRace) {
  Race r;
  r.f.gate_drop_tic = 0;
  const int s = kTps;
  // Lap lines at lap positions 3, 6 and 9.
  r.add({1, 2, 3, 30 * s, 35 * s, 40 * s, 50 * s, 55 * s, 58 * s, 62 * s}, "4", true);  // 30, 20, 12 s
  r.add({1, 2, 3, 31 * s, 36 * s, 40 * s, 45 * s, 55 * s, 60 * s, 65 * s}, "7", true);  // 31, 14, 20 s
  r.add({1, 2, 3, 29 * s, 35 * s, 45 * s, 60 * s}, "9");  // two laps so far: 29, 31 s
  r.f.results_final = true;
  r.f.final_order = {entry(0, r.timings[0]), entry(1, r.timings[1]), entry(2, r.timings[2])};
  const HudModel m = r.compute();
  ASSERT_EQ(m.results.rows.size(), 3u);
  EXPECT_EQ(m.results.rows[0].laps, "L3");
  EXPECT_EQ(m.results.rows[0].best_time, "0:12.000");
  EXPECT_EQ(m.results.rows[0].best_lap, "(3)");
  EXPECT_EQ(m.results.rows[1].best_time, "0:14.000");
  EXPECT_EQ(m.results.rows[1].best_lap, "(2)");
  EXPECT_EQ(m.results.rows[2].laps, "L2");
  EXPECT_EQ(m.results.rows[2].best_time, "0:31.000");
  EXPECT_EQ(m.results.rows[2].best_lap, "(2)");
  // One lap only: no best lap, shown as a dash.
  Race one;
  one.add({1, 2, 3, 30 * s}, "4", true);
  EXPECT_EQ(one.compute().results.rows[0].best_time, "-");
  EXPECT_EQ(one.compute().results.rows[0].best_lap, "");
}

// Forty riders: the table stops above the pitboard, and the watched rider
// far down the order keeps a row.
TEST(HudModel, AFullTableStaysAboveThePitboard) {
  Race r;
  r.timings.reserve(40);
  r.f.gate_drop_tic = 0;
  for (int i = 0; i < 40; ++i) r.add({1, 2, 3, (40 + i) * kTps}, std::to_string(i + 1).c_str(), true);
  r.f.watched_slot = 39;
  HudModel m = r.compute();
  ASSERT_TRUE(m.pitboard.shown);
  const int room = results_rows_room(true, false, 0);
  EXPECT_EQ(room, 35);
  ASSERT_EQ(int(m.results.rows.size()), room);
  EXPECT_EQ(m.results.rows.back().place, "40");
  EXPECT_TRUE(m.results.rows.back().watched);
  EXPECT_EQ(m.results.rows[room - 2].place, "34");
  // The rows' foot (in the table's 50 lines) stays above the board's top.
  const double board_top = 50 * (1 - 0.8125 * 0.6227179039811686 / 2);
  EXPECT_LE(0.25 + 1.5 + room, board_top);
  EXPECT_GT(0.25 + 1.5 + room + 1, board_top - 0.25);
  // Watching from a track camera (no pitboard) every row fits to the foot.
  r.f.riding_view = false;
  EXPECT_EQ(r.compute().results.rows.size(), 40u);
  // A final table keeps room for its total and penalty lines.
  EXPECT_EQ(results_rows_room(true, true, 2), 33);
}

TEST(HudModel, StatusLines) {
  Race r;
  r.add({}, "1");
  r.f.riding_view = false;
  r.f.draw_fps = r.f.draw_time = r.f.draw_speed = r.f.draw_ping = true;
  r.f.gate_drop_tic = 10 * kTps;
  r.f.tic = 75 * kTps + 64;
  r.f.watched.speed = 44;
  r.f.longest_frame_delta = 1.0 / 59.5;
  r.f.sticky_dab = true;
  r.f.watched.sticky_dab_latched = true;
  r.f.messages = {"older", "newer"};
  HudModel m = r.compute();
  EXPECT_FALSE(m.pitboard.shown);  // not a riding view
  EXPECT_EQ(m.status, (std::vector<std::string>{"FPS - 59", "Time - 1:05.5 ", "Speed - 30.00", "Dabbing!",
                                                "older", "newer"}));
  // A frame delta of 0 keeps the last figure; before the gate drop the time is 0.
  r.f.longest_frame_delta = 0;
  r.f.tic = 0;
  r.f.draw_speed = false;
  r.f.sticky_dab = false;
  r.f.messages.clear();
  EXPECT_EQ(r.compute().status, (std::vector<std::string>{"FPS - 59", "Time - 0:00.0 "}));
  // A time trial's clock counts from the start of the session (practice starts
  // at 300 s), not from a gate drop long before it.
  r.f.practice = true;
  r.f.draw_fps = false;
  r.f.gate_drop_tic = 14 * kTps;
  r.f.tic = 300 * kTps;
  EXPECT_EQ(r.compute().status, (std::vector<std::string>{"Time - 0:00.0 "}));
  r.f.tic = 312 * kTps + 64;
  EXPECT_EQ(r.compute().status, (std::vector<std::string>{"Time - 0:12.5 "}));
}

TEST(HudModel, RenderStatisticsKeepTheirMaxima) {
  Race r;
  r.f.draw_render_stats = true;
  r.f.render_stats[kStatGroundPolygons] = 900;
  r.f.render_stats[kStatErodeBuffered] = 3;
  HudModel m = r.compute();
  ASSERT_EQ(m.status.size(), 9u);
  EXPECT_EQ(m.status[0], "Ground polygons - 900 max=900");
  EXPECT_EQ(m.status[8], "Erode buffered - 3");
  r.f.render_stats[kStatGroundPolygons] = 400;
  EXPECT_EQ(r.compute().status[0], "Ground polygons - 400 max=900");
}

TEST(HudModel, EmptyWatchedSlotShowsNoInstruments) {
  Race r;
  r.add({1, 2}, "1");
  r.f.watched_slot = 5;  // nobody there
  r.f.has_map = true;
  r.f.draw_speed = true;
  r.f.sticky_dab = true;
  r.f.watched.sticky_dab_latched = true;
  HudModel m = r.compute();
  EXPECT_FALSE(m.pitboard.shown);
  EXPECT_FALSE(m.tach.shown);
  EXPECT_FALSE(m.map.shown);
  EXPECT_TRUE(m.status.empty());
}

TEST(HudModel, FollowedNameOfARecordedRider) {
  Race r;
  r.add({}, "1");
  r.f.riders[0].kind = 1;
  r.f.riders[0].name = "Ghost";
  EXPECT_EQ(r.compute().followed_name, "Ghost");
  r.f.riders[0].kind = 2;
  EXPECT_EQ(r.compute().followed_name, "");
}

TEST(HudModel, SuspensionGraphsOldestFirst) {
  Race r;
  r.add({}, "1");
  SuspensionHistory h;
  h.write = 10;
  h.rings[SuspensionHistory::kForkTravel][10] = 0.25f;  // the oldest
  h.rings[SuspensionHistory::kForkTravel][9] = 3;       // the newest, clamped
  h.rings[SuspensionHistory::kForkVelocity][9] = 2;     // times -0.25
  h.rings[SuspensionHistory::kShockSpeed][9] = 0.5f;    // times -1
  h.rings[SuspensionHistory::kShockDamping][9] = 0.75f;
  r.f.suspension = &h;
  r.f.suspension_graph = true;
  HudModel m = r.compute();
  ASSERT_TRUE(m.graphs_shown);
  EXPECT_FLOAT_EQ(m.graphs[0].travel.front(), 0.25f);
  EXPECT_FLOAT_EQ(m.graphs[0].travel.back(), 1);
  EXPECT_FLOAT_EQ(m.graphs[0].speed.back(), -0.5f);
  EXPECT_FLOAT_EQ(m.graphs[1].speed.back(), -0.5f);
  EXPECT_FLOAT_EQ(m.graphs[1].share.back(), 0.75f);
  EXPECT_EQ(m.graphs[1].legend[0], " Swingarm Position");
  EXPECT_NEAR(m.graphs[0].cx, r.f.tx - 7 * m.graphs[0].scale, 1e-9);
}

TEST(HudModel, TickerCellsScrollAndTheLapBox) {
  Race r;
  r.add({1, 2, 3, 40 * kTps, 45 * kTps}, "4");
  r.add({1, 2, 3, 41 * kTps, 47 * kTps}, "17");
  r.add({1, 2, 3, 44 * kTps}, "8");  // a lap position behind: no common latest crossing
  r.timings[2].crossings[3] = -1;    // and it missed the one they share
  r.f.riders[0].name = "Ann";
  r.f.finish_lap = 3;
  r.f.app_clock = 7;  // 3.5 steps of 2 s into a strip of 3 cells and the empty one
  HudTicker t = hud_ticker(r.f);
  ASSERT_EQ(t.cells.size(), 3u);
  EXPECT_EQ(t.cells[0].place, "1");
  EXPECT_EQ(t.cells[0].number, "  4");
  EXPECT_EQ(t.cells[0].name, "Ann");
  EXPECT_EQ(t.cells[0].gap, "");  // the leader has nobody ahead
  EXPECT_EQ(t.cells[1].gap, "  2.000");
  EXPECT_EQ(t.cells[2].gap, "");
  EXPECT_EQ(t.first, 3);
  EXPECT_DOUBLE_EQ(t.shift, 0.5);
  EXPECT_EQ(t.lap, "Lap 2");
  EXPECT_FALSE(t.last_lap);
  EXPECT_FALSE(t.chequered);

  struct Case {
    std::vector<int> leader;
    bool last, chequered;
  } laps[] = {
      {{1, 2, 3, 40, 45, 50, 55}, true, false},              // two laps done of three
      {{1, 2, 3, 40, 45, 50, 55, 60, 65, 70}, false, true},  // all three done
  };
  for (const Case& c : laps) {
    r.timings[0] = timing(c.leader);
    r.f.running_order[0] = entry(0, r.timings[0]);
    t = hud_ticker(r.f);
    EXPECT_EQ(t.last_lap, c.last);
    EXPECT_EQ(t.chequered, c.chequered);
  }
  // Online and not placed yet, the local player's own entry is left out.
  for (HudRider& h : r.f.riders) h.kind = 2;
  r.f.riders[1].kind = 0;
  r.f.player_unplaced = true;
  t = hud_ticker(r.f);
  ASSERT_EQ(t.cells.size(), 2u);
  EXPECT_EQ(t.cells[1].number, "  8");
  EXPECT_EQ(t.cells[1].place, "2");
}

}  // namespace
}  // namespace rv
