/*
 * Fills one process-wide RenderGl through gl_proc, the platform's lookup, and remembers whether
 * loading succeeded. It expands the same X-macro lists that declare the table's members.
 */
#include "render/gl_funcs.h"

#include "platform/gl.h"
#include "sys/log.h"

namespace rv {
namespace {

RenderGl g_gl;
bool g_ready = false;

template <typename F>
void load(F*& slot, const char* name) {
  slot = reinterpret_cast<F*>(gl_proc(name));
}

}  // namespace

bool render_gl_load() {
  // Loading into a local table means a failed load leaves g_gl and g_ready as they were.
  RenderGl t;
  const char* missing = nullptr;
#define RV_GL_LOAD_CORE(name) \
  load(t.name, "gl" #name);   \
  if (!t.name && !missing) missing = "gl" #name;
// Extension entries are not checked, so each may stay null.
#define RV_GL_LOAD_EXT(type, name) load(t.name, "gl" #name);
  RV_GL_CORE_FUNCS(RV_GL_LOAD_CORE)
  RV_GL_MULTITEXTURE_FUNCS(RV_GL_LOAD_EXT)
  RV_GL_FBO_FUNCS(RV_GL_LOAD_EXT)
  RV_GL_SHADER_FUNCS(RV_GL_LOAD_EXT)
  RV_GL_ATTRIB_FUNCS(RV_GL_LOAD_EXT)
#undef RV_GL_LOAD_CORE
#undef RV_GL_LOAD_EXT
  if (missing) {
    log("GL entry point %s missing\n", missing);
    return false;
  }
  g_gl = t;
  g_ready = true;
  return true;
}

const RenderGl& rgl() {
  return g_gl;
}

bool render_gl_ready() {
  return g_ready;
}

void render_gl_reset() {
  g_gl = RenderGl{};
  g_ready = false;
}

}  // namespace rv
