/*
 * Loads the GL 1.x entry points by name through SDL into one file-wide table, and provides
 * clearing, frame capture and the loading wheel on top of it. gl_load installs the table only when
 * every entry point is found, so the helpers test one member and do nothing before a successful
 * load or after gl_reset. gl_save_ppm reads the frame through gl_read_rgb and writes it as a PPM
 * file.
 */
#include "platform/gl.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "sys/log.h"

namespace rv {
namespace {

GlProcs g_gl;

template <typename F>
bool load(F*& slot, const char* name) {
  // SDL returns a void pointer, which is cast to the slot's function type.
  slot = reinterpret_cast<F*>(gl_proc(name));
  if (!slot) log("GL entry point %s missing\n", name);
  return slot != nullptr;
}

}  // namespace

void* gl_proc(const char* name) {
  return SDL_GL_GetProcAddress(name);
}

bool gl_load() {
  GlProcs p;
  // The && chain stops at the first missing entry point, so only that one is logged and later ones
  // are not looked up.
  bool ok = load(p.ClearColor, "glClearColor") && load(p.Clear, "glClear") &&
            load(p.Viewport, "glViewport") && load(p.ReadPixels, "glReadPixels") &&
            load(p.PixelStorei, "glPixelStorei") && load(p.Begin, "glBegin") && load(p.End, "glEnd") &&
            load(p.Vertex2f, "glVertex2f") && load(p.Color4f, "glColor4f") &&
            load(p.MatrixMode, "glMatrixMode") && load(p.LoadIdentity, "glLoadIdentity") &&
            load(p.Ortho, "glOrtho") && load(p.Enable, "glEnable") && load(p.Disable, "glDisable") &&
            load(p.BlendFunc, "glBlendFunc") && load(p.GetString, "glGetString") &&
            load(p.Finish, "glFinish") && load(p.GetError, "glGetError");
  // A failed load leaves the previously installed table untouched.
  if (ok) g_gl = p;
  return ok;
}

const GlProcs& gl() {
  return g_gl;
}

void gl_reset() {
  g_gl = GlProcs{};
}

void gl_clear_colour(float r, float g, float b, float a) {
  // Testing Clear alone is enough: the table is only ever all set or all null.
  if (!g_gl.Clear) return;
  g_gl.ClearColor(r, g, b, a);
  g_gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

std::vector<uint8_t> gl_read_rgb(int width, int height) {
  std::vector<uint8_t> rows;
  if (!g_gl.ReadPixels || width <= 0 || height <= 0) return rows;
  size_t stride = size_t(width) * 3;
  std::vector<uint8_t> raw(stride * size_t(height));
  // Packing alignment 1 keeps rows exactly width * 3 bytes; the default of 4 would pad a width-5
  // row from 15 to 16 bytes and overflow raw.
  g_gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
  g_gl.ReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, raw.data());
  // GL's rows run bottom-up.
  rows.resize(raw.size());
  for (int y = 0; y < height; ++y)
    std::copy_n(raw.data() + size_t(height - 1 - y) * stride, stride, rows.data() + size_t(y) * stride);
  return rows;
}

bool gl_save_ppm(const std::string& path, int width, int height) {
  std::vector<uint8_t> rows = gl_read_rgb(width, height);
  if (rows.empty()) return false;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  std::fprintf(f, "P6\n%d %d\n255\n", width, height);
  bool ok = std::fwrite(rows.data(), 1, rows.size(), f) == rows.size();
  // fclose is checked too, since buffered data can fail to reach the file only at close.
  return std::fclose(f) == 0 && ok;
}

void loading_wheel_draw(int width, int height, uint32_t counter, float strength) {
  if (!g_gl.Begin || width <= 0 || height <= 0) return;
  if (strength <= 0.0f) return;
  if (strength > 1.0f) strength = 1.0f;
  const GlProcs& g = g_gl;
  g.Viewport(0, 0, width, height);
  g.MatrixMode(GL_PROJECTION);
  g.LoadIdentity();
  // Pixel coordinates with the origin at the top left and y growing downwards.
  g.Ortho(0, width, height, 0, -1, 1);
  g.MatrixMode(GL_MODELVIEW);
  g.LoadIdentity();
  g.Disable(GL_DEPTH_TEST);
  g.Disable(GL_TEXTURE_2D);
  g.Disable(GL_CULL_FACE);
  g.Enable(GL_BLEND);
  g.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);

  const float cx = width * 0.5f, cy = height * 0.5f;
  const float size = float(width < height ? width : height);
  // Radii are 6% and 10% of the smaller side: an 800x600 frame gives 36 and 60 pixels.
  const float r0 = size * 0.06f, r1 = size * 0.10f;
  // One 32nd of a full turn per segment; each quad covers 80% of it, leaving the gap.
  const float step = 6.28318531f / 32.0f;
  g.Begin(GL_QUADS);
  for (int i = 0; i < 32; ++i) {
    bool bright = (counter >> i) & 1u;
    if (bright)
      g.Color4f(1.0f, 1.0f, 1.0f, strength);
    else
      g.Color4f(0.3f, 0.3f, 0.3f, 0.5f * strength);
    // Segment i starts at the top and runs clockwise, with a small gap after it.
    float a0 = i * step - 1.57079633f, a1 = a0 + step * 0.8f;
    float c0 = std::cos(a0), s0 = std::sin(a0), c1 = std::cos(a1), s1 = std::sin(a1);
    // The four corners run inner and outer at a0, then outer and inner at a1.
    g.Vertex2f(cx + c0 * r0, cy + s0 * r0);
    g.Vertex2f(cx + c0 * r1, cy + s0 * r1);
    g.Vertex2f(cx + c1 * r1, cy + s1 * r1);
    g.Vertex2f(cx + c1 * r0, cy + s1 * r0);
  }
  g.End();
  // Only blending is restored; the matrices and disabled capabilities stay as set above.
  g.Disable(GL_BLEND);
}

}  // namespace rv
