/*
 * Keeps one process-wide GlCaps and GlSwitches behind the accessors. gl_caps_detect loads the
 * entry points first, because every driver query goes through rgl(). gl_caps_start then logs the
 * strings, builds shaders when gl_shaders_wanted allows, and derives the switches from whether
 * they were built. gl_caps_reset clears all three.
 */
#include "render/gl_caps.h"

#include "render/gl_funcs.h"
#include "render/shaders.h"
#include "sys/log.h"

namespace rv {
namespace {

// Default-constructed until gl_caps_start or gl_caps_detect fills it.
GlCaps g_caps;
GlSwitches g_switches;

// GetString returns GLubyte text, which is cast for logging and string handling.
const char* gl_text(GLenum name) {
  return reinterpret_cast<const char*>(rgl().GetString(name));
}

}  // namespace

bool gl_caps_detect() {
  if (!render_gl_load()) return false;
  const char* extensions = gl_text(GL_EXTENSIONS);
  GLint units = 0;
  // The unit count is queried only when the multitexture extension is listed; otherwise it stays
  // 0.
  if (extensions && gl_extension_present(extensions, "GL_ARB_multitexture"))
    rgl().GetIntegerv(GL_MAX_TEXTURE_UNITS_ARB, &units);
  g_caps =
      gl_caps_from_strings(gl_text(GL_VENDOR), gl_text(GL_RENDERER), gl_text(GL_VERSION), extensions, units);
  return true;
}

const GlCaps& gl_caps() {
  return g_caps;
}

const GlSwitches& gl_switches() {
  return g_switches;
}

bool gl_caps_start(bool use_shader, int render_texture) {
  if (!gl_caps_detect()) return false;
  log("GL_VENDOR: %s\n", g_caps.vendor.c_str());
  log("GL_RENDERER: %s\n", g_caps.renderer.c_str());
  log("GL_VERSION: %s\n", g_caps.version.c_str());
  log("GL_EXTENSIONS: %s\n", g_caps.extensions.c_str());
  bool built = false;
  if (gl_shaders_wanted(g_caps, use_shader)) {
    built = shaders_init();
    if (built)
      log("Shader programs built\n");
    else if (!g_caps.has_vertex_shader || !g_caps.has_fragment_shader)
      log("Shader programs not built: the driver lacks GL_ARB_vertex_shader or GL_ARB_fragment_shader\n");
    else
      log("Shader programs not built: drawing with the fixed-function pipeline\n");
  } else if (!use_shader) {
    log("Shader programs not built: use_shader is No\n");
  } else {
    log("Shader programs not built: %d texture units, 4 needed\n", g_caps.texture_units);
  }
  // The switches are derived after the build attempt, so they reflect whether the shaders actually
  // exist.
  g_switches = gl_switches_derive(g_caps, use_shader, render_texture, built);
  return true;
}

void gl_caps_reset() {
  shaders_reset();
  g_caps = GlCaps{};
  g_switches = GlSwitches{};
  render_gl_reset();
}

}  // namespace rv
