// The race the New Race page starts, on the generated Rabbit Hill.
#include "ui/core/new_race.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "bike/bike.h"
#include "bike/bike_model.h"
#include "bike/physics.h"
#include "bike/rider.h"
#include "files/files.h"
#include "files/settings.h"
#include "race/race.h"
#include "race/results.h"
#include "race/support/generated_track_test.h"
#include "support/temp_dir.h"
#include "track/terrain.h"
#include "track/timing.h"
#include "track/track.h"

namespace rv {
namespace {

class NewRaceOnRabbitHill : public test::GeneratedTrackTest {
 protected:
  void SetUp() override {
    settings_reset();
    GeneratedTrackTest::SetUp();
  }
  void TearDown() override {
    GeneratedTrackTest::TearDown();
    settings_reset();
  }
};

TEST_F(NewRaceOnRabbitHill, StartsTheLineupOfThePage) {
  Settings& s = settings();
  for (ChoiceSetting& gate : s.slot) gate.selected = 0;
  choice_set_text(s.slot[0], "Human");
  choice_set_text(s.slot[2], "Robot (4 stroke)");
  choice_set_text(s.slot[5], "Robot");
  number_set(s.laps, 2);
  number_set(s.minutes, 1);
  choice_set_text(s.skill, "Expert");

  const RaceRequest r = new_race_request(s);
  ASSERT_TRUE(scan_tracks());
  ASSERT_TRUE(physics_init());
  race_select_track("rabbithill");
  const RaceLineup lineup = lineup_from_codes(r.codes.data());
  ASSERT_EQ(reset_race(&lineup, false, r.record, r.time_limit, r.laps, r.skill), 1);
  EXPECT_EQ(rider_count(), 3);
  EXPECT_EQ(slot_kind(0), kSlotLocal);
  EXPECT_EQ(watched_slot(), 0);
  EXPECT_EQ(slot_rider(1), nullptr);
  EXPECT_EQ(slot_kind(2), kSlotRobot);
  EXPECT_EQ(slot_kind(5), kSlotRobot);
  ASSERT_NE(slot_rider(2), nullptr);
  EXPECT_NE(std::strstr(bike_model_row(slot_rider(2)->model)->name, "250"), nullptr);
  EXPECT_EQ(race_clock().time_limit, 60 * 128);
  EXPECT_EQ(race_clock().laps, 2);
  EXPECT_EQ(race_clock().finish_lap, kLapsWhileTimed);  // the minute runs first

  // The lineup turned one gate back for the next race.
  gates_rotate(s, -1);
  EXPECT_STREQ(choice_text(s.slot[0]), "Empty");
  EXPECT_STREQ(choice_text(s.slot[1]), "Robot (4 stroke)");
  EXPECT_STREQ(choice_text(s.slot[4]), "Robot");
  EXPECT_STREQ(choice_text(s.slot[39]), "Human");
}

}  // namespace
}  // namespace rv
