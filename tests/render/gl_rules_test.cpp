#include "render/core/gl_rules.h"

#include <gtest/gtest.h>

#include <string>

namespace rv {
namespace {

TEST(GlExtensionTest, MatchesWholeWordsOnly) {
  // A long list like Mesa's, with the wanted name only at the very end.
  std::string mesa_like;
  for (int i = 0; i < 500; ++i) mesa_like += "GL_EXT_filler_" + std::to_string(i) + " ";
  const std::string long_last = mesa_like + "GL_ARB_multitexture";
  ASSERT_GT(long_last.size(), size_t(8000));

  struct Case {
    const char* what;
    std::string list;
    const char* name;
    bool present;
  };
  const Case cases[] = {
      {"only word", "GL_ARB_multitexture", "GL_ARB_multitexture", true},
      {"first word", "GL_ARB_multitexture GL_EXT_bgra", "GL_ARB_multitexture", true},
      {"last word", "GL_EXT_bgra GL_ARB_multitexture", "GL_ARB_multitexture", true},
      {"middle word", "GL_EXT_bgra GL_ARB_multitexture GL_EXT_abgr", "GL_ARB_multitexture", true},
      {"trailing space", "GL_EXT_bgra GL_ARB_multitexture ", "GL_ARB_multitexture", true},
      {"longer name only", "GL_ARB_multitextureX GL_EXT_bgra", "GL_ARB_multitexture", false},
      {"longer name, then the name", "GL_ARB_multitexture_x GL_ARB_multitexture", "GL_ARB_multitexture",
       true},
      {"name inside a longer one", "GL_XGL_ARB_multitexture", "GL_ARB_multitexture", false},
      {"prefix of a word", "GL_ARB_multi", "GL_ARB_multitexture", false},
      {"name with a space", "GL_EXT_bgra GL_EXT_abgr", "GL_EXT_bgra GL_EXT_abgr", false},
      {"empty name", "GL_EXT_bgra", "", false},
      {"empty list", "", "GL_EXT_bgra", false},
      {"past an 8 KB list", long_last, "GL_ARB_multitexture", true},
      {"absent from an 8 KB list", mesa_like, "GL_ARB_multitexture", false},
  };
  for (const Case& c : cases) EXPECT_EQ(gl_extension_present(c.list, c.name), c.present) << c.what;
}

TEST(GlCapsTest, ReadsTheDriverStrings) {
  GlCaps c = gl_caps_from_strings("Mesa", "llvmpipe", "4.5 (Compatibility Profile) Mesa 22.3.6",
                                  "GL_ARB_multitexture GL_SGIS_generate_mipmap GL_ARB_vertex_shader", 8);
  EXPECT_EQ(c.version_major, 4);
  EXPECT_EQ(c.version_minor, 5);
  EXPECT_TRUE(c.has_multitexture);
  EXPECT_TRUE(c.has_generate_mipmap);
  EXPECT_TRUE(c.has_vertex_shader);
  EXPECT_FALSE(c.has_fragment_shader);
  EXPECT_FALSE(c.has_fbo);
  EXPECT_EQ(c.texture_units, 8);

  GlCaps none = gl_caps_from_strings(nullptr, nullptr, nullptr, nullptr, 8);
  EXPECT_EQ(none.vendor, "NULL");
  EXPECT_EQ(none.extensions, "NULL");
  EXPECT_EQ(none.version_major, 0);
  EXPECT_FALSE(none.has_multitexture);
  EXPECT_EQ(none.texture_units, 0);  // asked only with multitexturing
}

TEST(GlSwitchesTest, TruthTable) {
  const char* all = "GL_ARB_multitexture GL_ARB_vertex_shader GL_ARB_fragment_shader GL_SGIS_generate_mipmap";
  struct Case {
    const char* what;
    const char* extensions;
    int units;
    bool use_shader;
    int render_texture;
    bool built;
    bool wanted, multitexture_ok, shaders_on, shader_terrain, hardware_mipmaps;
  };
  const Case cases[] = {
      {"everything", all, 8, true, kRenderShadersDirect, true, true, true, true, true, true},
      {"shaders/copy terrain", all, 4, true, kRenderShadersCopy, true, true, true, true, true, true},
      {"software terrain", all, 8, true, kRenderSoftware, true, true, true, true, false, true},
      {"hardware terrain", all, 8, true, kRenderHardwareDirect, true, true, true, true, false, true},
      {"two texture units", all, 2, true, kRenderShadersDirect, true, false, false, false, false, true},
      {"use_shader No", all, 8, false, kRenderShadersDirect, true, false, true, false, false, true},
      {"build failed", all, 8, true, kRenderShadersDirect, false, true, true, false, false, true},
      {"no multitexturing", "GL_ARB_vertex_shader GL_ARB_fragment_shader", 8, true, kRenderShadersDirect,
       true, false, false, false, false, false},
  };
  for (const Case& c : cases) {
    const GlCaps caps = gl_caps_from_strings("v", "r", "2.1", c.extensions, c.units);
    EXPECT_EQ(gl_shaders_wanted(caps, c.use_shader), c.wanted) << c.what;
    const GlSwitches s = gl_switches_derive(caps, c.use_shader, c.render_texture, c.built);
    EXPECT_EQ(s.multitexture_ok, c.multitexture_ok) << c.what;
    EXPECT_EQ(s.shaders_on, c.shaders_on) << c.what;
    EXPECT_EQ(s.shader_terrain, c.shader_terrain) << c.what;
    EXPECT_EQ(s.hardware_mipmaps, c.hardware_mipmaps) << c.what;
  }
}

TEST(ProgramTableTest, CountsOnlyRealSwitches) {
  ProgramTable t;
  EXPECT_EQ(t.current, 0);
  EXPECT_FALSE(program_table_select(t, 0));  // already current
  EXPECT_TRUE(program_table_select(t, 1));
  EXPECT_FALSE(program_table_select(t, 1));
  EXPECT_FALSE(program_table_select(t, 8));
  EXPECT_FALSE(program_table_select(t, -1));
  EXPECT_EQ(t.current, 1);
  EXPECT_TRUE(program_table_select(t, 7));
  EXPECT_TRUE(program_table_select(t, 0));
  EXPECT_EQ(t.switches, 3u);
  EXPECT_EQ(t.bone_location[3][kBoneRotations], -1);
  EXPECT_EQ(t.envmat_location[1], -1);
  EXPECT_STREQ(program_name(kProgramNormSpecLit), "norm_spec_lit");
  EXPECT_STREQ(program_name(8), "");
}

TEST(ProgramTableTest, BoneCountIsClampedToTheArrays) {
  bool clamped = false;
  EXPECT_EQ(program_bone_count(12, &clamped), 12);
  EXPECT_FALSE(clamped);
  EXPECT_EQ(program_bone_count(32, &clamped), 32);
  EXPECT_FALSE(clamped);
  EXPECT_EQ(program_bone_count(33, &clamped), 32);
  EXPECT_TRUE(clamped);
  EXPECT_EQ(program_bone_count(-4, &clamped), 0);
}

}  // namespace
}  // namespace rv
