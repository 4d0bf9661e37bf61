// The scene frame's decisions without GL: ghost fading, billboard keys, sort
// and batching, statue culling, flares, the animated props and the eye.
#include "render/core/scene_rules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <random>

namespace rv {
namespace {

TEST(SceneRules, GhostAlphaFadesBetweenHalfAndWholeFadeDistance) {
  struct Case {
    float d, f, alpha;
  };
  const Case cases[] = {
      {0, 10, 0},
      {3, 10, 0},
      {5, 10, 0},
      {7.5f, 10, 0.5f},
      {10, 10, 1},
      {50, 10, 1},
      // No fade distance: opaque, except a ghost right on the player.
      {0, 0, 0},
      {0.01f, 0, 1},
      {7.5f, 0, 1},
      {0, -3, 0},
      {2, -3, 1},
  };
  for (const Case& c : cases) {
    const float a = ghost_alpha(c.d, c.f);
    EXPECT_FALSE(std::isnan(a)) << c.d << " " << c.f;
    EXPECT_NEAR(a, c.alpha, 1e-6) << "d=" << c.d << " f=" << c.f;
  }
}

TEST(SceneRules, BillboardKeysClampInsteadOfWrapping) {
  EXPECT_EQ(billboard_key(0), 16777216u);
  EXPECT_EQ(billboard_key(1.0 / 1024), 16777217u);
  EXPECT_EQ(billboard_key(-0.5 / 1024), 16777215u);  // floor, not truncation
  // Far behind the camera the key stays the largest: never below a camera's.
  EXPECT_EQ(billboard_key(1e12), 0xffffffffu);
  EXPECT_GE(billboard_key(1e12), billboard_key(4e6));
  EXPECT_EQ(billboard_key(-1e12), 0u);
  EXPECT_EQ(billboard_key(std::nan("")), 0u);
}

TEST(SceneRules, RadixSortMatchesStableSort) {
  std::mt19937 rng(7);
  std::vector<uint32_t> ks, key_scratch;
  std::vector<int> is, item_scratch;
  for (int n : {0, 1, 2, 17, 1000, 5000}) {
    for (uint32_t mask : {0xffffffffu, 0x0000ff0fu, 0x7u}) {  // full range, gaps, many equal keys
      std::vector<uint32_t> keys(static_cast<size_t>(n));
      for (uint32_t& k : keys) k = rng() & mask;
      std::vector<int> expect(static_cast<size_t>(n));
      std::iota(expect.begin(), expect.end(), 0);
      std::stable_sort(expect.begin(), expect.end(),
                       [&](int a, int b) { return keys[size_t(a)] < keys[size_t(b)]; });
      ks = keys;
      is.resize(size_t(n));
      std::iota(is.begin(), is.end(), 0);
      radix_sort_keys(ks, is, key_scratch, item_scratch);
      ASSERT_EQ(is, expect) << n << " " << mask;
      for (int i = 0; i < n; ++i) ASSERT_EQ(ks[size_t(i)], keys[size_t(is[size_t(i)])]);
    }
  }
}

TEST(SceneRules, SameTextureBillboardsJoinOnlyOverNonOverlappingOnes) {
  // 0 and 2 share a texture; 1 lies between them in depth order.
  const std::vector<BillboardSpan> apart = {{1, 0.0f, 0.1f}, {2, 0.5f, 0.6f}, {1, -0.3f, -0.2f}};
  const std::vector<BillboardSpan> covering = {{1, 0.0f, 0.1f}, {2, 0.5f, 0.6f}, {1, 0.55f, 0.7f}};
  struct Case {
    const std::vector<BillboardSpan>* spans;
    int window;
    std::vector<int> order;
  };
  const Case cases[] = {
      {&apart, 8, {0, 2, 1}},     // moved up next to its twin
      {&covering, 8, {0, 1, 2}},  // would jump over one it covers: stays
      {&apart, 2, {0, 1, 2}},     // beyond the window
      {&apart, 1, {0, 1, 2}},     // look-ahead off
      {&apart, 3, {0, 2, 1}},
  };
  for (const Case& c : cases) {
    std::vector<int> order = {0, 1, 2};
    batch_by_texture(order, *c.spans, c.window);
    EXPECT_EQ(order, c.order) << "window " << c.window;
  }
  // A run that is already together is left alone, and a later twin joins it.
  const std::vector<BillboardSpan> run = {{1, 0, 0.1f}, {1, 0.2f, 0.3f}, {2, 0.5f, 0.6f}, {1, 0.8f, 0.9f}};
  std::vector<int> order = {0, 1, 2, 3};
  batch_by_texture(order, run, 8);
  EXPECT_EQ(order, (std::vector<int>{0, 1, 3, 2}));
}

TEST(SceneRules, SpheresOutsideTheViewPyramidAreLeftOut) {
  // Looking down -z from the origin, 90 degrees across (tx = 1) and about 74
  // up and down (ty = 0.75), between 1 and 100 feet.
  const SceneCamera cam = scene_camera_looking({0, 0, 0}, {0, 0, -1}, 90);
  const ViewVolume v = view_volume(cam, 1, 0.75, 1, 100);
  struct Case {
    Vec3 centre;
    float radius;
    bool in;
  } const cases[] = {
      {{0, 0, -50}, 1, true},        // straight ahead
      {{0, 0, 5}, 2, false},         // behind the eye
      {{0, 0, 1}, 2.5f, true},       // behind, but reaching past the near plane
      {{0, 0, -103}, 2, false},      // beyond the far plane
      {{0, 0, -101}, 2, true},       // straddling it
      {{-30, 0, -20}, 5, false},     // left of the view: 10 ft out, 7.07 ft from the plane
      {{-30, 0, -20}, 7.5f, true},   // a larger sphere reaches in
      {{0, 20, -20}, 2, false},      // above the top plane
      {{0, -20, -20}, 3.9f, false},  // below: the plane is 4 ft off
      {{0, -20, -20}, 4.1f, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(sphere_in_view(v, c.centre, c.radius), c.in)
        << c.centre.x << " " << c.centre.y << " " << c.centre.z << " r " << c.radius;
}

TEST(SceneRules, StatuesAreCulledByDistanceOnlyAtLowDetail) {
  EXPECT_FALSE(statue_culled(500.0f, 5));
  EXPECT_TRUE(statue_culled(500.5f, 5));
  EXPECT_TRUE(statue_culled(2000.5f, 10));
  EXPECT_FALSE(statue_culled(1e9f, 10.5));
  EXPECT_FALSE(statue_culled(1e9f, 100));
  EXPECT_TRUE(statue_culled(0.5f, 0));
}

// A statue is drawn from afar once its radius is under kFarStatuePixels on the
// screen: a 2.5 ft bale on 720 lines with half tangent 0.8 from 46.9 ft.
TEST(SceneRules, StatuesSmallOnTheScreenAreDrawnFromAfar) {
  EXPECT_FALSE(statue_far(2.5f, 46.5f, 1, 720, 0.8));
  EXPECT_TRUE(statue_far(2.5f, 47.5f, 1, 720, 0.8));
  EXPECT_FALSE(statue_far(2.5f, 93.0f, 1, 1440, 0.8)) << "twice the lines, twice the distance";
  EXPECT_TRUE(statue_far(2.5f, 30.0f, 2, 720, 0.8)) << "the level-of-detail scale";
  EXPECT_FALSE(statue_far(2.5f, 1e6f, 0, 720, 0.8)) << "scale 0: full detail everywhere";
  EXPECT_FALSE(statue_far(2.5f, 1e6f, 1, 0, 0.8));
}

TEST(SceneRules, FacingStatuesTurnAboutTheVerticalTowardsTheEye) {
  EXPECT_TRUE(statue_turns(100, 50, 1, 0));
  EXPECT_FALSE(statue_turns(40, 50, 1, 0));
  EXPECT_FALSE(statue_turns(50, 50, 1, 0));
  const std::array<float, 9> m = statue_facing_rotation({0, 3, 0}, {10, 50, 0});
  // Backward axis (third column) points horizontally at the eye, up stays up.
  EXPECT_NEAR(m[2], 1, 1e-6);
  EXPECT_NEAR(m[5], 0, 1e-6);
  EXPECT_NEAR(m[8], 0, 1e-6);
  EXPECT_NEAR(m[4], 1, 1e-6);
  // Right = up x back.
  EXPECT_NEAR(m[0], 0, 1e-6);
  EXPECT_NEAR(m[6], -1, 1e-6);
}

TEST(SceneRules, FlareStrengthFallsToZeroAtTheFrustumEdge) {
  const float tx = 1.0f, ty = 0.75f, L = 0.75f / 32;
  struct Case {
    float sx, sy, strength;
  };
  const Case cases[] = {
      {0, 0, 1},
      {tx - L, 0, 1},
      {tx - L / 2, 0, 0.5f},
      {-tx + L / 4, 0, 0.25f},
      {tx, 0, 0},
      {0, ty - L / 2, 0.5f},
      {tx - L / 2, -ty + L / 4, 0.25f},  // the weaker edge wins
  };
  for (const Case& c : cases)
    EXPECT_NEAR(flare_strength(c.sx, c.sy, tx, ty), c.strength, 1e-5) << c.sx << " " << c.sy;

  // Inside the frustum only: ahead of the eye and within both half extents.
  EXPECT_TRUE(flare_project({0.5f, 0.2f, -1}, tx, ty).inside);
  EXPECT_FALSE(flare_project({0.5f, 0.2f, 1}, tx, ty).inside);
  EXPECT_FALSE(flare_project({1.5f, 0, -1}, tx, ty).inside);
  EXPECT_FALSE(flare_project({0, 0.8f, -1}, tx, ty).inside);
  const FlareProjection p = flare_project({1, 0.5f, -2}, tx, ty);
  EXPECT_FLOAT_EQ(p.sx, 0.5f);
  EXPECT_FLOAT_EQ(p.sy, 0.25f);

  int px = 0, py = 0;
  EXPECT_TRUE(flare_pixel(0, 0, tx, ty, 640, 480, &px, &py));
  EXPECT_EQ(px, 320);
  EXPECT_EQ(py, 240);
  EXPECT_FALSE(flare_pixel(tx, 0, tx, ty, 640, 480, &px, &py));  // the right edge is outside

  // Depth: near gives 0, far gives 1; the sun needs open sky.
  EXPECT_NEAR(flare_linear_depth(0, 0.25, 5000), 0, 1e-9);
  EXPECT_NEAR(flare_linear_depth(1, 0.25, 5000), 1, 1e-9);
  EXPECT_TRUE(flare_unblocked(true, 1.0, -1));
  EXPECT_FALSE(flare_unblocked(true, 0.39, -1));
  EXPECT_TRUE(flare_unblocked(false, 0.0, -0.2f));
  EXPECT_FALSE(flare_unblocked(false, 0.01, -1000));

  float cx = 0, cy = 0;
  flare_element_centre(0, -1, 0.3f, 0.2f, &cx, &cy);  // mirrored through the centre
  EXPECT_FLOAT_EQ(cx, -0.3f);
  EXPECT_FLOAT_EQ(cy, -0.2f);
  flare_element_centre(1, 0, 0.3f, 0.2f, &cx, &cy);  // across the line
  EXPECT_FLOAT_EQ(cx, 0.2f);
  EXPECT_FLOAT_EQ(cy, -0.3f);
}

TEST(SceneRules, GateBoardShowsItsTexturesByRaceTime) {
  const double tg = 2;
  const std::pair<double, int> seq[] = {{0, 0},    {5.09, 0}, {5.1, 1},  {5.39, 1}, {5.4, 2},
                                        {5.99, 2}, {6.0, 3},  {7.99, 3}, {8.0, 4},  {100, 4}};
  for (const auto& [t, k] : seq) EXPECT_EQ(gate_board_texture(t, tg), k) << t;
  EXPECT_EQ(gate_board_travel(5, tg), 0);
  EXPECT_EQ(gate_board_travel(7, tg), 0.5);
  EXPECT_EQ(gate_board_travel(9, tg), 1);
  EXPECT_EQ(gate_board_travel(6.5, 0), 1);
}

TEST(SceneRules, LapBoardCountsTheLeadersLaps) {
  // First lap of 5 gates, then 4 per lap.
  const std::pair<int, int> laps[] = {{0, 0}, {3, 0}, {4, 1}, {7, 1}, {8, 2}, {12, 3}};
  for (const auto& [c, a] : laps) EXPECT_EQ(laps_completed(c, 5, 4), a) << c;
  EXPECT_EQ(laps_completed(10, 5, 0), 0);
  EXPECT_EQ(lap_board_texture(0, 5, 2), 0);
  EXPECT_EQ(lap_board_texture(2, 5, 2), 1);
  EXPECT_EQ(lap_board_texture(4, 5, 2), 2);  // last lap
  EXPECT_EQ(lap_board_texture(5, 5, 2), 3);  // finished
  EXPECT_EQ(lap_board_texture(4, 5, 4), 2);  // the last lap wins over the board change
}

TEST(SceneRules, FirstPersonEyeSitsOnTheRiderBodyPitchedDown) {
  EXPECT_FLOAT_EQ(first_person_head_point({0, 1, 0}, {0, 1.5f, 0}, 0.5).y, 1.25f);
  // A rider body turned a quarter about the vertical: its backward axis is +x.
  const float m[9] = {0, 0, 1, 0, 1, 0, -1, 0, 0};
  const SceneCamera c = first_person_from_body({10, 2, 5}, m, {0, 1, -1}, 90, 75);
  EXPECT_NEAR(c.position.x, 9, 1e-5);  // one foot forward along -x
  EXPECT_NEAR(c.position.y, 3, 1e-5);
  EXPECT_NEAR(c.position.z, 5, 1e-5);
  // Pitched down by 90 degrees: looking straight down.
  EXPECT_NEAR(c.forward().y, -1, 1e-5);
  EXPECT_NEAR(dot(c.right, c.up), 0, 1e-6);
  EXPECT_NEAR(dot(c.up, c.back), 0, 1e-6);
  EXPECT_EQ(orientation_line(1.5, c).rfind("t=1.500000 p0=9.000000 p1=3.000000 p2=5.000000 x0=0.000000", 0),
            0u);
}

TEST(SceneRules, ViewMatrixPutsTheEyeAtTheOriginLookingDownMinusZ) {
  const SceneCamera c = scene_camera_looking({5, 2, 3}, {1, 0, 0}, 90);
  float m[16];
  scene_view_matrix(c, true, m);
  auto apply = [&](Vec3 p) {
    return Vec3{m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12], m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13],
                m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14]};
  };
  const Vec3 eye = apply({5, 2, 3}), ahead = apply({15, 2, 3}), above = apply({5, 4, 3});
  EXPECT_NEAR(length(eye), 0, 1e-5);
  EXPECT_NEAR(ahead.z, -10, 1e-5);
  EXPECT_NEAR(above.y, 2, 1e-5);
  // Straight down still gives a whole frame.
  const SceneCamera d = scene_camera_looking({0, 0, 0}, {0, -1, 0}, 90);
  EXPECT_NEAR(length(d.right), 1, 1e-6);
  EXPECT_NEAR(length(d.up), 1, 1e-6);
}

}  // namespace
}  // namespace rv
