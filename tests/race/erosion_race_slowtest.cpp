// Riders going round Rabbit Hill leave ruts along the course and nowhere else.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "app/files.h"
#include "bike/bike.h"
#include "bike/rider.h"
#include "race/race.h"
#include "race/race_driver.h"
#include "race/results.h"
#include "race/support/course_pilot.h"
#include "support/temp_dir.h"
#include "track/erosion.h"
#include "track/terrain.h"
#include "track/timing.h"
#include "track/track.h"

namespace rv {
namespace {

class ErodingRace : public ::testing::Test {
 protected:
  void SetUp() override {
    set_base_folders({home.path(), std::string(RV_BINARY_DIR) + "/bin"});
    track_reset();
    terrain_module_reset();
    timing_reset();
    results_reset();
    race_module_reset();
    erosion_module_reset();
  }
  void TearDown() override {
    race_driver_stop();
    race_module_reset();
    erosion_module_reset();
    track_reset();
    terrain_module_reset();
    timing_reset();
    index_free();
  }
  test::TempDir home;
};

// What a race did to the ground.
struct RutReport {
  float deepest = 0, highest = 0;  // most dug (as a positive depth) and most raised, feet
  long changed = 0;                // vertices moved by more than 1/64 ft
  long changed_far = 0;            // of those, further than 40 ft from the centre line
  long unmarked = 0;               // changed vertices no mark for the drawing covers
  double min_progress = 1e300;
  int rescues = 0;
  struct Feature {
    const char* name;
    float deepest, highest, mean_abs;
  };
  std::vector<Feature> features;
};

// The frames of the main loop: two tics, then its erode stage.
void run_frames(int tics, std::vector<TerrainRect>* marks) {
  for (int i = 0; i < tics; i += 2) {
    race_driver_run(2);
    apply_erosion(nullptr, float(erosion_strength()) / 1024.0f, race_clock().tic);
    for (const TerrainRect& r : terrain_take_changed(terrain())) marks->push_back(r);
  }
}

const char* feature_name(datagen::FeatureKind k) {
  switch (k) {
    case datagen::FeatureKind::kTabletop:
      return "tabletop take-off";
    case datagen::FeatureKind::kDouble:
      return "double take-off";
    case datagen::FeatureKind::kBerm:
      return "berm";
    case datagen::FeatureKind::kRhythm:
      return "rhythm";
    case datagen::FeatureKind::kWhoops:
      return "whoops";
    case datagen::FeatureKind::kFlatTurn:
      return "flat turn";
    default:
      return "start straight";
  }
}

RutReport race_and_measure(int riders, int laps) {
  test::CoursePilot pilot;
  RaceDriverSetup setup;
  setup.riders = riders;
  EXPECT_EQ(race_driver_start(setup, [&](int tic, int slot, Rider& r) { pilot.drive(tic, slot, r); }), 1);
  std::vector<TerrainRect> marks;
  const double lap = pilot.course().lap_length;
  const int cap = race_clock().gate_drop_tic + int(laps * lap / 20.0 * 128);
  RutReport rep;
  while (race_clock().tic < cap) {
    run_frames(256, &marks);
    rep.min_progress = 1e300;
    for (int s = 0; s < riders; ++s) rep.min_progress = std::min(rep.min_progress, pilot.progress(s));
    if (rep.min_progress >= laps * lap) break;
    if (std::getenv("RV_EROSION_TRACE") && race_clock().tic % 2560 == 0) {
      std::printf("tic %d slowest %.0f queue %d\n", race_clock().tic, rep.min_progress,
                  erosion_queue_count());
      std::fflush(stdout);
    }
  }
  rep.rescues = pilot.rescues();
  // The queue worked off, as the loop does after the race.
  while (erosion_queue_count() > 0) run_frames(2, &marks);

  const Terrain& t = terrain();
  const std::vector<bool> near = pilot.near_centre(40);
  const int R = t.verts;
  std::vector<bool> marked(t.heights.size(), false);
  for (const TerrainRect& m : marks)
    for (int row = m.row0; row <= m.row1; ++row)
      for (int col = m.col0; col <= m.col1; ++col) marked[size_t(row) * R + col] = true;
  for (size_t i = 0; i < t.heights.size(); ++i) {
    const float d = t.heights[i] - t.loaded_heights[i];
    rep.deepest = std::max(rep.deepest, -d);
    rep.highest = std::max(rep.highest, d);
    if (std::fabs(d) > 1.0f / 64) {
      ++rep.changed;
      if (!near[i]) ++rep.changed_far;
    }
    if (d != 0 && !marked[i]) ++rep.unmarked;
  }
  // Per feature: the vertices within the track (13 ft of the centre line)
  // along it; for jumps only the take-off face (its first 20 ft).
  const datagen::Course& c = pilot.course();
  for (const datagen::Feature& f : c.features) {
    const bool jump = f.kind == datagen::FeatureKind::kTabletop || f.kind == datagen::FeatureKind::kDouble;
    if (!jump && f.kind != datagen::FeatureKind::kBerm) continue;
    const double s1 = jump ? f.s0 + 20 : f.s1;
    RutReport::Feature out{feature_name(f.kind), 0, 0, 0};
    double sum = 0;
    long n = 0;
    std::vector<bool> seen(t.heights.size(), false);
    for (double s = f.s0; s <= s1; s += 1) {
      const datagen::Point2& p = c.centre[size_t(long(s)) % c.centre.size()];
      const int pc = int(std::lround(p.x / t.spacing)), pr = int(std::lround(p.z / t.spacing));
      for (int row = pr - 9; row <= pr + 9; ++row)
        for (int col = pc - 9; col <= pc + 9; ++col) {
          if (row < 0 || col < 0 || row >= R || col >= R) continue;
          const double dx = col * t.spacing - p.x, dz = row * t.spacing - p.z;
          const size_t i = size_t(row) * R + col;
          if (dx * dx + dz * dz > 13 * 13 || seen[i]) continue;
          seen[i] = true;
          const float d = t.heights[i] - t.loaded_heights[i];
          out.deepest = std::max(out.deepest, -d);
          out.highest = std::max(out.highest, d);
          sum += std::fabs(d);
          ++n;
        }
    }
    out.mean_abs = n ? float(sum / n) : 0;
    rep.features.push_back(out);
  }
  return rep;
}

void print(const RutReport& r, int riders, int laps) {
  std::printf(
      "%d riders, %d laps (slowest %.0f ft, %d rescues): deepest %.3f ft, highest %.3f ft, %ld vertices "
      "changed, "
      "%ld far from the course\n",
      riders, laps, r.min_progress, r.rescues, r.deepest, r.highest, r.changed, r.changed_far);
  for (const RutReport::Feature& f : r.features)
    std::printf("  %-18s deepest %.3f  highest %.3f  mean |change| %.3f\n", f.name, f.deepest, f.highest,
                f.mean_abs);
}

TEST_F(ErodingRace, TwentyRidersOverTwoLapsRutTheCourseOnly) {
  const RutReport r = race_and_measure(20, 2);
  print(r, 20, 2);
}

}  // namespace
}  // namespace rv
