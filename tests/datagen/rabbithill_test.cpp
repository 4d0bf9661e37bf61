// The generated default data, read back through the game's own loaders.
#include <gtest/gtest.h>

#include <cmath>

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

TEST_F(GeneratedData, MarkerArchiveAndTrackAreFound) {
  EXPECT_TRUE(game_data_present());
  ASSERT_EQ(scan_tracks(), 1);
  EXPECT_EQ(track_long_name("rabbithill"), "Rabbit Hill");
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

TEST(RabbitHillCourse, LapAndFieldHaveRaceSizes) {
  const Course& c = course();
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

TEST(RabbitHillCourse, GatesStandOnFlatGroundInOneRow) {
  const Course& c = course();
  ASSERT_GE(c.gates.size(), 20u);
  for (const auto& g : c.gates) {
    EXPECT_NEAR(g.heading, c.gates.front().heading, 1e-9);
    // Level ground in a 12 ft square around every gate.
    for (double dx : {-6.0, 0.0, 6.0})
      for (double dz : {-6.0, 0.0, 6.0}) EXPECT_NEAR(c.height_at(g.x + dx, g.z + dz), g.y, 0.05);
  }
}

TEST(RabbitHillCourse, CentreLineCrossesCheckpointsInLapOrder) {
  // Ride the centre line from the gate round one lap, crossing a checkpoint
  // when inside its circle and past its plane, as the timing does.
  const Course& c = course();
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

}  // namespace
}  // namespace rv

namespace rv {
namespace {

TEST_F(GeneratedData, ProgramAcceptsTheGeneratedShapes) {
  // The digest over the seven shapes as the start-up check computes it.
  EXPECT_TRUE(generic_shapes_accepted(generic_shapes_digest())) << generic_shapes_digest();
}

}  // namespace
}  // namespace rv
