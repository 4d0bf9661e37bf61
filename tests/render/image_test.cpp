#include "render/core/image.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <random>

#include "render/core/image_codec.h"

namespace rv {
namespace {

// A chain of w x h with level 0 from f(x, y, channel), the levels built.
ImageChain make(int w, int h, int channels, const std::function<int(int, int, int)>& f, int mip_flags = 0) {
  ImageChain img = chain_alloc(w, h, channels);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < channels; ++c)
        img.pixels[(size_t(y) * size_t(w) + size_t(x)) * size_t(channels) + size_t(c)] = uint8_t(f(x, y, c));
  chain_build(img, mip_flags);
  return img;
}

const uint8_t* px(const ImageChain& img, int level, int x, int y) {
  int w, h;
  chain_level_size(img.width, img.height, level, &w, &h);
  return img.level(level) + (size_t(y) * size_t(w) + size_t(x)) * size_t(img.channels);
}

TEST(ImageChainTest, LayoutOfTheLevels) {
  EXPECT_EQ(chain_level_count(1, 1), 1);
  EXPECT_EQ(chain_level_count(8, 2), 4);  // 8x2, 4x1, 2x1, 1x1
  EXPECT_EQ(chain_byte_size(8, 2, 3), (16 + 4 + 2 + 1) * 3);
  EXPECT_EQ(chain_level_offset(8, 2, 3, 2), size_t((16 + 4) * 3));
  EXPECT_EQ(chain_byte_size(16385, 1, 3), -1);
  EXPECT_EQ(chain_byte_size(0, 4, 3), -1);
  EXPECT_EQ(chain_byte_size(4, 4, 5), -1);
}

TEST(ImageChainTest, BoxFilterWeighsColourByAlpha) {
  // Two opaque red pixels and two transparent green ones: the colour stays red.
  ImageChain img = make(2, 2, 4, [](int x, int, int c) {
    if (x == 0) return c == 0 || c == 3 ? 255 : 0;
    return c == 1 ? 255 : 0;
  });
  const uint8_t* p = px(img, 1, 0, 0);
  EXPECT_EQ(p[0], 255);
  EXPECT_EQ(p[1], 0);
  EXPECT_EQ(p[3], 127);  // (255 + 255 + 0 + 0) >> 2

  // The same with the max-alpha flag keeps the strongest alpha.
  ImageChain keep = make(
      2, 2, 4, [](int x, int, int c) { return x == 0 ? (c == 3 ? 200 : 10) : 0; }, kMipMaxAlpha);
  EXPECT_EQ(px(keep, 1, 0, 0)[3], 200);
  EXPECT_EQ(px(keep, 1, 0, 0)[0], 10);

  // Fully transparent and fully opaque blocks average plainly.
  for (int alpha : {0, 255}) {
    ImageChain plain =
        make(2, 2, 4, [alpha](int x, int y, int c) { return c == 3 ? alpha : 40 * (x + 2 * y); });
    EXPECT_EQ(px(plain, 1, 0, 0)[0], (0 + 40 + 80 + 120) >> 2) << alpha;
  }
  // Alphas 1, 1, 0, 0 sum to 2: weighted, not plain.
  ImageChain faint =
      make(2, 2, 4, [](int x, int y, int c) { return c == 3 ? (y == 0 ? 1 : 0) : (x == 0 ? 100 : 50); });
  EXPECT_EQ(px(faint, 1, 0, 0)[0], (100 + 50) / 2);
  EXPECT_EQ(px(faint, 1, 0, 0)[3], 0);

  // RGB averages plainly, rounding down.
  ImageChain rgb = make(2, 2, 3, [](int x, int y, int) { return x + y; });
  EXPECT_EQ(px(rgb, 1, 0, 0)[0], (0 + 1 + 1 + 2) >> 2);
}

TEST(ImageChainTest, ThinLevelsAveragePairs) {
  // A column: 1 x 4 -> 1 x 2 -> 1 x 1, pairs down the column.
  ImageChain col = make(1, 4, 3, [](int, int y, int) { return y * 10; });
  EXPECT_EQ(px(col, 1, 0, 0)[0], (0 + 10) >> 1);
  EXPECT_EQ(px(col, 1, 0, 1)[0], (20 + 30) >> 1);
  EXPECT_EQ(px(col, 2, 0, 0)[0], (5 + 25) >> 1);
  // A row of RGBA with one opaque and one clear pixel per pair.
  ImageChain row =
      make(4, 1, 4, [](int x, int, int c) { return c == 3 ? (x % 2 ? 0 : 255) : (x % 2 ? 200 : 100); });
  EXPECT_EQ(px(row, 1, 0, 0)[0], 100);
  EXPECT_EQ(px(row, 1, 0, 0)[3], 127);
}

TEST(ImageChainTest, NonPowerOfTwoSidesShrink) {
  EXPECT_EQ(texture_side_for(640), 512);
  EXPECT_EQ(texture_side_for(480), 256);
  EXPECT_EQ(texture_side_for(512), 256);
  EXPECT_EQ(texture_side_for(300), 256);
  EXPECT_EQ(texture_side_for(3), 2);
  EXPECT_EQ(texture_side_for(2), 1);
  EXPECT_EQ(texture_side_for(1), 1);
  EXPECT_EQ(floor_power_of_two(300), 256);
  EXPECT_EQ(floor_power_of_two(512), 512);
  EXPECT_EQ(floor_power_of_two(1), 1);

  // 640 x 480 noise: shrunk to 512 x 256 by nearest neighbour, nothing reduced.
  std::mt19937 rng(7);
  ImageChain img = make(640, 480, 3, [&](int, int, int) { return int(rng() % 256); });
  const ImageChain source = img;
  const LevelsPrepared r = texture_levels_prepare(img, 0);
  EXPECT_TRUE(r.resized);
  EXPECT_EQ(r.reduced, 0);
  EXPECT_EQ(img.width, 512);
  EXPECT_EQ(img.height, 256);
  // Pixel (511, 255) comes from (511 * 640 / 512, 255 * 480 / 256) = (638, 478).
  for (int c = 0; c < 3; ++c) EXPECT_EQ(px(img, 0, 511, 255)[c], px(source, 0, 638, 478)[c]);
  EXPECT_EQ(img.pixels.size(), size_t(chain_byte_size(512, 256, 3)));
}

TEST(ImageChainTest, NearestNeighbourPicksTheFloorPixel) {
  ImageChain img = make(6, 3, 3, [](int x, int y, int) { return 10 * x + y; });
  ImageChain small = chain_resample(img, 4, 2);
  // Source column floor(x * 6 / 4), row floor(y * 3 / 2).
  EXPECT_EQ(px(small, 0, 3, 1)[0], 10 * 4 + 1);
  EXPECT_EQ(px(small, 0, 1, 0)[0], 10 * 1 + 0);
}

TEST(ImageChainTest, FlatPictureIsReducedTo16) {
  ImageChain img = make(256, 256, 4, [](int, int, int c) { return c == 3 ? 255 : 90 + c; });
  const LevelsPrepared r = texture_levels_prepare(img, 0);
  EXPECT_EQ(r.reduced, 4);
  EXPECT_EQ(r.before_reduce_w, 256);
  EXPECT_EQ(r.before_reduce_h, 256);
  EXPECT_EQ(img.width, 16);
  EXPECT_EQ(img.height, 16);
  EXPECT_EQ(px(img, 0, 5, 5)[1], 91);
}

TEST(ImageChainTest, DetailStopsTheReduction) {
  // A smooth ramp is predicted by its smaller level; a checkerboard is not.
  ImageChain ramp = make(64, 64, 3, [](int x, int, int) { return x * 2; });
  EXPECT_TRUE(chain_next_level_predicts(ramp));
  ImageChain checker = make(64, 64, 3, [](int x, int y, int) { return (x + y) % 2 ? 255 : 0; });
  EXPECT_FALSE(chain_next_level_predicts(checker));
  EXPECT_EQ(texture_levels_prepare(checker, 0).reduced, 0);
  EXPECT_EQ(checker.width, 64);
}

TEST(ImageChainTest, ReductionOnASideOfOne) {
  // 1 x 64 and 64 x 1 strips: the upsampling must stay on the one column or row.
  for (bool tall : {true, false}) {
    const int w = tall ? 1 : 64, h = tall ? 64 : 1;
    ImageChain strip = make(w, h, 3, [](int, int, int) { return 77; });
    const LevelsPrepared r = texture_levels_prepare(strip, 0);
    EXPECT_EQ(r.reduced, 2) << tall;
    EXPECT_EQ(tall ? strip.height : strip.width, 16) << tall;
    EXPECT_EQ(px(strip, 0, 0, 0)[0], 77);
  }
  ImageChain ramp = make(1, 64, 3, [](int, int y, int) { return y * 4; });
  EXPECT_TRUE(chain_next_level_predicts(ramp));
}

TEST(ImageChainTest, LevelSkipKeepsSidesAbove128) {
  std::mt19937 rng(1);
  ImageChain big = make(512, 512, 3, [&](int, int, int) { return int(rng() % 256); });
  texture_levels_prepare(big, 3);
  EXPECT_EQ(big.width, 128);  // 512 -> 256 -> 128, then no side above 128
  ImageChain wide = make(1024, 128, 3, [&](int, int, int) { return int(rng() % 256); });
  texture_levels_prepare(wide, 2);
  EXPECT_EQ(wide.width, 1024);
}

TEST(ImageChainTest, CpuImagesKeepAtLeast16384Pixels) {
  ImageChain odd = make(300, 200, 3, [](int, int, int) { return 1; });
  cpu_image_prepare(odd, 0, 0);
  EXPECT_EQ(odd.width, 256);
  EXPECT_EQ(odd.height, 128);
  ImageChain big = make(512, 512, 4, [](int, int, int) { return 1; });
  cpu_image_prepare(big, 0, kAnimFramePixels);
  EXPECT_EQ(big.width, 256);
  ImageChain skipped = make(256, 256, 4, [](int, int, int) { return 1; });
  cpu_image_prepare(skipped, 5, 0);
  EXPECT_EQ(skipped.width, 128);  // 128 x 128 is 16384 pixels: kept
}

TEST(ImageChainTest, CustomMipmapLayout) {
  // An 8 x 12 picture: level 0 (8 x 8) on top, level 1 (4 x 4) below it at the
  // left, levels 2.. (2 x 2, 1 x 1) from x = 4 down from y = 8. Each region
  // holds its level number.
  auto region = [](int x, int y) {
    if (y < 8) return 0;
    if (x < 4) return 1;
    if (y < 10) return 2;
    if (y < 11) return 3;
    return 9;
  };
  ImageChain picture = make(8, 12, 3, [&](int x, int y, int) { return region(x, y) * 10; });
  ImageChain chain;
  ASSERT_TRUE(chain_from_custom_layout(picture, 0, &chain));
  EXPECT_EQ(chain.width, 8);
  EXPECT_EQ(chain.height, 8);
  for (int level = 0; level < 4; ++level) {
    int w, h;
    chain_level_size(8, 8, level, &w, &h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) ASSERT_EQ(px(chain, level, x, y)[0], level * 10) << level;
  }
  // A height that is not 1.5 times a whole number.
  ImageChain bad = make(8, 13, 3, [](int, int, int) { return 0; });
  EXPECT_FALSE(chain_from_custom_layout(bad, 0, &chain));
  // Too small to hold its levels: the ones that do not fit are filtered.
  ImageChain tiny = make(8, 3, 3, [](int, int y, int) { return y < 2 ? 100 : 50; });
  ASSERT_TRUE(chain_from_custom_layout(tiny, 0, &chain));
  EXPECT_EQ(chain.height, 2);
  EXPECT_EQ(px(chain, 1, 0, 0)[0], 50);
  EXPECT_EQ(px(chain, 3, 0, 0)[0], 50);
}

TEST(ImageChainTest, BorderColourIsTheCommonEdgeColour) {
  ImageChain img = make(8, 8, 3, [](int x, int y, int c) {
    const bool edge = x == 0 || y == 0 || x == 7 || y == 7;
    if (edge && x < 6) return c == 2 ? 255 : 0;  // mostly blue
    return 255;
  });
  float border[4];
  chain_border_colour(img, border);
  EXPECT_FLOAT_EQ(border[0], 0.0f);
  EXPECT_FLOAT_EQ(border[2], 1.0f);
  EXPECT_FLOAT_EQ(border[3], 0.0f);
  ImageChain rgba = make(2, 2, 4, [](int, int, int) { return 255; });
  chain_border_colour(rgba, border);
  EXPECT_FLOAT_EQ(border[0] + border[1] + border[2] + border[3], 0.0f);
}

TEST(ImageChainTest, WideningAddsOpaqueAlphaToEveryLevel) {
  ImageChain rgb = make(4, 2, 3, [](int x, int, int c) { return x * 10 + c; });
  ImageChain rgba = chain_widen_rgba(rgb);
  EXPECT_EQ(rgba.channels, 4);
  EXPECT_EQ(rgba.pixels.size(), size_t(chain_byte_size(4, 2, 4)));
  EXPECT_EQ(px(rgba, 0, 3, 1)[2], 32);
  EXPECT_EQ(px(rgba, 2, 0, 0)[3], 255);
}

}  // namespace
}  // namespace rv
