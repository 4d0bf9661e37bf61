// The riders' ground tests shared among threads change nothing: a race of 160
// robots gives bit-identical bodies on one thread and on two.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "bike/bike.h"
#include "bike/rider.h"
#include "common/ripemd.h"
#include "files/files.h"
#include "race/race.h"
#include "race/race_driver.h"
#include "race/results.h"
#include "race/robot.h"
#include "race/support/generated_track_test.h"
#include "support/temp_dir.h"
#include "track/erosion.h"
#include "track/terrain.h"
#include "track/timing.h"
#include "track/track.h"

namespace rv {
namespace {

struct RaceRecord {
  std::string digest;              // every body's state every 16 tics
  std::vector<dReal> final_state;  // every body's state at the end
};

// Runs a 160-robot race from freshly reset modules, hashing every body's state after each 16-tic
// step until racing_tics past the gate drop. If the race fails to start, it returns an empty
// record, which the test's first ASSERT catches.
RaceRecord race_on(int threads, int racing_tics) {
  test::TempDir home;
  test::reset_race_modules(home);
  race_set_threads(threads);
  RaceRecord run;
  RaceDriverSetup setup;
  setup.riders = 160;
  setup.laps = 10;
  setup.robot_skill = 2;
  if (race_driver_start(setup, nullptr) != 1) return run;
  EXPECT_EQ(race_threads(), threads);
  Ripemd160 h;
  // Each body adds 13 values in slot order: three each of position, quaternion, linear and angular
  // velocity, then the quaternion's fourth.
  auto state = [&](std::vector<dReal>* out) {
    for (int s = 0; s < kSlotCount; ++s) {
      const Rider* r = slot_rider(s);
      if (!r) continue;
      for (dBodyID b : r->bodies) {
        if (!b) continue;
        for (const dReal* v :
             {dBodyGetPosition(b), dBodyGetQuaternion(b), dBodyGetLinearVel(b), dBodyGetAngularVel(b)})
          out->insert(out->end(), v, v + 3);
        out->push_back(dBodyGetQuaternion(b)[3]);
      }
    }
  };
  const int end = race_clock().gate_drop_tic + racing_tics;
  std::vector<dReal> now;
  // Stepping 16 tics at a time can overshoot end, but both runs step alike.
  while (race_clock().tic < end) {
    race_driver_run(16);
    now.clear();
    state(&now);
    // Hashing the raw bytes means a change in any single bit changes the digest.
    h.update(now.data(), now.size() * sizeof(dReal));
  }
  run.digest = ripemd160_hex(h.finish());
  state(&run.final_state);
  test::free_race_modules();
  return run;
}

TEST(RaceThreads, OneAndTwoThreadsGiveBitIdenticalRaces) {
  // Robots into the first turn, where they crowd together.
  const RaceRecord one = race_on(1, 4 * kRaceTicsPerSecond);
  const RaceRecord two = race_on(2, 4 * kRaceTicsPerSecond);
  // Set back to 0 before the ASSERTs, so an early return does not leave the two-thread setting
  // behind.
  race_set_threads(0);
  ASSERT_FALSE(one.final_state.empty());
  ASSERT_EQ(one.final_state.size(), two.final_state.size());
  size_t differ = 0;
  for (size_t i = 0; i < one.final_state.size(); ++i)
    if (std::memcmp(&one.final_state[i], &two.final_state[i], sizeof(dReal)) != 0) ++differ;
  EXPECT_EQ(differ, 0u) << "values of the final bodies that differ";
  // The digest covers every 16-tic step, while final_state pins down only the end.
  EXPECT_EQ(one.digest, two.digest);
}

}  // namespace
}  // namespace rv
