// Points series: reading series and standings files, round ranks, the gate
// order of later events, recording a moto, the standings table, and an entered
// event on the generated data left by a restart.
#include "race/series.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "race/race.h"
#include "race/support/generated_track_test.h"
#include "support/messages.h"
#include "sys/messages.h"

namespace rv {
namespace {

const std::vector<std::string> kTracks = {"dunehollow", "rabbithill", "ridgeback"};

std::string points(std::initializer_list<int> first) {
  std::string t;
  int i = 0;
  for (int v : first) t += std::to_string(v) + " ", ++i;
  for (; i < kSeriesPointEntries; ++i) t += "0 ";
  return t + "\n";
}

// A series of three robots (numbers 20, 31, 42) and the player; events are
// (round-ending?) flags, moto points 10, 8, 6, 4 and round points 25, 20, 16, 13.
std::string series_text(const std::vector<bool>& ends, int robots = 3) {
  std::string t = "\"Test Cup\" " + std::to_string(robots) + " Amateur\n";
  for (int r = 0; r < robots; ++r) t += std::to_string(20 + 11 * r) + " ";
  t += "\n" + std::to_string(ends.size()) + "\n";
  for (size_t e = 0; e < ends.size(); ++e) {
    t += "\"Moto " + std::to_string(e + 1) + "\" rabbithill 0 2\n" + points({10, 8, 6, 4});
    t += ends[e] ? points({25, 20, 16, 13}) : points({});
  }
  return t;
}

Series parsed(const std::string& text) {
  Series s;
  EXPECT_TRUE(parse_series(text, kTracks, &s));
  return s;
}

TEST(SeriesFile, ReadsNameSkillRidersAndEvents) {
  const Series s = parsed(series_text({false, true, true}));
  EXPECT_EQ(s.name, "Test Cup");
  EXPECT_EQ(s.skill, 1);
  EXPECT_EQ(s.riders, (std::vector<int>{20, 31, 42}));
  ASSERT_EQ(s.events.size(), 3u);
  EXPECT_EQ(s.events[1].name, "Moto 2");
  EXPECT_EQ(s.events[1].track, 1);
  EXPECT_EQ(s.events[1].laps, 2);
  EXPECT_EQ(s.events[0].moto_points[1], 8);
  EXPECT_FALSE(s.events[0].ends_round());
  EXPECT_TRUE(s.events[1].ends_round());
  EXPECT_EQ(s.events[0].positions.size(), 4u);
  EXPECT_EQ(s.completed, 0);
  // Unquoted names are one word; an unknown skill word means Expert.
  Series w;
  ASSERT_TRUE(parse_series("Cup 0 Hard\n1\nFinal rabbithill 5 2\n" + points({1}) + points({1}), kTracks, &w));
  EXPECT_EQ(w.name, "Cup");
  EXPECT_EQ(w.skill, 2);
  EXPECT_EQ(w.events[0].minutes, 5);
}

TEST(SeriesFile, MalformedFilesAreLeftOut) {
  const std::string good = series_text({true});
  struct Case {
    const char* why;
    std::string text;
  } cases[] = {
      {"empty", ""},
      {"no skill", "\"Cup\" 3"},
      {"negative rider count", "\"Cup\" -1 Expert\n1\n\"M\" rabbithill 0 2\n" + points({}) + points({1})},
      {"160 riders", "\"Cup\" 160 Expert\n"},
      {"a rider number missing", "\"Cup\" 3 Expert\n20 31\n"},
      {"a rider number past any plate",
       "\"Cup\" 1 Expert\n2147483647\n1\n\"M\" rabbithill 0 2\n" + points({}) + points({1})},
      {"a negative rider number",
       "\"Cup\" 1 Expert\n-4\n1\n\"M\" rabbithill 0 2\n" + points({}) + points({1})},
      {"negative event count", "\"Cup\" 0 Expert\n-2\n"},
      {"negative laps", "\"Cup\" 0 Expert\n1\n\"M\" rabbithill 0 -2\n" + points({}) + points({1})},
      {"unknown track", "\"Cup\" 0 Expert\n1\n\"M\" gully 0 2\n" + points({}) + points({1})},
      {"short points", good.substr(0, good.size() - 20)},
  };
  for (const Case& c : cases) {
    Series s;
    EXPECT_FALSE(parse_series(c.text, kTracks, &s)) << c.why;
  }
}

// Positions of riders 0..3 (robots 20, 31, 42, then the player), 1-based.
std::string standings(std::initializer_list<std::initializer_list<int>> events) {
  std::string t;
  for (const auto& e : events) {
    for (int p : e) t += std::to_string(p) + " ";
    t += "\n";
  }
  return t;
}

TEST(SeriesRounds, TwoMotoRoundRanksBySummedPointsThenTheLastMoto) {
  // Round-point lists beginning 0, 25, 25: events 1 and 2 are one round,
  // event 3 another.
  Series s = parsed(series_text({false, true, true}));
  // Moto 1: robot 20 wins, 31 second, 42 third, player fourth.
  // Moto 2: the player wins, 42 second, 31 third, 20 fourth.
  // Sums: 20 -> 10+4, 31 -> 8+6, 42 -> 6+8, player -> 4+10: all 14. The
  // second moto decides: player, 42, 31, 20.
  read_standings(standings({{1, 2, 3, 4}, {4, 3, 2, 1}, {2, 1, 4, 3}}), s);
  EXPECT_EQ(s.completed, 3);
  EXPECT_EQ(s.events[1].round_ranks, (std::vector<int>{3, 2, 1, 0}));
  // The next round counts only its own moto.
  EXPECT_EQ(s.events[2].round_ranks, (std::vector<int>{1, 0, 3, 2}));

  const StandingsTable t = standings_table(s, "7");
  EXPECT_EQ(t.title, "Test Cup Final Standings");
  ASSERT_EQ(t.blocks.size(), 1u);
  const auto& rows = t.blocks[0].rows;
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows[0].cells, (std::vector<std::string>{"No.", "Total", "Rd 1", "Rd 2"}));
  // Totals: player 25+16=41, 42 20+13=33, 31 16+25=41, 20 13+20=33; equal
  // totals by the rank in the last round.
  EXPECT_EQ(rows[1].cells, (std::vector<std::string>{"31", "41", "16 (2-3)", "25 (1)"}));
  EXPECT_EQ(rows[2].cells, (std::vector<std::string>{"7", "41", "25 (4-1)", "16 (3)"}));
  EXPECT_TRUE(rows[2].player);
  EXPECT_TRUE(rows[2].band);
  EXPECT_FALSE(rows[1].band);
  EXPECT_EQ(rows[3].cells, (std::vector<std::string>{"20", "33", "13 (1-4)", "20 (2)"}));
  EXPECT_EQ(rows[4].cells, (std::vector<std::string>{"42", "33", "20 (3-2)", "13 (4)"}));
}

TEST(SeriesRounds, UnfinishedRoundsAndBlocksOfEightRounds) {
  Series s = parsed(series_text({false, true, true}));
  read_standings(standings({{2, 1, 3, 4}}), s);
  StandingsTable t = standings_table(s, "7");
  EXPECT_EQ(t.title, "Next Event: Moto 2");
  EXPECT_EQ(t.blocks[0].rows[1].cells, (std::vector<std::string>{"20", "0", "- (2-)", "-"}));

  // Ten one-moto rounds: two blocks, totals in the second counting every round.
  Series ten = parsed(series_text(std::vector<bool>(10, true)));
  std::string all;
  for (int e = 0; e < 10; ++e) all += "1 2 3 4\n";
  read_standings(all, ten);
  t = standings_table(ten, "7");
  ASSERT_EQ(t.blocks.size(), 2u);
  EXPECT_EQ(t.blocks[0].rows[0].cells.size(), 2u + 8u);
  EXPECT_EQ(t.blocks[1].rows[0].cells, (std::vector<std::string>{"No.", "Total", "Rd 9", "Rd 10"}));
  EXPECT_EQ(t.blocks[0].rows[1].cells[1], "200");
  EXPECT_EQ(t.blocks[1].rows[1].cells[1], "250");
}

TEST(SeriesStandings, BadOrShortFilesCompleteOnlyTheirWholeGroups) {
  struct Case {
    const char* why;
    std::string text;
    int completed;
  } cases[] = {
      {"two whole groups", "1 2 3 4\n4 3 2 1\n", 2},
      {"a short group", "1 2 3 4\n4 3\n", 1},
      {"extra numbers", "1 2 3 4\n4 3 2 1\n1 2 3 4\n9 9\n", 3},
      {"a place of 0", "1 2 3 4\n0 3 2 1\n", 1},
      {"a negative place", "-1 2 3 4\n", 0},
      {"a place past the last", "1 2 3 5\n", 0},
      {"words", "1 2 x 4\n", 0},
  };
  for (const Case& c : cases) {
    Series s = parsed(series_text({true, true, true}));
    read_standings(c.text, s);
    EXPECT_EQ(s.completed, c.completed) << c.why;
  }
  Series s = parsed(series_text({true, true, true}));
  read_standings("1 2 3 4\n4 3 2 1\n", s);
  EXPECT_EQ(format_standings(s), "1 2 3 4 \n4 3 2 1 \n");
}

TEST(SeriesGates, FirstEventInSeriesOrderLaterOnesByThePreviousResult) {
  Series s = parsed(series_text({true, true}));
  std::array<int, 160> codes = series_rider_set(s);
  EXPECT_EQ(codes[0], kCodeIdentity + 20);
  EXPECT_EQ(codes[2], kCodeIdentity + 42);
  EXPECT_EQ(codes[3], kCodePlayer);
  EXPECT_EQ(codes[4], 0);
  // After moto 1 (player won, 42 last): the last finisher takes the first
  // gate of the order, the winner the last.
  read_standings("3 2 4 1\n", s);
  codes = series_rider_set(s);
  EXPECT_EQ(codes[6], kCodeIdentity + 42);
  EXPECT_EQ(codes[8], kCodeIdentity + 20);
  EXPECT_EQ(codes[10], kCodeIdentity + 31);
  EXPECT_EQ(codes[12], kCodePlayer);
  EXPECT_EQ(codes[0] + codes[3] + codes[7], 0);
  // Reset Points: the first event again, in series order.
  s.completed = 0;
  EXPECT_EQ(series_rider_set(s)[0], kCodeIdentity + 20);
}

TEST(SeriesGates, BigFieldsUseTheFortyGateOrderAndBeyond) {
  EXPECT_EQ(series_gate_order(14).size(), 15u);
  const std::vector<int> g = series_gate_order(15);
  const std::vector<int> head = {10, 9,  11, 8,  12, 7,  13, 6,  14, 5,  15,
                                 4,  16, 3,  17, 2,  18, 1,  19, 0,  20, 21};
  EXPECT_EQ(std::vector<int>(g.begin(), g.begin() + long(head.size())), head);
  EXPECT_EQ(g[39], 39);
  // Every rider of a field of 15, 39 and 80 robots gets a slot of its own.
  for (int robots : {15, 39, 80}) {
    Series s = parsed(series_text({true, true}, robots));
    std::string first;
    for (int r = 0; r <= robots; ++r) first += std::to_string(r + 1) + " ";
    read_standings(first, s);
    ASSERT_EQ(s.completed, 1) << robots;
    const std::array<int, 160> codes = series_rider_set(s);
    std::set<int> riders;
    for (int c : codes)
      if (c != 0) riders.insert(c);
    EXPECT_EQ(int(riders.size()), robots + 1) << robots;
    EXPECT_TRUE(riders.count(kCodePlayer)) << robots;
  }
}

TEST(SeriesRecord, OrderFillsPlacesAbsentRidersComeLast) {
  Series s = parsed(series_text({true}));
  // Robot 31 is not in the race; a robot of another series and the player
  // (whose number happens to be a series robot's) ride.
  std::vector<SeriesOrderEntry> order = {{false, "42", true, false},
                                         {false, "77", true, false},
                                         {true, "20", true, false},
                                         {false, "20", true, false}};
  record_positions(s, 0, order, true);
  EXPECT_EQ(s.events[0].positions, (std::vector<int>{2, 3, 0, 1}));
  // A player who finished having cut the track keeps the last place while the
  // results are not final; an unfinished one takes its place in the order.
  order[2].cut = true;
  record_positions(s, 0, order, false);
  EXPECT_EQ(s.events[0].positions, (std::vector<int>{1, 3, 0, 3}));
  order[2].finished = false;
  record_positions(s, 0, order, false);
  EXPECT_EQ(s.events[0].positions, (std::vector<int>{2, 3, 0, 1}));
}

// An entered event on the generated Rabbit Hill.
class SeriesRace : public test::GeneratedTrackTest {
 protected:
  void SetUp() override {
    test::GeneratedTrackTest::SetUp();
    messages_reset();
    Series s = parsed(series_text({true, true}));
    s.file = "cup.series";
    s.standings_path = "@cup.series_standings";
    series_set_list({s});
  }
  void TearDown() override {
    series_module_reset();
    messages_reset();
    test::GeneratedTrackTest::TearDown();
  }
};

TEST_F(SeriesRace, ARestartRecordsTheRunningOrderOfThatMoment) {
  ASSERT_EQ(race_driver_start(RaceDriverSetup(), nullptr), 1);  // the track list and world
  ASSERT_EQ(start_series_event(0, false, false), 1);
  EXPECT_EQ(series_entered(), 0);
  EXPECT_EQ(series_entered_event(), 0);
  EXPECT_EQ(start_series_event(0, false, false), 0) << "entered again while under way";
  // Three robots and the player (standing at the gate) in series order.
  EXPECT_EQ(slot_kind(3), kSlotLocal);
  EXPECT_EQ(slot_number(0), "20");
  const int drop = race_clock().gate_drop_tic;
  for (int t = 0; t < drop + 25 * kRaceTicsPerSecond; ++t) race_tic();
  const std::vector<RunningEntry> order = running_order();
  ASSERT_GT(order.front().position, 0);
  std::vector<int> expected(4);
  for (int c = 0; c < 4; ++c) {
    const std::string& number = slot_number(order[size_t(c)].slot);
    const int rider = order[size_t(c)].slot == 3 ? 3 : (std::stoi(number) - 20) / 11;
    expected[size_t(rider)] = c;
  }
  // Practice starts the same event without recording; the restart it makes
  // records the entered one as it stands.
  ASSERT_EQ(start_series_event(0, true, false), 1);
  const Series& s = series_list()[0];
  EXPECT_EQ(s.completed, 1);
  EXPECT_EQ(s.events[0].positions, expected);
  EXPECT_EQ(series_entered(), -1);
  std::string file;
  for (int p : expected) file += std::to_string(p + 1) + " ";
  EXPECT_EQ(test::TempDir::read(home.file("cup.series_standings")), file + "\n");
  // The practice race is not recorded.
  race_tic();
  record_series_result();
  EXPECT_EQ(series_list()[0].completed, 1);
}

TEST_F(SeriesRace, AStandingsFileThatCannotBeWrittenIsReported) {
  ASSERT_EQ(race_driver_start(RaceDriverSetup(), nullptr), 1);
  // A folder where the file should go, and no other folder to fall back on.
  home.write("cup.series_standings/x", "");
  ASSERT_EQ(start_series_event(0, false, false), 1);
  set_base_folders({home.path()});
  record_series_result();
  EXPECT_EQ(series_list()[0].completed, 1);
  const std::vector<std::string> shown = test::messages_shown();
  ASSERT_FALSE(shown.empty());
  EXPECT_NE(shown.back().find("Can't write the standings file"), std::string::npos) << shown.back();
}

}  // namespace
}  // namespace rv
