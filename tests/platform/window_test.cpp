#include "platform/window.h"

#include <gtest/gtest.h>

namespace rv {
namespace {

TEST(WindowSize, SavedSizesTheScreenCannotTakeAreFitted) {
  struct Case {
    int w, h, usable_w, usable_h;
    int want_w, want_h;
    bool changed;
  } cases[] = {
      {800, 600, 1904, 1032, 800, 600, false},
      {1280, 768, 1264, 672, 1264, 672, true},  // never taller than a 720-pixel screen can show
      {1024, 768, 1264, 672, 1024, 672, true},  // the default too
      {1000000, 480, 1904, 1032, 1904, 480, true},
      {16000, 16000, 1904, 1032, 1904, 1032, true},
      {0, 0, 1904, 1032, 0, 0, false},        // the desktop size, as asked
      {3000, 2000, 0, 0, 3000, 2000, false},  // a screen we know nothing of
  };
  for (const Case& c : cases) {
    int w = -1, h = -1;
    EXPECT_EQ(windowed_size_fit(c.w, c.h, c.usable_w, c.usable_h, &w, &h), c.changed) << c.w << "x" << c.h;
    EXPECT_EQ(w, c.want_w) << c.w << "x" << c.h;
    EXPECT_EQ(h, c.want_h) << c.w << "x" << c.h;
  }
}

}  // namespace
}  // namespace rv
