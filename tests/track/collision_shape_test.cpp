/*
 * Tests reading collision shapes from text and the shape cache behind shape_cache_get and
 * generic_shapes_load. A shape file holds a sphere count, then seven numbers per sphere: centre x,
 * y, z, radius, mu, kp and kd. The parse tests check the fields, the bounding radius and each
 * refusal reason. The cache tests point the log at a temporary file so they can read back what a
 * failed load reports, and they load game files by "@name" from the base folders.
 */
#include "track/collision_shape.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <string>

#include "files/files.h"
#include "support/temp_dir.h"
#include "sys/log.h"

namespace rv {
namespace {

// Passes the string's size so that shape_parse reads no further than the text, and returns the
// refusal reason when the caller asks for it.
int parse(const std::string& text, Shape* out, std::string* why = nullptr) {
  const char* reason = "";
  int ok = shape_parse(text.data(), text.size(), out, &reason);
  if (why) *why = reason;
  return ok;
}

TEST(ShapeParse, ReadsSpheresAndBoundingRadius) {
  Shape s;
  ASSERT_EQ(parse("2\n 0 1 0  0.5 0.8 5000 250\n-3 0 4 1 1.0 2500 100\n", &s), 1);
  ASSERT_EQ(s.spheres.size(), 2u);
  EXPECT_FLOAT_EQ(s.spheres[0].centre.y, 1);
  EXPECT_FLOAT_EQ(s.spheres[0].radius, 0.5f);
  EXPECT_FLOAT_EQ(s.spheres[0].mu, 0.8f);
  EXPECT_FLOAT_EQ(s.spheres[0].kp, 5000);
  EXPECT_FLOAT_EQ(s.spheres[0].kd, 250);
  EXPECT_FLOAT_EQ(s.spheres[1].centre.x, -3);
  // |(-3, 0, 4)| + 1 beats |(0, 1, 0)| + 0.5.
  EXPECT_FLOAT_EQ(s.bounding_radius, 6);
  // One world-centre slot is kept for each sphere.
  EXPECT_EQ(s.world_centres.size(), 2u);

  // Extra text after the last sphere is not read; an empty shape is allowed.
  ASSERT_EQ(parse("1 0 0 0 2 1 1 1 trailing words", &s), 1);
  EXPECT_FLOAT_EQ(s.bounding_radius, 2);
  ASSERT_EQ(parse("0", &s), 1);
  EXPECT_TRUE(s.spheres.empty());
}

TEST(ShapeParse, RefusesDamagedFiles) {
  struct Case {
    const char* text;
    const char* why;
  } cases[] = {
      {"", "no sphere count"},
      {"abc", "no sphere count"},
      {"2\n0 0 0 1 1 1 1\n0 0 0 1 1 1", "file ends before the last sphere"},
      {"1\n0 0 0 1 x 1 1", "file ends before the last sphere"},
      {"-1\n", "sphere count out of range"},
      {"4097\n", "sphere count out of range"},
      {"99999999999999999999999\n", "sphere count out of range"},
      {"1\n0 0 0 0 1 1 1", "sphere radius not positive"},
      {"1\n0 0 0 -2 1 1 1", "sphere radius not positive"},
      {"1\n0 0 0 nan 1 1 1", "number out of range"},
      {"1\n0 0 0 inf 1 1 1", "number out of range"},
      {"1\n0 1e39 0 1 1 1 1", "number out of range"},
      {"1\n0 0 nan 1 1 1 1", "number out of range"},
      // Finite but absurd: |centre| squared overflows a float, and a shape's
      // bounding radius must stay meaningful for the "far apart" tests.
      {"1\n-2.2e22 0 0 1 1 1 1", "sphere too far out or too large"},
      {"1\n0 0 1024.5 1 1 1 1", "sphere too far out or too large"},
      {"1\n0 0 0 3e20 1 1 1", "sphere too far out or too large"},
  };
  for (const Case& c : cases) {
    Shape s;
    // Setting 42 first means that a refusal which wrote a partial result would show up.
    s.bounding_radius = 42;
    std::string why;
    EXPECT_EQ(parse(c.text, &s, &why), 0) << c.text;
    EXPECT_EQ(why, c.why) << c.text;
    EXPECT_FLOAT_EQ(s.bounding_radius, 42) << "untouched on refusal";
  }
  // The edge of the limit is accepted, with its radius computed in double.
  Shape edge;
  ASSERT_EQ(parse("2\n1024 -1024 1024 1024 1 1 1\n0 0 0 1 1 1 1", &edge), 1);
  // |(1024, -1024, 1024)| is 1024√3 ≈ 1773.6, and adding radius 1024 gives about 2797.6. Each
  // coordinate sits exactly at the 1024 limit, which 1024.5 exceeds.
  EXPECT_FLOAT_EQ(edge.bounding_radius, float(1024 * std::sqrt(3.0) + 1024));

  // The buffer need not end in NUL: only size bytes are read.
  const char raw[] = {'1', ' ', '0', ' ', '0', ' ', '0', ' ', '1', ' ', '1', ' ', '1', ' ', '1', '2', '3'};
  Shape s;
  // Only the first 15 bytes, "1 0 0 0 1 1 1 1", are read, so kd is 1 and not 123; a null reason
  // pointer is accepted.
  ASSERT_EQ(shape_parse(raw, 15, &s, nullptr), 1);
  EXPECT_FLOAT_EQ(s.spheres[0].kd, 1);
}

class ShapeCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // VEXO_LOGFILE is set before the log is reset, so load failures land in the temporary log.
    setenv("VEXO_LOGFILE", dir.file("log.txt").c_str(), 1);
    log_reset_for_tests();
    shape_cache_reset();
  }
  void TearDown() override {
    shape_cache_reset();
    log(nullptr);
    unsetenv("VEXO_LOGFILE");
    log_reset_for_tests();
  }
  test::TempDir dir;
};

TEST_F(ShapeCacheTest, LoadsOnceAndHandsOutCopies) {
  std::string path = dir.write("wheel.shp", "1\n0 0 0 1.5 1 2500 250\n");
  std::unique_ptr<Shape> a = shape_cache_get(path.c_str());
  ASSERT_NE(a, nullptr);
  // Editing this copy must reach neither the cached shape nor the copy that b gets later.
  a->world_centres[0] = {9, 9, 9};
  a->spheres[0].radius = 7;
  // Changing the file after the first load changes nothing: it is cached.
  dir.write("wheel.shp", "1\n0 0 0 3 1 2500 250\n");
  std::unique_ptr<Shape> b = shape_cache_get(path.c_str());
  ASSERT_NE(b, nullptr);
  EXPECT_FLOAT_EQ(b->spheres[0].radius, 1.5f);
  EXPECT_FLOAT_EQ(b->world_centres[0].x, 0);
  shape_cache_reset();
  EXPECT_FLOAT_EQ(shape_cache_get(path.c_str())->spheres[0].radius, 3);
}

TEST_F(ShapeCacheTest, FindsGameFilesInTheBaseFolders) {
  test::TempDir home, data;
  // A "@" name is searched for in the base folders, and here only the second folder holds the
  // file. The bounding radius of 3 is |(0, 2, 0)| plus radius 1.
  set_base_folders({home.path(), data.path()});
  data.write("generic_rider.shp", "1\n0 2 0 1 0.5 2500 250\n");
  std::unique_ptr<Shape> s = shape_cache_get("@generic_rider.shp");
  ASSERT_NE(s, nullptr);
  EXPECT_FLOAT_EQ(s->bounding_radius, 3);
  index_free();
}

TEST_F(ShapeCacheTest, MissingOrBadFilesGiveNoShape) {
  EXPECT_EQ(shape_cache_get(dir.file("none.shp").c_str()), nullptr);
  EXPECT_EQ(shape_cache_get(""), nullptr);
  EXPECT_EQ(shape_cache_get(nullptr), nullptr);
  std::string bad = dir.write("bad.shp", "100000000\n");
  EXPECT_EQ(shape_cache_get(bad.c_str()), nullptr);
  log(nullptr);
  std::string text = test::TempDir::read(dir.file("log.txt"));
  // A refused file is logged with its path and the parse reason.
  EXPECT_NE(text.find("] Bad shape file " + bad + ": sphere count out of range\n"), std::string::npos)
      << text;
}

TEST_F(ShapeCacheTest, GenericShapesCountWhatLoadsAndLogTheRest) {
  test::TempDir home, data;
  set_base_folders({home.path(), data.path()});
  EXPECT_EQ(generic_shapes_load(), 0);  // a damaged data archive leaves none
  data.write("generic_frame.shp", "1\n0 1 0 1 0.5 2500 250\n");
  data.write("generic_rider.shp", "1\n-2.2e22 0 0 1 1 1 1\n");
  shape_cache_reset();
  // The marker lets the checks below look only at what the second load logs, since the frame file
  // was still missing during the first load.
  log("second load\n");
  // Only generic_frame.shp loads: the rider's centre is too far out and generic_fork_upper.shp is
  // missing.
  EXPECT_EQ(generic_shapes_load(), 1);
  log(nullptr);
  std::string text = test::TempDir::read(dir.file("log.txt"));
  text = text.substr(text.find("second load"));
  EXPECT_NE(text.find("No collision shape from @generic_fork_upper.shp\n"), std::string::npos) << text;
  EXPECT_NE(text.find("@generic_rider.shp: sphere too far out or too large\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("No collision shape from @generic_frame.shp"), std::string::npos) << text;
  index_free();
}

}  // namespace
}  // namespace rv
