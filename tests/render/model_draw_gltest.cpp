// Drawing models: the two skinning paths (processor and program) agree pixel
// for pixel, display lists, vertex arrays and immediate triangles draw the same
// picture, a chrome mesh keeps the meshes after it out of the ordinary pass, a
// flat mesh shows its own colour and puts the scene's lighting back, and the
// purge deletes what the new track does not use.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "files/files.h"
#include "files/settings.h"
#include "platform/gl.h"
#include "render/core/image.h"
#include "render/gl_caps.h"
#include "render/gl_funcs.h"
#include "render/model/jm_writer.h"
#include "render/model/model.h"
#include "render/model/model_cache.h"
#include "render/model_draw.h"
#include "render/shaders.h"
#include "render/textures.h"
#include "support/gl_window.h"
#include "support/temp_dir.h"
#include "sys/log.h"

namespace rv {
namespace {

constexpr int kSide = 96;

// A flat bar along x from -0.9 to 0.9, 0.16 high, facing +z; columns of
// vertices at the given x, each with its two bone weights (left, right).
struct Column {
  float x, left;
};
const Column kBar[] = {{-0.9f, 1},    {-0.5f, 1}, {-0.1f, 0.75f}, {0, 0.5f},
                       {0.1f, 0.25f}, {0.5f, 0},  {0.9f, 0}};

JmModel bar_model(int bones, float shininess = 32) {
  JmModel jm;
  jm.bone_count = bones;
  JmMesh mesh;
  mesh.material = {shininess, 1, 1, 1, 1};
  for (const Column& c : kBar) {
    for (float y : {-0.08f, 0.08f}) {
      JmVertex v;
      v.position = {c.x, y, 0};
      v.normal = {0, 0, 1};
      v.u = (c.x + 0.9f) / 1.8f;
      v.v = y > 0 ? 1 : 0;
      if (bones) {
        v.bones = {0, 1, 0, 0};
        v.weights = {c.left, 1 - c.left, 0, 0};
      }
      mesh.vertices.push_back(v);
    }
  }
  for (int i = 0; i + 1 < int(std::size(kBar)); ++i) {
    const int a = 2 * i;
    mesh.triangles.push_back({a, a + 2, a + 3});
    mesh.triangles.push_back({a, a + 3, a + 1});
  }
  jm.meshes.push_back(mesh);
  return jm;
}

std::unique_ptr<Model> parse(const JmModel& jm, JmVersion version) {
  std::string text;
  EXPECT_TRUE(jm_write(jm, version, &text));
  auto m = std::make_unique<Model>();
  std::vector<std::string> warnings;
  EXPECT_TRUE(jm_parse(text, "bar.jm", m.get(), &warnings));
  return m;
}

class ModelDrawGlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window_ = test::gl_window_open(kSide, kSide);
    ASSERT_NE(window_, nullptr) << last_error();
    model_draw_reset();
    detail_values().model_lod_scale = 1;
    detail_values().model_lod_bias = 0;
  }
  void TearDown() override {
    model_purge(true);
    model_draw_reset();
    shaders_free();
    if (white_) rgl().DeleteTextures(1, &white_);
    test::gl_window_close(window_);
  }

  // The view, one white texture and one directional light without specular.
  void scene(bool use_shader) {
    ASSERT_TRUE(gl_caps_start(use_shader, kRenderSoftware));
    if (use_shader) {
      ASSERT_TRUE(gl_switches().shaders_on) << "llvmpipe offers the shader extensions";
    }
    const RenderGl& g = rgl();
    g.Viewport(0, 0, kSide, kSide);
    g.MatrixMode(GL_PROJECTION);
    g.LoadIdentity();
    g.Ortho(-1, 1, -1, 1, -2, 2);
    g.MatrixMode(GL_MODELVIEW);
    g.LoadIdentity();
    g.Disable(GL_CULL_FACE);
    g.Disable(GL_DEPTH_TEST);
    g.Fogf(GL_FOG_DENSITY, 0.0f);
    const float ambient[4] = {0.2f, 0.2f, 0.2f, 1}, diffuse[4] = {0.8f, 0.8f, 0.8f, 1};
    const float position[4] = {0.3f, 0.4f, 1.0f, 0}, none[4] = {0, 0, 0, 1}, white[4] = {1, 1, 1, 1};
    g.Lightfv(GL_LIGHT0, GL_AMBIENT, ambient);
    g.Lightfv(GL_LIGHT0, GL_DIFFUSE, diffuse);
    g.Lightfv(GL_LIGHT0, GL_SPECULAR, none);
    g.Lightfv(GL_LIGHT0, GL_POSITION, position);
    g.LightModelfv(GL_LIGHT_MODEL_AMBIENT, none);
    g.Materialfv(GL_FRONT_AND_BACK, GL_AMBIENT, white);
    g.Materialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, white);
    g.Enable(GL_LIGHTING);
    g.Enable(GL_LIGHT0);
    if (!white_) {
      ImageChain picture = chain_alloc(2, 2, 3);
      std::fill(picture.pixels.begin(), picture.pixels.end(), uint8_t(255));
      chain_build(picture, 0);
      white_ = texture_create(picture, kTextureNoMipmaps);
    }
    g.BindTexture(GL_TEXTURE_2D, white_);
    g.Enable(GL_TEXTURE_2D);
    g.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    g.ClearColor(0, 0, 0, 0);
    g.Clear(GL_COLOR_BUFFER_BIT);
  }

  static std::vector<uint8_t> frame() { return gl_read_rgb(kSide, kSide); }
  static int covered(const std::vector<uint8_t>& f) {
    int n = 0;
    for (size_t i = 0; i < f.size(); i += 3) n += f[i] + f[i + 1] + f[i + 2] > 0;
    return n;
  }

  Window* window_ = nullptr;
  GLuint white_ = 0;
};

// The right bone turns the bar's right half up by 40 degrees about z and tilts
// it 30 degrees about x (so its normals turn away from the light); the left
// bone moves the whole bar down a little.
void bent_bar_bones(Bone bones[2]) {
  const float a = 40 * 3.14159265f / 180, b = 30 * 3.14159265f / 180;
  const Vec3 z_x{std::cos(a), std::sin(a), 0}, z_y{-std::sin(a), std::cos(a), 0};
  // Rz then Rx: the images of the axes.
  auto rx = [b](Vec3 v) {
    return Vec3{v.x, v.y * std::cos(b) - v.z * std::sin(b), v.y * std::sin(b) + v.z * std::cos(b)};
  };
  bones[0] = {{0, 0, 0}, {0, -0.2f, 0}, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
  bones[1] = {{0.1f, 0, 0}, {0.1f, -0.2f, 0}, {rx(z_x), rx(z_y), rx({0, 0, 1})}};
}

TEST_F(ModelDrawGlTest, ProcessorSkinningMatchesTheProgram) {
  Bone bones[2];
  bent_bar_bones(bones);
  std::unique_ptr<Model> bar = parse(bar_model(2), JmVersion::Skinned);

  scene(false);
  ASSERT_FALSE(gl_switches().shaders_on);
  model_draw(bar.get(), {0, 0, 0}, kModelIdentity, bones, 2);
  const std::vector<uint8_t> processor = frame();

  scene(true);
  shader_use(kProgramLit);
  model_draw(bar.get(), {0, 0, 0}, kModelIdentity, bones, 2);
  shader_use(kProgramFixed);
  const std::vector<uint8_t> program = frame();
  EXPECT_NE(bar->meshes[0].display_list, 0u) << "with programs the mesh is compiled once, in its rest pose";

  // The bent bar covers far more than its resting right half would miss.
  const int n = covered(processor);
  ASSERT_GT(n, 400);
  int differ = 0, worst = 0;
  for (size_t i = 0; i < processor.size(); i += 3) {
    const bool a = processor[i] + processor[i + 1] + processor[i + 2] > 0;
    const bool b = program[i] + program[i + 1] + program[i + 2] > 0;
    if (a != b) {
      ++differ;
      continue;
    }
    for (size_t k = 0; k < 3; ++k)
      worst = std::max(worst, std::abs(int(processor[i + k]) - int(program[i + k])));
  }
  EXPECT_LE(differ, n / 50) << "silhouettes differ only along their edges";
  EXPECT_LE(worst, 6) << "the turned normals light the same";

  // The turned half is darker than the flat left half (its normal turned away).
  const auto at = [&](int x, int y) { return &program[(size_t(y) * kSide + size_t(x)) * 3]; };
  const int left = at(20, kSide / 2 + 10)[0];  // y flips: rows run from the top
  EXPECT_GT(left, 150);
  // A point of the right half: (0.1, -0.2) + Rz(40)(0.4, 0) at 0.5 of the half.
  const float a = 40 * 3.14159265f / 180;
  const float wx = 0.1f + 0.4f * std::cos(a),
              wy = -0.2f + 0.4f * std::sin(a) * std::cos(30 * 3.14159265f / 180);
  const int px = int((wx + 1) / 2 * kSide), py = kSide - 1 - int((wy + 1) / 2 * kSide);
  EXPECT_GT(at(px, py)[0], 0) << "the right half is where the bones put it";
  EXPECT_LT(at(px, py)[0], left);
}

TEST_F(ModelDrawGlTest, ListsArraysAndImmediateDrawTheSame) {
  Bone bones[2];
  bent_bar_bones(bones);
  struct Case {
    const char* what;
    bool shaders, arrays;
    float shininess;
  };
  const Case cases[] = {
      {"display list", false, true, 32},
      {"vertex arrays", false, true, -2},  // flat meshes are never compiled without programs
      {"immediate", false, false, -2},
  };
  std::vector<uint8_t> first;
  for (const Case& c : cases) {
    std::unique_ptr<Model> bar = parse(bar_model(0, c.shininess), JmVersion::Rigid);
    bar->meshes[0].specular[0] = bar->meshes[0].specular[1] = bar->meshes[0].specular[2] = 1;
    scene(c.shaders);
    model_set_vertex_arrays(c.arrays);
    model_counters_reset();
    const float turn[9] = {0, -1, 0, 1, 0, 0, 0, 0, 1};  // a quarter turn about z
    model_draw(bar.get(), {0.1f, 0, 0}, turn, nullptr, 0);
    EXPECT_EQ(bar->meshes[0].display_list != 0, c.shininess >= 0) << c.what;
    EXPECT_EQ(model_counters().triangles, 12u) << c.what;
    EXPECT_EQ(model_counters().vertices, 14u) << c.what;
    std::vector<uint8_t> f = frame();
    // Flat and lit differ in colour; the shape must not.
    for (uint8_t& v : f) v = v ? 255 : 0;
    if (first.empty()) {
      first = f;
      EXPECT_GT(covered(f), 100) << c.what;
      // Upright now: the middle column is covered, the ends of the bar's rest line are not.
      EXPECT_NE(f[(size_t(20) * kSide + 52) * 3], 0) << c.what;
      EXPECT_EQ(f[(size_t(48) * kSide + 5) * 3], 0) << c.what;
    } else {
      EXPECT_EQ(f, first) << c.what;
    }
    model_purge(true);
    bar->meshes[0].display_list = 0;
  }
  model_set_vertex_arrays(true);
}

TEST_F(ModelDrawGlTest, FlatMeshShowsItsColourAndRestoresTheLighting) {
  JmModel jm = bar_model(0, -2);
  jm.meshes[0].material = {-2, 1, 0.25f, 0.5f, 1};
  std::unique_ptr<Model> bar = parse(jm, JmVersion::Rigid);
  scene(false);
  const RenderGl& g = rgl();
  float before_global[4], before_light[4], after_global[4], after_light[4];
  g.GetFloatv(GL_LIGHT_MODEL_AMBIENT, before_global);
  g.GetLightfv(GL_LIGHT0, GL_AMBIENT, before_light);
  model_draw(bar.get(), {0, 0, 0}, kModelIdentity, nullptr, 0);
  g.GetFloatv(GL_LIGHT_MODEL_AMBIENT, after_global);
  g.GetLightfv(GL_LIGHT0, GL_AMBIENT, after_light);
  EXPECT_EQ(std::vector<float>(before_global, before_global + 4),
            std::vector<float>(after_global, after_global + 4));
  EXPECT_EQ(std::vector<float>(before_light, before_light + 4),
            std::vector<float>(after_light, after_light + 4));
  const std::vector<uint8_t> f = frame();
  const uint8_t* p = &f[(size_t(kSide / 2) * kSide + kSide / 2) * 3];
  EXPECT_NEAR(p[0], 64, 2);  // no light but its own colour
  EXPECT_NEAR(p[1], 128, 2);
  EXPECT_NEAR(p[2], 255, 2);
}

TEST_F(ModelDrawGlTest, ChromeMeshFirstKeepsTheRestForTheReflectivePass) {
  JmModel jm = bar_model(0);
  JmMesh chrome = jm.meshes[0];
  chrome.material = {-1, 1, 1, 1, 1};
  jm.meshes.insert(jm.meshes.begin(), chrome);
  std::unique_ptr<Model> m = parse(jm, JmVersion::Rigid);
  ASSERT_TRUE(m->has_chrome);
  scene(false);
  model_counters_reset();
  model_draw(m.get(), {0, 0, 0}, kModelIdentity, nullptr, 0);
  EXPECT_EQ(model_counters().triangles, 0u);
  EXPECT_EQ(covered(frame()), 0);
  // The reflective pass draws the chrome mesh alone, lighting off, over the
  // environment picture (here the white one).
  rgl().Disable(GL_LIGHTING);
  model_set_eye({0, 0, 5});
  model_draw_chrome(m.get(), {0, 0, 0}, kModelIdentity, nullptr, 0);
  EXPECT_EQ(model_counters().triangles, 12u);
  EXPECT_GT(covered(frame()), 100);
}

TEST_F(ModelDrawGlTest, PurgeDeletesWhatTheNewTrackDoesNotUse) {
  test::TempDir home, data;
  const char kTriangle[] = "3 1\n0 0 0 0 0 1 0 0\n1 0 0 0 0 1 1 0\n0 1 0 0 0 1 0 1\n0 1 2\n";
  data.write("kept.jm", kTriangle);
  data.write("dropped.jm", kTriangle);
  set_base_folders({home.path(), data.path()});
  file_index();
  scene(false);
  Model* kept = model_get("@kept.jm");
  Model* dropped = model_get("@dropped.jm");
  ASSERT_TRUE(kept && dropped);
  model_generation_advance();  // a new track: it asks for one of them again
  model_draw(model_get("@kept.jm"), {0, 0, 0}, kModelIdentity, nullptr, 0);
  model_draw(model_get("@dropped.jm"), {0, 0, 0}, kModelIdentity, nullptr, 0);
  ASSERT_NE(dropped->meshes[0].display_list, 0u);
  model_generation_advance();
  model_get("@kept.jm");
  model_purge(false);
  EXPECT_EQ(model_cache_size(), 1);
  EXPECT_NE(kept->meshes[0].display_list, 0u) << "the kept model keeps its list";
  EXPECT_EQ(rgl().GetError(), GLenum(GL_NO_ERROR));
  model_purge(true);
  EXPECT_EQ(model_cache_size(), 0);
  index_free();
}

}  // namespace
}  // namespace rv
