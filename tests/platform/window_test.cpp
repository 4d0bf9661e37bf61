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

// The command line's size is a window of that size whatever mode was saved;
// without it the saved mode and size hold.
TEST(WindowSize, TheCommandLinesSizeOpensAWindow) {
  const std::vector<VideoModeChoice> choices = {
      {"Default Fullscreen", 0, 0}, {"Windowed", 0, 0}, {"800x600", 800, 600}};
  const std::optional<int> none;
  struct Case {
    const char* what;
    int choice;
    std::optional<int> w, h;
    int saved_w, saved_h;
    int want_w, want_h;
    bool fullscreen;
  } cases[] = {
      {"fullscreen saved, size given", 0, 640, 480, 0, 0, 640, 480, false},
      {"a mode saved, size given", 2, 640, 480, 1280, 720, 640, 480, false},
      {"only the width given", 0, 640, none, 1000, 700, 640, 700, false},
      {"windowed, size given over the saved one", 1, 640, 480, 1000, 700, 640, 480, false},
      {"windowed, the saved size", 1, none, none, 1000, 700, 1000, 700, false},
      {"windowed, nothing saved", 1, none, none, 0, 0, kWindowDefaultWidth, kWindowDefaultHeight, false},
      {"fullscreen saved", 0, none, none, 1000, 700, 0, 0, true},
      {"a mode saved", 2, none, none, 1000, 700, 800, 600, true},
      {"a mode no longer listed", 7, none, none, 1000, 700, 0, 0, true},
  };
  for (const Case& c : cases) {
    const WindowRequest r = window_request(c.choice, choices, c.w, c.h, c.saved_w, c.saved_h);
    EXPECT_EQ(r.width, c.want_w) << c.what;
    EXPECT_EQ(r.height, c.want_h) << c.what;
    EXPECT_EQ(r.fullscreen, c.fullscreen) << c.what;
  }
}

}  // namespace
}  // namespace rv
