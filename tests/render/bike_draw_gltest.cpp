// One bike of the default data drawn at a fixed camera from the side, with and
// without the shader programs: the bike covers the pixels its frame, tyres and
// rider project to and nothing far from it, and the first-person modes leave
// out what the rider's own view does not show.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "bike/bike.h"
#include "bike/physics.h"
#include "files/files.h"
#include "files/settings.h"
#include "platform/gl.h"
#include "render/bike_draw.h"
#include "render/gl_caps.h"
#include "render/gl_funcs.h"
#include "render/model/model_cache.h"
#include "render/model_draw.h"
#include "render/shaders.h"
#include "render/text.h"
#include "render/textures.h"
#include "support/gl_window.h"
#include "support/temp_dir.h"
#include "sys/log.h"

namespace rv {
namespace {

constexpr int kW = 320, kH = 240;
constexpr float kHalfW = 0.6f, kHalfH = kHalfW * kH / kW;
const float kBackground[3] = {0.25f, 0.5f, 0.75f};

// The pixels of a kW x kH RGB frame that differ from the background by more
// than 8 in any channel: where something was drawn.
std::vector<bool> drawn_mask(const std::vector<uint8_t>& f) {
  std::vector<bool> mask(size_t(kW) * kH);
  for (size_t p = 0; p < mask.size(); ++p) {
    int diff = 0;
    for (int k = 0; k < 3; ++k)
      diff = std::max(diff, std::abs(int(f[p * 3 + size_t(k)]) - int(kBackground[k] * 255 + 0.5f)));
    mask[p] = diff > 8;
  }
  return mask;
}

// The camera: on the bike's left, level with it, looking across at its middle.
const Vec3 kEye{-14, 2.5f, 3.6f};
const Vec3 kRight{0, 0, -1}, kUp{0, 1, 0}, kBack{-1, 0, 0};

// The engine's cases, below the frame body's centre (the frame itself is open tubes there).
Vec3 engine(const BikeModel& m) {
  return m.frame_pos + Vec3{0, -0.7f, -0.25f};
}

class BikeDrawGlTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    log_reset_for_tests();
    log(("VEXO_LOGFILE=" + home_.file("log.txt")).c_str());
    std::string data = RV_BINARY_DIR;
    data += "/bin";
    set_base_folders({home_.path(), data});
    file_index();
    textures_reset();
    detail_values().model_texture_skip = 0;
    detail_values().model_lod_scale = 1;
    detail_values().model_lod_bias = 0;
    detail_values().reflections_on = 1;
    window_ = test::gl_window_open(kW, kH);
    ASSERT_NE(window_, nullptr) << last_error();
    ASSERT_TRUE(gl_caps_start(GetParam(), kRenderSoftware));
    ASSERT_EQ(gl_switches().shaders_on, GetParam());
    fonts_load();
    ASSERT_EQ(physics_init(), 1);
    rider_ = bike_create("cr125", 0, 1);
    ASSERT_NE(rider_, nullptr);
    bike_draw_reset();
  }
  void TearDown() override {
    if (rider_) bike_destroy(*rider_);
    physics_shutdown();
    bike_looks_free_all();
    model_purge(true);
    model_draw_reset();
    bike_draw_reset();
    fonts_free();
    shaders_free();
    test::gl_window_close(window_);
    index_free();
    log_reset_for_tests();
  }

  std::vector<uint8_t> draw(int mode, float alpha = 1) {
    const RenderGl& f = rgl();
    f.ClearColor(kBackground[0], kBackground[1], kBackground[2], 1);
    f.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    f.Viewport(0, 0, kW, kH);
    f.MatrixMode(GL_PROJECTION);
    f.LoadIdentity();
    f.Frustum(-kHalfW * 0.5, kHalfW * 0.5, -kHalfH * 0.5, kHalfH * 0.5, 0.5, 100);
    const float view[16] = {
        kRight.x, kUp.x, kBack.x, 0, kRight.y,           kUp.y,           kBack.y,           0,
        kRight.z, kUp.z, kBack.z, 0, -dot(kRight, kEye), -dot(kUp, kEye), -dot(kBack, kEye), 1};
    f.MatrixMode(GL_MODELVIEW);
    f.LoadMatrixf(view);
    const float envmat[9] = {kRight.x, kRight.y, kRight.z, kUp.x, kUp.y, kUp.z, kBack.x, kBack.y, kBack.z};
    shader_set_envmat(envmat);
    model_set_eye(kEye);
    const float sun[4] = {-0.5f, 1, 0.3f, 0}, grey[4] = {0.5f, 0.5f, 0.5f, 1};
    f.Lightfv(GL_LIGHT0, GL_POSITION, sun);
    f.Lightfv(GL_LIGHT0, GL_AMBIENT, grey);
    f.Lightfv(GL_LIGHT0, GL_DIFFUSE, grey);
    f.Fogf(GL_FOG_DENSITY, 0.0f);
    f.Enable(GL_DEPTH_TEST);
    f.DepthFunc(GL_LEQUAL);
    bike_draw(*rider_, mode, alpha);
    f.Disable(GL_DEPTH_TEST);
    EXPECT_EQ(f.GetError(), GLenum(GL_NO_ERROR));
    EXPECT_EQ(shader_current(), kProgramFixed) << "program 0 again afterwards";
    return gl_read_rgb(kW, kH);
  }

  // Whether the pixel a world point projects to differs from the background.
  static bool covered(const std::vector<uint8_t>& frame, Vec3 p) {
    const Vec3 d = p - kEye;
    const float depth = -dot(d, kBack);
    const float x = dot(d, kRight) / depth / kHalfW, y = dot(d, kUp) / depth / kHalfH;
    const int px = int((x + 1) / 2 * kW), py = kH - 1 - int((y + 1) / 2 * kH);
    EXPECT_TRUE(px >= 0 && px < kW && py >= 0 && py < kH);
    const uint8_t* c = &frame[(size_t(py) * kW + size_t(px)) * 3];
    int diff = 0;
    for (int k = 0; k < 3; ++k) diff = std::max(diff, std::abs(int(c[k]) - int(kBackground[k] * 255 + 0.5f)));
    return diff > 8;
  }

  test::TempDir home_;
  Window* window_ = nullptr;
  Rider* rider_ = nullptr;
};

TEST_P(BikeDrawGlTest, TheBikeCoversItsBodiesAndNothingElse) {
  const BikeModel& m = *bike_model_row(rider_->model);
  const RiderLooks* looks = bike_looks(*rider_);
  ASSERT_NE(looks, nullptr);
  for (int i = 0; i < kBikeModelUses; ++i) EXPECT_NE(looks->models[i], nullptr) << i;
  EXPECT_NE(looks->groups[0].texture, 0u);
  EXPECT_NE(looks->groups[0].normal_map, 0u) << "the shared bike maps";

  const std::vector<uint8_t> f = draw(kDrawNormal);
  const Vec3 front_tyre = m.front_wheel_pos - Vec3{0, m.front_ring_radius, 0};
  const Vec3 rear_tyre = m.rear_wheel_pos - Vec3{0, m.rear_ring_radius, 0};
  EXPECT_TRUE(covered(f, engine(m)));
  EXPECT_TRUE(covered(f, front_tyre));
  EXPECT_TRUE(covered(f, rear_tyre));
  EXPECT_TRUE(covered(f, m.rider_pos));
  // Far from the bike: in front of the front wheel, behind the rear one, above the head.
  EXPECT_FALSE(covered(f, m.front_wheel_pos - Vec3{0, 0, 2.5f}));
  EXPECT_FALSE(covered(f, m.rear_wheel_pos + Vec3{0, 0, 2.5f}));
  EXPECT_FALSE(covered(f, m.rider_pos + Vec3{0, 3.5f, 0}));
  int filled = 0;
  for (size_t i = 0; i < f.size(); i += 3) filled += f[i] != f[0] || f[i + 1] != f[1] || f[i + 2] != f[2];
  EXPECT_GT(filled, kW * kH / 25);
  EXPECT_LT(filled, kW * kH / 4);
}

// The scene leaves out riders whose bounding sphere lies outside the view: every
// pixel drawn of the bike must lie on a ray through that sphere, and the sphere
// must stay near the bike's size.
TEST_P(BikeDrawGlTest, TheBoundingSphereHoldsEverythingDrawn) {
  Vec3 centre;
  float radius = 0;
  bike_bounds(*rider_, &centre, &radius);
  EXPECT_LT(radius, 7.0f);
  const std::vector<uint8_t> f = draw(kDrawNormal);
  int drawn = 0, outside = 0;
  for (int py = 0; py < kH; ++py)
    for (int px = 0; px < kW; ++px) {
      const uint8_t* c = &f[(size_t(py) * kW + size_t(px)) * 3];
      int diff = 0;
      for (int k = 0; k < 3; ++k)
        diff = std::max(diff, std::abs(int(c[k]) - int(kBackground[k] * 255 + 0.5f)));
      if (diff <= 8) continue;
      ++drawn;
      const float x = ((px + 0.5f) / kW * 2 - 1) * kHalfW, y = (1 - (py + 0.5f) / kH * 2) * kHalfH;
      const Vec3 ray = normalized(kRight * x + kUp * y - kBack);
      const Vec3 to = centre - kEye;
      outside += length(to - ray * dot(to, ray)) > radius;
    }
  EXPECT_GT(drawn, kW * kH / 25);
  EXPECT_EQ(outside, 0);
}

// A rider drawn from afar (its coarse models, the fixed pipeline) covers the
// pixels the near drawing covers, its limbs posed the same way, with far fewer
// triangles; the first-person modes and faded riders never draw the coarse
// models.
TEST_P(BikeDrawGlTest, AFarRiderCoversWhatTheNearOneCoversWithFewerTriangles) {
  const RiderLooks* looks = bike_looks(*rider_);
  ASSERT_NE(looks, nullptr);
  for (int i = 0; i < kBikeModelUses; ++i) {
    if (i == 10) continue;  // every model but the first-person body
    EXPECT_NE(looks->far_models[i], nullptr) << i;
  }
  auto mask_and_triangles = [&](float far_from, int mode, uint64_t* triangles) {
    bike_set_far_distance(far_from);
    model_counters_reset();
    const std::vector<uint8_t> f = draw(mode);
    *triangles = model_counters().triangles;
    return drawn_mask(f);
  };
  uint64_t near_triangles = 0, far_triangles = 0, fp_near = 0, fp_far = 0;
  const std::vector<bool> near = mask_and_triangles(0, kDrawNormal, &near_triangles);
  const std::vector<bool> far = mask_and_triangles(1, kDrawNormal, &far_triangles);
  int both = 0, either = 0;
  for (size_t p = 0; p < near.size(); ++p) {
    both += near[p] && far[p];
    either += near[p] || far[p];
  }
  EXPECT_GT(either, kW * kH / 25);
  // Thin parts (spokes, cables) are gone from the far copy, seen this close.
  EXPECT_GT(both, either * 75 / 100) << "the far rider sits where the near one does";
  EXPECT_LT(far_triangles * 3, near_triangles);
  mask_and_triangles(0, kDrawFirstPerson, &fp_near);
  mask_and_triangles(1, kDrawFirstPerson, &fp_far);
  EXPECT_EQ(fp_far, fp_near);
  // A faded rider (a ghost) is drawn as a near one.
  uint64_t faded_near = 0, faded_far = 0;
  bike_set_far_distance(0);
  model_counters_reset();
  draw(kDrawNormal, 0.5f);
  faded_near = model_counters().triangles;
  bike_set_far_distance(1);
  model_counters_reset();
  draw(kDrawNormal, 0.5f);
  faded_far = model_counters().triangles;
  EXPECT_EQ(faded_far, faded_near);
  bike_set_far_distance(0);
}

// A rider small on the screen is drawn a level down: near, its simple models
// (still lit per pixel); far, the coarser level of its far copies. Either
// covers about what the level above covers, with fewer triangles; the
// first-person modes never go down.
TEST_P(BikeDrawGlTest, ARiderALevelDownCoversTheSamePixelsWithFewerTriangles) {
  auto mask_and_triangles = [&](float far_from, float lower_from, int mode, uint64_t* triangles) {
    bike_set_far_distance(far_from);
    bike_set_level_distances(lower_from, lower_from);
    model_counters_reset();
    const std::vector<uint8_t> f = draw(mode);
    *triangles = model_counters().triangles;
    return drawn_mask(f);
  };
  // The coarser far level, welded on a wider grid, loses more of the thin parts
  // (bars, spokes, pegs) seen this close.
  struct Case {
    const char* name;
    float far_from;
    int overlap_percent;
  } cases[] = {{"near", 0, 75}, {"far", 1, 70}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    uint64_t full = 0, lower = 0;
    const std::vector<bool> a = mask_and_triangles(c.far_from, 0, kDrawNormal, &full);
    const std::vector<bool> b = mask_and_triangles(c.far_from, 1, kDrawNormal, &lower);
    int both = 0, either = 0;
    for (size_t p = 0; p < a.size(); ++p) {
      both += a[p] && b[p];
      either += a[p] || b[p];
    }
    EXPECT_GT(either, kW * kH / 25);
    EXPECT_GT(both, either * c.overlap_percent / 100);
    EXPECT_LT(lower * 4, full * 3) << full << " triangles a level up";
  }
  uint64_t fp_full = 0, fp_lower = 0;
  mask_and_triangles(0, 0, kDrawFirstPerson, &fp_full);
  mask_and_triangles(0, 1, kDrawFirstPerson, &fp_lower);
  EXPECT_EQ(fp_lower, fp_full);
  bike_draw_reset();
}

// The distance from which riders are drawn from afar: where a rider is
// kFarRiderPixels tall, never nearer than kFarRiderNearest.
TEST(BikeFarDistance, FromTheScreenHeight) {
  // 720 lines, half tangent 0.8: 6 ft * 360 / (150 * 0.8) = 18 ft.
  EXPECT_NEAR(bike_far_distance(720, 0.8), 18.0f, 1e-3f);
  EXPECT_NEAR(bike_far_distance(1440, 0.8), 36.0f, 1e-3f);
  EXPECT_EQ(bike_far_distance(360, 0.8), kFarRiderNearest);
  EXPECT_EQ(bike_far_distance(0, 0.8), kFarRiderNearest);
  EXPECT_EQ(bike_far_distance(720, 0), kFarRiderNearest);
  // The steps down: 6 ft * 360 / (200 * 0.8) = 13.5 ft, / (110 * 0.8) = 24.5 ft;
  // with no screen, or a step that is off (0 pixels), none.
  EXPECT_NEAR(bike_size_distance(720, 0.8, 200), 13.5f, 1e-3f);
  EXPECT_NEAR(bike_size_distance(720, 0.8, kFarCoarsePixels), 24.545f, 1e-2f);
  EXPECT_EQ(bike_size_distance(0, 0.8, kFarCoarsePixels), 0.0f);
  EXPECT_EQ(bike_size_distance(720, 0, kFarCoarsePixels), 0.0f);
  EXPECT_EQ(bike_size_distance(720, 0.8, kMidRiderPixels), 0.0f);
  EXPECT_EQ(bike_far_model_name("@cr125_frame.jm"), "@cr125_frame_far.jm");
  EXPECT_EQ(bike_far_model_name("bikes/x.y/frame"), "");
  EXPECT_EQ(bike_far_model_name("@a-blue.jm"), "@a-blue_far.jm");
}

// A faded rider (a ghost) is its solid picture blended over the scene: where
// the rider sits in front of the bike, the bike does not show through.
TEST_P(BikeDrawGlTest, AFadedRiderShowsTheSceneBehindItNotItsOwnFarSide) {
  detail_values().reflections_on = 0;  // the chrome pass adds its light whole
  const std::vector<uint8_t> solid = draw(kDrawNormal);
  const std::vector<uint8_t> faded = draw(kDrawNormal, 0.5f);
  int bike = 0, off = 0;
  for (size_t i = 0; i < solid.size(); i += 3) {
    int from_background = 0, from_blend = 0;
    for (size_t k = 0; k < 3; ++k) {
      const float background = kBackground[k] * 255;
      from_background = std::max(from_background, std::abs(int(solid[i + k]) - int(background + 0.5f)));
      const float blend = 0.5f * float(solid[i + k]) + 0.5f * background;
      from_blend = std::max(from_blend, int(std::lround(std::fabs(float(faded[i + k]) - blend))));
    }
    if (from_background <= 8) continue;
    ++bike;
    off += from_blend > 3;
  }
  EXPECT_GT(bike, kW * kH / 25);
  // Only edges and cut-out texels may differ (about 1 %); with the bike
  // showing through the rider, nearly half the pixels did.
  EXPECT_LE(off, bike / 40) << bike << " pixels of bike";
}

TEST_P(BikeDrawGlTest, FirstPersonLeavesOutWhatTheRiderCannotSee) {
  const BikeModel& m = *bike_model_row(rider_->model);
  const Vec3 rear_tyre = m.rear_wheel_pos - Vec3{0, m.rear_ring_radius, 0};
  // Never crashed: neither the rear wheel nor the rider.
  std::vector<uint8_t> f = draw(kDrawFirstPersonHidden);
  EXPECT_FALSE(covered(f, rear_tyre));
  EXPECT_FALSE(covered(f, m.rider_pos));
  EXPECT_TRUE(covered(f, engine(m)));
  // With the first-person body the rear wheel is still left out.
  f = draw(kDrawFirstPerson);
  EXPECT_FALSE(covered(f, rear_tyre));
  // Back on the bike after a crash: the rear wheel again, still no rider.
  rider_->crash_timer = -5;
  f = draw(kDrawFirstPersonHidden);
  EXPECT_TRUE(covered(f, rear_tyre));
  EXPECT_FALSE(covered(f, m.rider_pos));
}

// A rider's looks: a custom picture replaces the row's own for its group, a
// picture or a derived model that cannot be had sends the group back to the
// row's own, and the plate carries the first seven characters of the number in
// the bike picture's plate colours.
TEST_P(BikeDrawGlTest, LooksFallBackGroupByGroup) {
  if (GetParam()) GTEST_SKIP() << "the looks do not depend on the pipeline";
  const int row = bike_model_find("cr125");
  RiderLookNames names;
  names.bike_texture = "@cr125-alt1.png";            // one "-": the row's own models
  names.wheel_texture = "@nowhere-to-be-found.png";  // missing: back to "@wheels.png"
  names.rider_texture = "@rider_body-red-x.png";     // two "-": "@rider_body-red.jm", which is missing
  names.number = "1234567890";
  RiderLooks looks;
  rider_looks_load(row, names, &looks);
  const BikeModel& m = *bike_model_row(row);
  EXPECT_EQ(looks.groups[0].texture, texture_get("@cr125-alt1.png"));
  EXPECT_NE(looks.groups[0].texture, texture_get(m.bike_texture));
  EXPECT_EQ(looks.models[0], model_get(m.frame_model));
  EXPECT_EQ(looks.groups[1].texture, texture_get(m.wheel_texture));
  EXPECT_NE(looks.groups[1].normal_map, 0u) << "the fallback's maps";
  EXPECT_NE(looks.models[6], nullptr);
  EXPECT_EQ(looks.groups[2].texture, texture_get(m.rider_texture));
  EXPECT_EQ(looks.models[9], model_get(m.rider_body_model));
  EXPECT_EQ(looks.groups[3].texture, texture_get(m.head_texture));
  EXPECT_EQ(looks.number, "1234567");
  EXPECT_NE(looks.plate, 0u);
  const char* info = texture_info(looks.groups[0].texture);
  const PlateColour bg = bike_plate_colour(info, "[numberbackground:", kPlateBackground);
  EXPECT_EQ(std::vector<uint8_t>(looks.background.rgb, looks.background.rgb + 3),
            std::vector<uint8_t>(bg.rgb, bg.rgb + 3));
  log(nullptr);
  const std::string text = test::TempDir::read(home_.file("log.txt"));
  EXPECT_NE(text.find("Warning: Can't load @rider_body-red.jm"), std::string::npos);
  rider_looks_free(&looks);
  EXPECT_EQ(looks.plate, 0u);
}

INSTANTIATE_TEST_SUITE_P(Pipelines, BikeDrawGlTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& p) {
                           return p.param ? std::string("Shaders") : std::string("FixedFunction");
                         });

}  // namespace
}  // namespace rv
