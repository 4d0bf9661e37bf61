#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "files/files.h"
#include "files/settings.h"
#include "platform/gl.h"
#include "render/capture.h"
#include "render/core/image_codec.h"
#include "render/gl_funcs.h"
#include "render/textures.h"
#include "support/gl_window.h"
#include "support/temp_dir.h"
#include "support/test_home.h"
#include "sys/log.h"
#include "sys/messages.h"

namespace rv {
namespace {

class TexturesGlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::use_test_home(home_);
    textures_reset();
    // The software renderer really compresses, slowly: never in tests.
    detail_values().texture_compression = 0;
    detail_values().model_texture_skip = 0;
    window_ = test::gl_window_open(32, 32);
    ASSERT_NE(window_, nullptr) << last_error();
  }
  void TearDown() override {
    textures_purge(true);
    test::gl_window_close(window_);
    index_free();
    messages_reset();
    log_reset_for_tests();
  }

  // Writes a PNG of w x h from f(x, y, channel) into the data folder.
  void png(const std::string& name, int w, int h, int channels, const std::function<int(int, int, int)>& f,
           const std::string& info = "") {
    std::vector<uint8_t> px(size_t(w) * h * channels);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        for (int c = 0; c < channels; ++c) px[(size_t(y) * w + x) * channels + c] = uint8_t(f(x, y, c));
    std::string bytes;
    ASSERT_TRUE(png_encode(px.data(), w, h, channels, info, &bytes));
    home_.write(name, bytes);
  }

  static bool shown(const std::string& text) {
    for (int i = 0; i < 50; ++i)
      if (text == message_line(i)) return true;
    return false;
  }

  static void level_size(unsigned id, int level, int* w, int* h) {
    rgl().BindTexture(GL_TEXTURE_2D, id);
    rgl().GetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, w);
    rgl().GetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_HEIGHT, h);
  }

  // The RGBA texels of one level.
  static std::vector<uint8_t> texels(unsigned id, int level) {
    int w = 0, h = 0;
    level_size(id, level, &w, &h);
    std::vector<uint8_t> out(size_t(w) * h * 4);
    rgl().PixelStorei(GL_PACK_ALIGNMENT, 1);
    rgl().GetTexImage(GL_TEXTURE_2D, level, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
    return out;
  }

  std::string log_text() const { return test::TempDir::read(home_.file("log.txt")); }

  test::TempDir home_;
  Window* window_ = nullptr;
};

TEST_F(TexturesGlTest, NonPowerOfTwoAndFlatPictures) {
  std::mt19937 rng(5);
  png("wide.png", 640, 480, 3, [&](int, int, int) { return int(rng() % 256); });
  const unsigned wide = texture_get("@wide.png");
  ASSERT_NE(wide, 0u);
  int w = 0, h = 0;
  level_size(wide, 0, &w, &h);
  EXPECT_EQ(w, 512);
  EXPECT_EQ(h, 256);
  EXPECT_TRUE(shown("Warning: Non power of 2 texture '@wide.png'"));

  png("flat.png", 256, 256, 4, [](int, int, int c) { return c == 3 ? 255 : 60; });
  const uint64_t before = texture_memory();
  const unsigned flat = texture_get("@flat.png");
  ASSERT_NE(flat, 0u);
  level_size(flat, 0, &w, &h);
  EXPECT_EQ(w, 16);
  EXPECT_EQ(h, 16);
  EXPECT_TRUE(shown("@flat.png reduced to 16x16 (originally 256x256)"));
  EXPECT_EQ(texels(flat, 4)[0], 60);  // the whole chain down to 1 x 1
  EXPECT_EQ(texture_memory() - before, uint64_t(16 * 16 + 8 * 8 + 4 * 4 + 2 * 2 + 1) * 4);

  // The texture's parameters: names ask for repeating, RGB edges give the border.
  png("stripes-hrepeat.png", 4, 4, 3, [](int, int y, int c) { return y < 2 && c == 2 ? 255 : 0; });
  // (blue top half, black bottom half)
  const unsigned striped = texture_get("@stripes-hrepeat.png");
  ASSERT_NE(striped, 0u);
  rgl().BindTexture(GL_TEXTURE_2D, striped);
  auto parameter = [](GLenum name) {
    float v = 0;
    rgl().GetTexParameterfv(GL_TEXTURE_2D, name, &v);
    return GLint(v);
  };
  const GLint wrap_s = parameter(GL_TEXTURE_WRAP_S), wrap_t = parameter(GL_TEXTURE_WRAP_T);
  const GLint min_filter = parameter(GL_TEXTURE_MIN_FILTER);
  EXPECT_EQ(wrap_s, GL_REPEAT);
  EXPECT_EQ(wrap_t, GL_CLAMP_TO_EDGE);
  EXPECT_EQ(min_filter, GL_LINEAR_MIPMAP_NEAREST);
  float border[4];
  rgl().GetTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, border);
  EXPECT_FLOAT_EQ(border[2], 0.0f);  // 8 blue and 8 black edge pixels: the first bin, black, wins

  // A file no reader understands.
  home_.write("junk.png", "not a picture");
  EXPECT_EQ(texture_get("@junk.png"), 0u);
  EXPECT_EQ(texture_get("@missing.png"), 0u);
  // A binary PPM texture.
  home_.write("grey.ppm", "P6 2 2 255\n" + std::string(12, char(77)));
  const unsigned ppm = texture_get("@grey.ppm");
  ASSERT_NE(ppm, 0u);
  EXPECT_EQ(texels(ppm, 0)[0], 77);
}

TEST_F(TexturesGlTest, CustomMipmapsAndTheirWarning) {
  // 8 x 12: level 0 grey 10, level 1 grey 100 at the bottom left, smaller levels 200.
  png(
      "custom.png", 8, 12, 3, [](int x, int y, int) { return y < 8   ? 10
                                                             : x < 4 ? 100
                                                                     : 200; },
      "[mip_custom]");
  const unsigned id = texture_get("@custom.png");
  ASSERT_NE(id, 0u);
  EXPECT_EQ(texels(id, 0)[0], 10);
  EXPECT_EQ(texels(id, 1)[0], 100);
  EXPECT_EQ(texels(id, 2)[0], 200);
  EXPECT_EQ(texels(id, 3)[0], 200);
  EXPECT_STREQ(texture_info(id), "[mip_custom]");

  // The tag from the ".info" side file; a height that does not divide.
  png("bad.png", 8, 13, 3, [](int, int, int) { return 50; });
  home_.write("bad.png.info", "[mip_custom]");
  EXPECT_NE(texture_get("@bad.png"), 0u);
  EXPECT_TRUE(shown("Warning: Invalid height for custom MIP map in '@bad.png'"));
}

TEST_F(TexturesGlTest, CaseMismatchReturnsTheCachedTexture) {
  png("gate.png", 4, 4, 3, [](int, int, int) { return 1; });
  const unsigned id = texture_get("@gate.png");
  ASSERT_NE(id, 0u);
  EXPECT_EQ(texture_get("@GATE.png"), id);
  EXPECT_TRUE(shown("Warning: case mismatch on '@GATE.png'"));
  EXPECT_STREQ(texture_name(id), "@gate.png");
  EXPECT_EQ(texture_get("!@gate.png"), id);  // "!" is not part of the name
}

TEST_F(TexturesGlTest, LinksAndTheSelfLink) {
  png("colors/white.png", 2, 2, 3, [](int, int, int) { return 255; });
  png("red.png", 2, 2, 3, [](int, int, int c) { return c == 0 ? 255 : 0; });
  home_.write("self.png", "LINK @self.png\n");
  home_.write("paint.png", "LINK   @red.png  \n");
  home_.write("lost.png", "LINK @nowhere.png\n");
  const unsigned white = texture_get("@self.png");
  ASSERT_NE(white, 0u);
  EXPECT_EQ(white, texture_get("@colors/white.png"));
  EXPECT_EQ(texels(white, 0)[1], 255);
  const unsigned red = texture_get("@paint.png");
  ASSERT_NE(red, 0u);
  EXPECT_STREQ(texture_name(red), "@red.png");
  EXPECT_EQ(texture_get("@paint.png"), red);
  EXPECT_EQ(texture_get("@lost.png"), 0u);
}

TEST_F(TexturesGlTest, PurgeKeepsPermanentAndCurrentTextures) {
  for (const char* name : {"a.png", "b.png", "c.png", "d.png"})
    png(name, 4, 4, 3, [](int x, int, int) { return x * 60; });
  log_set_verbosity(1);                      // deletions are logged
  const unsigned a = texture_get("@a.png");  // before any track: permanent
  texture_generation_advance();
  const unsigned b = texture_get("@b.png");
  const unsigned d = texture_get("@d.png");
  ASSERT_NE(image_get("@b.png"), nullptr);
  texture_generation_advance();  // the next track asks for a, c and d again
  texture_memory_clear();
  EXPECT_EQ(texture_get("@a.png"), a);
  EXPECT_EQ(texture_memory(), 0u);  // permanent: not counted again
  const unsigned c = texture_get("@c.png");
  EXPECT_EQ(texture_get("@d.png"), d);
  textures_purge(false);
  EXPECT_STREQ(texture_name(a), "@a.png");
  EXPECT_STREQ(texture_name(c), "@c.png");
  EXPECT_STREQ(texture_name(d), "@d.png");
  EXPECT_EQ(texture_name(b), nullptr);
  const std::string logged = log_text();
  EXPECT_NE(logged.find("deleting tid " + std::to_string(b) + " (@b.png)"), std::string::npos) << logged;
  EXPECT_NE(logged.find("deleting image @b.png"), std::string::npos);
  EXPECT_EQ(logged.find("(@d.png)"), std::string::npos);

  log_set_verbosity(0);
  textures_purge(true);
  EXPECT_EQ(texture_name(a), nullptr);
  EXPECT_EQ(texture_name(c), nullptr);
}

TEST_F(TexturesGlTest, ImagesArePowersOfTwoRgba) {
  png("ground.png", 300, 200, 3, [](int, int, int c) { return 20 + c; });
  const ImageChain* img = image_get("@ground.png");
  ASSERT_NE(img, nullptr);
  EXPECT_EQ(img->width, 256);
  EXPECT_EQ(img->height, 128);
  EXPECT_EQ(img->channels, 4);
  EXPECT_EQ(img->pixels[3], 255);
  EXPECT_STREQ(image_name(img), "@ground.png");
  EXPECT_EQ(image_get("@ground.png"), img);
}

// A ".seq" of 4 x 4 J7 frames, each one grey level.
std::string seq(const char* head, const std::vector<uint8_t>& greys) {
  std::string out = std::string("ANIM1 ") + head + "\n";
  for (uint8_t grey : greys) {
    std::vector<uint8_t> px(4 * 4 * 4, grey);
    for (size_t i = 3; i < px.size(); i += 4) px[i] = 255;
    out += j7_encode(4, 4, px.data());
  }
  return out;
}

TEST_F(TexturesGlTest, AnimationsHoldLoopAndTakePaintedFrames) {
  home_.write("once.seq", seq("3 3 4 0 0 1 2", {10, 20, 30}));
  home_.write("loop.seq", seq("3 3 4 1 0 1 2", {10, 20, 30}));
  const unsigned once = texture_get("@once.seq");
  const unsigned loop = texture_get("@loop.seq");
  ASSERT_NE(once, 0u);
  ASSERT_NE(loop, 0u);
  EXPECT_EQ(texels(once, 0)[0], 10);
  texture_animate(4);
  EXPECT_EQ(texels(once, 0)[0], 20);
  EXPECT_EQ(texels(once, 2)[0], 20);  // every level
  texture_animate(12);
  EXPECT_EQ(texels(once, 0)[0], 30);
  EXPECT_EQ(texels(loop, 0)[0], 10);
  texture_animate(3 * 4 * 100 + 1);
  EXPECT_EQ(texels(once, 0)[0], 30);  // holds the last step
  EXPECT_EQ(texels(loop, 0)[0], 10);
  anim_stop(loop);
  texture_animate(4);
  EXPECT_EQ(texels(loop, 0)[0], 10);
  anim_start(loop, 100);
  texture_animate(108);
  EXPECT_EQ(texels(loop, 0)[0], 30);

  // A painted frame: frame 1 pasted half a frame wide at x = -0.25.
  EXPECT_EQ(custom_frame_end(once), 0);  // nothing begun
  EXPECT_EQ(custom_frame_paste(once, 1, 0, 0, 0, 0, 1, 1), 0);
  ASSERT_EQ(custom_frame_begin(once), 1);
  EXPECT_EQ(custom_frame_paste(once, 3, 0, 0, 0, 0, 1, 1), 0);  // no frame 3
  EXPECT_EQ(custom_frame_paste(once, 1, 0, 0, -0.25, 0, 0.5, 1), 1);
  ASSERT_EQ(custom_frame_end(once), 1);
  const std::vector<uint8_t> t = texels(once, 0);
  EXPECT_EQ(t[0], 20);
  EXPECT_EQ(t[3], 255);
  EXPECT_EQ(t[4], 0);  // cleared, never painted
  EXPECT_EQ(t[7], 0);
  EXPECT_EQ(custom_frame_begin(12345), 0);

  home_.write("bad.seq", seq("2 2 4 0 0 5", {10, 20}));
  EXPECT_EQ(texture_get("@bad.seq"), 0u);
  EXPECT_TRUE(shown("Error reading .seq frame 1"));
}

// Top half red, bottom half blue, drawn into the 32 x 32 frame.
void draw_halves() {
  const RenderGl& g = rgl();
  g.Viewport(0, 0, 32, 32);
  g.MatrixMode(GL_PROJECTION);
  g.LoadIdentity();
  g.Ortho(-1, 1, -1, 1, -1, 1);
  g.MatrixMode(GL_MODELVIEW);
  g.LoadIdentity();
  g.ClearColor(0, 0, 1, 1);
  g.Clear(GL_COLOR_BUFFER_BIT);
  g.Color4f(1, 0, 0, 1);
  g.Begin(GL_QUADS);
  g.Vertex2f(-1, 0);
  g.Vertex2f(1, 0);
  g.Vertex2f(1, 1);
  g.Vertex2f(-1, 1);
  g.End();
}

TEST_F(TexturesGlTest, ScreenshotsContinueTheNumbering) {
  home_.write("screenshot007.png", "x");
  home_.write("screenshot012.ppm", "x");
  draw_halves();
  int counter = 0;
  screenshot_after_draw(32, 32, &counter);  // nothing asked for
  EXPECT_EQ(counter, 0);
  screenshot_request();
  screenshot_after_draw(32, 32, &counter);
  EXPECT_EQ(counter, 14);
  EXPECT_TRUE(shown("Saved \"screenshot013.png\""));
  EXPECT_FALSE(screenshot_pending());
  ImageChain shot;
  std::string info, error;
  ASSERT_TRUE(png_decode(test::TempDir::read(home_.file("screenshot013.png")), &shot, &info, &error))
      << error;
  EXPECT_EQ(shot.width, 32);
  EXPECT_EQ(shot.channels, 3);
  EXPECT_EQ(shot.pixels[0], 255);                  // top left red
  EXPECT_EQ(shot.pixels[(31 * 32) * 3 + 2], 255);  // bottom left blue
  screenshot_request();
  screenshot_after_draw(32, 32, &counter);
  EXPECT_TRUE(shown("Saved \"screenshot014.png\""));
}

TEST_F(TexturesGlTest, VideoFramesAreWholePpmFrames) {
  draw_halves();
  std::FILE* f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  ASSERT_TRUE(video_frame_write(f, 32, 32));
  ASSERT_TRUE(video_frame_write(f, 32, 32));
  std::rewind(f);
  std::string bytes;
  char buf[4096];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) bytes.append(buf, n);
  std::fclose(f);
  const std::string header = "P6\n32 32\n255\n";
  ASSERT_EQ(bytes.size(), 2 * (header.size() + 32 * 32 * 3));
  EXPECT_EQ(bytes.compare(0, header.size(), header), 0);
  EXPECT_EQ(uint8_t(bytes[header.size()]), 255);                    // top row red
  EXPECT_EQ(uint8_t(bytes[header.size() + 31 * 32 * 3 + 2]), 255);  // bottom row blue
}

}  // namespace
}  // namespace rv
