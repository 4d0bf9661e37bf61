// A recorded race played back: twenty expert robots race three laps on Rabbit
// Hill while the race records its demo; the demo is then played as the
// Playback Race page plays it. At every recorded state tic each rider's frame
// stands where it stood in the race (within the packing's step), a rewind past
// the leader's lap line takes that lap back and the order with it, a skip runs
// ahead, and at the end the results table is the race's and the ground holds
// the same ruts. The game program itself then plays the demo named on its
// command line.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "bike/bike.h"
#include "bike/remote_state.h"
#include "bike/rider.h"
#include "demo/demo.h"
#include "net/history.h"
#include "race/race.h"
#include "race/race_driver.h"
#include "race/results.h"
#include "race/support/generated_track_test.h"
#include "track/erosion.h"
#include "track/terrain.h"
#include "track/timing.h"

namespace rv {
namespace {

constexpr int kRiders = 20, kLaps = 3;

Vec3d frame_of(const Rider& r) {
  const dReal* p = dBodyGetPosition(r.bodies[kBodyFrame]);
  return {p[0], p[1], p[2]};
}

// The erosion queue worked off as the game's loop does it, a part each time.
void erode_some() {
  apply_erosion(nullptr, float(erosion_strength()) / 1024.0f, race_clock().tic);
}
void erode_all() {
  for (int guard = 0; erosion_queue_count() > 0 && guard < 100000; ++guard) erode_some();
}

// results.txt without its first line (which holds the date).
std::string results_table(const std::string& text) {
  const size_t eol = text.find('\n');
  return eol == std::string::npos ? std::string() : text.substr(eol + 1);
}

class Replay : public test::GeneratedTrackTest {
 protected:
  void SetUp() override {
    test::GeneratedTrackTest::SetUp();
    demo_module_reset();
    RaceHooks hooks;
    hooks.drive_outside = history_drive_remote_riders;
    hooks.reset_done = history_clear;
    demo_race_hooks(&hooks);
    race_set_hooks(hooks);
  }
  void TearDown() override {
    demo_module_reset();
    history_clear();
    test::GeneratedTrackTest::TearDown();
  }
};

TEST_F(Replay, TwentyRobotsRaceThreeLapsAndPlayBackAsTheyRode) {
  // ---- the race, recorded ----
  RaceDriverSetup setup;
  setup.riders = kRiders;
  setup.laps = kLaps;
  setup.record_demo = true;
  ASSERT_EQ(race_driver_start(setup, nullptr), 1);
  ASSERT_TRUE(demo_recording());
  std::vector<std::vector<Vec3d>> frames;  // [tic / 4][slot]
  auto take = [&] {
    const int t = race_clock().tic;
    if (t % 4 != 0) return;
    frames.resize(size_t(t / 4) + 1);
    for (int s = 0; s < kRiders; ++s) frames[size_t(t / 4)].push_back(frame_of(*slot_rider(s)));
  };
  take();
  const int limit = race_clock().gate_drop_tic + kLaps * 150 * kTicsPerSecond;
  while (race_clock().tic < limit && !results_final()) {
    race_tic();
    take();
    erode_some();
  }
  // A little more after the results, as a player watching the table would.
  for (int t = 0; t < 2 * kTicsPerSecond; ++t) {
    race_tic();
    take();
    erode_some();
  }
  const int last_tic = race_clock().tic;
  demo_record_stop();
  erode_all();
  const std::vector<float> ground = terrain().heights;
  const std::string results = test::TempDir::read(home.file("results.txt"));
  EXPECT_TRUE(results_final());
  EXPECT_FALSE(results_table(results).empty());
  race_driver_stop();
  ASSERT_FALSE(test::TempDir::read(home.file("demos/default.rvdemo")).empty());

  // ---- the demo, played as the Playback Race page plays it ----
  const std::vector<int> codes(kSlotCount, kCodeDemoRider);
  DemoRace race;
  ASSERT_TRUE(demo_prepare_race(kDefaultDemo, codes.data(), &race));
  ASSERT_EQ(reset_race(&race.lineup, true, false, race.time_limit, race.laps, 2), 1);
  ASSERT_EQ(race_clock().tic, 0);
  ASSERT_EQ(race_clock().laps, kLaps);
  for (int s = 0; s < kRiders; ++s) ASSERT_EQ(slot_kind(s), kSlotOutside) << s;
  // The ground starts as the track holds it, not as the race left it.
  EXPECT_NE(terrain().heights, ground);

  const TimingGates& gates = timing_gates();
  const double step = packed_step(0, packed_frame_range().world_size, 3);
  double worst = 0;
  bool rewound = false, skipped = false;
  int leader_crossed = -1;
  while (race_clock().tic < last_tic) {
    race_tic();
    erode_some();
    const int shown = race_clock().tic - 1;  // the state tic the riders now stand at
    if (shown % 4 == 0 && size_t(shown / 4) < frames.size()) {
      for (int s = 0; s < kRiders; ++s) {
        const Vec3d d = frame_of(*slot_rider(s)) - frames[size_t(shown / 4)][size_t(s)];
        worst = std::max({worst, std::fabs(d.x), std::fabs(d.y), std::fabs(d.z)});
        ASSERT_LE(std::fabs(d.x), step) << "slot " << s << " tic " << shown;
        ASSERT_LE(std::fabs(d.y), step)
            << "slot " << s << " tic " << shown << " crash " << slot_rider(s)->crash_timer << " up "
            << dBodyGetRotation(slot_rider(s)->bodies[kBodyFrame])[5];
        ASSERT_LE(std::fabs(d.z), step) << "slot " << s << " tic " << shown;
      }
    }
    // Half a second after the leader's first lap line, a rewind takes it back.
    const int leader = running_order_leader_slot();
    if (!rewound && leader < kSlotCount && slot_timing(leader)->position >= gates.first_lap_length) {
      if (leader_crossed < 0) leader_crossed = race_clock().tic;
      if (race_clock().tic == leader_crossed + 64) {
        const int before = race_clock().tic;
        demo_seek(-1);
        rewound = true;
        EXPECT_EQ(race_clock().tic, before - kTicsPerSecond);
        EXPECT_LT(slot_timing(leader)->position, gates.first_lap_length);
        for (const RunningEntry& e : running_order()) {
          EXPECT_LT(e.position, gates.first_lap_length);
          EXPECT_EQ(e.position, slot_timing(e.slot)->position);
        }
      }
    }
    // Into the second lap, a skip runs a second ahead.
    if (rewound && !skipped && laps_completed(gates, slot_timing(leader)->position) >= 2) {
      const int before = race_clock().tic;
      demo_seek(1);
      skipped = true;
      EXPECT_EQ(race_clock().tic, before + kTicsPerSecond);
    }
  }
  EXPECT_TRUE(rewound);
  EXPECT_TRUE(skipped);
  RecordProperty("worst_frame_error_ft", std::to_string(worst));
  erode_all();
  // Every erosion record applied once, rewind or not: the same ruts.
  ASSERT_EQ(terrain().heights.size(), ground.size());
  size_t differ = 0;
  for (size_t i = 0; i < ground.size(); ++i) differ += terrain().heights[i] != ground[i];
  EXPECT_EQ(differ, 0u);
  EXPECT_TRUE(results_final());
  EXPECT_EQ(results_table(test::TempDir::read(home.file("results.txt"))), results_table(results));

  // ---- the game program plays it from its command line ----
  test::TempDir game_home;
  const std::string demo =
      game_home.write("race.rvdemo", test::TempDir::read(home.file("demos/default.rvdemo")));
  const std::string command = "XDG_DATA_HOME='" + game_home.path() +
                              "' SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy RV_TEST=1 '" RV_BINARY_DIR
                              "/bin/rutvane' --nosound --warp --hidden-hud --quit-after-tics 1280 '" +
                              demo + "' > /dev/null 2>&1";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  const std::string log = test::TempDir::read(game_home.file("Rutvane/lastlog.txt"));
  EXPECT_NE(log.find("Playing the demo '" + demo + "' on 'rabbithill': 20 riders"), std::string::npos) << log;
}

}  // namespace
}  // namespace rv
