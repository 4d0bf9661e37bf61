#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/gl.h"
#include "render/core/image.h"
#include "render/gl_caps.h"
#include "render/gl_funcs.h"
#include "render/shaders.h"
#include "render/textures.h"
#include "support/gl_window.h"
#include "support/temp_dir.h"
#include "sys/log.h"

namespace rv {
namespace {

constexpr int kSide = 63;  // odd, so one pixel centre lies on the axis

class ShadersGlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window_ = test::gl_window_open(kSide, kSide);
    ASSERT_NE(window_, nullptr) << last_error();
    ASSERT_TRUE(gl_caps_start(true, kRenderSoftware));
    ASSERT_TRUE(gl_switches().shaders_on) << "llvmpipe offers the shader extensions";
    const RenderGl& g = rgl();
    g.Viewport(0, 0, kSide, kSide);
    g.MatrixMode(GL_PROJECTION);
    g.LoadIdentity();
    g.Ortho(-1, 1, -1, 1, -1, 1);
    g.MatrixMode(GL_MODELVIEW);
    g.LoadIdentity();
    g.Disable(GL_CULL_FACE);
    g.Disable(GL_DEPTH_TEST);
    g.Fogf(GL_FOG_DENSITY, 0.0f);  // the programs always fog
  }
  void TearDown() override {
    shaders_free();
    test::gl_window_close(window_);
  }

  // One directional light and a material without specular (which the two
  // pipelines model differently); lighting on.
  struct Lighting {
    const float* light_ambient;
    const float* light_diffuse;
    const float* light_position;
    const float* model_ambient;
    const float* mat_ambient;
    const float* mat_diffuse;
  };
  static void light_one(const Lighting& l) {
    const RenderGl& g = rgl();
    const float none[4] = {0, 0, 0, 1};
    g.Lightfv(GL_LIGHT0, GL_AMBIENT, l.light_ambient);
    g.Lightfv(GL_LIGHT0, GL_DIFFUSE, l.light_diffuse);
    g.Lightfv(GL_LIGHT0, GL_SPECULAR, none);
    g.Lightfv(GL_LIGHT0, GL_POSITION, l.light_position);
    g.LightModelfv(GL_LIGHT_MODEL_AMBIENT, l.model_ambient);
    g.Materialfv(GL_FRONT_AND_BACK, GL_AMBIENT, l.mat_ambient);
    g.Materialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, l.mat_diffuse);
    g.Materialfv(GL_FRONT_AND_BACK, GL_SPECULAR, none);
    g.Enable(GL_LIGHTING);
    g.Enable(GL_LIGHT0);
  }

  static void quad(float x0, float y0, float x1, float y1, float z = 0.0f) {
    const RenderGl& g = rgl();
    g.Begin(GL_QUADS);
    g.Normal3f(0, 0, 1);
    g.TexCoord2f(0, 0);
    g.Vertex3f(x0, y0, z);
    g.TexCoord2f(1, 0);
    g.Vertex3f(x1, y0, z);
    g.TexCoord2f(1, 1);
    g.Vertex3f(x1, y1, z);
    g.TexCoord2f(0, 1);
    g.Vertex3f(x0, y1, z);
    g.End();
  }

  static std::vector<uint8_t> frame() { return gl_read_rgb(kSide, kSide); }
  // Pixel (x, y) from the top left.
  static const uint8_t* at(const std::vector<uint8_t>& f, int x, int y) {
    return &f[(size_t(y) * kSide + size_t(x)) * 3];
  }

  Window* window_ = nullptr;
};

TEST_F(ShadersGlTest, ProgramsBuildAndUniformsReadBack) {
  const RenderGl& g = rgl();
  for (int slot = 1; slot < kProgramSlots; ++slot) EXPECT_NE(shader_program(slot), 0u) << program_name(slot);
  EXPECT_EQ(shader_program(0), 0u);
  EXPECT_EQ(shader_program(8), 0u);

  struct Sampler {
    int slot;
    const char* name;
    int unit;
  };
  const Sampler samplers[] = {{1, "tex", 0},  {2, "tex", 0}, {3, "nmap", 1}, {4, "nmap", 1}, {5, "smap", 2},
                              {6, "base", 1}, {7, "tex", 0}, {7, "nmap", 1}, {7, "smap", 2}};
  for (const Sampler& s : samplers) {
    const GLint loc = g.GetUniformLocationARB(shader_program(s.slot), s.name);
    ASSERT_GE(loc, 0) << s.slot << " " << s.name;
    GLint unit = -1;
    g.GetUniformivARB(shader_program(s.slot), loc, &unit);
    EXPECT_EQ(unit, s.unit) << s.slot << " " << s.name;
  }

  // Bones of the current program: two, then 40 (clamped to the arrays).
  shader_use(kProgramNormLit);
  std::vector<float> c(40 * 3), t(40 * 3), r(40 * 9);
  for (size_t i = 0; i < c.size(); ++i) c[i] = float(i), t[i] = -float(i);
  for (size_t i = 0; i < r.size(); ++i) r[i] = float(i) * 0.5f;
  shader_set_bones(2, c.data(), t.data(), r.data());
  const GLhandleARB p = shader_program(kProgramNormLit);
  GLint n = -1;
  g.GetUniformivARB(p, g.GetUniformLocationARB(p, "nbones"), &n);
  EXPECT_EQ(n, 2);
  float v[9];
  g.GetUniformfvARB(p, g.GetUniformLocationARB(p, "bone_c[1]"), v);
  EXPECT_EQ(std::vector<float>(v, v + 3), (std::vector<float>{3, 4, 5}));
  g.GetUniformfvARB(p, g.GetUniformLocationARB(p, "bone_t[1]"), v);
  EXPECT_EQ(std::vector<float>(v, v + 3), (std::vector<float>{-3, -4, -5}));
  g.GetUniformfvARB(p, g.GetUniformLocationARB(p, "bone_r[1]"), v);
  for (int k = 0; k < 9; ++k) EXPECT_EQ(v[k], float(9 + k) * 0.5f) << k;  // the nine numbers as columns
  shader_set_bones(40, c.data(), t.data(), r.data());
  g.GetUniformivARB(p, g.GetUniformLocationARB(p, "nbones"), &n);
  EXPECT_EQ(n, 32);
  g.GetUniformfvARB(p, g.GetUniformLocationARB(p, "bone_c[31]"), v);
  EXPECT_EQ(v[0], 93.0f);

  // The environment matrix of programs 2 and 4; slot 0 selected afterwards.
  const float m[9] = {1, 0, 0, 0, 0, -1, 0, 1, 0};
  shader_set_envmat(m);
  EXPECT_EQ(shader_current(), 0);
  for (int slot : {kProgramEnv, kProgramNormEnv}) {
    g.GetUniformfvARB(shader_program(slot), g.GetUniformLocationARB(shader_program(slot), "envmat"), v);
    EXPECT_EQ(std::vector<float>(v, v + 9), std::vector<float>(m, m + 9)) << slot;
  }
  EXPECT_EQ(g.GetError(), GLenum(GL_NO_ERROR));
}

TEST_F(ShadersGlTest, SelectingTheCurrentProgramAgainCountsNoSwitch) {
  const uint64_t before = shader_switches();
  shader_use(kProgramLit);
  shader_use(kProgramLit);
  shader_use(8);
  shader_use(-1);
  EXPECT_EQ(shader_switches(), before + 1);
  EXPECT_EQ(shader_current(), kProgramLit);
  GLint current = 0;
  rgl().GetIntegerv(GL_CURRENT_PROGRAM, &current);
  EXPECT_EQ(GLuint(current), shader_program(kProgramLit));
  shader_use(0);
  rgl().GetIntegerv(GL_CURRENT_PROGRAM, &current);
  EXPECT_EQ(current, 0);
  EXPECT_EQ(shader_switches(), before + 2);
  // Bones with the fixed-function pipeline set nothing (and raise no error).
  const float zero[9] = {};
  shader_set_bones(1, zero, zero, zero);
  EXPECT_EQ(rgl().GetError(), GLenum(GL_NO_ERROR));
}

TEST_F(ShadersGlTest, LitProgramMatchesTheFixedFunctionPipeline) {
  const RenderGl& g = rgl();
  const float light_ambient[4] = {0.2f, 0.2f, 0.3f, 1}, light_diffuse[4] = {0.8f, 0.7f, 0.6f, 1};
  const float light_position[4] = {0.3f, 0.4f, 1.0f, 0};
  const float model_ambient[4] = {0.1f, 0.1f, 0.1f, 1};
  const float mat_ambient[4] = {0.5f, 0.6f, 0.7f, 1}, mat_diffuse[4] = {0.9f, 0.8f, 0.7f, 1};
  light_one({light_ambient, light_diffuse, light_position, model_ambient, mat_ambient, mat_diffuse});

  // Left half white, right half (200, 100, 50).
  ImageChain picture = chain_alloc(4, 4, 3);
  for (int i = 0; i < 16; ++i) {
    uint8_t* p = &picture.pixels[size_t(i) * 3];
    if (i % 4 < 2) {
      p[0] = p[1] = p[2] = 255;
    } else {
      p[0] = 200, p[1] = 100, p[2] = 50;
    }
  }
  chain_build(picture, 0);
  const unsigned tex = texture_create(picture, kTextureNoMipmaps);
  ASSERT_NE(tex, 0u);
  g.BindTexture(GL_TEXTURE_2D, tex);
  g.Enable(GL_TEXTURE_2D);
  g.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);

  g.ClearColor(0, 0, 0, 0);
  g.Clear(GL_COLOR_BUFFER_BIT);
  quad(-1, -1, 1, 1);
  const std::vector<uint8_t> fixed = frame();
  g.Clear(GL_COLOR_BUFFER_BIT);
  shader_use(kProgramLit);
  quad(-1, -1, 1, 1);
  shader_use(0);
  const std::vector<uint8_t> program = frame();
  ASSERT_EQ(fixed.size(), program.size());
  int worst = 0;
  for (size_t i = 0; i < fixed.size(); ++i)
    worst = std::max(worst, std::abs(int(fixed[i]) - int(program[i])));
  EXPECT_LE(worst, 3);

  // And both are what the lighting formula gives.
  const float ndl = 1.0f / std::sqrt(0.3f * 0.3f + 0.4f * 0.4f + 1.0f);
  for (int k = 0; k < 3; ++k) {
    const float light = mat_ambient[k] * light_ambient[k] + model_ambient[k] * mat_ambient[k] +
                        mat_diffuse[k] * light_diffuse[k] * ndl;
    const float texel[3] = {200, 100, 50};
    EXPECT_NEAR(at(program, 4, 31)[k], light * 255.0f, 2.0) << k;
    EXPECT_NEAR(at(program, 58, 31)[k], light * texel[k], 2.0) << k;
  }
  g.Disable(GL_TEXTURE_2D);
  g.Disable(GL_LIGHTING);
}

// A faded rider (its material's alpha below 1) blends the same in both
// pipelines: by the diffuse alpha alone, however bright the ambient light.
TEST_F(ShadersGlTest, FadedMaterialBlendsByItsAlphaInBothPipelines) {
  const RenderGl& g = rgl();
  const float light_ambient[4] = {0.3f, 0.3f, 0.3f, 1}, light_diffuse[4] = {0.6f, 0.6f, 0.6f, 1};
  const float light_position[4] = {0, 0, 1, 0};
  const float model_ambient[4] = {0.2f, 0.2f, 0.2f, 1}, faded[4] = {1, 1, 1, 0.4f};
  light_one({light_ambient, light_diffuse, light_position, model_ambient, faded, faded});
  ImageChain white = chain_alloc(4, 4, 3);
  std::fill(white.pixels.begin(), white.pixels.end(), uint8_t(255));
  chain_build(white, 0);
  const unsigned tex = texture_create(white, kTextureNoMipmaps);
  ASSERT_NE(tex, 0u);
  g.BindTexture(GL_TEXTURE_2D, tex);
  g.Enable(GL_TEXTURE_2D);
  g.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  g.Enable(GL_BLEND);
  g.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);

  g.ClearColor(0, 0, 1, 1);
  for (int program : {int(kProgramFixed), int(kProgramLit)}) {
    g.Clear(GL_COLOR_BUFFER_BIT);
    if (program) shader_use(program);
    quad(-1, -1, 1, 1);
    if (program) shader_use(0);
    const std::vector<uint8_t> f = frame();
    // Lit white (0.3 + 0.2 + 0.6) is 1 at most: 40 % of it over 60 % of the blue.
    EXPECT_NEAR(at(f, 31, 31)[0], 0.4 * 255, 3.0) << program;
    EXPECT_NEAR(at(f, 31, 31)[2], 0.4 * 255 + 0.6 * 255, 3.0) << program;
  }
  g.Disable(GL_BLEND);
  g.Disable(GL_TEXTURE_2D);
  g.Disable(GL_LIGHTING);
}

TEST_F(ShadersGlTest, SkinningMovesAndTurnsVertices) {
  const RenderGl& g = rgl();
  ImageChain white = chain_alloc(1, 1, 3);
  white.pixels = {255, 255, 255};
  g.BindTexture(GL_TEXTURE_2D, texture_create(white, kTextureNoMipmaps));
  const float bright[4] = {1, 1, 1, 1};
  g.LightModelfv(GL_LIGHT_MODEL_AMBIENT, bright);
  g.Materialfv(GL_FRONT_AND_BACK, GL_AMBIENT, bright);

  // A thin strip along +x from the centre, weighted fully to bone 0.
  auto strip = [&] {
    g.Begin(GL_QUADS);
    g.MultiTexCoord4fARB(GL_TEXTURE2_ARB, 1, 0, 0, 0);
    g.MultiTexCoord4fARB(GL_TEXTURE3_ARB, 0, 0, 0, 0);
    g.Normal3f(0, 0, 1);
    g.Vertex3f(0.0f, -0.1f, 0);
    g.Vertex3f(0.9f, -0.1f, 0);
    g.Vertex3f(0.9f, 0.1f, 0);
    g.Vertex3f(0.0f, 0.1f, 0);
    g.End();
  };
  shader_use(kProgramLit);
  // A quarter turn about z: the x axis goes to y, y to -x.
  const float centre[3] = {0, 0, 0}, move[3] = {0, 0, 0};
  const float turn[9] = {0, 1, 0, -1, 0, 0, 0, 0, 1};
  shader_set_bones(1, centre, move, turn);
  g.ClearColor(0, 0, 0, 0);
  g.Clear(GL_COLOR_BUFFER_BIT);
  strip();
  std::vector<uint8_t> f = frame();
  EXPECT_GT(at(f, 31, 10)[0], 200);  // above the centre
  EXPECT_EQ(at(f, 52, 31)[0], 0);    // right of it

  // Moved about the pivot (0.45, 0) by (-0.05, 0.5): the strip spans x -0.5 .. 0.4 at y 0.5.
  const float pivot[3] = {0.45f, 0, 0}, shift[3] = {-0.05f, 0.5f, 0};
  const float same[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  shader_set_bones(1, pivot, shift, same);
  g.Clear(GL_COLOR_BUFFER_BIT);
  strip();
  f = frame();
  EXPECT_GT(at(f, 31 - 12, 15)[0], 200);
  EXPECT_EQ(at(f, 52, 31)[0], 0);
  shader_use(0);
}

// Meshes without bones draw with each model program's rigid form, which must
// show what the skinned form shows with an identity bone; the slot (and the
// switch count) stays that of the program.
TEST_F(ShadersGlTest, RigidFormDrawsWhatTheSkinnedFormDraws) {
  const RenderGl& g = rgl();
  ImageChain white = chain_alloc(4, 4, 3);
  std::fill(white.pixels.begin(), white.pixels.end(), uint8_t(200));
  chain_build(white, 0);
  const unsigned tex = texture_create(white, kTextureNoMipmaps);
  for (GLenum unit : {GL_TEXTURE2_ARB, GL_TEXTURE1_ARB, GL_TEXTURE0_ARB}) {
    g.ActiveTextureARB(unit);
    g.BindTexture(GL_TEXTURE_2D, tex);
  }
  g.Enable(GL_TEXTURE_2D);
  g.Enable(GL_LIGHT0);
  const float light[4] = {0.3f, 0.5f, 0.8f, 0}, grey[4] = {0.6f, 0.6f, 0.6f, 1};
  g.Lightfv(GL_LIGHT0, GL_POSITION, light);
  g.Lightfv(GL_LIGHT0, GL_DIFFUSE, grey);
  g.Lightfv(GL_LIGHT0, GL_SPECULAR, grey);
  const float env[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  shader_set_envmat(env);
  const float centre[3] = {0, 0, 0}, move[3] = {0, 0, 0}, same[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  for (int slot = kProgramLit; slot <= kProgramNormSpecLit; ++slot) {
    std::vector<uint8_t> frames[2];
    for (int rigid = 0; rigid < 2; ++rigid) {
      shader_use(slot);
      const uint64_t switches = shader_switches();
      shader_set_bones(rigid ? 0 : 1, centre, move, same);
      GLint current = 0;
      g.GetIntegerv(GL_CURRENT_PROGRAM, &current);
      EXPECT_EQ(GLuint(current) == shader_program(slot), !rigid) << program_name(slot);
      EXPECT_EQ(shader_current(), slot);
      EXPECT_EQ(shader_switches(), switches);
      g.ClearColor(0, 0, 0, 0);
      g.Clear(GL_COLOR_BUFFER_BIT);
      g.MultiTexCoord4fARB(GL_TEXTURE1_ARB, 1, 0, 0, 0);
      g.MultiTexCoord4fARB(GL_TEXTURE2_ARB, 1, 0, 0, 0);
      g.MultiTexCoord4fARB(GL_TEXTURE3_ARB, 0, 0, 0, 0);
      quad(-0.8f, -0.8f, 0.8f, 0.8f);
      frames[rigid] = frame();
    }
    EXPECT_EQ(frames[0], frames[1]) << program_name(slot);
    EXPECT_GT(*std::max_element(frames[1].begin(), frames[1].end()), 0) << program_name(slot);
  }
  shader_use(0);
}

TEST_F(ShadersGlTest, EnvironmentStraightUpAndDownHitCentreAndRim) {
  const RenderGl& g = rgl();
  // An angular map: red inside radius 0.25, green outside.
  ImageChain env = chain_alloc(64, 64, 3);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      const float dx = (x + 0.5f) / 64 - 0.5f, dy = (y + 0.5f) / 64 - 0.5f;
      uint8_t* p = &env.pixels[size_t(y * 64 + x) * 3];
      p[dx * dx + dy * dy < 0.0625f ? 0 : 1] = 255;
    }
  chain_build(env, 0);
  g.BindTexture(GL_TEXTURE_2D, texture_create(env, kTextureNoMipmaps));
  g.Color4f(1, 1, 1, 1);
  // A matrix that keeps only the eye's z axis (turned to world up, then down)
  // makes the direction exactly vertical at every pixel, where the direction
  // across the map is undefined.
  struct Case {
    float m[9];
    int channel;
  };
  const Case cases[] = {{{0, 0, 0, 0, 0, 0, 0, 1, 0}, 0}, {{0, 0, 0, 0, 0, 0, 0, -1, 0}, 1}};
  for (const Case& c : cases) {
    shader_set_envmat(c.m);
    g.ClearColor(0, 0, 1, 0);
    g.Clear(GL_COLOR_BUFFER_BIT);
    shader_use(kProgramEnv);
    quad(-1, -1, 1, 1, -0.5f);
    shader_use(0);
    const std::vector<uint8_t> f = frame();
    const uint8_t* p = at(f, 31, 31);
    EXPECT_GT(p[c.channel], 200) << c.channel << ": " << int(p[0]) << " " << int(p[1]) << " " << int(p[2]);
    EXPECT_LT(p[1 - c.channel], 60);
  }
}

// Start-up on a driver without fragment shaders: no programs, the run goes on.
// The driver reads its extension override once per process, so this runs in a
// fresh child process.
TEST(ShadersHiddenGlTest, NoFragmentShaderMeansNoPrograms) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        setenv("MESA_EXTENSION_OVERRIDE", "-GL_ARB_fragment_shader", 1);
        test::TempDir dir;
        const std::string log_path = dir.file("log.txt");
        log(("VEXO_LOGFILE=" + log_path).c_str());
        Window* w = test::gl_window_open(32, 32);
        if (!w) std::exit(2);
        if (!gl_caps_start(true, kRenderShadersDirect)) std::exit(3);
        const bool off = !gl_switches().shaders_on && !gl_switches().shader_terrain &&
                         shader_program(1) == 0 && !gl_caps().has_fragment_shader &&
                         gl_caps().has_vertex_shader;
        log(nullptr);
        std::fputs(test::TempDir::read(log_path).c_str(), stderr);
        test::gl_window_close(w);
        std::exit(off ? 0 : 4);
      },
      ::testing::ExitedWithCode(0), "Shader programs not built: the driver lacks");
}

}  // namespace
}  // namespace rv
