#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "files/files.h"
#include "files/settings.h"
#include "platform/gl.h"
#include "render/core/image_codec.h"
#include "render/gl_funcs.h"
#include "render/text.h"
#include "render/textures.h"
#include "render/title_screen.h"
#include "support/font_pictures.h"
#include "support/gl_window.h"
#include "support/messages.h"
#include "support/temp_dir.h"
#include "support/test_home.h"
#include "sys/log.h"

namespace rv {
namespace {

constexpr int kW = 320, kH = 240;

class TextGlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::use_test_home(home_);
    textures_reset();
    fonts_reset();
    detail_values().texture_compression = 0;
    detail_values().model_texture_skip = 0;
    window_ = test::gl_window_open(kW, kH);
    ASSERT_NE(window_, nullptr);
    rgl().Viewport(0, 0, kW, kH);
  }
  void TearDown() override {
    fonts_free();
    interface_pictures_forget();
    textures_purge(true);
    test::gl_window_close(window_);
    index_free();
    messages_reset();
    log_reset_for_tests();
  }

  void write_png(const std::string& name, const ImageChain& img) {
    std::string bytes;
    ASSERT_TRUE(png_encode(img.level(0), img.width, img.height, img.channels, "", &bytes));
    home_.write(name, bytes);
  }

  // The frame's RGB pixels, rows from the top.
  static std::vector<uint8_t> frame() { return gl_read_rgb(kW, kH); }
  static const uint8_t* at(const std::vector<uint8_t>& f, int x, int y) {
    return f.data() + (size_t(y) * kW + size_t(x)) * 3;
  }

  test::TempDir home_;
  Window* window_ = nullptr;
};

const std::string kAllChars = glyph_chars_text();

// The text font as solid blocks of varying widths, 8 pixels tall.
ImageChain block_text_font() {
  return test::block_font(kAllChars, 8, 128, 64);
}

TEST_F(TextGlTest, RutvaneLandsInItsBoxAndNowhereElse) {
  ASSERT_TRUE(font_from_picture(kFontText, block_text_font()));
  ASSERT_TRUE(fonts_ready());
  gl_clear_colour(0, 0, 0, 0);
  // A 4:3 view: 16 lines of 15 pixels; the text stands 3 units below the top.
  text_box(16, 2, -3);
  const TextFrame f = text_frame();
  ASSERT_DOUBLE_EQ(f.unit, 15);
  const float white[4] = {1, 1, 1, 1};
  text_draw(white, "Rutvane");

  const double w = text_width("Rutvane");
  // Independently of the layout: the widths the block font was made with.
  double expect_w = 0;
  for (char c : std::string("Rutvane")) expect_w += test::block_font_glyph_width(int(c - '!')) / 8.0;
  ASSERT_NEAR(w, expect_w, 1e-5);
  // The origin is (30, 45) pixels; the glyphs stand one unit above it.
  const double x0 = 30, x1 = 30 + w * 15, top = 30, bottom = 45;
  const std::vector<uint8_t> px = frame();
  int inside = 0, outside = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const bool lit = at(px, x, y)[0] > 64;
      const bool in = x >= x0 - 1 && x < x1 + 1 && y >= top - 1 && y < bottom + 1;
      if (lit && in) inside++;
      if (lit && !in) outside++;
    }
  EXPECT_EQ(outside, 0);
  // Every glyph's middle is lit, and most of the box is.
  EXPECT_GT(inside, int(0.6 * (x1 - x0) * 15));
  double pen = x0;
  for (char c : std::string("Rutvane")) {
    const double adv = test::block_font_glyph_width(int(c - '!')) / 8.0 * 15;
    EXPECT_GT(at(px, int(pen + adv / 2), int(top + 7))[0], 200) << c;
    pen += adv;
  }
}

TEST_F(TextGlTest, EscapesColourTheGlyphsAndTheShadowFallsBelowRight) {
  ASSERT_TRUE(font_from_picture(kFontText, block_text_font()));
  gl_clear_colour(0, 0, 0, 0);
  hud_text_box(8, 1, -2);  // 30 pixels a line; origin (30, 60)
  const float white[4] = {1, 1, 1, 1};
  text_draw(white, "\x1b[31mA\x1b[1;32mA\x1b[0mA");
  const std::vector<uint8_t> px = frame();
  const double adv = test::block_font_glyph_width('A' - '!') / 8.0 * 30;
  const int y = 45;
  const uint8_t* red = at(px, int(30 + adv * 0.5), y);
  const uint8_t* green = at(px, int(30 + adv * 1.5), y);
  const uint8_t* plain = at(px, int(30 + adv * 2.5), y);
  EXPECT_NEAR(red[0], 191, 3);
  EXPECT_LT(red[1], 5);
  EXPECT_LT(green[0], 5);
  EXPECT_GT(green[1], 250);
  EXPECT_GT(plain[0], 250);
  EXPECT_GT(plain[2], 250);

  // The shadow: the same glyph in black at half alpha, 1/16 unit (1.9 pixels)
  // right and down, under the text. On grey it shows just below the glyph.
  gl_clear_colour(0.5f, 0.5f, 0.5f, 0);
  hud_text_box(8, 1, -2);
  text_draw_shadowed(white, "A");
  const std::vector<uint8_t> sh = frame();
  const int middle = int(30 + adv / 2);
  EXPECT_GT(at(sh, middle, 45)[0], 250);
  EXPECT_LT(at(sh, middle, 61)[0], 110);
  EXPECT_NEAR(at(sh, middle, 64)[0], 128, 2);
}

TEST_F(TextGlTest, CentredRightAndFilledBoxesAndNothingWithoutAFont) {
  const float white[4] = {1, 1, 1, 1};
  gl_clear_colour(0, 0, 0, 0);
  hud_text_box(8);
  text_draw(white, "Nothing");  // no font: nothing drawn, nothing breaks
  const float blue[4] = {0, 0, 1, 0.5f};
  text_box_fill(blue, 1, -1, 3, -2);  // x 30..90, y 30..60 pixels
  std::vector<uint8_t> px = frame();
  EXPECT_NEAR(at(px, 60, 45)[2], 128, 2);
  EXPECT_EQ(at(px, 95, 45)[2], 0);
  EXPECT_EQ(at(px, 60, 65)[2], 0);
  for (int y = 0; y < kH; y += 7)
    for (int x = 0; x < kW; x += 7) ASSERT_EQ(at(px, x, y)[0], 0) << x << "," << y;

  ASSERT_TRUE(font_from_picture(kFontText, block_text_font()));
  gl_clear_colour(0, 0, 0, 0);
  hud_text_box(8, 0, -3);
  text_draw_centered(white, 0, text_view_width(), "II");
  hud_text_box(8, 0, -5);
  text_draw_right(white, text_view_width(), "II");
  px = frame();
  const double w = text_width("II") * 30;
  // Centred: lit from (320 - w) / 2; right-aligned: ends at 320.
  EXPECT_GT(at(px, int((kW - w) / 2 + 4), 75)[0], 200);
  EXPECT_EQ(at(px, int((kW - w) / 2 - 3), 75)[0], 0);
  EXPECT_GT(at(px, kW - 4, 135)[0], 200);
  EXPECT_EQ(at(px, int(kW - w - 3), 135)[0], 0);
}

TEST_F(TextGlTest, FontsLoadFromTheDataAndBadPicturesLeaveEmptySets) {
  write_png("font.png", block_text_font());
  write_png("numbers.png", test::font_art({"MMMMMMM", "M##M##M", "M##M##M", "MMMMMMM"}));
  // numbers-condensed.png: one colour, not a font.
  write_png("numbers-condensed.png", test::font_art({"MMMM", "MMMM"}));
  file_index();
  EXPECT_FALSE(fonts_load());
  EXPECT_TRUE(font_glyphs(kFontText).loaded);
  EXPECT_TRUE(font_glyphs(kFontText).has['~']);
  EXPECT_TRUE(font_glyphs(kFontNumbers).has['1']);
  EXPECT_FALSE(font_glyphs(kFontNumbers).has['2']);
  EXPECT_FALSE(font_glyphs(kFontNumbersCondensed).loaded);
  EXPECT_EQ(test::messages_shown(), std::vector<std::string>{"Can't open font '@numbers-condensed.png'"});

  fonts_free();
  messages_reset();
  index_free();
  set_base_folders({home_.file("nothing-here")});
  file_index();
  EXPECT_FALSE(fonts_load());
  EXPECT_FALSE(fonts_ready());
  EXPECT_EQ(test::messages_shown().size(), 3u);
}

TEST_F(TextGlTest, NumberPlateTextureHasTheDigitsInTheirColoursAndAClearRim) {
  const uint8_t fg[3] = {200, 0, 0}, bg[3] = {0, 0, 255};
  // No digit sets yet: no plate.
  EXPECT_EQ(texture_from_text("12", 128, 128, fg, bg), 0u);

  // White digits with a dark outline.
  ASSERT_TRUE(font_from_picture(kFontNumbers,
                                test::font_art({
                                    "MMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMM",
                                    "MooooooMooooooMooooooMooooooMooooooMooooooMooooooMooooooMooooooMoooooo",
                                    "Mo####oMo####oMo####oMo####oMo####oMo####oMo####oMo####oMo####oMo####o",
                                    "Mo####oMo####oMo####oMo####oMo####oMo####oMo####oMo####oMo####oMo####o",
                                    "Mo####oMo####oMo####oMo####oMo####oMo####oMo####oMo####oMo####oMo####o",
                                    "MooooooMooooooMooooooMooooooMooooooMooooooMooooooMooooooMooooooMoooooo",
                                    "MMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMM",
                                })));
  const unsigned id = texture_from_text("7", 128, 128, fg, bg);
  ASSERT_NE(id, 0u);
  rgl().BindTexture(GL_TEXTURE_2D, id);
  std::vector<uint8_t> tex(128 * 128 * 4);
  rgl().PixelStorei(GL_PACK_ALIGNMENT, 1);
  rgl().GetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, tex.data());
  auto texel = [&](int x, int y) { return tex.data() + (size_t(y) * 128 + size_t(x)) * 4; };
  // The centre is a letter: the foreground colour, opaque.
  EXPECT_EQ(texel(64, 64)[0], 200);
  EXPECT_EQ(texel(64, 64)[2], 0);
  EXPECT_EQ(texel(64, 64)[3], 255);
  // Its outline, 0.7 * 128 / 5 = 18 pixels a texel, takes the background colour.
  EXPECT_LT(texel(64, 64 - 40)[0], 20);
  EXPECT_GE(texel(64, 64 - 40)[2], 230);
  EXPECT_EQ(texel(64, 64 - 40)[3], 255);
  // Around the plate's text nothing, and the rim is transparent white.
  EXPECT_EQ(texel(4, 64)[3], 0);
  for (int i = 0; i < 128; ++i) {
    for (const uint8_t* t : {texel(i, 0), texel(0, i), texel(i, 127), texel(127, i)}) {
      ASSERT_EQ(t[3], 0);
      ASSERT_EQ(t[0] & t[1] & t[2], 255);
    }
  }
  rgl().DeleteTextures(1, &id);
}

TEST_F(TextGlTest, TitleScreenShowsThePictureWholeWithItsStatusLine) {
  // A 2:1 picture, red on the left half and green on the right.
  ImageChain title = chain_alloc(64, 32, 3);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 64; ++x) title.level(0)[(size_t(y) * 64 + size_t(x)) * 3 + (x < 32 ? 0 : 1)] = 255;
  std::string bytes;
  ASSERT_TRUE(png_encode(title.level(0), 64, 32, 3, "", &bytes));
  home_.write("title.png", bytes);
  write_png("font.png", block_text_font());
  file_index();
  fonts_load();
  interface_pictures_load();

  title_screen_draw(kW, kH, "");
  std::vector<uint8_t> px = frame();
  // 320 x 160 in the middle of 320 x 240: bars of 40 pixels above and below.
  EXPECT_GT(at(px, 80, 120)[0], 250);
  EXPECT_GT(at(px, 240, 120)[1], 250);
  EXPECT_GT(at(px, 10, 42)[0], 250);
  for (int x = 0; x < kW; x += 5) {
    ASSERT_EQ(at(px, x, 35)[0] | at(px, x, 35)[1], 0);
    ASSERT_EQ(at(px, x, 205)[0] | at(px, x, 205)[1] | at(px, x, 205)[2], 0) << x;
  }

  // The status line: white, centred, in the bottom 10 pixels a line.
  title_screen_draw(kW, kH, "II");
  px = frame();
  EXPECT_GT(at(px, kW / 2, kH - 10)[2], 200);
  EXPECT_EQ(at(px, 5, kH - 10)[2], 0);

  // Without the picture: the start-up colour.
  interface_pictures_forget();
  title_screen_draw(kW, kH, "");
  px = frame();
  EXPECT_NEAR(at(px, 5, 5)[2], 204, 2);
}

}  // namespace
}  // namespace rv
