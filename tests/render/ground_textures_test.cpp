// Ground textures without GL: counts and windows, which textures are composed
// when, change stamps and shading dirty bits, and the processor's composition.
#include "render/core/ground_textures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "render/core/ground_compose.h"

namespace rv {
namespace {

TEST(GroundTextures, CountsOfATenLevelField) {
  GroundTexState s;
  ground_tex_init(s, 10, 1, true);
  EXPECT_EQ(s.blocks, 16);
  EXPECT_EQ(s.block_stamp.size(), 256u);
  EXPECT_EQ(s.shade_side, 6);
  EXPECT_EQ(shading_tex_count(10), 6);
  EXPECT_EQ(shading_tex_count(9), 3);
  EXPECT_EQ(shading_tex_count(6), 1);
  EXPECT_EQ(s.lowest, 1);
  EXPECT_EQ(s.highest, 5);
  // The last shading texture of k = 9: columns from 704, 1024 - 768 + 128 = 384 -> 512.
  EXPECT_EQ(shading_tex_first(2), 704);
  EXPECT_EQ(shading_tex_side(9, 2), 512);
  EXPECT_EQ(shading_tex_side(6, 0), 256);
  GroundTexState k9;
  ground_tex_init(k9, 9, 1, true);
  const VertexRect r = shading_tex_rect(k9, 2 + 3 * 1);
  EXPECT_EQ(r.col0, 704);
  EXPECT_EQ(r.col1, 1024);
  EXPECT_EQ(r.row0, 320);
  EXPECT_EQ(r.row1, 831);
}

// The smallest field holds windows up to level 4 only (a level-5 window would
// be wider than the field); every origin stays inside it, wherever the camera is.
TEST(GroundTextures, WindowsOfTheSmallestFieldStayInside) {
  EXPECT_EQ(ground_window_top_level(6), 4);
  EXPECT_EQ(ground_window_top_level(7), 5);
  EXPECT_EQ(ground_window_top_level(12), 5);
  GroundTexState s;
  ground_tex_init(s, 6, 0, true);
  EXPECT_EQ(s.highest, 4);
  for (int cam = -300; cam <= 500; cam += 3) {
    ground_tex_follow(s, cam, 128 - cam);
    for (int l = s.lowest; l <= s.highest; ++l) {
      const int cells = 1 << (6 - l);
      ASSERT_GE(s.window[l].ox, 0);
      ASSERT_LE(s.window[l].ox + 4, cells);
      ASSERT_GE(s.window[l].oz, 0);
      ASSERT_LE(s.window[l].oz + 4, cells);
    }
    for (const GroundTexRef& r : ground_tex_jobs(s)) {
      int tx, tz, n;
      ground_tex_square(r, &tx, &tz, &n);
      ASSERT_LE(tx + n, 64);
      ASSERT_LE(tz + n, 64);
    }
  }
}

TEST(GroundTextures, WindowOriginCentresTheCamera) {
  const int k = 9;
  // Camera at vertex column 300 (tile 150): level-0 cells are tiles.
  EXPECT_EQ(ground_window_origin(300, 0, k), ((300 - 1) >> 1) - 1);
  EXPECT_EQ(ground_window_origin(300, 3, k), ((300 - 8) >> 4) - 1);
  EXPECT_EQ(ground_window_origin(-50, 2, k), 0);
  EXPECT_EQ(ground_window_origin(5000, 5, k), 16 - 4);
}

std::vector<GroundTexRef> drain(GroundTexState& s, int frames) {
  std::vector<GroundTexRef> all;
  for (int i = 0; i < frames; ++i) {
    for (const GroundTexRef& r : ground_tex_jobs(s)) all.push_back(r);
    ++s.frame_stamp;
  }
  return all;
}

TEST(GroundTextures, FirstFramesComposeBlocksThenOneWindowTexturePerLevel) {
  GroundTexState s;
  ground_tex_init(s, 9, 1, false);
  ground_tex_follow(s, 500, 500);
  std::vector<GroundTexRef> first = ground_tex_jobs(s);
  // 64 blocks, then levels 5 down to 1, one each.
  ASSERT_EQ(first.size(), 64u + 5u);
  for (int i = 0; i < 64; ++i) EXPECT_EQ(first[i].level, -1);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(first[64 + i].level, 5 - i);
  // Each the entry of its window under the camera (vertex 500: tile 250).
  for (int i = 0; i < 5; ++i) {
    const int l = 5 - i;
    EXPECT_EQ(first[64 + i].x, 250 >> l) << "level " << l;
    EXPECT_EQ(first[64 + i].z, 250 >> l) << "level " << l;
  }
  // Fifteen more frames finish every window; then nothing.
  EXPECT_EQ(drain(s, 15).size(), 15u * 5u);
  EXPECT_TRUE(ground_tex_jobs(s).empty());
  const LodTexturing v = ground_tex_view(s);
  for (int l = 1; l <= 5; ++l) EXPECT_EQ(v.rendered[l], 0xffff);
  EXPECT_EQ(v.rendered[0], 0);
}

// After a jump the finest window fills from under the camera outward: every
// texture composed is no further from the camera than any left for later.
TEST(GroundTextures, AfterAJumpDetailGrowsOutwardFromTheCamera) {
  for (int cam : {200, 203, 0, 1022}) {
    SCOPED_TRACE(cam);
    GroundTexState s;
    ground_tex_init(s, 9, 0, false);
    ground_tex_follow(s, 40, 40);
    drain(s, 16);
    ground_tex_follow(s, cam, cam + 6);
    const GroundWindow& w = s.window[0];
    // Distance of a level-0 cell (2 vertex cells wide) from the camera's vertex cell, in vertex cells.
    auto far = [&](int x, int z) { return std::hypot(2 * x + 1 - (cam + 0.5), 2 * z + 1 - (cam + 6 + 0.5)); };
    double last = 0;
    for (int frame = 0; frame < 16; ++frame) {
      std::vector<GroundTexRef> jobs = ground_tex_jobs(s);
      auto it = std::find_if(jobs.begin(), jobs.end(), [](const GroundTexRef& r) { return r.level == 0; });
      ASSERT_NE(it, jobs.end()) << "frame " << frame;
      EXPECT_GE(far(it->x, it->z), last - 1e-9) << "frame " << frame;
      last = far(it->x, it->z);
    }
    EXPECT_EQ(w.rendered, 0xffff);
  }
}

TEST(GroundTextures, MovingWindowsKeepTheTexturesOfCellsStillInside) {
  GroundTexState s;
  ground_tex_init(s, 9, 0, false);
  ground_tex_follow(s, 200, 200);
  drain(s, 16);
  GroundWindow before = s.window[0];
  ASSERT_EQ(before.rendered, 0xffff);
  // Two vertices further in x: level 0 moves one cell, the coarser ones stay.
  ground_tex_follow(s, 202, 200);
  const GroundWindow& w = s.window[0];
  EXPECT_EQ(w.ox, before.ox + 1);
  EXPECT_EQ(w.oz, before.oz);
  for (int j = 0; j < 4; ++j)
    for (int i = 0; i < 4; ++i) {
      const int x = w.ox + i, z = w.oz + j;
      const bool rendered = (w.rendered >> ((x & 3) + 4 * (z & 3))) & 1;
      EXPECT_EQ(rendered, i < 3) << i << "," << j;
    }
  EXPECT_EQ(s.window[3].rendered, 0xffff);
  // After a full update every entry counts as new.
  s.replace_windows = true;
  ground_tex_follow(s, 202, 200);
  for (int l = 0; l <= 5; ++l) EXPECT_EQ(s.window[l].rendered, 0);
}

// A change in the middle of the field: composed on the processor the textures
// over it are stamped at once; composed on the graphics card nothing is stamped
// until the shading texture under it is refreshed.
TEST(GroundTextures, SoftwareStampsAtOnceCopyWaitsForTheShadingRefresh) {
  for (bool card : {false, true}) {
    SCOPED_TRACE(card ? "graphics card" : "processor");
    GroundTexState s;
    ground_tex_init(s, 9, 1, card);
    ground_tex_follow(s, 512, 512);
    drain(s, 16);
    s.frame_stamp = 100;
    ground_tex_mark_changed(s, {510, 510, 513, 512});
    if (!card) {
      EXPECT_EQ(ground_tex_age(s), 0);
      ++s.frame_stamp;
      EXPECT_EQ(ground_tex_age(s), 1);
    } else {
      ++s.frame_stamp;
      EXPECT_EQ(ground_tex_age(s), 0);
      EXPECT_TRUE(ground_tex_jobs(s).empty());
      EXPECT_EQ(shading_tex_pending(s), 1);  // the middle one: vertices 320..831
      EXPECT_EQ(ground_tex_refresh_shading(s), 1 + 3 * 1);
      EXPECT_EQ(shading_tex_pending(s), 0);
      EXPECT_EQ(ground_tex_refresh_shading(s), -1);
      ++s.frame_stamp;
      EXPECT_EQ(ground_tex_age(s), 1);
    }
    // Refreshing goes oldest first, one a frame; the block over the change is among them.
    std::vector<GroundTexRef> refreshed;
    for (int i = 0; i < 200; ++i) {
      std::vector<GroundTexRef> j = ground_tex_jobs(s);
      ASSERT_LE(j.size(), 1u);
      if (j.empty()) break;
      refreshed.push_back(j[0]);
      ++s.frame_stamp;
    }
    EXPECT_EQ(ground_tex_age(s), 0);
    EXPECT_NE(std::find(refreshed.begin(), refreshed.end(), GroundTexRef{-1, 3, 3}), refreshed.end());
    // The processor stamps the textures over the change: the four blocks meeting
    // at vertex 512 and the window textures there. The card stamps everything
    // its shading texture holds.
    if (!card) {
      EXPECT_LT(refreshed.size(), 30u);
    } else {
      EXPECT_GT(refreshed.size(), 30u);
    }
  }
}

TEST(GroundTextures, StaleWindowsWinTiesAndOlderStampsGoFirst) {
  GroundTexState s;
  ground_tex_init(s, 9, 1, false);
  ground_tex_follow(s, 512, 512);
  drain(s, 16);
  s.frame_stamp = 50;
  // A far corner changes first, then the middle.
  ground_tex_mark_changed(s, {1000, 1000, 1001, 1001});
  ++s.frame_stamp;
  ground_tex_mark_changed(s, {512, 512, 512, 512});
  ++s.frame_stamp;
  EXPECT_EQ(ground_tex_age(s), 2);
  std::vector<GroundTexRef> j = ground_tex_jobs(s);
  ASSERT_EQ(j.size(), 1u);
  EXPECT_EQ(j[0], (GroundTexRef{-1, 7, 7}));
  // Then the middle: windows before the block with the same stamp.
  j = ground_tex_jobs(s);
  ASSERT_EQ(j.size(), 1u);
  EXPECT_GE(j[0].level, 1);
}

TEST(GroundTextures, ShadingRefreshIsRoundRobin) {
  GroundTexState s;
  ground_tex_init(s, 10, 1, true);
  shading_tex_mark(s, {0, 0, 2048, 2048});
  EXPECT_EQ(shading_tex_pending(s), 36);
  std::vector<int> order;
  for (int i; (i = shading_tex_next_dirty(s)) >= 0;) order.push_back(i);
  ASSERT_EQ(order.size(), 36u);
  for (int i = 0; i < 36; ++i) EXPECT_EQ(order[i], i);
  // The cursor goes on from where it stopped.
  shading_tex_mark(s, {0, 0, 10, 10});
  shading_tex_mark(s, {2000, 2000, 2040, 2040});
  EXPECT_EQ(shading_tex_next_dirty(s), 0);
  EXPECT_EQ(shading_tex_next_dirty(s), 35);
  // A change on the shared margin dirties both neighbours.
  shading_tex_mark(s, {400, 10, 400, 10});
  EXPECT_EQ(shading_tex_pending(s), 2);
}

// ---- composition

ImageChain flat_image(int side, uint8_t r, uint8_t g, uint8_t b) {
  ImageChain img = chain_alloc(side, side, 4);
  for (int i = 0; i < side * side; ++i) {
    uint8_t* p = img.level(0) + 4 * i;
    p[0] = r, p[1] = g, p[2] = b, p[3] = 255;
  }
  chain_build(img, 0);
  return img;
}

struct Ground {
  int q = 64, verts = 129;
  std::vector<uint8_t> tiles, shading;
  std::vector<ImageChain> images;
  std::vector<const ImageChain*> ptrs;
  ComposeSource src() {
    ptrs.clear();
    for (const ImageChain& i : images) ptrs.push_back(&i);
    ComposeSource s;
    s.tilemap = tiles.data();
    s.tiles_per_side = q;
    s.shading = shading.data();
    s.verts = verts;
    s.tile_images = ptrs.data();
    s.tile_count = static_cast<int>(ptrs.size());
    return s;
  }
};

Ground checker_ground(uint8_t shade) {
  Ground g;
  g.tiles.resize(64 * 64);
  for (int z = 0; z < 64; ++z)
    for (int x = 0; x < 64; ++x) g.tiles[z * 64 + x] = static_cast<uint8_t>((x + z) % 2);
  g.shading.assign(129 * 129 * 3, shade);
  g.images.push_back(flat_image(16, 200, 100, 50));
  g.images.push_back(flat_image(16, 20, 40, 80));
  return g;
}

const uint8_t* texel(const ImageChain& c, int x, int y) {
  return c.level(0) + (static_cast<size_t>(y) * c.width + x) * 3;
}

TEST(GroundCompose, TilesTakeTheirTexelsAndTheShadingScalesThem) {
  struct Case {
    uint8_t shade;
    uint8_t r, g, b;  // of the first type's colour (200, 100, 50)
  };
  for (const Case& c : {Case{128, 200, 100, 50}, Case{64, 100, 50, 25}, Case{255, 255, 199, 99}}) {
    SCOPED_TRACE(int(c.shade));
    Ground g = checker_ground(c.shade);
    ImageChain out;
    // A level-2 window texture (4 x 4 tiles) of 32 texels: 8 per tile.
    compose_ground(g.src(), 8, 4, 4, 32, false, &out);
    ASSERT_EQ(out.width, 32);
    // Tile (8, 4) is type 0; tile (9, 4) type 1.
    EXPECT_EQ(texel(out, 3, 3)[0], c.r);
    EXPECT_EQ(texel(out, 3, 3)[1], c.g);
    EXPECT_EQ(texel(out, 3, 3)[2], c.b);
    EXPECT_EQ(texel(out, 8, 0)[0], std::min(255, 20 * c.shade / 128));
    EXPECT_EQ(texel(out, 7, 7)[2], c.b);
    EXPECT_EQ(texel(out, 8, 8)[2], c.b);  // tile (9, 5): type 0 again
  }
}

// A block texture of fewer texels than tiles: each texel takes the tile under its centre.
TEST(GroundCompose, FewerTexelsThanTilesTakeTheTileUnderTheirCentre) {
  Ground g = checker_ground(128);
  for (int z = 0; z < 64; ++z)
    for (int x = 0; x < 64; ++x) g.tiles[z * 64 + x] = x >= 31 ? 1 : 0;
  ImageChain out;
  compose_ground(g.src(), 0, 0, 64, 32, true, &out);
  // Texel 15 covers tiles 30..31, its centre on tile 31.
  EXPECT_EQ(texel(out, 14, 5)[0], 200);
  EXPECT_EQ(texel(out, 15, 5)[0], 20);
  // Mipmaps are 2 x 2 box averages.
  EXPECT_EQ(out.level(1)[(2 * 16 + 7) * 3], (200 + 20) / 2);
}

TEST(GroundCompose, OnlyTheInnerPartOfAPictureIsSampled) {
  Ground g = checker_ground(128);
  // A 16-pixel picture whose outer ring of pixels is red: 1/16 on each side.
  ImageChain img = flat_image(16, 0, 255, 0);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x)
      if (x == 0 || y == 0 || x == 15 || y == 15) {
        uint8_t* p = img.level(0) + 4 * (y * 16 + x);
        p[0] = 255, p[1] = 0;
      }
  g.images[0] = img;
  ImageChain out;
  compose_ground(g.src(), 0, 0, 2, 64, false, &out);  // 32 texels per tile: level 0 is used
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) ASSERT_EQ(texel(out, x, y)[0], 0) << x << "," << y;
}

TEST(GroundCompose, PictureLevelHalvesWhileTheTileIsSmallerThanHalf) {
  ImageChain img = flat_image(64, 1, 2, 3);
  EXPECT_EQ(compose_tile_level(img, 32), 0);
  EXPECT_EQ(compose_tile_level(img, 31), 1);
  EXPECT_EQ(compose_tile_level(img, 4), 3);
  EXPECT_EQ(compose_tile_level(img, 0.5), 6);
}

TEST(GroundCompose, ShadingIsInterpolatedBetweenVertices) {
  Ground g = checker_ground(128);
  for (int z = 0; z < 64; ++z)
    for (int x = 0; x < 64; ++x) g.tiles[z * 64 + x] = 0;
  g.images[0] = flat_image(16, 128, 128, 128);
  // Shading grows along x: 64 at column 0, 128 at column 1.
  for (int r = 0; r < 129; ++r)
    for (int c = 0; c < 129; ++c) std::fill_n(&g.shading[(r * 129 + c) * 3], 3, c == 0 ? 64 : 128);
  ImageChain out;
  compose_ground(g.src(), 0, 0, 1, 64, false, &out);  // one tile, 32 texels per vertex step
  // Texel 15's centre lies at 15.5/32 of the way: shade 64 + 64 * 0.484.
  EXPECT_NEAR(texel(out, 15, 0)[0], 128 * (64 + 64 * 15.5 / 32) / 128, 1);
  EXPECT_EQ(texel(out, 0, 9)[0], 128 * (64 + 64 * 1 / 64) / 128);
  EXPECT_EQ(texel(out, 40, 9)[0], 128);
  // A type with no picture draws nothing: its tiles stay black.
  g.images.clear();
  compose_ground(g.src(), 0, 0, 1, 16, false, &out);
  EXPECT_EQ(texel(out, 5, 5)[0], 0);
}

TEST(GroundCompose, PlaceholdersDimWithTheLevel) {
  const int expected[6] = {255, 212, 170, 127, 85, 42};
  for (int l = 0; l < 6; ++l) EXPECT_EQ(ground_placeholder_brightness(l), expected[l]);
  ImageChain p;
  ground_placeholder(64, 64 >> 2, ground_placeholder_brightness(2), &p);
  EXPECT_EQ(texel(p, 0, 0)[0], 170);
  EXPECT_EQ(texel(p, 16, 0)[0], 0);
  EXPECT_EQ(texel(p, 16, 16)[1], 170);
}

TEST(GroundCompose, LargeDecalsAreCutIntoPiecesOnlyWithTheWorkaround) {
  EXPECT_EQ(ground_decal_pieces(600, true), 4);  // 300 is still above 256
  EXPECT_EQ(ground_decal_pieces(600, false), 1);
  EXPECT_EQ(ground_decal_pieces(256, true), 1);
  EXPECT_EQ(ground_decal_pieces(257, true), 2);
  EXPECT_EQ(ground_decal_pieces(1e9f, true), 65536);
}

}  // namespace
}  // namespace rv
