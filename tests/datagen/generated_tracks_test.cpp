// The generated default data, read back through the game's own loaders, and
// the generated courses: each a race-sized lap with a level start and timing
// that follows the track, and each with its own character.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "common/ripemd.h"
#include "course.h"
#include "files/files.h"
#include "support/temp_dir.h"
#include "track/collision_shape.h"
#include "track/terrain.h"
#include "track/tileinfo.h"
#include "track/track.h"
#include "track_files.h"

namespace rv {
namespace {

using datagen::Course;

const Course& course() {
  static const Course c = datagen::make_rabbithill();
  return c;
}

const Course& course(const std::string& key) {
  static std::map<std::string, Course> made;
  auto it = made.find(key);
  if (it == made.end()) {
    Course c;
    EXPECT_TRUE(datagen::make_course_by_key(key, &c)) << key;
    it = made.emplace(key, std::move(c)).first;
  }
  return it->second;
}

std::vector<std::string> track_keys() {
  std::vector<std::string> keys;
  for (const auto& p : datagen::course_plans()) keys.push_back(p.key);
  return keys;
}

// The data the build generated next to the programs.
class GeneratedData : public ::testing::Test {
 protected:
  void SetUp() override {
    set_base_folders({home.path(), std::string(RV_BINARY_DIR) + "/bin"});
    track_reset();
    terrain_module_reset();
  }
  void TearDown() override {
    unload_track();
    track_reset();
    terrain_module_reset();
    index_free();
  }
  test::TempDir home;
};

TEST_F(GeneratedData, MarkerArchiveAndTracksAreFound) {
  EXPECT_TRUE(game_data_present());
  ASSERT_EQ(scan_tracks(), 1);
  EXPECT_EQ(track_count(), 3);
  EXPECT_EQ(track_long_name("rabbithill"), "Rabbit Hill");
  EXPECT_EQ(track_long_name("dunehollow"), "Dune Hollow");
  EXPECT_EQ(track_long_name("ridgeback"), "Ridgeback");
  EXPECT_TRUE(index_has("sprint.series"));
  EXPECT_TRUE(index_has("championship.series"));
  EXPECT_TRUE(index_has("generic_frame.shp"));
  EXPECT_TRUE(index_has("textures/dirt.png"));
}

TEST_F(GeneratedData, RabbitHillLoadsWithItsGroundTypes) {
  ASSERT_EQ(scan_tracks(), 1);
  set_current_track("rabbithill");
  ASSERT_EQ(load_track(), 1);
  const Terrain& t = terrain();
  EXPECT_EQ(t.verts, course().verts);
  EXPECT_FLOAT_EQ(t.spacing, float(course().spacing));
  ASSERT_EQ(ground_types().size(), 3u);
  EXPECT_EQ(t.ground_type_count, 3);
  // The loaded heights are the generated ones to within the 16-bit quantisation.
  const double step = (t.max_height - t.min_height) / 65535.0;
  for (int i = 0; i < 2000; ++i) {
    int col = (i * 7919) % t.verts, row = (i * 104729) % t.verts;
    EXPECT_NEAR(t.height(col, row), course().height(col, row), step) << col << "," << row;
  }
  // The start area is hard-pack and the open field grass.
  const auto& gate = course().gates.front();
  EXPECT_EQ(terrain_tile_at(t, float(gate.x), float(gate.z)), datagen::kTileHardPack);
  EXPECT_EQ(terrain_tile_at(t, 5, 5), datagen::kTileGrass);
}

class GeneratedCourse : public ::testing::TestWithParam<std::string> {};

TEST_P(GeneratedCourse, LapAndFieldHaveRaceSizes) {
  const Course& c = course(GetParam());
  EXPECT_GE(c.world_size(), 1000);
  EXPECT_LE(c.world_size(), 1600);
  // At 40 to 55 ft/s average race pace one lap takes 1.5 to 2 minutes.
  EXPECT_GT(c.lap_length / 55.0, 90.0);
  EXPECT_LT(c.lap_length / 40.0, 150.0);
  const double margin = 60;
  for (const auto& p : c.centre) {
    EXPECT_GT(p.x, margin);
    EXPECT_GT(p.z, margin);
    EXPECT_LT(p.x, c.world_size() - margin);
    EXPECT_LT(p.z, c.world_size() - margin);
  }
}

TEST_P(GeneratedCourse, GatesStandOnFlatGroundInOneRow) {
  const Course& c = course(GetParam());
  ASSERT_GE(c.gates.size(), 20u);
  for (const auto& g : c.gates) {
    EXPECT_NEAR(g.heading, c.gates.front().heading, 1e-9);
    // Level ground in a 12 ft square around every gate.
    for (double dx : {-6.0, 0.0, 6.0})
      for (double dz : {-6.0, 0.0, 6.0}) EXPECT_NEAR(c.height_at(g.x + dx, g.z + dz), g.y, 0.05);
  }
}

TEST_P(GeneratedCourse, CentreLineCrossesCheckpointsInLapOrder) {
  // Ride the centre line from the gate round one lap, crossing a checkpoint
  // when inside its circle and past its plane, as the timing does.
  const Course& c = course(GetParam());
  ASSERT_GT(c.checkpoints.size(), 10u);
  size_t next = 0;
  size_t start = size_t(std::lround(60 / datagen::kCentreStep));
  for (size_t k = 0; k < c.centre.size() && next < c.checkpoints.size(); ++k) {
    const auto& p = c.centre[(start + k) % c.centre.size()];
    for (size_t j = 0; j < c.checkpoints.size(); ++j) {
      const auto& cp = c.checkpoints[j];
      double dx = p.x - cp.x, dz = p.z - cp.z;
      bool inside = dx * dx + dz * dz <= cp.radius * cp.radius && dx * cp.dx + dz * cp.dz >= 0;
      if (!inside) continue;
      // Only the next one may be crossed; an earlier one stays behind, a later one would be a skip.
      EXPECT_LE(j, next) << "checkpoint " << j << " reached before " << next;
      if (j == next) ++next;
    }
  }
  EXPECT_EQ(next, c.checkpoints.size());
}

// The ground holds no wall or pit that its course plan does not build (the
// jumps' faces and the banks where the track meets the land are the plan's).
TEST_P(GeneratedCourse, GroundHasNoWallOrPitOutsideThePlan) {
  for (const datagen::GroundFault& f : datagen::ground_faults(course(GetParam())))
    ADD_FAILURE() << datagen::describe(f);
}

INSTANTIATE_TEST_SUITE_P(Tracks, GeneratedCourse, ::testing::ValuesIn(track_keys()),
                         [](const auto& info) { return info.param; });

// A trench dug across Rabbit Hill's track, and a step, are found where they were dug.
TEST(GroundCheck, FindsATrenchAndAStepDugAcrossTheTrack) {
  const Course& c = course();
  // On the plain stretch before the whoops, across the whole track: a trench
  // 3 ft wide and 3.5 ft deep, and a step 1.5 ft up.
  const size_t at = 2150;
  const datagen::Point2 p = c.centre[at], a = c.centre[at - 1], b = c.centre[at + 1];
  const double len = std::hypot(b.x - a.x, b.z - a.z), tx = (b.x - a.x) / len, tz = (b.z - a.z) / len;
  struct Case {
    const char* name;
    double (*change)(double along);
    datagen::GroundFault::Kind kind;
  } const cases[] = {
      {"trench", [](double u) { return std::fabs(u) < 1.5 ? -3.5 : 0.0; }, datagen::GroundFault::kPit},
      {"step", [](double u) { return u > 0 ? 1.5 : 0.0; }, datagen::GroundFault::kWall},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Course dug = c;
    for (int row = 0; row < c.verts; ++row)
      for (int col = 0; col < c.verts; ++col) {
        const double dx = col * c.spacing - p.x, dz = row * c.spacing - p.z;
        const double along = dx * tx + dz * tz, across = dz * tx - dx * tz;
        if (std::fabs(across) < 20 && std::fabs(along) < 10)
          dug.heights[size_t(row) * size_t(c.verts) + size_t(col)] += float(k.change(along));
      }
    const std::vector<datagen::GroundFault> faults = datagen::ground_faults(dug);
    ASSERT_FALSE(faults.empty());
    bool kind_found = false;
    for (const datagen::GroundFault& f : faults) {
      EXPECT_NEAR(f.lap_s, double(at), 12) << datagen::describe(f);
      kind_found = kind_found || f.kind == k.kind;
    }
    EXPECT_TRUE(kind_found);
  }
}

// The lap distance's centre point and its height on the course.
double centre_height(const Course& c, double s) {
  const auto& p = c.centre[size_t(std::lround(s / datagen::kCentreStep)) % c.centre.size()];
  return c.height_at(p.x, p.z);
}

std::vector<datagen::Feature> features_of(const Course& c, datagen::FeatureKind kind) {
  std::vector<datagen::Feature> out;
  for (const auto& f : c.features)
    if (f.kind == kind) out.push_back(f);
  return out;
}

TEST(TrackCharacter, DuneHollowIsSandWithLongWhoopsAndABigStepUp) {
  using K = datagen::FeatureKind;
  const Course& c = course("dunehollow");
  EXPECT_TRUE(c.sand);
  // Sand under the wheels round most of the lap (the start is hard-pack).
  const int Q = 1 << c.size_log2;
  int sand = 0;
  for (size_t i = 0; i < c.centre.size(); i += 10) {
    const int col = int(c.centre[i].x / (2 * c.spacing)), row = int(c.centre[i].z / (2 * c.spacing));
    sand += c.tiles[size_t(row) * size_t(Q) + size_t(col)] == datagen::kTileSand;
  }
  EXPECT_GT(sand * 10, int(c.centre.size()) * 8 / 10);
  double whoops = 0;
  for (const auto& f : features_of(c, K::kWhoops)) whoops += f.s1 - f.s0;
  EXPECT_GE(whoops, 600);
  EXPECT_GE(features_of(c, K::kBerm).size(), 6u);
  // The step-up lands higher than its lip: the landing is a plateau above it.
  const auto steps = features_of(c, K::kStepUp);
  ASSERT_EQ(steps.size(), 1u);
  const double before = centre_height(c, steps[0].s0);
  EXPECT_GT(centre_height(c, steps[0].s0 + 16) - before, 5);
  EXPECT_GT(centre_height(c, steps[0].s0 + 60) - centre_height(c, steps[0].s0 + 16), 2);
}

TEST(TrackCharacter, RidgebackClimbsAndDropsWithAnOffCamberAndTreesClose) {
  using K = datagen::FeatureKind;
  const Course& c = course("ridgeback");
  double lo = 1e9, hi = -1e9;
  for (double s = 0; s < c.lap_length; s += 5) {
    lo = std::min(lo, centre_height(c, s));
    hi = std::max(hi, centre_height(c, s));
  }
  EXPECT_GE(hi - lo, 70);
  // A long climb: some 400 ft of the lap rising by 30 ft or more.
  double best_climb = 0;
  for (double s = 0; s < c.lap_length; s += 10)
    best_climb = std::max(best_climb, centre_height(c, s + 400) - centre_height(c, s));
  EXPECT_GE(best_climb, 30);
  // The double goes downhill.
  const auto doubles = features_of(c, K::kDouble);
  ASSERT_FALSE(doubles.empty());
  EXPECT_LT(centre_height(c, doubles[0].s1 + 20), centre_height(c, doubles[0].s0 - 20) - 4);
  // The off-camber's outside lies lower than its inside.
  const auto camber = features_of(c, K::kOffCamber);
  ASSERT_EQ(camber.size(), 1u);
  const double mid = (camber[0].s0 + camber[0].s1) / 2;
  const size_t i = size_t(mid);
  const auto& p = c.centre[i];
  const auto& a = c.centre[(i + c.centre.size() - 8) % c.centre.size()];
  const auto& b = c.centre[(i + 8) % c.centre.size()];
  const double tx = b.x - a.x, tz = b.z - a.z, len = std::hypot(tx, tz);
  const double lx = -tz / len, lz = tx / len;  // left of the direction of travel
  const double turn = (p.x - a.x) * (b.z - p.z) - (p.z - a.z) * (b.x - p.x);  // + turning left
  const double inside = turn > 0 ? 1 : -1;
  const double w = c.width[i] / 2 - 2;
  EXPECT_GT(c.height_at(p.x + lx * w * inside, p.z + lz * w * inside) -
                c.height_at(p.x - lx * w * inside, p.z - lz * w * inside),
            3);
  EXPECT_LT(c.dressing.tree_clearance, 20);
}

TEST(TrackCharacter, EachTrackHasItsOwnLightAndSky) {
  const auto keys = track_keys();
  for (size_t a = 0; a < keys.size(); ++a)
    for (size_t b = a + 1; b < keys.size(); ++b) {
      const auto& la = course(keys[a]).look;
      const auto& lb = course(keys[b]).look;
      EXPECT_NE(la.sky, lb.sky);
      double d = 0;
      for (int k = 0; k < 3; ++k) d += std::fabs(la.light.sun[k] - lb.light.sun[k]);
      EXPECT_GT(d, 0.3) << keys[a] << " " << keys[b];
    }
}

TEST_F(GeneratedData, SandGivesWayMoreThanDirt) {
  ASSERT_EQ(scan_tracks(), 1);
  set_current_track("dunehollow");
  ASSERT_EQ(load_track(), 1);
  const auto& types = ground_types();
  ASSERT_EQ(types.size(), 4u);
  EXPECT_EQ(types[datagen::kTileSand].tile_name, "sand");
  EXPECT_GT(types[datagen::kTileSand].erosion[kErodeDepth],
            1.5f * types[datagen::kTileDirt].erosion[kErodeDepth]);
  EXPECT_EQ(terrain_tile_at(terrain(), float(course("dunehollow").centre[1500].x),
                            float(course("dunehollow").centre[1500].z)),
            datagen::kTileSand);
}

}  // namespace
}  // namespace rv

namespace rv {
namespace {

TEST_F(GeneratedData, ProgramAcceptsTheGeneratedShapes) {
  // The digest over the seven shapes as the start-up check computes it, on
  // the file index as start-up has built it by then. Without any shape the
  // digest is that of nothing, which no server accepts.
  file_index();
  EXPECT_TRUE(generic_shapes_accepted(generic_shapes_digest())) << generic_shapes_digest();
  EXPECT_FALSE(generic_shapes_accepted(ripemd160_hex(Ripemd160().finish())));
}

}  // namespace
}  // namespace rv
