// The pages drawn where the pointer finds them: the boxes and bars of a page
// land on the rectangles its items recorded.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "../render/support/font_pictures.h"
#include "../render/support/gl_window.h"
#include "files/files.h"
#include "files/settings.h"
#include "platform/gl.h"
#include "render/core/text_layout.h"
#include "render/gl_funcs.h"
#include "render/text.h"
#include "support/temp_dir.h"
#include "support/test_home.h"
#include "sys/log.h"
#include "sys/messages.h"
#include "ui/menu_draw.h"

namespace rv {
namespace {

constexpr int kW = 320, kH = 240;

class MenuDrawGlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::use_test_home(home_);
    settings_reset();
    fonts_reset();
    window_ = test::gl_window_open(kW, kH);
    ASSERT_NE(window_, nullptr);
    rgl().Viewport(0, 0, kW, kH);
    ASSERT_TRUE(font_from_picture(kFontText, test::block_font(glyph_chars_text(), 8, 128, 64)));
    menu_init({});
    facts_.app_clock = 100;  // the main menu's welcome has faded
  }
  void TearDown() override {
    menu_reset();
    fonts_free();
    test::gl_window_close(window_);
    index_free();
    settings_reset();
    messages_reset();
    log_reset_for_tests();
  }
  // The grey level (0..255) at a pixel of the frame drawn over black.
  int grey(const std::vector<uint8_t>& f, double x, double y) {
    const int px = int(std::floor(x)), py = int(std::floor(y));
    return f[(size_t(py) * kW + size_t(px)) * 3];
  }

  test::TempDir home_;
  Window* window_ = nullptr;
  MenuFacts facts_;
};

// Over black: the page darkening gives 0.2 * 0.5 = 0.1; the page's panel
// (0.05 at alpha 0.8) over that 0.06; a box of colour c and alpha a over the
// panel gives c * a + 0.06 * (1 - a).
constexpr double kDarkened = 0.1, kPanelled = 0.05 * 0.8 + kDarkened * 0.2;
int over_background(double c, double a) {
  return int(std::lround((c * a + kPanelled * (1 - a)) * 255));
}

TEST_F(MenuDrawGlTest, BoxesAndBarsLandOnTheRecordedRectangles) {
  gl_clear_colour(0, 0, 0, 0);
  menu_draw(kPageMain, kW, kH, facts_);
  std::vector<uint8_t> f = gl_read_rgb(kW, kH);
  const MenuItem& chosen = menu_items(kPageMain)[0];
  const MenuItem& other = menu_items(kPageMain)[1];
  ASSERT_TRUE(chosen.rect.valid);
  const double cy = (chosen.rect.top + chosen.rect.bottom) / 2;
  // Beyond the label, inside the box: the selected and the plain item colours.
  EXPECT_NEAR(grey(f, chosen.rect.right - 2, cy), over_background(0.9, 0.8), 3);
  EXPECT_NEAR(grey(f, other.rect.right - 2, (other.rect.top + other.rect.bottom) / 2),
              over_background(0.5, 0.25), 3);
  EXPECT_NEAR(grey(f, chosen.rect.left - 2, cy), over_background(0, 0), 3);
  EXPECT_NEAR(grey(f, chosen.rect.right + 2, cy), over_background(0, 0), 3);
  // Away from the page's panel only the darkening.
  EXPECT_NEAR(grey(f, 2, cy), int(std::lround(kDarkened * 255)), 3);
  EXPECT_NEAR(grey(f, chosen.rect.right + 40, cy), int(std::lround(kDarkened * 255)), 3);

  // Laps at 5 of 0..50: the bar is filled over its first tenth.
  settings().laps.value = 5;
  gl_clear_colour(0, 0, 0, 0);
  menu_draw(kPageNewRace, kW, kH, facts_);
  f = gl_read_rgb(kW, kH);
  const MenuItem& laps = menu_items(kPageNewRace)[6];
  ASSERT_EQ(laps.number, &settings().laps);
  const double ly = (laps.rect.top + laps.rect.bottom) / 2;
  const double width = laps.bar.right - laps.bar.left;
  const int bar = over_background(0.5, 0.25);
  const int filled = int(std::lround((0.9 * 0.8 + bar / 255.0 * 0.2) * 255));
  EXPECT_NEAR(grey(f, laps.bar.left + 0.05 * width, ly), filled, 3);
  EXPECT_NEAR(grey(f, laps.bar.left + 0.5 * width, ly), bar, 3);
  EXPECT_NEAR(grey(f, laps.bar.right + 2, ly), over_background(0, 0), 3);
}

// The Help page's rows stand on its panel, which reaches past its one button
// to the rows' right end and down to the last row.
TEST_F(MenuDrawGlTest, HelpRowsStandOnThePanel) {
  gl_clear_colour(0, 0, 0, 0);
  menu_draw(kPageHelp, kW, kH, facts_);
  std::vector<uint8_t> f = gl_read_rgb(kW, kH);
  const MenuItem& back = menu_items(kPageHelp)[0];
  ASSERT_TRUE(back.rect.valid);
  const double by = (back.rect.top + back.rect.bottom) / 2;
  EXPECT_NEAR(grey(f, back.rect.right + 10, by), over_background(0, 0), 3);
  // The last row's keys box, near its right end.
  const std::vector<HelpLine> lines = help_lines(settings());
  double y = back.y - kItemStep;
  for (size_t i = 1; i < lines.size(); ++i) y -= kEntryStep + (lines[i].group_start ? 0.5 : 0);
  const TextFrame frame = text_box_frame(kW, kH, kMenuLines, 0, 0);
  double px, py;
  frame_to_pixels(frame, kWideItem - 0.5, y + 0.5, &px, &py);
  EXPECT_NEAR(grey(f, px, py), over_background(0.5, 0.25), 3);
  // Below the last row, past the panel's margin, only the darkening.
  frame_to_pixels(frame, kWideItem - 0.5, y - 1.5, &px, &py);
  EXPECT_NEAR(grey(f, px, py), int(std::lround(kDarkened * 255)), 3);
}

// The message lines stand over the page, right of its title, in the message
// grey on their own dark band: the page's darkening and panel no longer hide
// them.
TEST_F(MenuDrawGlTest, MessagesStandOverThePageRightOfItsTitle) {
  const double unit = double(kH) / kMenuMessageLines;
  const double x = menu_messages_left(kW, kH, true) * unit + 0.3 * unit, y = 0.75 * unit;
  for (bool message : {false, true}) {
    SCOPED_TRACE(message ? "a message" : "none");
    facts_.messages.clear();
    if (message) facts_.messages.push_back("MMMM");
    gl_clear_colour(0, 0, 0, 0);
    menu_draw(kPageControls, kW, kH, facts_);
    const std::vector<uint8_t> f = gl_read_rgb(kW, kH);
    // The glyph's block in grey 0.75, or the panel over the darkening.
    EXPECT_NEAR(grey(f, x, y), message ? 191 : over_background(0, 0), 3);
  }
}

}  // namespace
}  // namespace rv
