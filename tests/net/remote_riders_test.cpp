// Riders driven from packed states on the generated track: a packed rider
// placed again stands where it stood, velocities come from the two states
// around the display tic, a placed rider is kept out of the ground, crashes
// follow the flags, a touched rider is pulled back with a capped force, and
// the race reset makes each slot's rider from its own entry.
#include <gtest/gtest.h>

#include <cmath>

#include "bike/bike.h"
#include "bike/bike_model.h"
#include "bike/packed_layout.h"
#include "bike/physics.h"
#include "bike/remote_state.h"
#include "bike/rider.h"
#include "common/tic.h"
#include "files/settings.h"
#include "net/history.h"
#include "net/packed_state.h"
#include "race/race.h"
#include "race/race_driver.h"
#include "race/support/generated_track_test.h"
#include "track/terrain.h"
#include "track/track.h"

namespace rv {
namespace {

constexpr int kSpare = 150;  // a slot the races here never use

Vec3d pos(dBodyID b) {
  const dReal* p = dBodyGetPosition(b);
  return {p[0], p[1], p[2]};
}

// The largest difference of two bodies' rotation matrices.
double rotation_gap(dBodyID a, dBodyID b) {
  const dReal* ra = dBodyGetRotation(a);
  const dReal* rb = dBodyGetRotation(b);
  double gap = 0;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) gap = std::max(gap, std::fabs(ra[4 * i + j] - rb[4 * i + j]));
  return gap;
}

class RemoteRiders : public test::GeneratedTrackTest {
 protected:
  void start(int riders, int tics) {
    RaceDriverSetup setup;
    setup.riders = riders;
    ASSERT_EQ(race_driver_start(setup, {}), 1);
    race_driver_run(tics);
  }
  // A bike outside the race, driven from states, like a rider of kind 1.
  Rider& spare(const Rider& like) {
    Rider* r = bike_create(bike_model_row(like.model)->name, kSpare, 0);
    bike_setup_remote(*r);
    bike_set_presence(*r, 0);
    return *r;
  }
  void TearDown() override {
    if (Rider* r = rider_of(kSpare)) bike_destroy(*r);
    history_clear();
    test::GeneratedTrackTest::TearDown();
  }
};

TEST_F(RemoteRiders, PackedRidersArePlacedWhereTheyStood) {
  start(6, race_clock().gate_drop_tic + 128 * 12);
  for (int s = 0; s < 6; ++s) {
    const Rider& a = *slot_rider(s);
    Rider& b = spare(a);
    const PackedState st = pack_rider_state(a);
    EXPECT_EQ(st[packed::kSwingarm] & 1, 1);
    EXPECT_EQ(st[packed::kFork] & 1, 0);
    state_place_bodies(b, st.data(), 5);
    // Positions within the rounding of the angles over the bike's size; the
    // wheels' spin is coarse (a 255th of a turn).
    for (int i = 0; i < kBikeBodyCount; ++i) {
      EXPECT_LT(length(pos(a.bodies[i]) - pos(b.bodies[i])), 0.03) << "slot " << s << " body " << i;
      EXPECT_LT(rotation_gap(a.bodies[i], b.bodies[i]),
                i == kBodyFrontWheel || i == kBodyRearWheel ? 0.03 : 0.01)
          << "slot " << s << " body " << i;
    }
    EXPECT_EQ(b.crash_timer > 0, a.crash_timer > 0);
    if (a.crash_timer <= 0) {
      EXPECT_EQ(b.gear, a.gear);
    }
    EXPECT_NEAR(b.engine_speed, a.engine_speed, 0.5f * 2 * 3.1416f / 60 + 1e-3f);
    bike_destroy(b);
  }
}

TEST_F(RemoteRiders, VelocitiesComeFromTheStatesAroundTheDisplayTic) {
  start(1, 10);
  Rider& r = spare(*slot_rider(0));
  PackedState older = pack_rider_state(*slot_rider(0));
  PackedState newer = older;
  const PackedFrameRange range = packed_frame_range();
  const double x = packed_read(older.data() + packed::kPosX, 0, range.world_size, 3);
  packed_write(newer.data() + packed::kPosX, x + 2, 0, range.world_size, 3);
  remote_state_apply(r, newer.data(), older.data(), newer.data(), 4, 5);
  // 2 ft in 4 tics.
  const double step = packed_step(0, range.world_size, 3);
  for (int i = 0; i < kBikeBodyCount; ++i) {
    EXPECT_NEAR(dBodyGetLinearVel(r.bodies[i])[0], 64, 2 * step / (4 * kTic)) << i;
    EXPECT_NEAR(dBodyGetAngularVel(r.bodies[i])[1], 0, 1e-9) << i;
  }
  EXPECT_FALSE(dBodyIsEnabled(r.bodies[kBodyFrame]));
}

TEST_F(RemoteRiders, PlacedRiderIsLiftedOutOfTheGroundAsAWhole) {
  start(1, 10);
  Rider& r = spare(*slot_rider(0));
  PackedState st = pack_rider_state(*slot_rider(0));
  const PackedFrameRange range = packed_frame_range();
  const double y =
      packed_read(st.data() + packed::kPosY, range.min_height, range.min_height + range.world_size, 3);
  packed_write(st.data() + packed::kPosY, y - 3, range.min_height, range.min_height + range.world_size, 3);
  state_place_bodies(r, st.data(), 5);
  Vec3d sunk[kBikeBodyCount];
  for (int i = 0; i < kBikeBodyCount; ++i) sunk[i] = pos(r.bodies[i]);
  remote_state_apply(r, st.data(), st.data(), st.data(), 1, 5);
  const double lift = pos(r.bodies[kBodyFrame]).y - sunk[kBodyFrame].y;
  EXPECT_GT(lift, 1);
  for (int i = 0; i < kBikeBodyCount; ++i) {
    EXPECT_NEAR(pos(r.bodies[i]).y - sunk[i].y, lift, 1e-9) << i;
    EXPECT_NEAR(pos(r.bodies[i]).x, sunk[i].x, 1e-12) << i;
  }
  // The rear tyre's ring now lies as deep as a squashed tyre takes it: its
  // tube's thickness below the ground.
  const dReal* frame_rot = dBodyGetRotation(r.bodies[kBodyFrame]);
  const Vec3d rear = pos(r.bodies[kBodyRearWheel]);
  const double ring = r.rear_contact.ring_radius;
  const Vec3d low{rear.x - frame_rot[1] * ring, rear.y - frame_rot[5] * ring, rear.z - frame_rot[9] * ring};
  EXPECT_NEAR(low.y, terrain_height_at(terrain(), float(low.x), float(low.z)) - r.rear_contact.tube_radius,
              1e-3);
}

TEST_F(RemoteRiders, CrashFlagsFreeTheRiderAndTheNextStateJoinsItAgain) {
  start(1, 10);
  Rider& r = spare(*slot_rider(0));
  PackedState riding = pack_rider_state(*slot_rider(0));
  PackedState down = riding;
  down[packed::kFlags] = uint8_t(7 | (15 << 4));
  remote_state_apply(r, down.data(), down.data(), down.data(), 1, 5);
  EXPECT_EQ(r.crash_timer, 128);
  EXPECT_EQ(dJointGetBody(r.joints[kJointRiderMount], 0), nullptr);
  EXPECT_EQ(r.throttle, 0);
  EXPECT_GT(r.dab_pose, 0);  // down: the feet go to the ground
  // The feet started where they were drawn riding, not at the origin.
  EXPECT_LT(length(to_d(r.feet[0].position) - pos(r.bodies[kBodyFrame])), 6);
  riding[packed::kFlags] = uint8_t(3 | (15 << 4));
  remote_state_apply(r, riding.data(), riding.data(), riding.data(), 1, 5);
  EXPECT_EQ(r.crash_timer, 0);
  EXPECT_NE(dJointGetBody(r.joints[kJointRiderMount], 0), nullptr);
  EXPECT_FLOAT_EQ(r.throttle, 1);
  EXPECT_EQ(r.gear, packed_gear_on(*bike_model_row(r.model), 3));
}

TEST_F(RemoteRiders, TouchedRiderIsPulledBackWithACappedForce) {
  start(1, 10);
  Rider& r = spare(*slot_rider(0));
  PackedState st = pack_rider_state(*slot_rider(0));
  state_place_bodies(r, st.data(), 5);
  const PackedFrameRange range = packed_frame_range();
  const double z = packed_read(st.data() + packed::kPosZ, 0, range.world_size, 3);
  packed_write(st.data() + packed::kPosZ, z + 10, 0, range.world_size, 3);
  struct Case {
    float presence;
    double force;
  } cases[] = {{0.3f, 2500}, {0.8f, 0}};
  for (const Case& c : cases) {
    bike_set_presence(r, c.presence);
    for (dBodyID b : r.bodies) dBodySetForce(b, 0, 0, 0), dBodySetTorque(b, 0, 0, 0);
    const Vec3d before = pos(r.bodies[kBodyFrame]);
    remote_state_apply(r, st.data(), st.data(), st.data(), 1, 5);
    const dReal* f = dBodyGetForce(r.bodies[kBodyFrame]);
    EXPECT_NEAR(std::sqrt(f[0] * f[0] + f[1] * f[1] + f[2] * f[2]), c.force, 1e-6) << c.presence;
    if (c.force > 0) {
      EXPECT_GT(f[2], 2400);
    }
    EXPECT_EQ(length(pos(r.bodies[kBodyFrame]) - before), 0) << "a driven rider is not placed";
  }
}

TEST_F(RemoteRiders, VersionFourPlacesTheRiderAlongTheSlide) {
  start(1, 10);
  Rider& r = spare(*slot_rider(0));
  const BikeModel& row = *bike_model_row(r.model);
  PackedState v5 = pack_rider_state(*slot_rider(0));
  uint8_t v4[kPackedStateSizeV4];
  std::copy(v5.begin(), v5.begin() + 20, v4);
  packed_write(v4 + packed::kSlideV4, (row.rider_slide_min + row.rider_slide_max) / 2, row.rider_slide_min,
               row.rider_slide_max, 1);
  v4[packed::kFrontAxleV4] = v5[packed::kFrontAxle];
  v4[packed::kRearAxleV4] = v5[packed::kRearAxle];
  v4[packed::kFlagsV4] = v5[packed::kFlags];
  v4[packed::kEngineV4] = v5[packed::kEngine];
  v4[packed::kEngineV4 + 1] = v5[packed::kEngine + 1];
  state_place_bodies(r, v4, 4);
  EXPECT_LT(rotation_gap(r.bodies[kBodyRider], r.bodies[kBodyFrame]), 1e-12);
  const double t = packed_read(v4 + packed::kSlideV4, row.rider_slide_min, row.rider_slide_max, 1);
  const Vec3 along = row.rider_pos + normalized(row.rider_slide_dir) * float(t) - row.frame_pos;
  dVector3 expect;
  dBodyGetRelPointPos(r.bodies[kBodyFrame], along.x, along.y, along.z, expect);
  EXPECT_LT(length(pos(r.bodies[kBodyRider]) - Vec3d{expect[0], expect[1], expect[2]}), 1e-5);
  EXPECT_NEAR(r.engine_speed, slot_rider(0)->engine_speed, 2.0f);
}

TEST_F(RemoteRiders, EachSlotIsMadeFromItsOwnEntry) {
  ASSERT_GT(scan_tracks(), 0);
  ASSERT_TRUE(physics_init());
  race_select_track("rabbithill");
  RiderSetup& setup = settings().setup;
  const double leveling = setup.leveling.value;
  number_set(setup.leveling, 77);
  RaceLineup lineup;
  lineup.slots[0] = player_entry_from_settings();
  lineup.slots[1].code = kCodeRobot;
  RiderEntry& demo = lineup.slots[2];
  demo.code = kCodeDemoRider;
  demo.bike = "cr125";
  demo.number = "4567";
  demo.name = "Ghost";
  demo.rider_texture = "riders/blue.png";
  lineup.slots[3].code = kCodeDemoRider;  // no bike: no rider left in the demo
  ASSERT_EQ(reset_race(&lineup, true, false, 0, 3, 2), 1);
  EXPECT_EQ(slot_kind(0), kSlotLocal);
  EXPECT_EQ(slot_kind(1), kSlotRobot);
  EXPECT_EQ(slot_kind(2), kSlotOutside);
  EXPECT_EQ(slot_rider(3), nullptr);
  const Rider& ghost = *slot_rider(2);
  EXPECT_FALSE(ghost.simulated);
  EXPECT_EQ(ghost.presence, 0.0f);
  EXPECT_FALSE(dBodyIsEnabled(ghost.bodies[kBodyFrame]));
  EXPECT_STREQ(bike_model_row(ghost.model)->name, bike_model_row(bike_model_find_or_fallback("cr125"))->name);
  EXPECT_EQ(slot_number(2), "456");
  EXPECT_EQ(slot_name(2), "Ghost");
  EXPECT_EQ(slot_entry(2).rider_texture, "riders/blue.png");
  // The player's setup is the player's; the robot rides the default one.
  EXPECT_FLOAT_EQ(slot_rider(0)->leveling, 77);
  EXPECT_FLOAT_EQ(slot_rider(1)->leveling, float(RiderSetup().leveling.value));
  EXPECT_EQ(slot_name(1), "Dovuvozur");
  EXPECT_FALSE(slot_entry(1).number.empty());
  number_set(setup.leveling, leveling);
}

}  // namespace
}  // namespace rv
