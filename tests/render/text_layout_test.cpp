#include "render/core/text_layout.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "render/core/glyphs.h"
#include "support/font_pictures.h"

namespace rv {
namespace {

// Four glyphs in two rows. The third stands shorter than its row and holds a
// marker pixel of its own; neither may cut or shrink it.
std::vector<std::string> kArt = {
    "MMMMMMMMMMMM",  //
    "M###M##M#.#M",  //
    "M#o#M##MM.#M",  //
    "M###M..M#.#M",  //
    "M###M##MMMMM",  //
    "MMMMMMMMMMMM",  //
    "M####M",        //
    "M#..#M",        //
    "MMMMMM",        //
};

// "-" 3 wide and 4 tall, "a" 2 x 4, "b" 3 x 4, "!" 4 x 2.
GlyphSet art_set() {
  ImageChain pic = test::font_art(kArt);
  GlyphSet set;
  EXPECT_TRUE(glyph_set_from_picture(pic, "-ab!", &set));
  return set;
}

const uint8_t* pixel(const ImageChain& img, int x, int y) {
  return img.level(0) + (size_t(y) * size_t(img.width) + size_t(x)) * 4;
}

TEST(GlyphSetTest, CutsCellsByMarkerColumnsAndRows) {
  ImageChain pic = test::font_art(kArt);
  GlyphSet set;
  ASSERT_TRUE(glyph_set_from_picture(pic, "-ab!", &set));
  EXPECT_TRUE(set.loaded);
  struct Want {
    char c;
    int x0, y0, x1, y1;
    float advance;
  } wants[] = {
      {'-', 1, 1, 4, 5, 0.75f}, {'a', 5, 1, 7, 5, 0.5f}, {'b', 8, 1, 11, 5, 0.75f}, {'!', 1, 6, 5, 8, 2.0f}};
  for (const Want& w : wants) {
    SCOPED_TRACE(w.c);
    const uint8_t c = uint8_t(w.c);
    ASSERT_TRUE(set.has[c]);
    EXPECT_EQ(set.cell[c].x0, w.x0);
    EXPECT_EQ(set.cell[c].y0, w.y0);
    EXPECT_EQ(set.cell[c].x1, w.x1);
    EXPECT_EQ(set.cell[c].y1, w.y1);
    EXPECT_FLOAT_EQ(set.advance[c], w.advance);
    EXPECT_FLOAT_EQ(set.rect[c][0], w.x0 / 12.0f);
    EXPECT_FLOAT_EQ(set.rect[c][1], w.y0 / 9.0f);
    EXPECT_FLOAT_EQ(set.rect[c][2], w.x1 / 12.0f);
    EXPECT_FLOAT_EQ(set.rect[c][3], w.y1 / 9.0f);
  }
  // The space takes the advance of "-" and draws nothing; others are missing.
  EXPECT_FALSE(set.has[' ']);
  EXPECT_FLOAT_EQ(set.advance[' '], 0.75f);
  EXPECT_FALSE(set.has['c']);
  EXPECT_FLOAT_EQ(set.advance['c'], kMissingGlyphAdvance);
  EXPECT_FLOAT_EQ(set.advance[200], kMissingGlyphAdvance);

  // Marker pixels, inside a glyph too, are fully transparent; glyph pixels stay.
  for (auto [x, y] : {std::pair{0, 0}, {4, 2}, {8, 2}, {9, 4}, {11, 8}}) {
    const uint8_t* p = pixel(pic, x, y);
    EXPECT_EQ(p[0] | p[1] | p[2] | p[3], 0) << x << "," << y;
  }
  EXPECT_EQ(pixel(pic, 1, 1)[0], 255);
  EXPECT_EQ(pixel(pic, 1, 1)[3], 255);
  EXPECT_EQ(pixel(pic, 2, 2)[0], 20);
}

TEST(GlyphSetTest, MoreCharactersThanGlyphsLeavesTheRestMissingAndExtraGlyphsAreIgnored) {
  ImageChain pic = test::font_art(kArt);
  GlyphSet set;
  ASSERT_TRUE(glyph_set_from_picture(pic, "0123456789", &set));
  EXPECT_TRUE(set.has['3']);
  EXPECT_FALSE(set.has['4']);
  EXPECT_FLOAT_EQ(set.advance['4'], kMissingGlyphAdvance);

  ImageChain again = test::font_art(kArt);
  ASSERT_TRUE(glyph_set_from_picture(again, "x", &set));
  EXPECT_TRUE(set.has['x']);
  EXPECT_EQ(set.cell['x'].x1, 4);
}

TEST(GlyphSetTest, PicturesThatAreNotFontsGiveAnEmptySetAndStayUntouched) {
  const std::vector<std::vector<std::string>> cases = {
      {"MMMM", "MMMM", "MMMM"},  // one colour
      {"M", "#", "#", "#"},      // one column: no room beside the marker
      {"M###M##M"},              // one row
  };
  for (const auto& art : cases) {
    ImageChain pic = test::font_art(art);
    const std::vector<uint8_t> before = pic.pixels;
    GlyphSet set;
    set.loaded = true;
    EXPECT_FALSE(glyph_set_from_picture(pic, "abc", &set)) << art[0];
    EXPECT_FALSE(set.loaded);
    EXPECT_FALSE(set.has['a']);
    EXPECT_EQ(pic.pixels, before);
  }
  ImageChain rgb = chain_alloc(8, 8, 3);
  EXPECT_TRUE(glyph_cells(rgb).empty());
}

TEST(GlyphSetTest, EveryCellOfAnyPictureHasAPositiveSize) {
  // Noise in two colours, one of them the marker: whatever the cut, no cell is
  // empty or turned inside out, and all lie inside the picture.
  uint32_t seed = 12345;
  std::vector<std::string> art(40, std::string(57, '#'));
  for (auto& row : art)
    for (char& c : row) {
      seed = seed * 1103515245u + 12345u;
      c = (seed >> 16) % 3 ? 'M' : '#';
    }
  art[0][0] = 'M';
  ImageChain pic = test::font_art(art);
  for (const GlyphCell& g : glyph_cells(pic)) {
    EXPECT_GT(g.x1, g.x0);
    EXPECT_GT(g.y1, g.y0);
    EXPECT_GE(g.x0, 0);
    EXPECT_GE(g.y0, 0);
    EXPECT_LE(g.x1, 57);
    EXPECT_LE(g.y1, 40);
  }
}

TEST(TextWidthTest, TabsLinesAndEscapes) {
  const GlyphSet set = art_set();  // "-" 0.75, "a" 0.5, "b" 0.75, space 0.75, tab stops every 6
  const float m = kMissingGlyphAdvance;
  struct Case {
    const char* text;
    float width;
  } cases[] = {
      {"", 0},
      {"ab", 1.25f},
      {"a b", 2.0f},
      {"a\tb", 6.75f},               // the tab goes to 8 spaces, then "b"
      {"\t\t", 12.0f},               // a tab at a stop goes to the next one
      {"aaaaaaaaaaaaa\tb", 12.75f},  // 6.5 goes to 12
      {"ab\ncd", 2 * m},             // the widest line
      {"abba\nb", 2.5f},
      {"a\rbbb", 2.25f},    // CR starts over at 0
      {"\x1b[31ma", 0.5f},  // colour escapes take no room
      {"a\x1b[1;31;40mb", 1.25f},
      {"\x1bXa", 0.5f},  // other escapes neither
      {"\x1b[?25ha", 0.5f},
      {"a\x1b", 0.5f},  // cut off by the end of the text
      {"a\x1b[", 0.5f},
      {"a\x1b[31", 0.5f},
      {"\xc8", m},  // characters the set lacks take the missing advance
  };
  for (const Case& c : cases) EXPECT_FLOAT_EQ(text_width(set, c.text), c.width) << "text: " << c.text;
  EXPECT_FLOAT_EQ(text_width(set, nullptr), 0);
}

TEST(EscapeTest, LengthStopsAtTheFirstFinalCharacterOrTheEnd) {
  struct Case {
    const char* text;
    size_t length;
  } cases[] = {{"\x1b[31mab", 5},
               {"\x1b[mab", 3},
               {"\x1b"
                "Xab",
                2},
               {"\x1b", 1},
               {"\x1b[", 2},
               {"\x1b[1;2;3", 7},
               {"\x1b[[a", 3}};
  for (const Case& c : cases) EXPECT_EQ(escape_length(c.text), c.length) << c.text + 1;
}

// The colour of the glyph "a" drawn after the given text.
std::vector<float> colour_of_last(const GlyphSet& set, const std::string& text, bool shadow,
                                  const float caller[4]) {
  std::vector<TextQuad> quads;
  text_layout(set, text.c_str(), 0, 0, caller, shadow, &quads);
  if (quads.empty()) return {};
  const TextQuad& q = quads.back();
  return {q.colour[0], q.colour[1], q.colour[2], q.colour[3]};
}

TEST(EscapeTest, ColoursBoldResetAndShadowMode) {
  const GlyphSet set = art_set();
  const float caller[4] = {0.5f, 0.5f, 0.9f, 0.6f};
  std::string many = "\x1b[";
  for (int i = 0; i < 63; ++i) many += "0;";
  struct Case {
    std::string text;
    bool shadow;
    std::vector<float> colour;
  } cases[] = {
      {"a", false, {0.5f, 0.5f, 0.9f, 0.6f}},
      {"\x1b[31ma", false, {0.75f, 0, 0, 0.6f}},
      {"\x1b[36ma", false, {0, 0.75f, 0.75f, 0.6f}},
      {"\x1b[1;31ma", false, {1, 0, 0, 0.6f}},         // bold: the bright half
      {"\x1b[30;1ma", false, {0, 0, 0, 0.6f}},         // bright black is black
      {"\x1b[1ma", false, {0.75f, 0.75f, 1, 0.6f}},    // bold caller's colour: +0.25, up to 1
      {"\x1b[1;31;22ma", false, {0.75f, 0, 0, 0.6f}},  // 22 bold off
      {"\x1b[31mb\x1b[0ma", false, {0.5f, 0.5f, 0.9f, 0.6f}},
      {"\x1b[1;31mb\x1b[ma", false, {0.5f, 0.5f, 0.9f, 0.6f}},  // no number is 0
      {"\x1b[44ma", false, {0.5f, 0.5f, 0.9f, 0.6f}},           // 40..47 only in shadow mode
      {"\x1b[44ma", true, {0, 0, 0.75f, 0.6f}},
      {"\x1b[34ma", true, {0.5f, 0.5f, 0.9f, 0.6f}},   // 30..37 not in shadow mode
      {"\x1b[31;99;5ma", false, {0.75f, 0, 0, 0.6f}},  // unknown numbers change nothing
      {"\x1b[31Xa", false, {0.5f, 0.5f, 0.9f, 0.6f}},  // not a colour escape
      {"\x1b[99999999999999999931ma", false, {0.5f, 0.5f, 0.9f, 0.6f}},
      {many + "31ma", false, {0.75f, 0, 0, 0.6f}},         // the 64th number counts
      {many + "0;31ma", false, {0.5f, 0.5f, 0.9f, 0.6f}},  // the 65th does not
  };
  for (const Case& c : cases) {
    const std::vector<float> got = colour_of_last(set, c.text, c.shadow, caller);
    ASSERT_EQ(got.size(), 4u) << c.text.substr(1);
    for (int i = 0; i < 4; ++i)
      EXPECT_FLOAT_EQ(got[size_t(i)], c.colour[size_t(i)]) << c.text.substr(1) << " channel " << i;
  }
}

TEST(TextLayoutTest, QuadsFollowThePenAcrossLines) {
  const GlyphSet set = art_set();
  const float white[4] = {1, 1, 1, 1};
  std::vector<TextQuad> q;
  // "c" is missing: it moves the pen and draws nothing.
  text_layout(set, "a-c\n\x1b[32mb\rb\tb", 2, 3, white, false, &q);
  ASSERT_EQ(q.size(), 5u);
  const float m = kMissingGlyphAdvance;
  struct Want {
    float x0, y0, x1;
  } wants[] = {{2, 3, 2.5f}, {2.5f, 3, 3.25f}, {2, 2, 2.75f}, {2, 2, 2.75f}, {8, 2, 8.75f}};
  for (size_t i = 0; i < q.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_FLOAT_EQ(q[i].x0, wants[i].x0);
    EXPECT_FLOAT_EQ(q[i].y0, wants[i].y0);
    EXPECT_FLOAT_EQ(q[i].x1, wants[i].x1);
    EXPECT_FLOAT_EQ(q[i].y1, wants[i].y0 + 1);
  }
  (void)m;
  // The texture's top edge goes with the quad's top.
  EXPECT_FLOAT_EQ(q[0].s0, 5 / 12.0f);
  EXPECT_FLOAT_EQ(q[0].t0, 1 / 9.0f);
  EXPECT_FLOAT_EQ(q[0].t1, 5 / 9.0f);
  EXPECT_FLOAT_EQ(q[2].colour[1], 0.75f);

  for (const char* blank : {"", " ", " \t\r\n ", static_cast<const char*>(nullptr)}) {
    std::vector<TextQuad> none;
    text_layout(set, blank, 0, 0, white, false, &none);
    EXPECT_TRUE(none.empty());
  }
  std::vector<TextQuad> empty_set;
  text_layout(GlyphSet(), "abc", 0, 0, white, false, &empty_set);
  EXPECT_TRUE(empty_set.empty());
}

TEST(TextFrameTest, TheFourByThreeBoxOfWideTallAndExactViews) {
  struct Case {
    int w, h;
    double lines, x, y;
    double origin_x, origin_y, unit;
  } cases[] = {
      {1600, 900, 32, 0, 0, 200, 0, 900.0 / 32},  // wide: full height, centred across
      {1600, 900, 32, 2, -1.125, 200 + 2 * 900.0 / 32, 1.125 * 900.0 / 32, 900.0 / 32},
      {600, 1000, 30, 0, 0, 0, 275, 450.0 / 30},  // tall: full width, centred down
      {600, 1000, 30, 1, 2, 15, 275 - 30, 15},
      {800, 600, 25, 0, -1, 0, 24, 24},  // exactly 4:3
      {1, 1, 0, 0, 0, 0, 0.125, 0.75},   // degenerate lines count
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " lines " << c.lines);
    const TextFrame f = text_box_frame(c.w, c.h, c.lines, c.x, c.y);
    EXPECT_NEAR(f.unit, c.unit, 1e-9);
    EXPECT_NEAR(f.origin_x, c.origin_x, 1e-9);
    EXPECT_NEAR(f.origin_y, c.origin_y, 1e-9);
  }
  const TextFrame hud = hud_text_box_frame(1280, 720, 24, 1, -23.5);
  EXPECT_DOUBLE_EQ(hud.unit, 30);
  EXPECT_DOUBLE_EQ(hud.origin_x, 30);
  EXPECT_DOUBLE_EQ(hud.origin_y, 705);
  double px, py;
  frame_to_pixels(hud, 2, 1, &px, &py);
  EXPECT_DOUBLE_EQ(px, 90);
  EXPECT_DOUBLE_EQ(py, 675);
}

// Digit sets of solid blocks: the plain one white, the condensed one grey and
// half as wide, so a plate shows which it was drawn with.
struct Digits {
  ImageChain plain_pic, condensed_pic;
  GlyphSet plain, condensed;
  Digits() {
    std::vector<std::string> plain_art(12, "M"), cond_art(12, "M");
    plain_art[0] = std::string(1 + 10 * 9, 'M');
    cond_art[0] = std::string(1 + 10 * 5, 'M');
    for (int y = 1; y < 11; ++y)
      for (int d = 0; d < 10; ++d) plain_art[size_t(y)] += "########M", cond_art[size_t(y)] += "ggggM";
    plain_art[11] = plain_art[0];
    cond_art[11] = cond_art[0];
    plain_pic = test::font_art(plain_art);
    condensed_pic = test::font_art(cond_art);
    EXPECT_TRUE(glyph_set_from_picture(plain_pic, "0123456789", &plain));
    EXPECT_TRUE(glyph_set_from_picture(condensed_pic, "0123456789", &condensed));
  }
};

ImageChain blank_plate(int w, int h) {
  ImageChain p = chain_alloc(w, h, 4);
  for (size_t i = 0; i < size_t(w) * size_t(h); ++i)
    p.pixels[i * 4] = p.pixels[i * 4 + 1] = p.pixels[i * 4 + 2] = 255;
  return p;
}

// The bounding box of pixels with alpha and the colour seen most inside it.
struct Ink {
  int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
  int full = 0;  // opaque pixels
  uint8_t grey = 0;
};
Ink ink_of(const ImageChain& p) {
  Ink k;
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) {
      const uint8_t* q = pixel(p, x, y);
      if (q[3] == 0) continue;
      k.x0 = std::min(k.x0, x), k.y0 = std::min(k.y0, y), k.x1 = std::max(k.x1, x + 1),
      k.y1 = std::max(k.y1, y + 1);
      if (q[3] == 255) k.full++, k.grey = q[0];
    }
  return k;
}

TEST(PlateTextTest, CentredDigitsCondensedWhenWideAndShrunkWhenStillTooWide) {
  Digits d;
  const PlateFont plain{&d.plain, &d.plain_pic}, condensed{&d.condensed, &d.condensed_pic};
  // Glyphs are 10 tall; plain ones 0.8 wide, condensed 0.4.
  struct Case {
    const char* text;
    uint8_t grey;  // which set drew it
    double width;  // of the ink, in pixels of a 128 plate
  } cases[] = {
      {"7", 255, 0.8 * 0.7 * 128},
      {"12", 128, 0.8 * 0.7 * 128},  // plain would be 143 px: too wide
      {"1234567", 128, 0.9 * 128},   // even condensed is too wide: shrunk to fit
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ImageChain p = blank_plate(128, 128);
    ASSERT_TRUE(plate_text_draw(plain, condensed, c.text, &p));
    const Ink k = ink_of(p);
    EXPECT_EQ(k.grey, c.grey);
    EXPECT_NEAR(k.x1 - k.x0, c.width, 2.0);
    // Centred both ways, inside the transparent rim.
    EXPECT_NEAR(k.x0 + k.x1, 128, 2);
    EXPECT_NEAR(k.y0 + k.y1, 128, 2);
    EXPECT_GE(k.x0, 1);
    EXPECT_LE(k.x1, 127);
    EXPECT_GT(k.full, 0);
  }
  // Only the condensed set: it draws; no set at all: no plate.
  ImageChain p = blank_plate(64, 64);
  EXPECT_TRUE(plate_text_draw({nullptr, nullptr}, condensed, "42", &p));
  EXPECT_EQ(ink_of(p).grey, 128);
  GlyphSet empty;
  ImageChain none;
  EXPECT_FALSE(plate_text_draw({&empty, &none}, {&empty, &none}, "42", &p));
}

TEST(PlateTextTest, PartlyCoveredPixelsTakeTheirShareOfAlpha) {
  Digits d;
  // A solid glyph 0.8 x 1 unit drawn 2.5 pixels high from x = 0.5 covers
  // x 0.5 .. 2.5 and y 0 .. 2.5.
  ImageChain p = blank_plate(8, 8);
  text_raster({&d.plain, &d.plain_pic}, "0", 0.5, 0, 2.5, &p);
  struct Want {
    int x, y, alpha;
  } wants[] = {{0, 1, 128}, {1, 1, 255}, {1, 2, 128}, {2, 2, 64}, {3, 1, 0}, {1, 3, 0}};
  for (const Want& w : wants) EXPECT_NEAR(pixel(p, w.x, w.y)[3], w.alpha, 1) << w.x << "," << w.y;
  // Composited over a transparent picture, the colour is the glyph's.
  EXPECT_EQ(pixel(p, 2, 2)[0], 255);
}

}  // namespace
}  // namespace rv
