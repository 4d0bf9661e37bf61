#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "platform/gl.h"
#include "platform/input.h"
#include "platform/keys.h"
#include "platform/window.h"
#include "sys/log.h"

namespace rv {
namespace {

class WindowGlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    unsetenv("VEXO_OPTIONS");
    log_reset_for_tests();
    window_reset();
    input_reset();
  }
  void TearDown() override {
    window_reset();
    input_reset();
  }
};

// With no display SDL quietly takes its offscreen driver; a game window there
// would be seen by nobody, so it is refused with a reason unless asked for.
TEST_F(WindowGlTest, NoDisplayRefusesTheWindowUnlessOffscreenIsAsked) {
  const std::string driver = getenv("SDL_VIDEODRIVER") ? getenv("SDL_VIDEODRIVER") : "";
  const char* display = getenv("DISPLAY");
  const std::string saved_display = display ? display : "";
  if (driver != "offscreen") GTEST_SKIP() << "runs on the offscreen driver only";
  unsetenv("SDL_VIDEODRIVER");
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  Window* w = window_open("Rutvane", 320, 240, 32, 0, 16, 0, 0);
  const bool other_display = w && !w->offscreen;  // a console display, say
  if (!other_display) {
    EXPECT_EQ(w, nullptr);
    EXPECT_EQ(last_error(), "No display to show the window on");
  }
  window_reset();
  setenv("SDL_VIDEODRIVER", driver.c_str(), 1);
  if (!saved_display.empty()) setenv("DISPLAY", saved_display.c_str(), 1);
  if (other_display) GTEST_SKIP() << "SDL found a display after all";
  w = window_open("Rutvane", 320, 240, 32, 0, 16, 0, 0);
  ASSERT_NE(w, nullptr) << last_error();
  EXPECT_TRUE(w->offscreen);
}

TEST_F(WindowGlTest, OpensClearsReadsBackAndCloses) {
  Window* w = window_open("Rutvane", 320, 240, 32, 0, 16, 0, 0);
  ASSERT_NE(w, nullptr) << last_error();
  EXPECT_EQ(window_current(), w);

  FrameSize* f = nullptr;
  // The window may need a pass of its messages before it shows.
  for (int i = 0; i < 100 && !f; ++i) {
    window_pump_messages();
    f = frame_begin(w);
  }
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->width, 320);
  EXPECT_EQ(f->height, 240);
  // A second begin without a present draws nothing.
  EXPECT_EQ(frame_begin(w), nullptr);

  gl().Viewport(0, 0, f->width, f->height);
  gl_clear_colour(0.2f, 0.6f, 0.8f, 0.0f);
  std::vector<uint8_t> px = gl_read_rgb(f->width, f->height);
  ASSERT_EQ(px.size(), size_t(320 * 240 * 3));
  size_t mid = (size_t(120) * 320 + 160) * 3;
  EXPECT_NEAR(px[mid + 0], 51, 1);
  EXPECT_NEAR(px[mid + 1], 153, 1);
  EXPECT_NEAR(px[mid + 2], 204, 1);

  loading_wheel_draw(f->width, f->height, 0x0000FFFFu, 1.0f);
  px = gl_read_rgb(f->width, f->height);
  // Segment 0 (bright) sits straight above the centre, segment 24 (dim) to the left.
  size_t above = (size_t(120 - 19) * 320 + 161) * 3;
  size_t left = (size_t(121) * 320 + 160 - 19) * 3;
  EXPECT_GT(px[above], 240);
  EXPECT_LT(px[left], 150);
  if (const char* shot = getenv("RV_SCREENSHOT")) {
    EXPECT_TRUE(gl_save_ppm(shot, f->width, f->height));
  }
  // A compatibility context: the fixed-function calls above raised no error.
  EXPECT_EQ(gl().GetError(), GLenum(GL_NO_ERROR));

  EXPECT_TRUE(frame_present(w));
  // The lock was released: the next frame begins.
  ASSERT_NE(frame_begin(w), nullptr);
  EXPECT_TRUE(frame_present(w));

  // The cursor device exists while the window is open.
  AxisHandle* x = axis_open("cursor-x");
  EXPECT_NE(x, nullptr);
  axis_close(x);

  window_close(w);
  EXPECT_EQ(window_current(), nullptr);
  EXPECT_EQ(axis_open("cursor-x"), nullptr);
}

TEST_F(WindowGlTest, ModeSwitchKeepsDrawing) {
  Window* w = window_open("Rutvane", 320, 240, 32, 0, 16, 0, 0);
  ASSERT_NE(w, nullptr);
  window_switch_mode(w, 400, 300, false);
  window_pump_messages();
  FrameSize* f = nullptr;
  for (int i = 0; i < 100 && !f; ++i) {
    window_pump_messages();
    f = frame_begin(w);
  }
  ASSERT_NE(f, nullptr);
  EXPECT_TRUE(frame_present(w));
  // While changing, frames are skipped.
  w->changing = true;
  EXPECT_EQ(frame_begin(w), nullptr);
  w->changing = false;
  window_close(w);
}

TEST_F(WindowGlTest, ScanCodeNamesComeFromTheLayoutOnceVideoIsUp) {
  Window* w = window_open("Rutvane", 64, 64, 32, 0, 16, 0, 0);
  ASSERT_NE(w, nullptr);
  keys_reset();
  EXPECT_EQ(key_name(kKeyScanBase + 0x2D), "X");
  int code = 0;
  EXPECT_TRUE(key_bind(&code, "Right Ctrl"));
  EXPECT_EQ(code, kKeyScanBase + 0x11D);
  EXPECT_TRUE(key_bind(&code, key_name(kKeyScanBase + 0x01).c_str()));
  EXPECT_EQ(code, kKeyScanBase + 0x01);
  window_close(w);
}

}  // namespace
}  // namespace rv
