/*
 * Checks the bike model table returned by bike_models() against fixed expectations. expect_shared
 * asserts the geometry, suspension, linkage, rider and asset values that every row carries. One
 * test compares three whole rows field by field, including both torque curves and the asset names
 * built from each row's set prefix. Other tests cover row order, name uniqueness and lookups, the
 * sixth gear ratio, the shape of every open-throttle curve, and that each closed-throttle curve
 * copies one of the three example rows. A fixture points VEXO_LOGFILE at a temporary file so the
 * log lines written by bike_model_find_or_fallback can be read back and matched.
 */
#include "bike/bike_model.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "sys/log.h"

namespace rv {
namespace {

// Compares each component with EXPECT_FLOAT_EQ, which allows a few ULPs of difference, and tags
// every failure with `what` so the report names the vector field that failed.
void expect_vec(Vec3 v, float x, float y, float z, const char* what) {
  EXPECT_FLOAT_EQ(v.x, x) << what;
  EXPECT_FLOAT_EQ(v.y, y) << what;
  EXPECT_FLOAT_EQ(v.z, z) << what;
}

// Finds a row by its exact name. On a miss, EXPECT_GE records a failure, and the function still
// returns row 0 rather than indexing with -1, so the caller gets a valid reference and the test
// can keep checking other fields.
const BikeModel& row(const char* name) {
  int i = bike_model_find(name);
  EXPECT_GE(i, 0) << name;
  return bike_models()[i < 0 ? 0 : i];
}

// Values every row shares.
void expect_shared(const BikeModel& m) {
  // SCOPED_TRACE attaches the row name to every failure raised inside this helper, because the
  // helper is called once for each row.
  SCOPED_TRACE(m.name);
  expect_vec(m.front_wheel_pos, 0, 1.09f, 1.11f, "front_wheel_pos");
  EXPECT_FLOAT_EQ(m.front_ring_radius, 0.8333f);
  EXPECT_FLOAT_EQ(m.front_tube_radius, 0.3333f);
  EXPECT_FLOAT_EQ(m.front_tire_mass, 0.40625f);
  EXPECT_FLOAT_EQ(m.front_hub_radius, 0.5f);
  EXPECT_FLOAT_EQ(m.front_hub_mass, 0.15625f);
  expect_vec(m.rear_wheel_pos, 0, 1.04f, 6, "rear_wheel_pos");
  EXPECT_FLOAT_EQ(m.rear_ring_radius, 0.75f);
  EXPECT_FLOAT_EQ(m.rear_tube_radius, 0.3333f);
  EXPECT_FLOAT_EQ(m.rear_tire_mass, 0.46875f);
  EXPECT_FLOAT_EQ(m.rear_hub_radius, 0.5f);
  EXPECT_FLOAT_EQ(m.rear_hub_mass, 0.3125f);
  expect_vec(m.frame_pos, 0, 1.98f, 3.6f, "frame_pos");
  expect_vec(m.frame_box, 0.8333f, 1.6667f, 1.6667f, "frame_box");
  expect_vec(m.fork_upper_pos, 0, 2.9f, 2.16f, "fork_upper_pos");
  expect_vec(m.swingarm_pos, 0, 1.34f, 4.99f, "swingarm_pos");
  expect_vec(m.swingarm_pivot, 0, 1.6f, 4.08f, "swingarm_pivot");
  expect_vec(m.fork_lower_pos, 0, 1.77f, 1.59f, "fork_lower_pos");
  EXPECT_FLOAT_EQ(m.fork_spacing, 0.8333f);
  EXPECT_FLOAT_EQ(m.fork_tube_span, 3);
  EXPECT_FLOAT_EQ(m.fork_preload_min, 0);
  EXPECT_FLOAT_EQ(m.fork_preload_max, 0.08333f);
  EXPECT_FLOAT_EQ(m.fork_air_gap_min, 0.41667f);
  EXPECT_FLOAT_EQ(m.fork_air_gap_max, 0.25f);
  EXPECT_FLOAT_EQ(m.fork_hs_compression, 60);
  EXPECT_FLOAT_EQ(m.fork_ls_compression, 60);
  EXPECT_FLOAT_EQ(m.fork_ls_rebound, 30);
  EXPECT_FLOAT_EQ(m.fork_travel, 1);
  EXPECT_FLOAT_EQ(m.shock_preload_min, 0);
  EXPECT_FLOAT_EQ(m.shock_preload_max, 0.3333f);
  EXPECT_FLOAT_EQ(m.shock_hs_compression, 800);
  EXPECT_FLOAT_EQ(m.shock_ls_compression, 200);
  EXPECT_FLOAT_EQ(m.shock_ls_rebound, 150);
  EXPECT_FLOAT_EQ(m.linkage_knot_value, 0.283652f);
  EXPECT_FLOAT_EQ(m.linkage_end_value, 0.413386f);
  EXPECT_FLOAT_EQ(m.swingarm_travel, 0.530304f);
  EXPECT_FLOAT_EQ(m.linkage_knot, 0.75f);
  EXPECT_FLOAT_EQ(m.linkage_slope_start, 0.315039f);
  EXPECT_FLOAT_EQ(m.linkage_slope_knot, 0.460479f);
  EXPECT_FLOAT_EQ(m.linkage_slope_end, 0.607049f);
  expect_vec(m.rider_slide_dir, 0, 0.08333f, 0.08333f, "rider_slide_dir");
  expect_vec(m.rider_pos, 0, 4.5f, 4.12f, "rider_pos");
  EXPECT_FLOAT_EQ(m.rider_slide_min, -0.6667f);
  EXPECT_FLOAT_EQ(m.rider_slide_max, 0.5f);
  EXPECT_STREQ(m.frame_shape, "@generic_frame.shp");
  EXPECT_STREQ(m.fork_upper_shape, "@generic_fork_upper.shp");
  EXPECT_STREQ(m.fork_lower_shape, "@generic_fork_lower.shp");
  EXPECT_STREQ(m.swingarm_shape, "@generic_swingarm.shp");
  EXPECT_STREQ(m.front_wheel_model, "@front_wheel.jm");
  EXPECT_STREQ(m.front_wheel_shape, "@front_wheel.shp");
  EXPECT_STREQ(m.rear_wheel_model, "@rear_wheel.jm");
  EXPECT_STREQ(m.rear_wheel_shape, "@rear_wheel.shp");
  EXPECT_STREQ(m.wheel_texture, "@wheels.png");
  EXPECT_STREQ(m.head_model, "@rider_head.jm");
  EXPECT_STREQ(m.head_texture, "@rider_head.png");
  EXPECT_STREQ(m.rider_body_model, "@rider_body.jm");
  EXPECT_STREQ(m.rider_body_fp_model, "@rider_body_fp.jm");
  EXPECT_STREQ(m.rider_shape, "@generic_rider.shp");
  EXPECT_STREQ(m.rider_texture, "@rider_body.png");
  EXPECT_STREQ(m.back_plate_model, "@rider_plate.jm");
  expect_vec(m.eye_point, 0, 0.808383f, -0.943369f, "eye_point");
  expect_vec(m.shoulder_points[0], -0.556f, 0.580375f, -0.654514f, "shoulder 0");
  expect_vec(m.shoulder_points[1], 0.556f, 0.580375f, -0.654514f, "shoulder 1");
  expect_vec(m.hip_points[0], -0.269f, -0.570887f, 0.670607f, "hip 0");
  expect_vec(m.hip_points[1], 0.269f, -0.570887f, 0.670607f, "hip 1");
  expect_vec(m.grip_points[0], -1.097f, 1.145f, 0.753f, "grip 0");
  expect_vec(m.grip_points[1], 1.097f, 1.145f, 0.753f, "grip 1");
  expect_vec(m.peg_points[0], -0.6f, -0.557f, 0.584f, "peg 0");
  expect_vec(m.peg_points[1], 0.6f, -0.557f, 0.584f, "peg 1");
  // limb_lengths is compared in array order, so the check fails if two limb values are swapped.
  const float limbs[4] = {0.9f, 1.15f, 1.328f, 1.701f};
  for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(m.limb_lengths[i], limbs[i]);
  // The nine skeleton points come as mirrored left/right pairs (x = ±1.456, ±0.556, ±0.269,
  // ±0.269) plus a final point on x = 0. Every point has z = 0.01.
  const float sk[9][3] = {{-1.456f, 0.875f, 0.01f}, {1.456f, 0.875f, 0.01f},   {-0.556f, 0.875f, 0.01f},
                          {0.556f, 0.875f, 0.01f},  {-0.269f, -2.208f, 0.01f}, {0.269f, -2.208f, 0.01f},
                          {-0.269f, -0.88f, 0.01f}, {0.269f, -0.88f, 0.01f},   {0, -0.88f, 0.01f}};
  for (int i = 0; i < 9; ++i) expect_vec(m.skeleton_points[i], sk[i][0], sk[i][1], sk[i][2], "skeleton");
}

// Expected values for one table row. gears holds six ratios; cr125 has -1 in the sixth slot and
// rs50cr has a real ratio there. set is the asset prefix: "@" + set + a suffix gives each model
// and texture name. closed and open each hold kTorquePoints samples, and the test asserts their
// lengths before indexing them.
struct ExampleRow {
  const char* name;
  const char* engine_class;
  float frame_mass, fork_mass, fork_spring_min, fork_spring_max, fork_hs_rebound;
  float swingarm_mass, shock_spring_min, shock_spring_max, shock_hs_rebound;
  float primary_ratio, front_sprocket, rear_sprocket, gears[6];
  float engine_inertia, driveline_stiffness, driveline_damping;
  float downshift, upshift, redline, rider_mass;
  const char* set;
  std::vector<float> closed, open;
};

// These three rows are the ones measured() exempts from the strict curve rule below. crf450(2018)
// uses the set "crf450v2017", which shows that a row's asset prefix need not match its name.
TEST(BikeModelTable, ExampleRowsFieldByField) {
  const ExampleRow rows[] = {
      {"cr125",
       "125",
       3.65375f,
       0.739688f,
       322.545f,
       860.120f,
       30,
       0.541875f,
       1814.32f,
       4502.19f,
       600,
       3.15f,
       13,
       52,
       {2.35714f, 1.86667f, 1.57895f, 1.29412f, 1.13333f, -1},
       0.00488281f,
       7500,
       0.75f,
       9400,
       12000,
       12750,
       4.6875f,
       "cr125",
       {2,   2,      1,      0,   -1,  -1.2f, -1.4f, -1.6f, -1.8f, -2,  -2.25f, -2.5f, -2.75f,
        -3,  -3.33f, -3.67f, -4,  -5,  -6,    -7,    -8,    -9,    -10, -10,    -11,   -11,
        -12, -12,    -13,    -13, -14, -14,   -15,   -15,   -16,   -16, -17,    -17,   -18,
        -18, -19,    -19,    -20, -20, -21,   -21,   -22,   -22,   -23, -23},
       {5,       5,       5,       5,       5,       5.7f,    6.4f,    7.2f,   7.9f,    8.6f,
        9.454f,  10.218f, 10.329f, 10.666f, 11.405f, 12.465f, 13.262f, 14.15f, 14.764f, 15.812f,
        15.966f, 15.906f, 15.756f, 15.117f, 12.736f, 2.101f,  0,       0,      -1,      -1,
        -2,      -2,      -3,      -3,      -4,      -4,      -5,      -5,     -6,      -6,
        -7,      -7,      -8,      -8,      -9,      -9,      -10,     -10,    -11,     -11}},
      {"crf450(2018)",
       "450f",
       4.735f,
       0.703125f,
       376.303f,
       913.878f,
       32,
       0.5025f,
       2486.29f,
       5174.16f,
       650,
       2.32143f,
       13,
       49,
       {2.13333f, 1.70588f, 1.42105f, 1.21053f, 1.04348f, -1},
       0.0088501f,
       7500,
       0.75f,
       6000,
       10500,
       12000,
       5.46875f,
       "crf450v2017",
       {2,   2,   1,   0,   -1,  -1,  -2,  -2,  -3,  -3,  -4,  -4,  -5,  -5,  -6,  -6,  -7,
        -7,  -8,  -8,  -9,  -9,  -10, -10, -11, -11, -12, -12, -13, -13, -14, -14, -15, -15,
        -16, -16, -17, -17, -18, -18, -19, -19, -20, -20, -21, -21, -22, -22, -23, -23},
       {5,       5,       5,       5,       5,       8.386f,  11.772f, 15.158f, 18.543f, 21.929f,
        25.326f, 29.641f, 31.907f, 33.993f, 35.017f, 35.399f, 35.137f, 34.831f, 33.456f, 30.291f,
        28.262f, 26.266f, 24.064f, 12.032f, 0,       -10,     -11,     -12,     -13,     -14,
        -15,     -16,     -17,     -18,     -19,     -20,     -21,     -22,     -23,     -24,
        -25,     -26,     -27,     -28,     -29,     -30,     -31,     -32,     -33,     -34}},
      {"rs50cr",
       "50",
       3.34125f,
       0.739688f,
       309.106f,
       846.681f,
       30,
       0.541875f,
       1814.32f,
       4502.19f,
       600,
       3.71429f,
       12,
       55,
       {3.09091f, 2, 1.5f, 1.2f, 1.04545f, 0.956522f},
       0.00119358f,
       1200,
       1,
       9400,
       12000,
       12750,
       4.6875f,
       "cr125",
       {2,     2,       1,       0,     -0.5f, -0.6f,  -0.7f,  -0.8f, -0.9f, -1,     -1.125f, -1.25f, -1.375f,
        -1.5f, -1.665f, -1.835f, -2,    -2.5f, -3,     -3.5f,  -4,    -4.5f, -5,     -5,      -5.5f,  -5.5f,
        -6,    -6,      -6.5f,   -6.5f, -7,    -7,     -7.5f,  -7.5f, -8,    -8,     -8.5f,   -8.5f,  -9,
        -9,    -9.5f,   -9.5f,   -10,   -10,   -10.5f, -10.5f, -11,   -11,   -11.5f, -11.5f},
       {1,      1,      1,      1,      1,      1,      1,      1,      1,      1,      1.101f, 1.91f, 1.751f,
        2.02f,  2.101f, 2.311f, 2.823f, 3.584f, 4.143f, 4.312f, 3.729f, 3.601f, 3.772f, 3.562f, 2.67f, 1.681f,
        0.808f, 0,      -0.5f,  -0.5f,  -1,     -1,     -1.5f,  -1.5f,  -2,     -2,     -2.5f,  -2.5f, -3,
        -3,     -3.5f,  -3.5f,  -4,     -4,     -4.5f,  -4.5f,  -5,     -5,     -5.5f,  -5.5f}},
  };
  // For each example row, the test checks the shared values as well as the row-specific ones.
  for (const ExampleRow& e : rows) {
    SCOPED_TRACE(e.name);
    const BikeModel& m = row(e.name);
    expect_shared(m);
    EXPECT_STREQ(m.engine_class, e.engine_class);
    EXPECT_FLOAT_EQ(m.frame_mass, e.frame_mass);
    EXPECT_FLOAT_EQ(m.fork_mass, e.fork_mass);
    EXPECT_FLOAT_EQ(m.fork_spring_min, e.fork_spring_min);
    EXPECT_FLOAT_EQ(m.fork_spring_max, e.fork_spring_max);
    EXPECT_FLOAT_EQ(m.fork_hs_rebound, e.fork_hs_rebound);
    EXPECT_FLOAT_EQ(m.swingarm_mass, e.swingarm_mass);
    EXPECT_FLOAT_EQ(m.shock_spring_min, e.shock_spring_min);
    EXPECT_FLOAT_EQ(m.shock_spring_max, e.shock_spring_max);
    EXPECT_FLOAT_EQ(m.shock_hs_rebound, e.shock_hs_rebound);
    EXPECT_FLOAT_EQ(m.primary_ratio, e.primary_ratio);
    EXPECT_FLOAT_EQ(m.front_sprocket, e.front_sprocket);
    EXPECT_FLOAT_EQ(m.rear_sprocket, e.rear_sprocket);
    for (int g = 0; g < 6; ++g) EXPECT_FLOAT_EQ(m.gear_ratios[g], e.gears[g]) << "gear " << g + 1;
    EXPECT_FLOAT_EQ(m.engine_inertia, e.engine_inertia);
    EXPECT_FLOAT_EQ(m.driveline_stiffness, e.driveline_stiffness);
    EXPECT_FLOAT_EQ(m.driveline_damping, e.driveline_damping);
    EXPECT_FLOAT_EQ(m.downshift_rpm, e.downshift);
    EXPECT_FLOAT_EQ(m.upshift_rpm, e.upshift);
    EXPECT_FLOAT_EQ(m.redline_rpm, e.redline);
    EXPECT_FLOAT_EQ(m.rider_mass, e.rider_mass);
    // ASSERT rather than EXPECT, so a short expectation vector ends this row before the loop reads
    // past its end.
    ASSERT_EQ(e.closed.size(), size_t(kTorquePoints));
    ASSERT_EQ(e.open.size(), size_t(kTorquePoints));
    for (int i = 0; i < kTorquePoints; ++i) {
      // The message labels sample i as i*500 rpm, the same labelling used for the zero-crossing
      // message in TorqueCurvesFollowTheRule.
      EXPECT_FLOAT_EQ(m.closed_throttle_torque[i], e.closed[i]) << "closed at " << i * 500 << " rpm";
      EXPECT_FLOAT_EQ(m.open_throttle_torque[i], e.open[i]) << "open at " << i * 500 << " rpm";
    }
    // For example, set "cr125" gives "@cr125_frame.jm", "@cr125.png" and "@cr125_side_plates.jm".
    // These are compared as std::string because the model fields are checked by value.
    std::string set = std::string("@") + e.set;
    EXPECT_EQ(m.frame_model, set + "_frame.jm");
    EXPECT_EQ(m.bike_texture, set + ".png");
    EXPECT_EQ(m.fork_upper_model, set + "_fork_upper.jm");
    EXPECT_EQ(m.fork_lower_model, set + "_fork_lower.jm");
    EXPECT_EQ(m.swingarm_model, set + "_swingarm.jm");
    EXPECT_EQ(m.side_plates_model, set + "_side_plates.jm");
    EXPECT_EQ(m.front_plate_model, set + "_front_plate.jm");
  }
}

// Walks all kBikeModelCount rows. Each row must pass expect_shared, have a distinct name, and be
// found at its own index. The test then pins ten indices to names, engine classes and values, and
// checks the out-of-range behaviour of the index accessors.
TEST(BikeModelTable, RowsInOrderWithKindValues) {
  const BikeModel* rows = bike_models();
  std::set<std::string> names, sets;
  for (int i = 0; i < kBikeModelCount; ++i) {
    names.insert(rows[i].name);
    sets.insert(rows[i].frame_model);
    expect_shared(rows[i]);
    // Because bike_model_find returns this same index, no earlier row can carry the same name.
    EXPECT_EQ(bike_model_find(rows[i].name), i);
    // Every name fits with its terminator.
    EXPECT_EQ(rows[i].name[sizeof rows[i].name - 1], '\0');
  }
  EXPECT_EQ(names.size(), size_t(kBikeModelCount));
  // Only 42 distinct frame models exist across all rows, so several rows share one asset set.
  // crf250(2013) below is one such row: it uses the crf250v2014 frame.
  EXPECT_EQ(sets.size(), 42u);
  struct Spot {
    int index;
    const char* name;
    const char* engine_class;
    float engine_inertia, redline, frame_mass;
  } spots[] = {
      {0, "cr125", "125", 0.00488281f, 12750, 3.65375f},
      {8, "cr250(2007)", "250", 0.0068359f, 10500, 4.365625f},
      {15, "kx250f(2007)", "250f", 0.00488281f, 13250, 4.24f},
      {28, "rm125", "125", 0.00488281f, 13750, 3.65375f},
      {44, "yz250f_se(2006)", "250f", 0.00488281f, 13250, 4.24f},
      {64, "350sxf(2011)", "450f", 0.0068359f, 12000, 4.735f},
      {65, "350sxf(2013)", "250f", 0.0068359f, 12000, 4.735f},
      {71, "450sxf(2018)", "450f", 0.0088501f, 12000, 4.735f},
      {78, "rs50rm", "50", 0.00119358f, 13750, 3.34125f},
      {79, "rs50yz", "50", 0.00119358f, 12750, 3.34125f},
  };
  // Rows 64 and 65 share the name prefix 350sxf but have engine classes "450f" and "250f". The
  // engine class is therefore stored per row, and bike_model_engine_class by index must agree with
  // it.
  for (const Spot& s : spots) {
    const BikeModel* m = bike_model_row(s.index);
    ASSERT_NE(m, nullptr);
    EXPECT_STREQ(m->name, s.name);
    EXPECT_STREQ(bike_model_engine_class(s.index), s.engine_class);
    EXPECT_FLOAT_EQ(m->engine_inertia, s.engine_inertia) << s.name;
    EXPECT_FLOAT_EQ(m->redline_rpm, s.redline) << s.name;
    EXPECT_FLOAT_EQ(m->frame_mass, s.frame_mass) << s.name;
  }
  EXPECT_STREQ(row("crf250(2013)").frame_model, "@crf250v2014_frame.jm");
  // bike_model_row rejects both a negative index and kBikeModelCount itself, so valid indices run
  // from 0 to kBikeModelCount - 1.
  EXPECT_EQ(bike_model_row(-1), nullptr);
  EXPECT_EQ(bike_model_row(kBikeModelCount), nullptr);
  EXPECT_STREQ(bike_model_engine_class(kBikeModelCount), "");
}

// Some rows carry -1 in the sixth ratio slot (cr125, 250sxf(2016)) and others carry a real ratio
// (kx125 at 1.0, 250sxf(2013) at 1.09091). The EXPECT_LE check pins the sign for cr125.
TEST(BikeModelTable, GearSix) {
  EXPECT_LE(row("cr125").gear_ratios[5], 0);
  EXPECT_FLOAT_EQ(row("cr125").gear_ratios[5], -1);
  EXPECT_FLOAT_EQ(row("kx125").gear_ratios[5], 1.0f);
  EXPECT_FLOAT_EQ(row("250sxf(2013)").gear_ratios[5], 1.09091f);
  EXPECT_FLOAT_EQ(row("250sxf(2016)").gear_ratios[5], -1);
}

// Matches exactly the three rows spelled out in ExampleRowsFieldByField. Their open curves keep
// dips below the peak; rs50cr, for example, goes 1.91 then 1.751. The strict rise and fall checks
// therefore skip them.
bool measured(const BikeModel& m) {
  std::string n = m.name;
  return n == "cr125" || n == "crf450(2018)" || n == "rs50cr";
}

// Flat idle torque to 2000 rpm, one peak above it, through 0 within 1000 rpm of
// the redline, then a falling tail. Our own curves must also rise and fall
// strictly; the measured ones keep their small wiggles below the peak.
TEST(BikeModelTable, TorqueCurvesFollowTheRule) {
  // Every row's open-throttle curve is checked. A failure inside the loop is traced to the row
  // name.
  for (int r = 0; r < kBikeModelCount; ++r) {
    const BikeModel& m = bike_models()[r];
    SCOPED_TRACE(m.name);
    const float* t = m.open_throttle_torque;
    // Class "50" idles at 1 and every other class at 5. Samples 0 through 4 must all equal the
    // idle value.
    float idle = std::string(m.engine_class) == "50" ? 1.0f : 5.0f;
    for (int i = 0; i <= 4; ++i) EXPECT_FLOAT_EQ(t[i], idle) << i;
    // The strict > keeps the first index of the maximum. A later sample equal to it then fails the
    // second-peak check below. For cr125 the peak is index 20 (15.966); for crf450(2018) it is
    // index 15 (35.399).
    int peak = 0;
    for (int i = 1; i < kTorquePoints; ++i)
      if (t[i] > t[peak]) peak = i;
    // The peak must lie after the flat idle run.
    EXPECT_GT(peak, 4);
    for (int i = 0; i < kTorquePoints; ++i) {
      if (i == peak) continue;
      EXPECT_LT(t[i], t[peak]) << "second peak at " << i;
    }
    // The scan moves forward from the peak to the first sample that is not positive. The ASSERT
    // stops before t[kTorquePoints] is read on a curve that never falls to 0. The next check then
    // requires that sample to be exactly 0, not just a crossing. cr125 reaches 0 at index 26 and
    // crf450(2018) at index 24.
    int zero = peak;
    while (zero < kTorquePoints && t[zero] > 0) ++zero;
    ASSERT_LT(zero, kTorquePoints);
    EXPECT_FLOAT_EQ(t[zero], 0);
    EXPECT_LE(std::fabs(zero * kTorqueRpmStep - m.redline_rpm), 1000) << "zero at " << zero * 500;
    // Rows outside the measured three must rise strictly from sample 5 to the peak, then fall
    // strictly down to the zero sample.
    if (!measured(m)) {
      for (int i = 5; i <= peak; ++i) EXPECT_GT(t[i], t[i - 1]) << i;
      for (int i = peak + 1; i <= zero; ++i) EXPECT_LT(t[i], t[i - 1]) << i;
    }
    // Past zero the tail only falls, by 0.5 or 1 per step on average and never
    // more than 1 per step once under way.
    for (int i = zero + 2; i < kTorquePoints; ++i) {
      float step = t[i - 1] - t[i];
      EXPECT_TRUE(step == 0 || step == 0.5f || step == 1) << i << " step " << step;
    }
    // This is the average drop per step from zero + 1 to the last sample. For cr125: t[27] = 0,
    // t[49] = -11, over 50 - 2 - 26 = 22 steps, giving 0.5. For crf450(2018): (-10 - -34) / 24 =
    // 1. The average must be within 0.05 of 0.25, 0.5 or 1.
    float per_step = (t[zero + 1] - t[kTorquePoints - 1]) / float(kTorquePoints - 2 - zero);
    EXPECT_TRUE(std::fabs(per_step - 0.5f) < 0.05f || std::fabs(per_step - 1) < 0.05f ||
                std::fabs(per_step - 0.25f) < 0.05f)
        << per_step;
    // The peak sits where the kind makes it, and is plausible for the engine.
    float peak_rpm = peak * kTorqueRpmStep;
    std::string cls = m.engine_class;
    // Rows named 350sxf... are checked against their own "350" band whatever engine class they
    // carry, since their classes differ.
    if (std::string(m.name).rfind("350sxf", 0) == 0) cls = "350";
    struct Band {
      const char* cls;
      float min_torque, max_torque, min_rpm, max_rpm;
    } bands[] = {{"50", 3.5f, 5, 8500, 10500}, {"125", 15, 18, 9500, 11500},
                 {"250", 27, 33, 7000, 8500},  {"250f", 17.5f, 21.5f, 9000, 11000},
                 {"350", 25, 29, 8000, 9500},  {"450f", 33, 37.5f, 6500, 8000}};
    // A class with no band here is not checked for peak placement. cr125's peak of 15.966 lies
    // inside the "125" torque range of 15 to 18.
    for (const Band& b : bands) {
      if (cls != b.cls) continue;
      EXPECT_GE(t[peak], b.min_torque);
      EXPECT_LE(t[peak], b.max_torque);
      EXPECT_GE(peak_rpm, b.min_rpm);
      EXPECT_LE(peak_rpm, b.max_rpm);
    }
  }
}

// Class "50" rows copy rs50cr. Class "450f" rows and rows named 350sxf... copy crf450(2018). Every
// other row copies cr125. The three pattern rows are in the loop too, so each is compared with
// itself.
TEST(BikeModelTable, ClosedCurvesFollowTheirPattern) {
  const BikeModel& cr = row("cr125");
  const BikeModel& crf = row("crf450(2018)");
  const BikeModel& rs = row("rs50cr");
  for (int r = 0; r < kBikeModelCount; ++r) {
    const BikeModel& m = bike_models()[r];
    std::string cls = m.engine_class, name = m.name;
    const BikeModel& pattern = cls == "50" ? rs : (cls == "450f" || name.rfind("350sxf", 0) == 0) ? crf : cr;
    for (int i = 0; i < kTorquePoints; ++i)
      EXPECT_FLOAT_EQ(m.closed_throttle_torque[i], pattern.closed_throttle_torque[i]) << name << " " << i;
  }
}

// Sends the log to log.txt in a per-test temp directory through VEXO_LOGFILE, unsets
// VEXO_LOGFILE_FLAGS, and calls log_reset_for_tests. TearDown removes the variable and resets
// again, so the setting does not carry into later tests.
class BikeModelFindTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("VEXO_LOGFILE", dir.file("log.txt").c_str(), 1);
    unsetenv("VEXO_LOGFILE_FLAGS");
    log_reset_for_tests();
  }
  void TearDown() override {
    log(nullptr);
    unsetenv("VEXO_LOGFILE");
    log_reset_for_tests();
  }
  // Calls log(nullptr) before reading the file back, the same call TearDown makes before unsetting
  // the variable.
  std::string log_text() {
    log(nullptr);
    return test::TempDir::read(dir.file("log.txt"));
  }
  test::TempDir dir;
};

// bike_model_find matches whole names and is case-sensitive: "CR125" and "cr12" miss, and so do ""
// and null. Fallback lookups that miss return a row index and log one line naming the requested
// name and the row used. A name that exists, such as yz250(2012), returns its own index and logs
// nothing, which the last check confirms.
TEST_F(BikeModelFindTest, ExactNamesAndFallbacks) {
  EXPECT_EQ(bike_model_find("crf450(2018)"), 13);
  EXPECT_EQ(bike_model_find("rs50yz"), 79);
  EXPECT_EQ(bike_model_find("CR125"), -1);
  EXPECT_EQ(bike_model_find("cr12"), -1);
  EXPECT_EQ(bike_model_find(""), -1);
  EXPECT_EQ(bike_model_find(nullptr), -1);
  EXPECT_EQ(bike_model_find_or_fallback("yz250(2012)"), 51);

  EXPECT_EQ(bike_model_find_or_fallback("yz125x"), 0);
  EXPECT_EQ(bike_model_find_or_fallback("ktm"), 15);
  EXPECT_EQ(bike_model_find_or_fallback("a_very_long_bike_name_of_125cc"), 0);
  std::string text = log_text();
  EXPECT_NE(text.find("] bike info for 'yz125x' not found using 'cr125' instead\n"), std::string::npos)
      << text;
  EXPECT_NE(text.find("] bike info for 'ktm' not found using 'kx250f(2007)' instead\n"), std::string::npos);
  // Both names are cut to 20 characters.
  EXPECT_NE(text.find("] bike info for 'a_very_long_bike_nam' not found using 'cr125' instead\n"),
            std::string::npos);
  EXPECT_EQ(text.find("yz250(2012)"), std::string::npos);
}

}  // namespace
}  // namespace rv
