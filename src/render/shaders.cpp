#include "render/shaders.h"

#include <cstring>
#include <string>
#include <vector>

#include "render/gl_caps.h"
#include "render/gl_funcs.h"
#include "render/shader_sources.h"
#include "sys/log.h"

namespace rv {

const char* embedded_shader(const char* name) {
  for (int i = 0; i < kEmbeddedShaderCount; ++i)
    if (std::strcmp(kEmbeddedShaders[i].name, name) == 0) return kEmbeddedShaders[i].text;
  return nullptr;
}

namespace {

ProgramTable g_table;
bool g_bones_clamp_logged = false;

struct ProgramFiles {
  const char* vertex;
  const char* fragment;
};

const ProgramFiles kProgramFiles[kProgramSlots] = {
    {nullptr, nullptr},
    {"model.vert.glsl", "lit.frag.glsl"},
    {"model.vert.glsl", "env.frag.glsl"},
    {"model.vert.glsl", "norm_lit.frag.glsl"},
    {"model.vert.glsl", "norm_env.frag.glsl"},
    {"model.vert.glsl", "norm_specular_lit.frag.glsl"},
    {"terrain_normals.vert.glsl", "terrain_normals.frag.glsl"},
    {"terrain.vert.glsl", "terrain.frag.glsl"},
};

struct Sampler {
  int slot;
  const char* name;
  int unit;
};

const Sampler kSamplers[] = {
    {kProgramLit, "tex", 0},
    {kProgramEnv, "tex", 0},
    {kProgramNormLit, "tex", 0},
    {kProgramNormLit, "nmap", 1},
    {kProgramNormEnv, "tex", 0},
    {kProgramNormEnv, "nmap", 1},
    {kProgramNormSpecLit, "tex", 0},
    {kProgramNormSpecLit, "nmap", 1},
    {kProgramNormSpecLit, "smap", 2},
    {kProgramTerrainNormals, "tex", 0},
    {kProgramTerrainNormals, "base", 1},
    {kProgramTerrain, "tex", 0},
    {kProgramTerrain, "nmap", 1},
    {kProgramTerrain, "smap", 2},
};

const char* const kBoneNames[kBoneUniforms] = {"nbones", "bone_c", "bone_t", "bone_r"};

// Every entry point the programs need; a driver may name the extensions and
// still lack one.
bool entry_points_present() {
  const RenderGl& g = rgl();
  return g.CreateShaderObjectARB && g.ShaderSourceARB && g.CompileShaderARB && g.CreateProgramObjectARB &&
         g.AttachObjectARB && g.DetachObjectARB && g.LinkProgramARB && g.UseProgramObjectARB &&
         g.DeleteObjectARB && g.GetObjectParameterivARB && g.GetInfoLogARB && g.GetUniformLocationARB &&
         g.Uniform1iARB && g.Uniform3fvARB && g.UniformMatrix3fvARB;
}

std::string info_log(GLhandleARB object) {
  const RenderGl& g = rgl();
  GLint length = 0;
  g.GetObjectParameterivARB(object, GL_OBJECT_INFO_LOG_LENGTH_ARB, &length);
  if (length <= 1) return std::string();
  std::vector<GLcharARB> text(size_t(length) + 1, 0);
  GLsizei written = 0;
  g.GetInfoLogARB(object, length, &written, text.data());
  return std::string(text.data(), size_t(written > 0 ? written : 0));
}

// Logs the object's info log when it is not empty; true when the status asked
// for (compile or link) is set.
bool status_ok(GLhandleARB object, GLenum status, const char* what, int slot) {
  const std::string text = info_log(object);
  if (!text.empty()) log("%s for %s:\n%s\n", what, program_name(slot), text.c_str());
  GLint ok = 0;
  rgl().GetObjectParameterivARB(object, status, &ok);
  return ok != 0;
}

// prefix goes before the source text (definitions that choose a form).
bool compile(GLhandleARB shader, const char* file, const char* what, int slot, const char* prefix = "") {
  const RenderGl& g = rgl();
  const GLcharARB* text = embedded_shader(file);
  if (!text) {
    log("%s for %s:\nno source %s\n", what, program_name(slot), file);
    return false;
  }
  const GLcharARB* parts[2] = {prefix, text};
  g.ShaderSourceARB(shader, 2, parts, nullptr);
  g.CompileShaderARB(shader);
  return status_ok(shader, GL_OBJECT_COMPILE_STATUS_ARB, what, slot);
}

bool build(int slot) {
  const RenderGl& g = rgl();
  ProgramTable& t = g_table;
  t.vertex[slot] = g.CreateShaderObjectARB(GL_VERTEX_SHADER_ARB);
  t.fragment[slot] = g.CreateShaderObjectARB(GL_FRAGMENT_SHADER_ARB);
  if (!t.vertex[slot] || !t.fragment[slot]) return false;
  if (!compile(t.vertex[slot], kProgramFiles[slot].vertex, "vertex shader status", slot)) return false;
  if (!compile(t.fragment[slot], kProgramFiles[slot].fragment, "fragment shader status", slot)) return false;
  t.program[slot] = g.CreateProgramObjectARB();
  if (!t.program[slot]) return false;
  g.AttachObjectARB(t.program[slot], t.vertex[slot]);
  g.AttachObjectARB(t.program[slot], t.fragment[slot]);
  g.LinkProgramARB(t.program[slot]);
  if (!status_ok(t.program[slot], GL_OBJECT_LINK_STATUS_ARB, "link status", slot)) return false;
  if (!program_has_rigid_form(slot)) return true;
  t.rigid_vertex[slot] = g.CreateShaderObjectARB(GL_VERTEX_SHADER_ARB);
  if (!t.rigid_vertex[slot]) return false;
  if (!compile(t.rigid_vertex[slot], kProgramFiles[slot].vertex, "vertex shader status", slot,
               "#define RIGID 1\n"))
    return false;
  t.rigid_program[slot] = g.CreateProgramObjectARB();
  if (!t.rigid_program[slot]) return false;
  g.AttachObjectARB(t.rigid_program[slot], t.rigid_vertex[slot]);
  g.AttachObjectARB(t.rigid_program[slot], t.fragment[slot]);
  g.LinkProgramARB(t.rigid_program[slot]);
  return status_ok(t.rigid_program[slot], GL_OBJECT_LINK_STATUS_ARB, "link status", slot);
}

// Makes slot current in GL without the bookkeeping (used while building);
// rigid: its rigid form.
void use_now(int slot, bool rigid = false) {
  if (rgl().UseProgramObjectARB)
    rgl().UseProgramObjectARB(slot ? (rigid ? g_table.rigid_program : g_table.program)[slot] : 0);
}

// Switches the current slot between its two forms.
void use_form(bool rigid) {
  ProgramTable& t = g_table;
  if (t.rigid == rigid || (rigid && !t.rigid_program[t.current])) return;
  t.rigid = rigid;
  use_now(t.current, rigid);
}

}  // namespace

bool shaders_init() {
  const GlCaps& caps = gl_caps();
  if (!caps.has_fragment_shader || !caps.has_vertex_shader || !entry_points_present()) return false;
  shaders_free();
  for (int slot = 1; slot < kProgramSlots; ++slot) {
    if (!build(slot)) {
      shaders_free();
      return false;
    }
  }
  const RenderGl& g = rgl();
  for (const Sampler& s : kSamplers) {
    for (bool rigid : {false, true}) {
      const GLhandleARB program = (rigid ? g_table.rigid_program : g_table.program)[s.slot];
      if (!program) continue;
      use_now(s.slot, rigid);
      const GLint loc = g.GetUniformLocationARB(program, s.name);
      if (loc >= 0) g.Uniform1iARB(loc, s.unit);
    }
  }
  use_now(0);
  g_table.current = 0;
  return true;
}

void shaders_free() {
  const RenderGl& g = rgl();
  if (g.UseProgramObjectARB && g_table.current != 0) g.UseProgramObjectARB(0);
  if (g.DeleteObjectARB) {
    for (int slot = 0; slot < kProgramSlots; ++slot) {
      const GLhandleARB program = g_table.program[slot], rigid = g_table.rigid_program[slot];
      if (rigid && g.DetachObjectARB)
        for (GLhandleARB shader : {g_table.rigid_vertex[slot], g_table.fragment[slot]})
          if (shader) g.DetachObjectARB(rigid, shader);
      if (g_table.rigid_vertex[slot]) g.DeleteObjectARB(g_table.rigid_vertex[slot]);
      if (rigid) g.DeleteObjectARB(rigid);
      for (GLhandleARB shader : {g_table.vertex[slot], g_table.fragment[slot]}) {
        if (!shader) continue;
        if (program && g.DetachObjectARB) g.DetachObjectARB(program, shader);
        g.DeleteObjectARB(shader);
      }
      if (program) g.DeleteObjectARB(program);
    }
  }
  const uint64_t switches = g_table.switches;
  g_table = ProgramTable();
  g_table.switches = switches;
}

void shader_use(int slot) {
  if (!program_table_select(g_table, slot)) return;
  use_now(slot);
}

uint32_t shader_program(int slot) {
  return slot >= 1 && slot < kProgramSlots ? g_table.program[slot] : 0;
}

int shader_current() {
  return g_table.current;
}

uint64_t shader_switches() {
  return g_table.switches;
}

void shader_set_envmat(const float m[9]) {
  const RenderGl& g = rgl();
  const int slots[2] = {kProgramEnv, kProgramNormEnv};
  for (int i = 0; i < 2; ++i) {
    const int slot = slots[i];
    if (!g_table.program[slot]) continue;
    shader_use(slot);
    for (bool rigid : {false, true}) {
      const GLhandleARB program = (rigid ? g_table.rigid_program : g_table.program)[slot];
      if (!program) continue;
      use_form(rigid);
      int& loc = (rigid ? g_table.rigid_envmat_location : g_table.envmat_location)[i];
      if (loc == -1) loc = g.GetUniformLocationARB(program, "envmat");
      if (loc >= 0) g.UniformMatrix3fvARB(loc, 1, GL_FALSE, m);
    }
  }
  shader_use(0);
}

void shader_set_bones(int count, const float* centres, const float* translations, const float* rotations) {
  const int slot = g_table.current;
  if (slot < 1 || slot >= kProgramSlots || !g_table.program[slot]) return;
  const RenderGl& g = rgl();
  int* loc = g_table.bone_location[slot];
  if (!g_table.bones_looked_up[slot]) {
    for (int k = 0; k < kBoneUniforms; ++k)
      loc[k] = g.GetUniformLocationARB(g_table.program[slot], kBoneNames[k]);
    g_table.bones_looked_up[slot] = true;
  }
  bool clamped = false;
  const int n = program_bone_count(count, &clamped);
  if (clamped && !g_bones_clamp_logged) {
    log("A mesh with %d bones: only the first %d are used\n", count, kMaxBones);
    g_bones_clamp_logged = true;
  }
  // A rigid mesh draws with the rigid form, which has no bones to set.
  use_form(n == 0);
  if (g_table.rigid) return;
  if (loc[kBoneCount] >= 0) g.Uniform1iARB(loc[kBoneCount], n);
  if (n <= 0) return;
  if (loc[kBoneCentres] >= 0) g.Uniform3fvARB(loc[kBoneCentres], n, centres);
  if (loc[kBoneTranslations] >= 0) g.Uniform3fvARB(loc[kBoneTranslations], n, translations);
  if (loc[kBoneRotations] >= 0) g.UniformMatrix3fvARB(loc[kBoneRotations], n, GL_FALSE, rotations);
}

const ProgramTable& shader_table() {
  return g_table;
}

void shaders_reset() {
  g_table = ProgramTable();
  g_bones_clamp_logged = false;
}

}  // namespace rv
