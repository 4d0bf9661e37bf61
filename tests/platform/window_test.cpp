#include "platform/window.h"

#include <gtest/gtest.h>

namespace rv {
namespace {

TEST(WindowSize, SavedSizesTheDisplayCannotTakeAreFitted) {
  struct Case {
    int w, h, desktop_w, desktop_h;
    int want_w, want_h;
    bool changed;
  } cases[] = {
      {800, 600, 1920, 1080, 800, 600, false},
      {1024, 768, 1280, 720, 1024, 768, false},  // the default fits any desktop
      {1000000, 480, 1920, 1080, 1920, 480, true},
      {16000, 16000, 1920, 1080, 1920, 1080, true},
      {3000, 2000, 640, 480, 1024, 768, true},
      {0, 0, 1920, 1080, 0, 0, false},  // the desktop size, as asked
  };
  for (const Case& c : cases) {
    int w = -1, h = -1;
    EXPECT_EQ(windowed_size_fit(c.w, c.h, c.desktop_w, c.desktop_h, &w, &h), c.changed) << c.w << "x" << c.h;
    EXPECT_EQ(w, c.want_w) << c.w << "x" << c.h;
    EXPECT_EQ(h, c.want_h) << c.w << "x" << c.h;
  }
}

}  // namespace
}  // namespace rv
