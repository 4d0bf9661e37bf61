// The scene frame on the software renderer: without sky pictures the frame is
// the clear colour, and billboards are drawn back to front whatever their order
// in the list, only when they stand in front of the camera.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/gl.h"
#include "render/core/image.h"
#include "render/gl_caps.h"
#include "render/gl_funcs.h"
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

}  // namespace
}  // namespace rv
