// A fixed race on Rabbit Hill pinned to the last bit: eight riders chase the
// course's centre line from the gate to the flag, and every body's state along
// the way and the results file must come out byte for byte as recorded. A change
// that moves any of them changes every replay and every race against a ghost, so
// it must be deliberate: re-record the digests and say why in the commit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

#include "bike/bike.h"
#include "bike/rider.h"
#include "bike/rider_model.h"
#include "common/ripemd.h"
#include "files/files.h"
#include "race/race.h"
#include "race/race_driver.h"
#include "race/results.h"
#include "race/support/generated_track_test.h"
#include "race/support/pilot.h"
#include "support/temp_dir.h"
#include "sys/clock.h"
#include "track/terrain.h"
#include "track/timing.h"
#include "track/track.h"

namespace rv {
namespace {

void hash_rider(Ripemd160& h, const Rider& r) {
  for (dBodyID b : r.bodies) {
    if (!b) continue;
    h.update(dBodyGetPosition(b), 3 * sizeof(dReal));
    h.update(dBodyGetQuaternion(b), 4 * sizeof(dReal));
    h.update(dBodyGetLinearVel(b), 3 * sizeof(dReal));
    h.update(dBodyGetAngularVel(b), 3 * sizeof(dReal));
  }
  const float inputs[] = {r.throttle, r.clutch, r.front_brake, r.rear_brake, r.steer, r.dab, r.engine_speed};
  h.update(inputs, sizeof inputs);
  const int counters[] = {r.gear, r.crash_timer, r.crash_count};
  h.update(counters, sizeof counters);
}

TEST(GoldenRace, EightRidersGiveTheRecordedStatesAndResults) {
  test::TempDir home;
  test::reset_race_modules(home);
  pilot_reset();
  const ClockHooks old_clock = clock_set_hooks({nullptr, nullptr, [] { return int64_t{1700000000}; }});

  RaceDriverSetup setup;
  setup.riders = 8;
  setup.laps = 1;
  ASSERT_EQ(race_driver_start(setup, pilot_pursue), 1);
  Ripemd160 states;
  const int limit = race_clock().gate_drop_tic + 128 * 400;
  int finished_tic = -1;
  while (race_clock().tic < limit) {
    race_driver_run(1);
    if (race_clock().tic % 128 == 0)
      for (int s = 0; s < 8; ++s) hash_rider(states, *slot_rider(s));
    if (results_final()) {
      finished_tic = race_clock().tic;
      break;
    }
  }
  ASSERT_GT(finished_tic, 0) << "nobody finished";
  std::optional<std::string> results = file_to_string("@results.txt");
  ASSERT_TRUE(results.has_value());
  const std::string state_digest = ripemd160_hex(states.finish());
  const std::string results_digest = ripemd160_hex(ripemd160(*results));
  EXPECT_EQ(state_digest, "8ddc311b74f9e39ef471a62c56e22df67143d538");
  EXPECT_EQ(results_digest, "ab018f797e62703ae296895d0893584fdd3af267");

  test::free_race_modules();
  clock_set_hooks(old_clock);
}

}  // namespace
}  // namespace rv
