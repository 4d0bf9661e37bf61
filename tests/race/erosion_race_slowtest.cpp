// Riders going round Rabbit Hill leave ruts along the course and nowhere else.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "bike/bike.h"
#include "bike/bike_contact.h"
#include "bike/rider.h"
#include "files/files.h"
#include "race/race.h"
#include "race/race_driver.h"
#include "race/results.h"
#include "race/support/course_pilot.h"
#include "race/support/generated_track_test.h"
#include "support/temp_dir.h"
#include "track/erosion.h"
#include "track/terrain.h"
#include "track/timing.h"
#include "track/track.h"

namespace rv {
namespace {

using ErodingRace = test::GeneratedTrackTest;

// Where the wheels touched the ground during a race, in 4 ft cells.
struct ContactMap {
  static constexpr float kCell = 4.0f;
  int side = 0;
  std::vector<bool> cells;
  void reset(float world_size) {
    side = int(std::ceil(world_size / kCell)) + 1;
    cells.assign(size_t(side) * size_t(side), false);
  }
  void add(const WheelContact& c) {
    if (!(c.depth > 0) || cells.empty()) return;
    const int x = int(std::floor(c.contact_pos.x / kCell)), z = int(std::floor(c.contact_pos.z / kCell));
    if (x >= 0 && z >= 0 && x < side && z < side) cells[size_t(z) * size_t(side) + size_t(x)] = true;
  }
  // A wheel touched within three cells (12 ft, more than a dig's radius plus
  // its throw plus the deposit's radius).
  bool near(float x, float z) const {
    const int cx = int(std::floor(x / kCell)), cz = int(std::floor(z / kCell));
    for (int j = std::max(cz - 3, 0); j <= std::min(cz + 3, side - 1); ++j)
      for (int i = std::max(cx - 3, 0); i <= std::min(cx + 3, side - 1); ++i)
        if (cells[size_t(j) * size_t(side) + size_t(i)]) return true;
    return false;
  }
};

// What a race did to the ground.
struct RutReport {
  float deepest = 0, highest = 0;  // most dug (as a positive depth) and most raised, feet
  long changed = 0;                // vertices moved by more than 1/64 ft
  long changed_far = 0;            // of those, further than 60 ft from the centre line
  long unmarked = 0;               // changed vertices no mark for the drawing covers
  long away_from_wheels = 0;       // changed vertices more than 12 ft from every wheel contact
  double min_progress = 0;
  int rescues = 0;
  struct Feature {
    const char* name;
    float deepest, deep90, highest;  // deep90: nine in ten of its track vertices are dug less
  };
  std::vector<Feature> features;
};

const char* rut_feature_name(datagen::FeatureKind k) {
  switch (k) {
    case datagen::FeatureKind::kTabletop:
      return "tabletop take-off";
    case datagen::FeatureKind::kDouble:
      return "double take-off";
    default:
      return "berm";
  }
}

RutReport measure(const test::CoursePilot& pilot, const Terrain& t, const std::vector<TerrainRect>& marks,
                  const ContactMap* wheels = nullptr) {
  RutReport rep;
  const std::vector<bool> near = pilot.near_centre(60);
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
    if (d != 0 && wheels && !wheels->near(float(i % size_t(R)) * t.spacing, float(i / size_t(R)) * t.spacing))
      ++rep.away_from_wheels;
  }
  // Per feature, the vertices within the track (13 ft of the centre line)
  // along it; of a jump only its take-off face (the first 20 ft).
  const datagen::Course& c = pilot.course();
  for (const datagen::Feature& f : c.features) {
    const bool jump = f.kind == datagen::FeatureKind::kTabletop || f.kind == datagen::FeatureKind::kDouble;
    if (!jump && f.kind != datagen::FeatureKind::kBerm) continue;
    const double s1 = jump ? f.s0 + 20 : f.s1;
    std::vector<float> dug;
    float highest = 0;
    std::vector<bool> seen(t.heights.size(), false);
    for (double s = f.s0; s <= s1; s += 1) {
      const datagen::Point2& p = c.centre[size_t(long(s)) % c.centre.size()];
      const int pc = int(std::lround(p.x / t.spacing)), pr = int(std::lround(p.z / t.spacing));
      for (int row = std::max(pr - 9, 0); row <= std::min(pr + 9, R - 1); ++row)
        for (int col = std::max(pc - 9, 0); col <= std::min(pc + 9, R - 1); ++col) {
          const double dx = col * t.spacing - p.x, dz = row * t.spacing - p.z;
          const size_t i = size_t(row) * R + col;
          if (dx * dx + dz * dz > 13 * 13 || seen[i]) continue;
          seen[i] = true;
          const float d = t.heights[i] - t.loaded_heights[i];
          dug.push_back(-d);
          highest = std::max(highest, d);
        }
    }
    std::sort(dug.begin(), dug.end());
    rep.features.push_back({rut_feature_name(f.kind), dug.empty() ? 0 : dug.back(),
                            dug.empty() ? 0 : dug[dug.size() * 9 / 10], highest});
  }
  return rep;
}

void print(const RutReport& r, const char* what) {
  std::printf(
      "%s (slowest rider %.0f ft, %d rescues): deepest %.3f ft, highest %.3f ft, %ld vertices changed, "
      "%ld far from the course, %ld away from the wheels, %ld unmarked\n",
      what, r.min_progress, r.rescues, r.deepest, r.highest, r.changed, r.changed_far, r.away_from_wheels,
      r.unmarked);
  for (const RutReport::Feature& f : r.features)
    std::printf("  %-18s deepest %.3f  90%% under %.3f  highest %.3f\n", f.name, f.deepest, f.deep90,
                f.highest);
  std::fflush(stdout);
}

// Every packet a race made, with the tic it was made in, for replaying the
// erosion with other ground values.
struct PacketLog {
  std::vector<int> tics;
  std::vector<std::vector<uint8_t>> packets;
};
PacketLog* g_log = nullptr;
void log_and_queue(const uint8_t* bytes, size_t length) {
  g_log->tics.push_back(race_clock().tic);
  g_log->packets.emplace_back(bytes, bytes + length);
  queue_erosion_packet(bytes, length);
}

// A race of `riders` over `laps` laps (until the slowest has covered them),
// the race eroding its ground tic by tic, the drawing's marks taken every two
// tics as the main loop's frames would. With a log the race itself erodes
// nothing: the wheels' packets are taken after each tic, logged and worked off
// here at the same pace.
RutReport race_and_measure(int riders, int laps, PacketLog* log = nullptr) {
  test::CoursePilot pilot;
  RaceDriverSetup setup;
  setup.riders = riders;
  const int strength = configured_erosion_strength();
  if (log) set_configured_erosion_strength(0);
  EXPECT_EQ(
      race_driver_start(setup, [&](int tic, int slot, const Rider& r) { return pilot.drive(tic, slot, r); }),
      1);
  g_log = log;
  ContactMap wheels;
  wheels.reset(terrain().world_size);
  std::vector<TerrainRect> marks;
  const double lap = pilot.course().lap_length;
  const int cap = race_clock().gate_drop_tic + int(laps * lap / 20.0 * 128);
  const float amount = float(strength) / 1024.0f;
  RutReport rep;
  while (race_clock().tic < cap) {
    for (int i = 0; i < 256; i += 2) {
      for (int k = 0; k < 2; ++k) {
        race_driver_run(1);
        for (int s = 0; s < riders; ++s)
          if (Rider* r = slot_rider(s)) wheels.add(r->front_contact), wheels.add(r->rear_contact);
        if (log)
          for (int s = 0; s < riders; ++s)
            if (Rider* r = slot_rider(s)) bike_erode(*r, race_clock().tic, log_and_queue);
      }
      if (log) apply_erosion(nullptr, amount, race_clock().tic);
      for (const TerrainRect& r : terrain_take_changed(terrain())) marks.push_back(r);
    }
    rep.min_progress = 1e300;
    for (int s = 0; s < riders; ++s) rep.min_progress = std::min(rep.min_progress, pilot.progress(s));
    if (rep.min_progress >= laps * lap) break;
    if (std::getenv("RV_EROSION_TRACE") && race_clock().tic % 2560 == 0) {
      std::printf("tic %d slowest %.0f queue %d\n", race_clock().tic, rep.min_progress,
                  erosion_queue_count());
      std::fflush(stdout);
    }
  }
  // The queue worked off, as the race goes on doing (the riders stopped here).
  for (int tic = race_clock().tic; erosion_queue_count() > 0; ++tic) {
    apply_erosion(nullptr, amount, tic);
    for (const TerrainRect& r : terrain_take_changed(terrain())) marks.push_back(r);
  }
  const int min_progress = int(rep.min_progress);
  rep = measure(pilot, terrain(), marks, &wheels);
  rep.min_progress = min_progress;
  rep.rescues = pilot.rescues();
  return rep;
}

TEST_F(ErodingRace, TwentyRidersOverTwoLapsRutTheCourseOnly) {
  const RutReport r = race_and_measure(20, 2);
  print(r, "20 riders, 2 laps");
  EXPECT_GE(r.min_progress, 2 * 5800);
  // Ruts in every berm and on every take-off, but no trench anywhere.
  ASSERT_EQ(r.features.size(), 8u);
  for (const RutReport::Feature& f : r.features) {
    EXPECT_GT(f.deepest, 0.1f) << f.name;
    EXPECT_GT(f.deep90, 0.02f) << f.name;
  }
  EXPECT_LT(r.deepest, 1.5f);
  EXPECT_LT(r.highest, 2.5f);
  // The ground moved only where wheels pushed it, and nearly all of it on the
  // course (a rider that runs wide or crashes marks the grass beside it).
  EXPECT_EQ(r.away_from_wheels, 0);
  EXPECT_GT(r.changed, 10000);
  EXPECT_LT(r.changed_far, r.changed / 50);
  // The drawing was told about every changed vertex.
  EXPECT_EQ(r.unmarked, 0);
}

// ---- Tuning the ground's erosion values (run by hand) ----
//
// The first test races 40 riders over three laps with the generated ground
// values and keeps every packet; the second replays those packets onto fresh
// ground with other values and strengths. The riders' lines hardly depend on
// the ruts, so a replay shows what the values would have done.

const std::string kPacketLogPath = std::string(RV_BINARY_DIR) + "/erosion_race_packets.bin";

TEST_F(ErodingRace, DISABLED_FortyRidersOverThreeLaps) {
  PacketLog log;
  const RutReport r = race_and_measure(40, 3, &log);
  print(r, "40 riders, 3 laps");
  FILE* f = std::fopen(kPacketLogPath.c_str(), "wb");
  ASSERT_TRUE(f);
  for (size_t i = 0; i < log.packets.size(); ++i) {
    const int32_t tic = log.tics[i];
    const uint16_t len = uint16_t(log.packets[i].size());
    std::fwrite(&tic, sizeof tic, 1, f);
    std::fwrite(&len, sizeof len, 1, f);
    std::fwrite(log.packets[i].data(), 1, len, f);
  }
  std::fclose(f);
}

struct Variant {
  const char* name;
  int strength;
  std::function<void(std::vector<GroundType>&)> change;
};

TEST_F(ErodingRace, DISABLED_ReplayWithOtherValues) {
  PacketLog log;
  FILE* f = std::fopen(kPacketLogPath.c_str(), "rb");
  ASSERT_TRUE(f) << "run DISABLED_FortyRidersOverThreeLaps first";
  int32_t tic;
  uint16_t len;
  while (std::fread(&tic, sizeof tic, 1, f) == 1 && std::fread(&len, sizeof len, 1, f) == 1) {
    std::vector<uint8_t> bytes(len);
    if (std::fread(bytes.data(), 1, len, f) != len) break;
    log.tics.push_back(tic);
    log.packets.push_back(std::move(bytes));
  }
  std::fclose(f);
  ASSERT_FALSE(log.packets.empty());

  test::CoursePilot pilot;
  ASSERT_EQ(scan_tracks(), 1);
  set_current_track("rabbithill");
  ASSERT_EQ(load_track(), 1);
  Terrain& t = terrain();
  // Ground types 0 dirt, 1 hard-pack, 2 grass. Edit this table to try values.
  const std::vector<Variant> variants = {
      {"as generated", kDefaultErosionStrength, [](std::vector<GroundType>&) {}},
      {"half the strength", kDefaultErosionStrength / 2, [](std::vector<GroundType>&) {}},
      {"twice the strength", kDefaultErosionStrength * 2, [](std::vector<GroundType>&) {}},
      {"dirt digs without limit", kDefaultErosionStrength,
       [](std::vector<GroundType>& g) { g[0].erosion[kErodeLimitCount] = 1; }},
  };
  for (const Variant& v : variants) {
    t.heights = t.loaded_heights;
    std::vector<GroundType> types = ground_types();
    v.change(types);
    reset_erosion_queue();
    const float amount = float(v.strength) / 1024.0f;
    int frame = log.tics.front();
    for (size_t i = 0; i < log.packets.size(); ++i) {
      for (; frame < log.tics[i]; frame += 2) apply_erosion(t, types, nullptr, amount, frame);
      queue_erosion_packet(log.packets[i].data(), log.packets[i].size());
    }
    for (; erosion_queue_count() > 0; frame += 2) apply_erosion(t, types, nullptr, amount, frame);
    print(measure(pilot, t, terrain_take_changed(t)), v.name);
    if (std::getenv("RV_EROSION_WHERE")) {
      const std::vector<bool> near = pilot.near_centre(60);
      const datagen::Course& c = pilot.course();
      int shown = 0;
      for (size_t i = 0; i < t.heights.size() && shown < 3000; ++i) {
        const float d = t.heights[i] - t.loaded_heights[i];
        if (std::fabs(d) <= 1.0f / 64 || (near[i] && std::fabs(d) < 1.0f)) continue;
        const double x = double(i % size_t(t.verts)) * t.spacing, z = double(i / size_t(t.verts)) * t.spacing;
        size_t best = 0;
        double bd = 1e300;
        for (size_t k = 0; k < c.centre.size(); ++k) {
          const double dd = std::hypot(c.centre[k].x - x, c.centre[k].z - z);
          if (dd < bd) bd = dd, best = k;
        }
        if (shown++ % 20 == 0)
          std::printf("  at %.0f %.0f: %+.3f, %.0f ft from centre point %zu\n", x, z, d, bd, best);
      }
    }
  }
}

}  // namespace
}  // namespace rv
