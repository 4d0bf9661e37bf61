// An entered points-series moto ridden to the flag: the race's own final
// results record it (no restart, no quit), the standings file holds the
// finishing order, and the series page's table shows the points.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "race/race.h"
#include "race/race_driver.h"
#include "race/results.h"
#include "race/series.h"
#include "race/support/generated_track_test.h"
#include "sys/messages.h"

namespace rv {
namespace {

class SeriesMoto : public test::GeneratedTrackTest {
 protected:
  void TearDown() override {
    series_module_reset();
    messages_reset();
    test::GeneratedTrackTest::TearDown();
  }
};

TEST_F(SeriesMoto, TheFinalResultsRecordTheMotoAndTheTableShowsIt) {
  // Two expert robots (numbers 20 and 31) and the player, one lap.
  Series s;
  const std::string points = " 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0\n";
  ASSERT_TRUE(parse_series(
      "\"Flag Cup\" 2 Expert\n20 31\n1\n\"Moto 1\" rabbithill 0 1\n10 8 6" + points + "25 20 16" + points,
      {"dunehollow", "rabbithill", "ridgeback"}, &s));
  s.file = "flag.series";
  s.standings_path = "@flag.series_standings";
  series_set_list({s});

  ASSERT_EQ(race_driver_start(RaceDriverSetup(), nullptr), 1);  // the track list and world
  race_set_autopilot(true);                                     // a robot rides the player's bike
  ASSERT_EQ(start_series_event(0, false, false), 1);
  ASSERT_EQ(series_entered(), 0);

  const int limit = race_clock().gate_drop_tic + 400 * kRaceTicsPerSecond;
  while (!results_final() && race_clock().tic < limit) race_tic();
  ASSERT_TRUE(results_final()) << "the moto did not end within 400 s";

  // Recorded by the final results themselves.
  const Series& got = series_list()[0];
  EXPECT_EQ(got.completed, 1);
  EXPECT_EQ(series_entered(), -1);
  std::vector<int> expected(3);
  const std::vector<RunningEntry>& order = final_order();
  ASSERT_EQ(order.size(), 3u);
  for (int place = 0; place < 3; ++place) {
    const int slot = order[size_t(place)].slot;
    const int rider = slot_kind(slot) == kSlotLocal ? 2 : (std::stoi(slot_number(slot)) - 20) / 11;
    expected[size_t(rider)] = place;
  }
  EXPECT_EQ(got.events[0].positions, expected);
  std::string file;
  for (int p : expected) file += std::to_string(p + 1) + " ";
  EXPECT_EQ(test::TempDir::read(home.file("flag.series_standings")), file + "\n");

  // The table: the title, the header, then the riders by points with the
  // player's row marked and its round points in the first round's column.
  const StandingsTable t = series_standings(0, "999");
  EXPECT_EQ(t.title, "Flag Cup Final Standings");
  ASSERT_EQ(t.blocks.size(), 1u);
  const std::vector<StandingsRow>& rows = t.blocks[0].rows;
  ASSERT_EQ(rows.size(), 4u);
  const int round_points[] = {25, 20, 16};
  const auto player = std::find_if(rows.begin(), rows.end(), [](const StandingsRow& r) { return r.player; });
  ASSERT_NE(player, rows.end());
  EXPECT_EQ(player->cells.at(1), std::to_string(round_points[expected[2]]));
  EXPECT_EQ(player->cells.at(2),
            std::to_string(round_points[expected[2]]) + " (" + std::to_string(expected[2] + 1) + ")");
  EXPECT_EQ(player - rows.begin(), 1 + expected[2]) << "rows by points";

  // A restart after the flag records nothing more.
  race_tic();
  record_series_result();
  EXPECT_EQ(series_list()[0].completed, 1);
}

}  // namespace
}  // namespace rv
