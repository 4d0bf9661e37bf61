// The ground drawn by GL on Mesa's software renderer: the three composition
// methods against each other, a mesh without holes, shader terrain.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "files/files.h"
#include "files/settings.h"
#include "render/core/image_codec.h"
#include "render/gl_caps.h"
#include "render/gl_funcs.h"
#include "render/shaders.h"
#include "render/terrain_render.h"
#include "render/textures.h"
#include "support/gl_window.h"
#include "support/temp_dir.h"
#include "support/test_home.h"
#include "sys/log.h"
#include "sys/messages.h"
#include "track/terrain.h"
#include "track/tileinfo.h"

namespace rv {
namespace {

constexpr int kSide = 256;  // the window

class TerrainRenderGlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::use_test_home(home_);
    textures_reset();
    terrain_render_reset();
    detail_values().texture_compression = 0;
    detail_values().model_texture_skip = 0;
    window_ = test::gl_window_open(kSide, kSide);
    ASSERT_NE(window_, nullptr) << last_error();
    // Three ground types of plain colours, so that the methods' filtering agrees.
    const int colours[3][3] = {{170, 120, 80}, {200, 190, 170}, {60, 140, 50}};
    std::string tileinfo;
    for (int i = 0; i < 3; ++i) {
      std::vector<uint8_t> px(16 * 16 * 3);
      for (size_t p = 0; p < px.size(); ++p) px[p] = static_cast<uint8_t>(colours[i][p % 3]);
      std::string bytes;
      ASSERT_TRUE(png_encode(px.data(), 16, 16, 3, "", &bytes));
      home_.write("tex/t" + std::to_string(i) + ".png", bytes);
      tileinfo += "texture @tex/t" + std::to_string(i) + ".png\naddtile\n";
    }
    home_.write("trk/tileinfo", tileinfo);
    ASSERT_EQ(load_ground_types("@trk"), 3);
  }
  void TearDown() override {
    terrain_render_free();
    terrain_unload(t_);
    ground_types_clear();
    shaders_free();
    textures_purge(true);
    test::gl_window_close(window_);
    index_free();
    messages_reset();
    log_reset_for_tests();
  }

  // A bumpy field of 2^6 tiles with the three types in stripes and patches.
  void make_field(int method, bool shader, bool level = false) {
    auto h = [level](float x, float z) {
      if (level) return 2.0f;
      return 6.0f * std::sin(x * 0.05f) * std::cos(z * 0.04f) + 0.8f * std::sin(x * 0.9f);
    };
    ASSERT_EQ(terrain_create(t_, 6, 1.5f, h, {method, shader}), 1);
    const int q = t_.tiles_per_side();
    for (int z = 0; z < q; ++z)
      for (int x = 0; x < q; ++x)
        t_.tilemap[static_cast<size_t>(z) * q + x] = static_cast<uint8_t>((x / 3 + z / 5) % 3);
    t_.ground_type_count = 3;
  }

  TerrainRenderConfig config(int size = 64) {
    TerrainRenderConfig c;
    c.texture_size = size;
    c.level_skip = 0;
    c.mipmaps = true;
    c.detail_factor = 0.125 / 70;
    return c;
  }

  static std::vector<uint8_t> texels(unsigned id) {
    int w = 0, h = 0;
    rgl().BindTexture(GL_TEXTURE_2D, id);
    rgl().GetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
    rgl().GetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
    std::vector<uint8_t> out(size_t(w) * h * 3);
    rgl().PixelStorei(GL_PACK_ALIGNMENT, 1);
    rgl().GetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, out.data());
    rgl().BindTexture(GL_TEXTURE_2D, 0);
    return out;
  }

  std::vector<uint8_t> composed(int method, const GroundTexRef& ref) {
    terrain_render_free();
    t_.render_method = method;
    EXPECT_TRUE(terrain_render_init(t_, config(), kSide, kSide));
    EXPECT_EQ(terrain_render_stats().method, method);
    terrain_compose_now(t_, ref);
    return texels(terrain_ground_texture(ref));
  }

  // Draws the field from straight above with an orthographic view that fits
  // it to the window, over a magenta clear colour; returns the frame.
  std::vector<uint8_t> draw_from_above() {
    const float w = t_.world_size;
    return draw_from_above(0, w, 0, w, {w * 0.3f, 80.0f, w * 0.6f});
  }
  // The square x0..x1, z0..z1 from straight above (x to the right, z down the
  // frame from its top row), the windows around `camera`.
  std::vector<uint8_t> draw_from_above(float x0, float x1, float z0, float z1, Vec3 camera) {
    const RenderGl& f = rgl();
    terrain_set_camera({camera, {0, -1, 0}});
    for (int i = 0; i < 40; ++i) terrain_render_textures(t_, kSide, kSide);  // every window texture
    f.Viewport(0, 0, kSide, kSide);
    f.ClearColor(1, 0, 1, 1);
    f.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    f.MatrixMode(GL_PROJECTION);
    f.LoadIdentity();
    f.Ortho(x0, x1, -z1, -z0, -1000, 1000);
    f.MatrixMode(GL_MODELVIEW);
    f.LoadIdentity();
    f.Rotatef(90, 1, 0, 0);  // looking down: the view's y is -z, its depth y
    f.Enable(GL_DEPTH_TEST);
    terrain_draw(t_);
    f.Disable(GL_DEPTH_TEST);
    std::vector<uint8_t> px(size_t(kSide) * kSide * 3);
    f.PixelStorei(GL_PACK_ALIGNMENT, 1);
    f.ReadPixels(0, 0, kSide, kSide, GL_RGB, GL_UNSIGNED_BYTE, px.data());
    return px;
  }

  test::TempDir home_;
  Window* window_ = nullptr;
  Terrain t_;
};

int max_difference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  if (a.size() != b.size()) return 256;
  int most = 0;
  for (size_t i = 0; i < a.size(); ++i) most = std::max(most, std::abs(int(a[i]) - int(b[i])));
  return most;
}

// The processor's composition and the graphics card's agree on a window
// texture and on a block texture.
TEST_F(TerrainRenderGlTest, SoftwareCopyAndDirectComposeAlike) {
  make_field(kTerrainSoftware, false);
  for (const GroundTexRef ref : {GroundTexRef{2, 1, 1}, GroundTexRef{0, 5, 4}, GroundTexRef{-1, 0, 0}}) {
    SCOPED_TRACE(testing::Message() << "level " << ref.level);
    const std::vector<uint8_t> soft = composed(kTerrainSoftware, ref);
    ASSERT_EQ(soft.size(), 64u * 64u * 3u);
    // Not the placeholder: the composed colours are there.
    EXPECT_NE(soft[0], 0);
    const std::vector<uint8_t> copy = composed(kTerrainCopy, ref);
    EXPECT_LE(max_difference(soft, copy), 4);
    if (gl_caps().has_fbo) {
      const std::vector<uint8_t> direct = composed(kTerrainDirect, ref);
      EXPECT_LE(max_difference(soft, direct), 4);
    }
  }
}

// A frame smaller than the texture size: Copy takes a smaller size that fits
// (and never reads outside the frame), or composes on the processor.
TEST_F(TerrainRenderGlTest, CopyNeverReadsBeyondTheFrame) {
  make_field(kTerrainCopy, false);
  ASSERT_TRUE(terrain_render_init(t_, config(256), 200, 100));
  EXPECT_EQ(terrain_render_stats().method, kTerrainCopy);
  EXPECT_EQ(terrain_render_stats().texture_size, 64);
  terrain_render_free();
  ASSERT_TRUE(terrain_render_init(t_, config(256), 20, 300));
  EXPECT_EQ(terrain_render_stats().method, kTerrainSoftware);
  terrain_render_free();
  // The frame shrinks after set-up: composing waits instead of copying garbage.
  ASSERT_TRUE(terrain_render_init(t_, config(128), kSide, kSide));
  terrain_set_camera({{20, 30, 20}, {0, 0, -1}});
  terrain_render_textures(t_, 100, 100);
  EXPECT_EQ(terrain_render_stats().texture_age, 0);
}

// Seen from above, the ground covers the whole view: no holes between fans,
// for each method and without vertex arrays (--novertexarrays), and the tiles'
// colours show through the shading.
TEST_F(TerrainRenderGlTest, GroundCoversTheViewWithoutHoles) {
  for (auto [method, arrays] : {std::pair{kTerrainSoftware, true}, std::pair{kTerrainCopy, true},
                                std::pair{kTerrainSoftware, false}}) {
    SCOPED_TRACE(testing::Message() << method << (arrays ? " vertex arrays" : " immediate"));
    make_field(method, false);
    TerrainRenderConfig c = config();
    c.vertex_arrays = arrays;
    ASSERT_TRUE(terrain_render_init(t_, c, kSide, kSide));
    const std::vector<uint8_t> px = draw_from_above();
    int magenta = 0, greenish = 0;
    for (size_t i = 0; i < px.size(); i += 3) {
      if (px[i] > 240 && px[i + 1] < 20 && px[i + 2] > 240) ++magenta;
      if (px[i + 1] > px[i] + 20) ++greenish;  // the third type
    }
    EXPECT_EQ(magenta, 0);
    EXPECT_GT(greenish, kSide * kSide / 6);
    EXPECT_GT(terrain_render_stats().ground_polygons, 100);
    terrain_render_free();
  }
}

// Beyond the field's edge the ground carries on at the edge's heights (the
// bikes ride there): seen from above, a wide view holds no clear colour, and
// out beyond each side the ground shows the colour of the edge tile it
// continues, for every method and with the programs lighting the ground.
TEST_F(TerrainRenderGlTest, GroundContinuesBeyondTheFieldsEdge) {
  struct Case {
    int method;
    bool shader;
  };
  const bool programs = gl_caps().has_vertex_shader && gl_caps().has_fragment_shader && shaders_init();
  for (const Case c : {Case{kTerrainSoftware, false}, Case{kTerrainCopy, false}, Case{kTerrainDirect, false},
                       Case{kTerrainCopy, true}}) {
    if (c.shader && !programs) continue;
    SCOPED_TRACE(testing::Message() << "method " << c.method << (c.shader ? " shader" : ""));
    // A level field, so that the edge tile's colour is the same inside and out.
    make_field(c.method, c.shader, true);
    ASSERT_TRUE(terrain_render_init(t_, config(), kSide, kSide));
    if (c.shader) {
      const RenderGl& f = rgl();
      f.MatrixMode(GL_MODELVIEW);
      f.LoadIdentity();
      const float sun[4] = {0, 0, 1, 0}, d[4] = {0.6f, 0.6f, 0.6f, 1}, a[4] = {0.4f, 0.4f, 0.4f, 1};
      f.Lightfv(GL_LIGHT0, GL_POSITION, sun);
      f.Lightfv(GL_LIGHT0, GL_DIFFUSE, d);
      f.Lightfv(GL_LIGHT0, GL_AMBIENT, a);
    }
    const float w = t_.world_size, lo = -w, hi = 2 * w;  // the field is the middle third
    const std::vector<uint8_t> px = draw_from_above(lo, hi, lo, hi, {w * 0.5f, 80.0f, w * 0.5f});
    auto at = [&](float x, float z) {
      const int col = std::clamp(int((x - lo) / (hi - lo) * kSide), 0, kSide - 1);
      const int row = std::clamp(int((z - lo) / (hi - lo) * kSide), 0, kSide - 1);
      const size_t i = (size_t(kSide - 1 - row) * kSide + col) * 3;
      return std::array<int, 3>{px[i], px[i + 1], px[i + 2]};
    };
    int magenta = 0;
    for (size_t i = 0; i < px.size(); i += 3)
      if (px[i] > 240 && px[i + 1] < 20 && px[i + 2] > 240) ++magenta;
    EXPECT_EQ(magenta, 0);
    // Along each side, mid-tile: a point just inside the edge and one far out.
    const float tile = 2 * t_.spacing, in = tile * 0.5f, out = w * 0.6f;
    int compared = 0;
    for (int k = 1; k < t_.tiles_per_side(); k += 7) {
      const float a = (float(k) + 0.5f) * tile;
      const std::pair<std::array<float, 2>, std::array<float, 2>> pairs[] = {{{a, in}, {a, -out}},
                                                                             {{a, w - in}, {a, w + out}},
                                                                             {{in, a}, {-out, a}},
                                                                             {{w - in, a}, {w + out, a}}};
      for (const auto& [inside, beyond] : pairs) {
        const std::array<int, 3> p = at(inside[0], inside[1]), q = at(beyond[0], beyond[1]);
        for (int ch = 0; ch < 3; ++ch) EXPECT_NEAR(p[size_t(ch)], q[size_t(ch)], 24) << "at " << a;
        ++compared;
      }
    }
    EXPECT_GT(compared, 20);
    terrain_render_free();
    terrain_unload(t_);
  }
}

// Looking out over the edge of a bumpy field, where the field's coarser mesh
// edges cut across the edge vertices: no crack between the field and the
// ground beyond it lets the clear colour through, on any side, near or far.
TEST_F(TerrainRenderGlTest, NoCracksWhereTheFieldMeetsTheGroundBeyond) {
  make_field(kTerrainSoftware, false);
  TerrainRenderConfig c = config();
  c.detail_factor = 0.125 / 10;  // a coarse mesh, as far from the camera
  ASSERT_TRUE(terrain_render_init(t_, c, kSide, kSide));
  terrain_full_update(t_);
  const float w = t_.world_size;
  TerrainProjection p;
  p.width = p.height = kSide;
  p.half_w = p.half_h = 0.6;
  int holes = 0, ground = 0;
  for (const auto& [at, look] : {std::pair{Vec3{w * 0.5f, 0, w * 0.7f}, Vec3{0, -0.12f, 1}},
                                 std::pair{Vec3{w * 0.5f, 0, w * 0.3f}, Vec3{0, -0.12f, -1}},
                                 std::pair{Vec3{w * 0.3f, 0, w * 0.5f}, Vec3{-1, -0.12f, 0}},
                                 std::pair{Vec3{w * 0.7f, 0, w * 0.5f}, Vec3{1, -0.12f, 0}}}) {
    const Vec3 eye{at.x, terrain_height_at(t_, at.x, at.z) + 12, at.z};
    rgl().ClearColor(1, 0, 1, 1);
    for (int i = 0; i < 40; ++i) terrain_draw_scene(t_, {eye, normalized(look)}, p);
    std::vector<uint8_t> px(size_t(kSide) * kSide * 3);
    rgl().PixelStorei(GL_PACK_ALIGNMENT, 1);
    rgl().ReadPixels(0, 0, kSide, kSide, GL_RGB, GL_UNSIGNED_BYTE, px.data());
    auto magenta = [&](int x, int y) {
      const size_t i = (size_t(y) * kSide + x) * 3;
      return px[i] > 240 && px[i + 1] < 20 && px[i + 2] > 240;
    };
    // Rows run bottom up: a clear pixel under ground is a hole.
    for (int y = 0; y + 1 < kSide; ++y)
      for (int x = 0; x < kSide; ++x) {
        if (!magenta(x, y + 1)) ++ground;
        if (magenta(x, y) && !magenta(x, y + 1)) ++holes;
      }
  }
  EXPECT_EQ(holes, 0);
  EXPECT_GT(ground, kSide * kSide);  // the views do show ground
}

// Heights that change (and are marked, as erosion and the editor do) reach the
// ground textures: at once on the processor, after the shading texture's
// refresh on the graphics card; oldest first, a few a frame.
TEST_F(TerrainRenderGlTest, ChangedHeightsReachTheGroundTextures) {
  for (int method : {kTerrainSoftware, kTerrainCopy}) {
    SCOPED_TRACE(method);
    make_field(method, false);
    ASSERT_TRUE(terrain_render_init(t_, config(), kSide, kSide));
    // The camera over vertex (40, 40): the level-0 window holds tile (20, 20).
    terrain_set_camera({{60, 20, 60}, {0, 0, -1}});
    for (int i = 0; i < 20; ++i) {
      terrain_frame_update(t_, 255);
      terrain_render_textures(t_, kSide, kSide);
      terrain_draw(t_);
    }
    const GroundTexRef ref{0, 20, 20};
    const std::vector<uint8_t> before = texels(terrain_ground_texture(ref));
    ASSERT_EQ(terrain_render_stats().texture_age, 0);

    // A mound, steep enough to change the light on the tile.
    for (int r = 38; r <= 42; ++r)
      for (int c = 38; c <= 42; ++c) terrain_set_height(t_, c, r, t_.height(c, r) + 2.0f * (c - 37));
    terrain_mark_changed(t_, 38, 38, 42, 42);
    terrain_frame_update(t_, 255);
    terrain_draw(t_);  // a frame passes
    if (method == kTerrainSoftware) {
      EXPECT_EQ(terrain_render_stats().texture_age, 1);
    } else {
      // Nothing is stale until the shading texture under the change is refreshed.
      EXPECT_EQ(terrain_render_stats().texture_age, 0);
      EXPECT_EQ(terrain_render_stats().pending_shading, 1);
      terrain_frame_update(t_, 0);
      EXPECT_EQ(terrain_render_stats().pending_shading, 0);
      terrain_draw(t_);
      EXPECT_EQ(terrain_render_stats().texture_age, 1);
    }
    int frames = 0;
    while (terrain_render_stats().texture_age > 0 && frames < 200) {
      terrain_render_textures(t_, kSide, kSide);
      terrain_draw(t_);
      ++frames;
    }
    EXPECT_EQ(terrain_render_stats().texture_age, 0);
    EXPECT_GT(max_difference(before, texels(terrain_ground_texture(ref))), 10);
    terrain_render_free();
  }
}

// With the shader programs the ground is lit per pixel from the normal
// textures; with no light at all only the ambient term remains.
TEST_F(TerrainRenderGlTest, ShaderTerrainIsLitByTheProgram) {
  if (!gl_caps().has_vertex_shader || !gl_caps().has_fragment_shader || !shaders_init())
    GTEST_SKIP() << "no shader programs on this driver";
  make_field(kTerrainCopy, true);
  ASSERT_FALSE(t_.normal_map.empty());
  ASSERT_TRUE(terrain_render_init(t_, config(), kSide, kSide));
  ASSERT_TRUE(terrain_render_stats().shader_terrain);
  const RenderGl& f = rgl();
  auto lit = [&](float diffuse) {
    // In eye space, set before the view: the sun shines from behind the viewer.
    f.MatrixMode(GL_MODELVIEW);
    f.LoadIdentity();
    const float sun[4] = {0.2f, 0.3f, 1, 0}, d[4] = {diffuse, diffuse, diffuse, 1},
                a[4] = {0.2f, 0.2f, 0.2f, 1};
    f.Lightfv(GL_LIGHT0, GL_POSITION, sun);
    f.Lightfv(GL_LIGHT0, GL_DIFFUSE, d);
    f.Lightfv(GL_LIGHT0, GL_AMBIENT, a);
    const std::vector<uint8_t> px = draw_from_above();
    double sum = 0;
    int magenta = 0;
    for (size_t i = 0; i < px.size(); i += 3) {
      sum += px[i] + px[i + 1] + px[i + 2];
      if (px[i] > 240 && px[i + 1] < 20 && px[i + 2] > 240) ++magenta;
    }
    EXPECT_EQ(magenta, 0);
    return sum / (px.size());
  };
  const double bright = lit(1.0f), dark = lit(0.0f);
  EXPECT_GT(bright, dark * 3);
  EXPECT_EQ(shader_current(), 0);
}

}  // namespace
}  // namespace rv
