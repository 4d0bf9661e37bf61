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
#include "course.h"
#include "files/files.h"
#include "race/race.h"
#include "race/race_driver.h"
#include "race/results.h"
#include "support/temp_dir.h"
#include "sys/clock.h"
#include "track/terrain.h"
#include "track/timing.h"
#include "track/track.h"

namespace rv {
namespace {

const datagen::Course& course() {
  static const datagen::Course c = datagen::make_rabbithill();
  return c;
}

// A pure-pursuit pilot on the centre line: steers towards a point 30 ft ahead of
// the nearest one, keeps a speed that drops before sharp bends, and backs up
// after being stuck. Each slot remembers where on the line it was.
struct Pilot {
  size_t index[kSlotCount] = {};
  int stuck[kSlotCount] = {};
};
Pilot g_pilot;

RiderControls pursue(int tic, int slot, const Rider& r) {
  RiderControls c;
  if (tic < race_clock().gate_drop_tic) {
    c.front_brake = c.rear_brake = 1;
    c.clutch = 0;
    c.throttle = 0;
    c.dab = 1;
    return c;
  }
  const auto& line = course().centre;
  const size_t n = line.size();
  const Vec3 p = bike_frame_position(r);
  size_t& at = g_pilot.index[slot];
  if (at == 0 && tic == race_clock().gate_drop_tic) {
    double best = 1e30;
    for (size_t i = 0; i < n; ++i) {
      const double d = std::hypot(line[i].x - p.x, line[i].z - p.z);
      if (d < best) best = d, at = i;
    }
  }
  // Search forward a little from the last place: the line is walked, not jumped.
  double best = 1e30;
  size_t best_i = at;
  for (size_t k = 0; k < 60; ++k) {
    const size_t i = (at + k) % n;
    const double d = std::hypot(line[i].x - p.x, line[i].z - p.z);
    if (d < best) best = d, best_i = i;
  }
  at = best_i;
  const auto& target = line[(at + 30) % n];
  const auto& far = line[(at + 60) % n];
  const dReal* rot = dBodyGetRotation(r.bodies[kBodyFrame]);
  const double fx = -rot[2], fz = -rot[10];
  const double tx = target.x - p.x, tz = target.z - p.z;
  // Positive when the target lies to the rider's right.
  const double cross = fx * tz - fz * tx;
  const double along = fx * tx + fz * tz;
  const double angle = std::atan2(cross, along);
  const double bend =
      std::fabs(std::atan2((far.z - target.z) * (target.x - p.x) - (far.x - target.x) * (target.z - p.z),
                           (far.x - target.x) * (target.x - p.x) + (far.z - target.z) * (target.z - p.z)));
  const double want = std::clamp(40.0 - 30.0 * bend, 18.0, 40.0);
  const double speed = bike_speed_mph(r) / 0.681818;
  c.dab = 0;
  c.clutch = 1;
  c.steer = float(std::clamp(1.5 * angle, -1.0, 1.0));
  const double err = want - speed;
  c.throttle = float(std::clamp(err / 8.0, 0.0, 1.0));
  c.front_brake = c.rear_brake = float(std::clamp(-err / 10.0, 0.0, 1.0));
  // Stuck: back up for a second.
  int& s = g_pilot.stuck[slot];
  s = speed < 2.0 && r.crash_timer == 0 ? s + 1 : std::max(0, s - 4);
  c.back_up = s > 384 ? 1.0f : 0.0f;
  if (s > 512) s = 0;
  return c;
}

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
  set_base_folders({home.path(), std::string(RV_BINARY_DIR) + "/bin"});
  track_reset();
  terrain_module_reset();
  timing_reset();
  results_reset();
  race_module_reset();
  bike_module_reset();
  g_pilot = Pilot();
  const ClockHooks old_clock = clock_set_hooks({nullptr, nullptr, [] { return int64_t{1700000000}; }});

  RaceDriverSetup setup;
  setup.riders = 8;
  setup.laps = 1;
  ASSERT_EQ(race_driver_start(setup, pursue), 1);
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
  EXPECT_EQ(state_digest, "ebe8f3d23b341324ef187402c7f30b1e942a7a2e");
  EXPECT_EQ(results_digest, "11ac079e4d77b34da011538e60e21a7f80691e2c");

  race_driver_stop();
  race_module_reset();
  track_reset();
  terrain_module_reset();
  timing_reset();
  index_free();
  clock_set_hooks(old_clock);
}

}  // namespace
}  // namespace rv
