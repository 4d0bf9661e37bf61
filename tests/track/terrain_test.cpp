#include "track/terrain.h"

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "files/files.h"
#include "support/gzip.h"
#include "support/messages.h"
#include "support/temp_dir.h"
#include "track/terrain_codec.h"
#include "track/tileinfo.h"

namespace rv {
namespace {

// k = 6: the smallest field, 129 x 129 vertices.
constexpr int kK = 6;
constexpr int kR = 2 * (1 << kK) + 1;
constexpr int kQ = 1 << kK;

// A PNG that claims width x height and holds no picture data at all.
std::string png_header_only(uint32_t width, uint32_t height) {
  std::string ihdr = "IHDR";
  for (uint32_t v : {width, height})
    for (int shift : {24, 16, 8, 0}) ihdr.push_back(static_cast<char>((v >> shift) & 0xff));
  ihdr += std::string("\x10\x00\x00\x00\x00", 5);  // 16-bit grey, no interlace
  const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(ihdr.data()), static_cast<uInt>(ihdr.size()));
  std::string png("\x89PNG\r\n\x1a\n\x00\x00\x00\x0d", 12);
  png += ihdr;
  for (int shift : {24, 16, 8, 0}) png.push_back(static_cast<char>((crc >> shift) & 0xff));
  return png + std::string("\x00\x00\x00\x00IEND\xae\x42\x60\x82", 12);
}

// Loads run against captured messages and three ground types.
class TerrainFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    terrain_module_reset();
    messages_reset();
  }
  void TearDown() override {
    terrain_module_reset();
    ground_types_clear();
    messages_reset();
  }

  static std::string raw_hf(const std::string& header, const std::vector<uint16_t>& samples) {
    std::string s = header + ":";
    for (uint16_t v : samples) {
      s.push_back(static_cast<char>(v & 0xff));
      s.push_back(static_cast<char>(v >> 8));
    }
    return s;
  }
  static std::string flat_ppm(int side, uint8_t v) {
    std::vector<uint8_t> px(static_cast<size_t>(side) * side * 3, v);
    return ppm_encode(side, side, px.data());
  }
  // A complete track with raw samples i*7 mod 65536.
  void write_track(const std::string& header = "6 2.0 -10 90 ") {
    std::vector<uint16_t> s(kR * kR);
    for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<uint16_t>(i * 7);
    dir.write("terrain.hf", raw_hf(header, s));
    dir.write("shading.ppm", flat_ppm(kR, 255));
    dir.write("tilemap", std::string(kQ * kQ, '\1'));
    dir.write("tileinfo", "addtile\naddtile\naddtile\n");  // three ground types
  }
  int load() { return terrain_load(t, dir.path()); }

  test::TempDir dir;
  Terrain t;
};

TEST_F(TerrainFiles, RefusesBadHeadersWithBothMessages) {
  const char* headers[] = {
      "6 2.0 0",       // three numbers
      "5 2.0 0 10 ",   // k below 6
      "12 2.0 0 10 ",  // k above 11
      "99999999999 2 0 1 ",
      "6 0 0 10 ",    // spacing zero
      "6 -2 0 10 ",   // negative spacing
      "6 nan 0 10 ",  // spacing not finite
      "6 inf 0 10 ",
      "6 2.0 10 0 ",  // max below min
      "6 2.0 nan 10 ",
      "11 1e38 0 10 ",  // field size overflows
  };
  for (const char* h : headers) {
    SCOPED_TRACE(h);
    messages_reset();
    write_track(h);
    EXPECT_EQ(load(), 0);
    EXPECT_EQ(test::messages_shown(),
              (std::vector<std::string>{"Bad height field parameters", "Error reading heights"}));
    EXPECT_FALSE(t.loaded());
    EXPECT_TRUE(t.heights.empty());
  }
}

TEST_F(TerrainFiles, GroundsThatCannotBeRacedOnAreRefusedNamingTheFile) {
  struct Case {
    const char* header;
    const char* why;  // null: raced on
  } cases[] = {
      {"6 1e-30 0 10 ", "grid spacing 1e-30 ft (0.0625 to 64 allowed)"},
      {"6 0.01 0 10 ", "grid spacing 0.01 ft (0.0625 to 64 allowed)"},
      {"6 100 0 10 ", "grid spacing 100 ft (0.0625 to 64 allowed)"},
      {"6 2.0 0 3e38 ", "heights 0 to 3e+38 ft (within 65536 allowed)"},
      {"6 2.0 -1e6 0 ", "heights -1e+06 to 0 ft (within 65536 allowed)"},
      {"6 0.0625 -65536 65536 ", nullptr},
      {"6 64 0 1 ", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.header);
    messages_reset();
    write_track(c.header);
    EXPECT_EQ(load(), c.why ? 0 : 1);
    if (c.why) {
      EXPECT_EQ(test::messages_shown(),
                std::vector<std::string>{"'" + dir.path() + "/terrain.hf' can't be raced on: " + c.why});
      EXPECT_TRUE(t.heights.empty());
    }
  }
}

TEST_F(TerrainFiles, RawSamplesLoadWithShadingShadowsAndTiles) {
  write_track();
  std::string tiles(kQ * kQ - 5, '\1');  // short: the rest is tile 0
  tiles[0] = '\xc8';                     // 200: clamped to the last ground type
  dir.write("tilemap", tiles);
  ASSERT_EQ(load(), 1) << (test::messages_shown().empty() ? "" : test::messages_shown()[0]);
  EXPECT_EQ(t.verts, kR);
  EXPECT_FLOAT_EQ(t.world_size, 2.0f * (kR - 1));
  for (size_t i : {size_t{0}, size_t{1}, size_t{5000}, size_t{kR * kR - 1}}) {
    float want = static_cast<float>(-10.0 + static_cast<uint16_t>(i * 7) * 100.0 / 65535.0);
    EXPECT_FLOAT_EQ(t.heights[i], want);
  }
  EXPECT_EQ(t.loaded_heights, t.heights);
  EXPECT_EQ(t.shading[0], 127);  // 255 halved
  EXPECT_EQ(t.sunlight[123], 255);
  EXPECT_EQ(t.tilemap[0], 2);
  EXPECT_EQ(t.tilemap[1], 1);
  EXPECT_EQ(t.tilemap[kQ * kQ - 1], 0);
  EXPECT_EQ(terrain_tile_at(t, 0.5f, 0.5f), 2);
  EXPECT_EQ(terrain_tile_at(t, 1e9f, 1e9f), 0);  // clamped to the last tile
}

TEST_F(TerrainFiles, ShortRawSamplesFail) {
  write_track();
  std::string hf = test::TempDir::read(dir.file("terrain.hf"));
  hf.resize(hf.size() - 1);
  dir.write("terrain.hf", hf);
  EXPECT_EQ(load(), 0);
  EXPECT_EQ(test::messages_shown(), std::vector<std::string>{"Error reading heights"});
  EXPECT_FALSE(t.loaded());
}

TEST_F(TerrainFiles, PngHeightsRepeatLastRowAndColumn) {
  write_track();
  dir.write("terrain.hf", "6 2.0 0 65535\n");
  // 100 x 90: smaller than the grid on both sides.
  std::vector<uint16_t> s(100 * 90);
  for (int y = 0; y < 90; ++y)
    for (int x = 0; x < 100; ++x) s[y * 100 + x] = static_cast<uint16_t>(y * 700 + x);
  std::string png;
  ASSERT_TRUE(png_gray16_encode(100, 90, s.data(), &png));
  dir.write("terrain.png", png);
  ASSERT_EQ(load(), 1);
  EXPECT_EQ(t.height(3, 4), 4 * 700 + 3);
  EXPECT_EQ(t.height(kR - 1, 4), 4 * 700 + 99);
  EXPECT_EQ(t.height(kR - 1, kR - 1), 89 * 700 + 99);
}

TEST_F(TerrainFiles, EightBitPngFullScaleIsExactlyMax) {
  write_track();
  dir.write("terrain.hf", "6 2.0 -3.5 17.25 ");
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  img.width = kR;
  img.height = kR;
  img.format = PNG_FORMAT_GRAY;
  std::vector<uint8_t> px(kR * kR, 255);
  px[0] = 0;
  png_alloc_size_t size = 0;
  ASSERT_TRUE(png_image_write_to_memory(&img, nullptr, &size, 0, px.data(), 0, nullptr));
  std::string png(size, '\0');
  ASSERT_TRUE(png_image_write_to_memory(&img, png.data(), &size, 0, px.data(), 0, nullptr));
  dir.write("terrain.png", png);
  ASSERT_EQ(load(), 1);
  EXPECT_EQ(t.height(0, 0), -3.5f);
  EXPECT_EQ(t.height(1, 0), 17.25f);
}

TEST_F(TerrainFiles, MissingOrBrokenPngGivesFlatGroundAtMin) {
  write_track();
  dir.write("terrain.hf", "6 2.0 4.5 9 ");
  ASSERT_EQ(load(), 1);
  for (float h : t.heights) ASSERT_EQ(h, 4.5f);
  dir.write("terrain.png", "\x89PNG\r\n\x1a\n garbage");
  ASSERT_EQ(load(), 1);
  EXPECT_EQ(t.height(7, 9), 4.5f);
}

TEST_F(TerrainFiles, ShadingAndShadowFailures) {
  struct Case {
    const char* name;
    std::string file, bytes;
    std::vector<std::string> messages;
  };
  std::vector<Case> cases = {
      {"x2 unchanged", "shadingx2.ppm", flat_ppm(kR, 200), {}},
      {"bad ppm", "shading.ppm", "P6\n12", {"Error reading shading"}},
      {"pgm as shading", "shading.ppm", "P5\n1 1\n255\n\x01", {"Error reading shading"}},
      {"wrong size", "shading.ppm", flat_ppm(5, 1), {"Bad shading dimensions (5x5)"}},
      {"bad shadows", "shadows.pgm", "P5\n", {"Error reading shadows"}},
      {"shadow size only logged", "shadows.pgm", "P5\n1 1\n255\n\x01", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(dir.path());
    messages_reset();
    write_track();
    dir.write(c.file, c.bytes);
    int ok = load();
    EXPECT_EQ(test::messages_shown(), c.messages);
    if (std::string(c.name) == "x2 unchanged") {
      ASSERT_EQ(ok, 1);
      EXPECT_EQ(t.shading[17], 200);
    } else {
      EXPECT_EQ(ok, 0);
      EXPECT_FALSE(t.loaded());
    }
  }
}

TEST_F(TerrainFiles, MissingFilesAndNoGroundTypesFail) {
  write_track();
  std::filesystem::remove(dir.file("shading.ppm"));
  EXPECT_EQ(load(), 0);
  EXPECT_EQ(test::messages_shown(), std::vector<std::string>{"Can't open '" + dir.file("shading.ppm") + "'"});

  write_track();
  std::filesystem::remove(dir.file("tilemap"));
  messages_reset();
  EXPECT_EQ(load(), 0);
  EXPECT_EQ(test::messages_shown(), std::vector<std::string>{"Can't open '" + dir.file("tilemap") + "'"});

  write_track();
  dir.write("tileinfo", "# no ground types\n");  // nothing to clamp tiles to
  messages_reset();
  EXPECT_EQ(load(), 0);
  EXPECT_NE(test::messages_shown().back().find("No ground types"), std::string::npos);
  EXPECT_FALSE(t.loaded());
}

// ---- queries on fields built in memory ----

float bumpy(float x, float z) {
  return 3 * std::sin(x * 0.37f) + 2 * std::cos(z * 0.23f + 0.5f) + 0.01f * x * z;
}

class TerrainField : public ::testing::Test {
 protected:
  void SetUp() override {
    terrain_module_reset();
    ASSERT_EQ(terrain_create(t, kK, 1.5f, bumpy), 1);
  }
  void TearDown() override { terrain_module_reset(); }
  Terrain t;
};

TEST_F(TerrainField, HeightsExactAtVertices) {
  std::mt19937 rng(1);
  for (int i = 0; i < 2000; ++i) {
    int c = rng() % kR, r = rng() % kR;
    ASSERT_EQ(terrain_height_at(t, c * t.spacing, r * t.spacing), t.height(c, r)) << c << "," << r;
  }
}

TEST_F(TerrainField, HeightContinuousAcrossDiagonalsAndEdges) {
  std::mt19937 rng(2);
  std::uniform_real_distribution<float> f(0.02f, 0.98f);
  const float s = t.spacing, eps = 1e-3f;
  // With slopes of a few units per foot a 1e-3 step may move the height by ~1e-2.
  const float tol = 2e-2f;
  int even = 0, odd = 0;
  for (int i = 0; i < 4000; ++i) {
    int c = 1 + rng() % (kR - 3), r = 1 + rng() % (kR - 3);
    float a = f(rng);
    // A point on the cell's diagonal and the heights of its ends.
    bool ev = ((c + r) & 1) == 0;
    (ev ? even : odd)++;
    float dx = ev ? a : 1 - a, dz = a;
    float h0 = ev ? t.height(c, r) : t.height(c + 1, r),
          h1 = ev ? t.height(c + 1, r + 1) : t.height(c, r + 1);
    float want = h0 + a * (h1 - h0);
    float x = (c + dx) * s, z = (r + dz) * s;
    // The diagonal's normal direction in the plane is (1, -1) for even cells, (1, 1) for odd.
    float px = eps, pz = ev ? -eps : eps;
    EXPECT_NEAR(terrain_height_at(t, x + px, z + pz), want, tol);
    EXPECT_NEAR(terrain_height_at(t, x - px, z - pz), want, tol);
    EXPECT_NEAR(terrain_height_at(t, x, z), want, 1e-4f);
    // The cell's left edge from both neighbouring cells.
    float e = t.height(c, r) + a * (t.height(c, r + 1) - t.height(c, r));
    EXPECT_NEAR(terrain_height_at(t, c * s - eps, (r + a) * s), e, tol);
    EXPECT_NEAR(terrain_height_at(t, c * s + eps, (r + a) * s), e, tol);
    EXPECT_NEAR(terrain_height_at(t, c * s, (r + a) * s), e, 1e-4f);
  }
  EXPECT_GT(even, 1000);
  EXPECT_GT(odd, 1000);
}

TEST_F(TerrainField, OutsideTheFieldContinuesTheEdges) {
  const float w = t.world_size;
  EXPECT_EQ(terrain_height_at(t, -50, -50), t.height(0, 0));
  EXPECT_EQ(terrain_height_at(t, w + 1e30f, -1e30f), t.height(kR - 1, 0));
  EXPECT_EQ(terrain_height_at(t, 1e30f, 1e30f), t.height(kR - 1, kR - 1));
  for (float z : {3.0f, 40.3f, 100.9f}) {
    EXPECT_NEAR(terrain_height_at(t, -7.5f, z), terrain_height_at(t, 0, z), 1e-5f);
    EXPECT_NEAR(terrain_height_at(t, w + 20, z), terrain_height_at(t, w, z), 1e-5f);
  }
  EXPECT_TRUE(std::isfinite(terrain_height_at(t, NAN, 3)));
  Vec3 n = normalized(terrain_face_normal_at(t, -30, 40));
  EXPECT_GT(n.y, 0.1f);  // a real surface normal, not a degenerate triangle's zero
}

TEST(TerrainNormals, TiltedPlane) {
  terrain_module_reset();
  Terrain t;
  const float a = 0.3f, b = -0.7f;
  ASSERT_EQ(terrain_create(t, kK, 2.0f, [&](float x, float z) { return a * x + b * z + 5; }), 1);
  Vec3 want = normalized(Vec3{-a, 1, -b});
  for (auto [c, r] : {std::pair{0, 0}, {1, 0}, {5, 6}, {5, 7}, {kR - 1, kR - 1}, {kR - 1, 3}, {64, 0}}) {
    Vec3 n = terrain_vertex_normal(t, c, r);
    EXPECT_NEAR(n.x, want.x, 1e-4f) << c << "," << r;
    EXPECT_NEAR(n.y, want.y, 1e-4f);
    EXPECT_NEAR(n.z, want.z, 1e-4f);
  }
  // Outside the field the surface continues the edge: level across it, sloped along it.
  Vec3 beyond_x = normalized(Vec3{0, 1, -b});
  Vec3 beyond_corner{0, 1, 0};
  struct Probe {
    float x, z;
    Vec3 want;
  };
  for (Probe p : {Probe{3.3f, 7.1f, want},
                  {4.9f, 4.1f, want},
                  {-40.0f, 100.0f, beyond_x},
                  {300.0f, -3.0f, beyond_corner}}) {
    Vec3 n = normalized(terrain_face_normal_at(t, p.x, p.z));
    EXPECT_NEAR(n.x, p.want.x, 1e-4f) << p.x << "," << p.z;
    EXPECT_NEAR(n.y, p.want.y, 1e-4f);
    EXPECT_NEAR(n.z, p.want.z, 1e-4f);
  }
  // Lit by the default sun: t = L.n, colour (t + 0.5) * 0.5 * 255.
  float lit = dot(terrain_default_light().sun_vector, want);
  VertexShade s = terrain_vertex_shade(t, 9, 9);
  EXPECT_EQ(s.rgb[0], static_cast<int>((lit + 0.5f) * 0.5f * 255.0f));
  EXPECT_EQ(t.shading[(9 * kR + 9) * 3 + 1], s.rgb[1]);
}

TEST_F(TerrainField, LazyNormalsAndShadingMatchAFreshFieldAfterEdits) {
  ASSERT_EQ(terrain_create(t, kK, 1.5f, bumpy, {0, true}), 1);
  for (int r = 0; r < kR; ++r)
    for (int c = 0; c < kR; ++c) terrain_vertex_normal(t, c, r);  // fill the cache
  std::mt19937 rng(3);
  std::vector<std::pair<int, int>> edits = {{0, 0}, {kR - 1, kR - 1}, {0, kR - 1}, {kR - 1, 5}};
  for (int i = 0; i < 60; ++i) edits.push_back({static_cast<int>(rng() % kR), static_cast<int>(rng() % kR)});
  for (auto [c, r] : edits) terrain_set_height(t, c, r, t.height(c, r) + (rng() % 100) * 0.1f - 5);
  terrain_reshade_dirty(t);

  Terrain fresh;
  const Terrain* src = &t;
  terrain_create(fresh, kK, 1.5f,
                 [src](float x, float z) {
                   return src->height(static_cast<int>(std::lround(x / 1.5f)),
                                      static_cast<int>(std::lround(z / 1.5f)));
                 },
                 {0, true});
  ASSERT_EQ(fresh.heights, t.heights);
  for (int r = 0; r < kR; ++r) {
    for (int c = 0; c < kR; ++c) {
      Vec3 a = terrain_vertex_normal(t, c, r), b = terrain_vertex_normal(fresh, c, r);
      ASSERT_TRUE(a.x == b.x && a.y == b.y && a.z == b.z) << c << "," << r;
    }
  }
  EXPECT_EQ(t.shading, fresh.shading);
  EXPECT_EQ(t.normal_map, fresh.normal_map);
}

TEST_F(TerrainField, SetHeightWidensRangeAndHonoursTheLock) {
  const float top = t.max_height;
  t.edit_locked = true;
  terrain_set_height(t, 3, 3, top + 10);
  EXPECT_EQ(t.modified, 0);
  EXPECT_EQ(t.max_height, top);
  EXPECT_NE(t.height(3, 3), top + 10);
  t.edit_locked = false;
  for (auto [c, r] : {std::pair{-1, 0}, {0, kR}, {kR, 0}}) terrain_set_height(t, c, r, top + 10);
  terrain_set_height(t, 3, 3, NAN);
  EXPECT_EQ(t.modified, 0);
  terrain_set_height(t, 3, 3, top + 10);
  EXPECT_EQ(t.modified, 7);
  EXPECT_EQ(t.max_height, top + 10);
  EXPECT_EQ(t.height(3, 3), top + 10);
  EXPECT_NE(t.loaded_heights[3 * kR + 3], top + 10);
  terrain_set_height(t, 4, 3, -1000);
  EXPECT_EQ(t.min_height, -1000);
  terrain_unload(t);
  EXPECT_FALSE(t.edit_locked);
  EXPECT_FALSE(t.loaded());
}

TEST_F(TerrainField, ChangedAreasAreClampedMergedAndNeverLost) {
  terrain_mark_changed(t, -5, -5, 2, 3);          // clamped to the grid
  terrain_mark_changed(t, 3, 0, 6, 2);            // edge to edge with the first: merged
  terrain_mark_changed(t, kR + 1, 0, kR + 9, 5);  // wholly outside: nothing
  std::vector<TerrainRect> got = terrain_take_changed(t);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].col0, 0);
  EXPECT_EQ(got[0].row0, 0);
  EXPECT_EQ(got[0].col1, 6);
  EXPECT_EQ(got[0].row1, 3);
  EXPECT_TRUE(terrain_take_changed(t).empty());

  // Far more separate areas than are kept: every one still lies in some area.
  std::vector<TerrainRect> marked;
  for (int i = 0; i < 300; ++i) {
    const int c = (i * 37) % (kR - 3), r = (i * 53) % (kR - 3);
    terrain_mark_changed(t, c, r, c + 1, r + 1);
    marked.push_back({c, r, c + 1, r + 1});
  }
  got = terrain_take_changed(t);
  EXPECT_LE(got.size(), kTerrainChangedRectsMax);
  for (const TerrainRect& m : marked) {
    bool covered = false;
    for (const TerrainRect& g : got)
      covered |= g.col0 <= m.col0 && g.row0 <= m.row0 && g.col1 >= m.col1 && g.row1 >= m.row1;
    EXPECT_TRUE(covered) << m.col0 << "," << m.row0;
  }
}

TEST_F(TerrainFiles, SaveThenLoadRoundTrip) {
  ASSERT_EQ(terrain_create(t, kK, 1.5f, bumpy), 1);
  terrain_set_height(t, 10, 10, 55.5f);
  for (size_t i = 0; i < t.tilemap.size(); ++i) t.tilemap[i] = static_cast<uint8_t>(i % 3);
  t.shading[0] = 200;  // saves as 255 in shading.ppm, unchanged in shadingx2.ppm
  const std::vector<float> heights = t.heights;
  ASSERT_EQ(terrain_save(t, dir.path()), 1);
  dir.write("tileinfo", "addtile\naddtile\naddtile\n");               // three ground types
  const std::vector<uint8_t> shading = t.shading, tiles = t.tilemap;  // reshaded by the save
  const float quantum = (t.max_height - t.min_height) / 65535;

  ASSERT_EQ(load(), 1);
  for (size_t i = 0; i < heights.size(); ++i) ASSERT_NEAR(t.heights[i], heights[i], quantum) << i;
  EXPECT_EQ(t.shading, shading);
  EXPECT_EQ(t.tilemap, tiles);

  // Without the doubled file the plain one halves: 200 -> 255 -> 127.
  std::filesystem::remove(dir.file("shadingx2.ppm"));
  ASSERT_EQ(load(), 1);
  EXPECT_EQ(t.shading[0], 127);
  EXPECT_EQ(t.shading[1], std::min(2 * shading[1], 255) >> 1);
}

TEST_F(TerrainFiles, FailedSaveLeavesTheTrackLoadable) {
  write_track();
  ASSERT_EQ(load(), 1);
  const std::vector<float> before = t.heights;
  terrain_set_height(t, 5, 5, 1000);
  // The heights picture cannot be written: a folder holds its name.
  std::filesystem::create_directories(dir.file("terrain.png.new"));
  EXPECT_EQ(terrain_save(t, dir.path()), 0);
  EXPECT_EQ(test::messages_shown(), std::vector<std::string>{"Can't open 'terrain.png'"});
  ASSERT_EQ(load(), 1);
  EXPECT_EQ(t.heights, before);
}

// Headers of hostile files ask for gigabytes; they are refused on what the
// file holds and what the field needs, before anything is allocated.
TEST_F(TerrainFiles, HostileHeadersAreRefusedBeforeAllocating) {
  struct Case {
    const char* name;
    std::string file, bytes;
    std::vector<std::string> messages;
  };
  const std::string field_sized_text =
      "P3\n" + std::to_string(kR) + " " + std::to_string(kR) + "\n255\n1 2 3";
  std::vector<Case> cases = {
      {"shading 65536 x 65536 in 19 bytes",
       "shadingx2.ppm",
       "P6\n65536 65536\n255\n",
       {"Bad shading dimensions (65536x65536)"}},
      {"shadows 65536 x 65536 in 19 bytes", "shadows.pgm", "P5\n65536 65536\n255\n", {}},
      {"text shading asking for gigabytes",
       "shadingx2.ppm",
       "P3\n65535 65535\n65535\n1 2 3 4 5 6 7\n",
       {"Bad shading dimensions (65535x65535)"}},
      {"text shading of the field's size, no samples",
       "shadingx2.ppm",
       field_sized_text,
       {"Error reading shading"}},
      {"binary shading of the field's size, short",
       "shadingx2.ppm",
       flat_ppm(kR, 9).substr(0, 500),
       {"Error reading shading"}},
      // k = 11 with no samples: the field's pictures are 129 wide, so nothing
      // of the 4097 x 4097 grid is made.
      {"largest field, no samples", "terrain.hf", "11 1.5 0 10\n:", {"Bad shading dimensions (129x129)"}},
      {"largest field as a picture", "terrain.hf", "11 1.5 0 10\n", {"Bad shading dimensions (129x129)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(dir.path());
    messages_reset();
    write_track();
    dir.write(c.file, c.bytes);
    EXPECT_EQ(load(), 0);
    EXPECT_EQ(test::messages_shown(), c.messages);
    EXPECT_FALSE(t.loaded());
    EXPECT_TRUE(t.heights.empty());
  }
}

TEST_F(TerrainFiles, HeightPicturesAreReadNoFurtherThanTheField) {
  write_track();
  dir.write("terrain.hf", "6 2.0 3 9\n");
  // 16384 x 16384 claimed in 69 bytes: unreadable, so flat at min.
  dir.write("terrain.png", png_header_only(16384, 16384));
  ASSERT_EQ(load(), 1);
  for (float h : t.heights) ASSERT_EQ(h, 3.0f);

  // A picture far wider and taller than the field is cropped, its rows below
  // the field never decoded.
  const int big = 2000;
  std::vector<uint16_t> s(static_cast<size_t>(big) * big, 65535);
  s[0] = 0;
  std::string png;
  ASSERT_TRUE(png_gray16_encode(big, big, s.data(), &png));
  dir.write("terrain.png", png);
  ASSERT_EQ(load(), 1);
  EXPECT_EQ(t.height(0, 0), 3.0f);
  EXPECT_EQ(t.height(kR - 1, kR - 1), 9.0f);

  // A ".gz" picture that inflates to far more than a picture of the field can
  // hold is read only that far, and the ground is flat.
  std::filesystem::remove(dir.file("terrain.png"));
  dir.write("terrain.png.gz", test::gzip(png, 4 << 20));
  ASSERT_EQ(load(), 1);
  EXPECT_EQ(t.height(kR - 1, kR - 1), 3.0f);
}

TEST_F(TerrainFiles, RawSamplesIgnoreWhatFollowsThem) {
  // The exact samples of a ".gz" that goes on for 8 MiB more: only they are
  // inflated, and the field loads.
  std::vector<uint16_t> s(kR * kR, 65535);
  write_track();
  std::filesystem::remove(dir.file("terrain.hf"));
  dir.write("terrain.hf.gz", test::gzip(raw_hf("6 2 0 5 ", s), 8 << 20));
  ASSERT_EQ(load(), 1);
  EXPECT_EQ(t.height(7, 7), 5.0f);
}

TEST_F(TerrainFiles, SamplesOfTheWidestRangeStayInsideIt) {
  // The widest range a ground may have, ending on a value its float steps
  // do not hit exactly.
  write_track("6 2 -65536 10.1 ");
  std::vector<uint16_t> s(kR * kR);
  for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<uint16_t>(65535 - i % 3);
  dir.write("terrain.hf", raw_hf("6 2 -65536 10.1 ", s));
  ASSERT_EQ(load(), 1);
  for (float h : t.heights) {
    ASSERT_LE(h, t.max_height);
    ASSERT_GE(h, t.min_height);
  }
  EXPECT_EQ(t.height(0, 0), 10.1f);
}

TEST_F(TerrainFiles, HeadersSurviveTheirWriter) {
  // A spacing or height range finer than six decimals would be written
  // rounded, or as zero and flattened, at the next load.
  ASSERT_EQ(terrain_create(t, kK, 0.0700001f, [](float x, float) { return x * 1e-4f; }), 1);
  const float max = t.max_height;
  ASSERT_EQ(terrain_save(t, dir.path()), 1);
  dir.write("tileinfo", "addtile\n");
  ASSERT_EQ(load(), 1);
  EXPECT_EQ(t.spacing, 0.0700001f);
  EXPECT_EQ(t.max_height, max);
  EXPECT_NEAR(t.height(kR - 1, 0), max, max / 65535);

  for (HfHeader h :
       {HfHeader{6, 1.5f, 0, 100}, HfHeader{7, 3e-7f, -1e-8f, 2e-8f}, HfHeader{11, 1e30f, -1e17f, 10}}) {
    HfHeader back;
    size_t end;
    const std::string text = hf_header_format(h);
    ASSERT_TRUE(hf_header_parse(text, &back, &end)) << text;
    EXPECT_EQ(back.spacing, h.spacing) << text;
    EXPECT_EQ(back.min_height, h.min_height) << text;
    EXPECT_EQ(back.max_height, h.max_height) << text;
  }
  EXPECT_EQ(hf_header_format(HfHeader{9, 1.5f, 0, 100}), "9 1.500000 0.000000 100.000000\n");
}

TEST_F(TerrainFiles, ASaveCutOffAnywhereLeavesTheOldPairOrTheNew) {
  ASSERT_EQ(terrain_create(t, kK, 1.5f, bumpy), 1);
  ASSERT_EQ(terrain_save(t, dir.path()), 1);
  const std::string old_header = test::TempDir::read(dir.file("terrain.hf"));
  const std::string old_png = test::TempDir::read(dir.file("terrain.png"));
  EXPECT_NE(old_header.find("\npng "), std::string::npos) << old_header;
  const std::vector<float> old_heights = t.heights;
  terrain_set_height(t, 3, 3, 500);
  ASSERT_EQ(terrain_save(t, dir.path()), 1);
  EXPECT_FALSE(std::filesystem::exists(dir.file("terrain.png.new")));
  const std::string new_header = test::TempDir::read(dir.file("terrain.hf"));
  const std::string new_png = test::TempDir::read(dir.file("terrain.png"));
  dir.write("tileinfo", "addtile\n");
  struct Case {
    const char* when;
    const std::string &header, &png, &waiting;  // waiting empty: none
    bool new_pair;
  } cases[] = {
      {"killed while the new picture was written", old_header, old_png, "", false},
      {"killed after the new picture was written", old_header, old_png, new_png, false},
      {"killed after the header was replaced", new_header, old_png, new_png, true},
      {"finished", new_header, new_png, "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.when);
    messages_reset();
    dir.write("terrain.hf", c.header);
    dir.write("terrain.png", c.png);
    std::filesystem::remove(dir.file("terrain.png.new"));
    if (!c.waiting.empty()) dir.write("terrain.png.new", c.waiting);
    ASSERT_EQ(load(), 1) << (test::messages_shown().empty() ? "" : test::messages_shown()[0]);
    EXPECT_NEAR(t.height(3, 3), c.new_pair ? 500 : old_heights[3 * kR + 3], 0.01);
    // The load settled the files: the pair in place, nothing waiting.
    EXPECT_EQ(test::TempDir::read(dir.file("terrain.png")), c.new_pair ? new_png : old_png);
    EXPECT_FALSE(std::filesystem::exists(dir.file("terrain.png.new")));
  }
  // Where the waiting picture cannot be put in place, it is read where it waits.
  std::filesystem::remove(dir.file("terrain.png"));
  std::filesystem::create_directories(dir.file("terrain.png/in-the-way"));
  dir.write("terrain.png.new", new_png);
  ASSERT_EQ(load(), 1);
  EXPECT_NEAR(t.height(3, 3), 500, 0.01);
  std::filesystem::remove_all(dir.file("terrain.png"));
  // A picture that is neither the one named nor waiting is refused, not read
  // against the wrong range.
  dir.write("terrain.hf", old_header);
  dir.write("terrain.png", new_png);
  messages_reset();
  EXPECT_EQ(load(), 0);
  EXPECT_EQ(test::messages_shown(), std::vector<std::string>{"'" + dir.file("terrain.png") +
                                                             "' does not match its height field header"});
  EXPECT_FALSE(t.loaded());
}

TEST_F(TerrainFiles, GameFileNamesLoadFromDataAndSaveIntoHome) {
  set_base_folders({dir.file("home"), dir.file("data")});
  std::vector<uint16_t> s(kR * kR, 1000);
  dir.write("data/tracks/x/terrain.hf", raw_hf("6 2 0 65535 ", s));
  dir.write("data/tracks/x/shading.ppm", flat_ppm(kR, 80));
  dir.write("data/tracks/x/tilemap", std::string(kQ * kQ, '\0'));
  dir.write("data/tracks/x/tileinfo", "addtile\n");
  ASSERT_EQ(terrain_load(t, "@tracks/x"), 1);
  EXPECT_EQ(t.height(4, 4), 1000);
  terrain_set_height(t, 4, 4, 2000);
  ASSERT_EQ(terrain_save(t, "@tracks/x"), 1);
  EXPECT_TRUE(std::filesystem::exists(dir.file("home/tracks/x/terrain.png")));
  ASSERT_EQ(terrain_load(t, "@tracks/x"), 1);  // the home copy comes first
  EXPECT_NEAR(t.height(4, 4), 2000, 0.02);
  set_base_folders({});
}

TEST(TerrainCodec, PnmTextFormsCommentsAndScaling) {
  PnmImage img;
  std::string error;
  ASSERT_TRUE(pnm_decode("P3 # rgb\n2 1 # size\n# max\n15\n15 0 5  1 2 3", 3, &img, &error)) << error;
  EXPECT_EQ(img.pixels, (std::vector<uint8_t>{255, 0, 85, 17, 34, 51}));
  ASSERT_TRUE(pnm_decode("P2 1 2 255 7 9", 1, &img, &error));
  EXPECT_EQ(img.pixels, (std::vector<uint8_t>{7, 9}));
  EXPECT_FALSE(pnm_decode("P6 2 2 255\n\x01\x02", 3, &img, &error));
  EXPECT_FALSE(pnm_decode("P6 x", 3, &img, &error));
  EXPECT_EQ(error, "Can't get PPM dimensions");
  EXPECT_FALSE(pnm_decode("P6 99999999999 1 255\n", 3, &img, &error));
  // Headers asking for more than the bytes hold: binary forms need every
  // sample's bytes, text forms a digit and a separator per sample.
  for (const char* hostile : {"P6\n65536 65536\n255\n", "P3\n65535 65535\n65535\n1 2 3 4 5 6 7\n",
                              "P5 3 1 65535\n\x01\x02\x03\x04\x05", "P2 3 1 255 1 2"}) {
    SCOPED_TRACE(hostile);
    EXPECT_FALSE(pnm_decode(hostile, hostile[1] == '6' || hostile[1] == '3' ? 3 : 1, &img, &error));
    EXPECT_NE(error.find("pixel data too short"), std::string::npos) << error;
  }
  PnmHeader hd;
  ASSERT_TRUE(pnm_header_parse("P6\n4 2\n65535\n", 3, &hd, &error));
  EXPECT_EQ(hd.data_pos, 13u);
  EXPECT_EQ(hd.file_bytes, 13 + 4 * 2 * 3 * 2);
}

TEST(TerrainAverageHeight, FlatGroundAndASpikeWeightedByTheDisc) {
  terrain_module_reset();
  Terrain t;
  ASSERT_EQ(terrain_create(t, kK, 2.0f, [](float, float) { return 3.0f; }), 1);
  for (auto [x, z] : {std::pair{20.0f, 20.0f}, {0.0f, 0.0f}, {-500.0f, 7.0f}, {1e30f, -1e30f}})
    EXPECT_NEAR(terrain_average_height(t, x, z, 10), 3.0f, 1e-5f) << x << "," << z;
  // A 10 ft spike on vertex (10, 10) at (20, 20): full weight inside the disc,
  // less in the band one spacing beyond, none past it.
  terrain_set_height(t, 10, 10, 13);
  const float centre = terrain_average_height(t, 20, 20, 10);
  const float in_band = terrain_average_height(t, 20 + 11, 20, 10);
  EXPECT_GT(centre, 3.0f);
  EXPECT_LT(centre, 13.0f);
  EXPECT_GT(in_band, 3.0f);
  EXPECT_LT(in_band, centre);
  EXPECT_FLOAT_EQ(terrain_average_height(t, 20 + 12.5f, 20, 10), 3.0f);
  // Radius 0 near a vertex is that vertex's height, fading towards the next.
  EXPECT_FLOAT_EQ(terrain_average_height(t, 20, 20, 0), 13.0f);
}

}  // namespace
}  // namespace rv
