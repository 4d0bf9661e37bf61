#include "render/core/gl_rules.h"

#include <cstdio>

namespace rv {

bool gl_extension_present(std::string_view list, std::string_view name) {
  if (name.empty() || name.find(' ') != std::string_view::npos) return false;
  size_t from = 0;
  while (from <= list.size()) {
    size_t at = list.find(name, from);
    if (at == std::string_view::npos) return false;
    const size_t end = at + name.size();
    const bool starts = at == 0 || list[at - 1] == ' ';
    const bool ends = end == list.size() || list[end] == ' ';
    if (starts && ends) return true;
    from = at + 1;
  }
  return false;
}

GlCaps gl_caps_from_strings(const char* vendor, const char* renderer, const char* version,
                            const char* extensions, int texture_units) {
  GlCaps c;
  c.vendor = vendor ? vendor : "NULL";
  c.renderer = renderer ? renderer : "NULL";
  c.version = version ? version : "NULL";
  c.extensions = extensions ? extensions : "NULL";
  int major = 0, minor = 0;
  if (std::sscanf(c.version.c_str(), "%d.%d", &major, &minor) == 2) {
    c.version_major = major;
    c.version_minor = minor;
  }
  const std::string_view ext = c.extensions;
  c.has_generate_mipmap = gl_extension_present(ext, "GL_SGIS_generate_mipmap");
  c.has_fbo = gl_extension_present(ext, "GL_EXT_framebuffer_object");
  c.has_multitexture = gl_extension_present(ext, "GL_ARB_multitexture");
  c.has_fragment_shader = gl_extension_present(ext, "GL_ARB_fragment_shader");
  c.has_vertex_shader = gl_extension_present(ext, "GL_ARB_vertex_shader");
  c.texture_units = c.has_multitexture ? texture_units : 0;
  return c;
}

bool gl_shaders_wanted(const GlCaps& caps, bool use_shader) {
  return use_shader && caps.has_multitexture && caps.texture_units >= 4;
}

GlSwitches gl_switches_derive(const GlCaps& caps, bool use_shader, int render_texture, bool programs_built) {
  GlSwitches s;
  s.hardware_mipmaps = caps.has_generate_mipmap;
  s.multitexture_ok = caps.has_multitexture && caps.texture_units >= 4;
  s.shaders_on = gl_shaders_wanted(caps, use_shader) && programs_built;
  s.shader_terrain =
      s.shaders_on && (render_texture == kRenderShadersCopy || render_texture == kRenderShadersDirect);
  return s;
}

const char* program_name(int slot) {
  static const char* const kNames[kProgramSlots] = {
      "", "lit", "env", "norm_lit", "norm_env", "norm_spec_lit", "terrain_normals", "terrain",
  };
  return slot >= 0 && slot < kProgramSlots ? kNames[slot] : "";
}

void ProgramTable::clear_locations() {
  for (auto& slot : bone_location)
    for (int& loc : slot) loc = -1;
  for (int& loc : envmat_location) loc = -1;
  for (int& loc : rigid_envmat_location) loc = -1;
  for (bool& b : bones_looked_up) b = false;
}

bool program_has_rigid_form(int slot) {
  return slot >= kProgramLit && slot <= kProgramNormSpecLit;
}

bool program_table_select(ProgramTable& t, int slot) {
  if (slot < 0 || slot >= kProgramSlots || slot == t.current) return false;
  t.current = slot;
  t.rigid = false;
  ++t.switches;
  return true;
}

int program_bone_count(int count, bool* clamped) {
  *clamped = count > kMaxBones;
  if (count < 0) return 0;
  return count > kMaxBones ? kMaxBones : count;
}

}  // namespace rv
