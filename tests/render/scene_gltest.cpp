// The scene frame on the software renderer: without sky pictures the frame is
// the clear colour, under the sky box the fog's haze, billboards are drawn back to front whatever their order
// in the list, only when they stand in front of the camera, and still statues drawn together are drawn where
// they stand even after one has moved.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "files/files.h"
#include "platform/gl.h"
#include "render/core/image.h"
#include "render/core/image_codec.h"
#include "render/gl_caps.h"
#include "render/gl_funcs.h"
#include "render/model_draw.h"
#include "render/scene.h"
#include "render/textures.h"
#include "support/gl_window.h"
#include "support/temp_dir.h"
#include "support/test_home.h"
#include "sys/log.h"
#include "track/lighting.h"
#include "track/scenery.h"

namespace rv {
namespace {

constexpr int kSide = 64;

class SceneGlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::use_test_home(home_);
    window_ = test::gl_window_open(kSide, kSide);
    ASSERT_NE(window_, nullptr) << last_error();
    ASSERT_TRUE(gl_caps_start(false, kRenderSoftware));
    lighting_reset();
    scenery_clear();
    scene_reset();
    ImageChain picture = chain_alloc(2, 2, 4);
    std::fill(picture.pixels.begin(), picture.pixels.end(), uint8_t(255));
    chain_build(picture, 0);
    white_ = texture_create(picture, kTextureNoMipmaps);
    ASSERT_NE(white_, 0u);
  }
  void TearDown() override {
    scenery_clear();
    scene_reset();
    if (white_) rgl().DeleteTextures(1, &white_);
    test::gl_window_close(window_);
  }

  // A white square picture tinted by colour, 4 ft on a side, at (x, 0, z).
  void billboard(float x, float z, std::array<uint8_t, 4> colour) {
    const int i = add_billboard(x, 0, z, 4, 1, nullptr);
    ASSERT_GE(i, 0);
    Billboard* b = billboard_at(i);
    b->position = {x, -2, z};
    b->texture_id = white_;
    b->color = colour;
  }

  static std::array<int, 3> centre() {
    const std::vector<uint8_t> f = gl_read_rgb(kSide, kSide);
    const size_t at = (size_t(kSide / 2) * kSide + kSide / 2) * 3;
    return {f[at], f[at + 1], f[at + 2]};
  }

  // At the origin looking along -z.
  static SceneCamera camera() { return scene_camera_looking({0, 0, 0}, {0, 0, -1}, 60); }

  test::TempDir home_;
  Window* window_ = nullptr;
  GLuint white_ = 0;
};

TEST_F(SceneGlTest, WithoutSkyPicturesTheFrameIsTheClearColour) {
  rgl().ClearColor(1, 0, 0, 1);
  rgl().Clear(GL_COLOR_BUFFER_BIT);
  rgl().ClearColor(0.2f, 0.4f, 0.6f, 1);
  scene_draw(camera(), kSide, kSide, -1);
  const std::array<int, 3> c = centre();
  EXPECT_NEAR(c[0], 51, 1);
  EXPECT_NEAR(c[1], 102, 1);
  EXPECT_NEAR(c[2], 153, 1);
}

// The sky box has no floor: looking down where nothing is drawn (no ground
// there, or from under it) the frame shows the fog's haze, never what it held
// before (the last frame, the ground textures' composition).
TEST_F(SceneGlTest, UnderTheSkyBoxTheFrameIsTheHaze) {
  std::vector<uint8_t> blue(4 * 4 * 3);
  for (size_t i = 0; i < blue.size(); i += 3) blue[i + 2] = 255;
  std::string bytes;
  ASSERT_TRUE(png_encode(blue.data(), 4, 4, 3, "", &bytes));
  home_.write("sky.png", bytes);
  TrackLighting& light = track_lighting_mut();
  light.sky.fill("@sky.png");
  light.fog_color = {0.2f, 0.4f, 0.6f, 1};
  rgl().ClearColor(1, 0, 0, 1);
  rgl().Clear(GL_COLOR_BUFFER_BIT);
  // Straight down: below every side of the box.
  scene_draw(scene_camera_looking({0, 0, 0}, {0, -1, 0}, 60), kSide, kSide, -1);
  std::array<int, 3> c = centre();
  EXPECT_NEAR(c[0], 51, 1);
  EXPECT_NEAR(c[1], 102, 1);
  EXPECT_NEAR(c[2], 153, 1);
  // Level, the sky's pictures fill the view.
  scene_draw(camera(), kSide, kSide, -1);
  c = centre();
  EXPECT_EQ(c, (std::array<int, 3>{0, 0, 255}));
}

TEST_F(SceneGlTest, BillboardsAreDrawnBackToFrontAndOnlyInFrontOfTheCamera) {
  rgl().ClearColor(0, 0, 0, 1);
  // The near one first in the list: drawn in list order, the far one would cover it.
  billboard(0, -10, {0, 255, 0, 255});
  billboard(0, -30, {255, 0, 0, 255});
  scene_draw(camera(), kSide, kSide, -1);
  EXPECT_EQ(centre(), (std::array<int, 3>{0, 255, 0}));
  EXPECT_EQ(render_counters().billboards, 2u);

  // Seen the other way both stand behind the camera: nothing is drawn.
  scene_draw(scene_camera_looking({0, 0, 0}, {0, 0, 1}, 60), kSide, kSide, -1);
  EXPECT_EQ(centre(), (std::array<int, 3>{0, 0, 0}));
  EXPECT_EQ(render_counters().billboards, 0u);
}

TEST_F(SceneGlTest, StillStatuesAreDrawnTogetherAndAMovedOneWhereItNowStands) {
  // A white 4 x 4 ft square facing both ways, lit by the statues' white emission.
  home_.write("square.jm",
              "JM1\n32 1 1 1 1 4 4\n"
              "-2 -2 0 0 0 1 0 0\n2 -2 0 0 0 1 1 0\n2 2 0 0 0 1 1 1\n-2 2 0 0 0 1 0 1\n"
              "0 1 2 0 2 3 0 2 1 0 3 2\n");
  file_index();
  rgl().ClearColor(0, 0, 0, 1);
  // Two in the same square of the field: one ahead, one out of sight.
  for (float x : {0.0f, 60.0f}) ASSERT_GE(add_statue(x, 0, -20, 0, "@square.jm", nullptr, nullptr), 0);
  for (int i = 0; i < 2; ++i) statue_at(i)->position.y = 0;
  scene_draw(camera(), kSide, kSide, -1);
  EXPECT_EQ(centre(), (std::array<int, 3>{255, 255, 255}));
  EXPECT_EQ(model_counters().draws, 1u);  // one model for both

  // A script moves the one ahead out of the view: it is not drawn where it stood.
  statue_at(0)->position.x = -60;
  scene_draw(camera(), kSide, kSide, -1);
  EXPECT_EQ(centre(), (std::array<int, 3>{0, 0, 0}));
  // And back: drawn alone where it now stands.
  statue_at(0)->position.x = 0;
  scene_draw(camera(), kSide, kSide, -1);
  EXPECT_EQ(centre(), (std::array<int, 3>{255, 255, 255}));
}

}  // namespace
}  // namespace rv
