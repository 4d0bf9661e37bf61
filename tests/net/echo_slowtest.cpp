// A race replayed from its own packed states: 20 robots race for 30 s while
// every rider is packed into a record every 4th tic; a second race on the same
// track drives 20 riders of kind 1 from those states through the rider
// history, the way a demo or the network feeds it. Each frame must stand
// where the recorded one stood: within the packing's step at the state tics,
// within half a foot between them, every body finite and out of the ground.
// Watched online without a place in the race, the same riders are shown 127
// tics in the past.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "bike/bike.h"
#include "bike/bike_model.h"
#include "bike/packed_layout.h"
#include "bike/remote_state.h"
#include "bike/rider.h"
#include "net/history.h"
#include "net/packed_state.h"
#include "race/race.h"
#include "race/race_driver.h"
#include "race/support/generated_track_test.h"
#include "track/terrain.h"

namespace rv {
namespace {

constexpr int kRiders = 20;
constexpr int kTics = 30 * 128;

Vec3d frame_of(const Rider& r) {
  const dReal* p = dBodyGetPosition(r.bodies[kBodyFrame]);
  return {p[0], p[1], p[2]};
}

struct Recorded {
  int tic;
  int slot;
  PackedState state;
};

class Echo : public test::GeneratedTrackTest {
 protected:
  void SetUp() override {
    test::GeneratedTrackTest::SetUp();
    RaceHooks hooks;
    hooks.drive_outside = history_drive_remote_riders;
    hooks.reset_done = history_clear;
    race_set_hooks(hooks);
  }
  void TearDown() override {
    history_clear();
    test::GeneratedTrackTest::TearDown();
  }

  // Race A, recorded.
  void record() {
    RaceDriverSetup setup;
    setup.riders = kRiders;
    ASSERT_EQ(race_driver_start(setup, {}), 1);
    frames.assign(size_t(kTics) + 1, std::vector<Vec3d>(kRiders));
    for (int s = 0; s < kRiders; ++s) bikes.push_back(bike_model_row(slot_rider(s)->model)->name);
    auto take = [&] {
      const int t = race_clock().tic;
      for (int s = 0; s < kRiders; ++s) {
        frames[size_t(t)][size_t(s)] = frame_of(*slot_rider(s));
        if (t % 4 == 0) states.push_back({t, s, pack_rider_state(*slot_rider(s))});
      }
    };
    take();
    while (race_clock().tic < kTics) {
      race_driver_run(1);
      take();
    }
  }

  // Race B on the same track: the recorded riders as riders of kind 1.
  void replay(bool watch_online) {
    RaceLineup lineup;
    for (int s = 0; s < kRiders; ++s) {
      RiderEntry& e = lineup.slots[size_t(s)];
      e.code = watch_online ? kCodeRemote : kCodeDemoRider;
      e.bike = bikes[size_t(s)];
      e.number = std::to_string(s + 1);
    }
    lineup.online = watch_online;
    ASSERT_EQ(reset_race(&lineup, !watch_online, false, 0, 1000, 2), 1);
    for (int s = 0; s < kRiders; ++s) {
      ASSERT_EQ(slot_kind(s), kSlotOutside);
      ASSERT_FALSE(slot_rider(s)->simulated);
    }
    next = 0;
  }
  // The states up to tic `upto` reach the history, as a demo's read-ahead or
  // the network would hand them over.
  void feed(int upto) {
    while (next < states.size() && states[next].tic <= upto) {
      add_state_to_history(states[next].slot, states[next].state.data(), states[next].tic);
      ++next;
    }
  }

  std::vector<std::vector<Vec3d>> frames;  // [tic][slot]
  std::vector<Recorded> states;
  std::vector<std::string> bikes;
  size_t next = 0;
};

TEST_F(Echo, RecordedStatesDriveRidersWhereTheyRode) {
  record();
  ASSERT_FALSE(HasFatalFailure());
  replay(false);
  ASSERT_FALSE(HasFatalFailure());
  const PackedFrameRange range = packed_frame_range();
  const double step = packed_step(0, range.world_size, 3);
  double worst_on = 0, worst_between = 0;
  for (int t = 0; t < kTics - 4; ++t) {
    ASSERT_EQ(race_clock().tic, t);
    feed(t + 4);
    race_tic();
    for (int s = 0; s < kRiders; ++s) {
      const Rider& r = *slot_rider(s);
      const Vec3d d = frame_of(r) - frames[size_t(t)][size_t(s)];
      if (t % 4 == 0) {
        worst_on = std::max(worst_on, double(length(d)));
        ASSERT_LE(std::fabs(d.x), step) << "slot " << s << " tic " << t;
        ASSERT_LE(std::fabs(d.y), step) << "slot " << s << " tic " << t;
        ASSERT_LE(std::fabs(d.z), step) << "slot " << s << " tic " << t;
      } else {
        worst_between = std::max(worst_between, double(length(d)));
        ASSERT_LT(length(d), 0.5) << "slot " << s << " tic " << t;
      }
      for (dBodyID b : r.bodies) {
        const dReal* p = dBodyGetPosition(b);
        ASSERT_TRUE(std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]));
        ASSERT_GT(p[1], terrain_height_at(terrain(), float(p[0]), float(p[2])) - 0.25)
            << "slot " << s << " tic " << t;
      }
    }
  }
  RecordProperty("worst_on_state_tics_ft", std::to_string(worst_on));
  RecordProperty("worst_between_ft", std::to_string(worst_between));
}

TEST_F(Echo, WatchingOnlineShowsEachRider127TicsBehind) {
  record();
  ASSERT_FALSE(HasFatalFailure());
  replay(true);
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_EQ(race_clock().remote_delay, 127);
  const double step = packed_step(0, packed_frame_range().world_size, 3);
  for (int t = 0; t < 127 + 640; ++t) {
    feed(t);
    race_tic();
    const int shown = std::max(t - 127, 0);
    // Until the delay has passed the oldest state is shown: the first one.
    const int want_tic = t < 127 ? 0 : shown;
    if (want_tic % 4 != 0) continue;
    for (int s = 0; s < kRiders; ++s) {
      const Vec3d d = frame_of(*slot_rider(s)) - frames[size_t(want_tic)][size_t(s)];
      ASSERT_LE(std::fabs(d.x), step) << "slot " << s << " tic " << t;
      ASSERT_LE(std::fabs(d.z), step) << "slot " << s << " tic " << t;
    }
  }
}

}  // namespace
}  // namespace rv
