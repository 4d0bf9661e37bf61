#include "render/title_screen.h"

#include <algorithm>

#include "render/gl_funcs.h"
#include "render/shaders.h"
#include "render/text.h"
#include "render/textures.h"

namespace rv {
namespace {

const char* const kInterfacePictures[] = {"!@tach.png", "!@shifter.png", "!@pitboard.png"};
const char* const kTitlePicture = "!@title.png";
// The status line's height: one of this many lines of the view.
constexpr double kStatusLines = 24;

unsigned g_title = 0;

void draw_picture(unsigned id, int width, int height) {
  const RenderGl& gl = rgl();
  GLint pw = 0, ph = 0;
  gl.BindTexture(GL_TEXTURE_2D, id);
  gl.GetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &pw);
  gl.GetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &ph);
  if (pw <= 0 || ph <= 0) {
    gl.BindTexture(GL_TEXTURE_2D, 0);
    return;
  }
  // The whole picture, as large as the view allows.
  const double scale = std::min(double(width) / pw, double(height) / ph);
  const float w = float(pw * scale), h = float(ph * scale);
  const float x0 = (float(width) - w) / 2, y0 = (float(height) - h) / 2;
  gl.MatrixMode(GL_PROJECTION);
  gl.LoadIdentity();
  gl.Ortho(0, width, height, 0, -1, 1);
  gl.MatrixMode(GL_MODELVIEW);
  gl.LoadIdentity();
  gl.Disable(GL_DEPTH_TEST);
  gl.Disable(GL_LIGHTING);
  gl.Disable(GL_FOG);
  gl.Disable(GL_CULL_FACE);
  gl.Disable(GL_BLEND);
  shader_use(0);
  gl.Enable(GL_TEXTURE_2D);
  gl.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  gl.Color4f(1, 1, 1, 1);
  gl.Begin(GL_QUADS);
  gl.TexCoord2f(0, 0);
  gl.Vertex2f(x0, y0);
  gl.TexCoord2f(0, 1);
  gl.Vertex2f(x0, y0 + h);
  gl.TexCoord2f(1, 1);
  gl.Vertex2f(x0 + w, y0 + h);
  gl.TexCoord2f(1, 0);
  gl.Vertex2f(x0 + w, y0);
  gl.End();
  gl.BindTexture(GL_TEXTURE_2D, 0);
  gl.Disable(GL_TEXTURE_2D);
}

}  // namespace

void interface_pictures_load() {
  for (const char* name : kInterfacePictures) texture_get(name);
  g_title = texture_get(kTitlePicture);
}

void interface_pictures_forget() {
  g_title = 0;
}

void title_screen_draw(int width, int height, const char* status) {
  if (!render_gl_ready() || width <= 0 || height <= 0) return;
  const RenderGl& gl = rgl();
  gl.Viewport(0, 0, width, height);
  const float* bg = kStartupClearColour;
  if (g_title)
    gl.ClearColor(0, 0, 0, 0);
  else
    gl.ClearColor(bg[0], bg[1], bg[2], bg[3]);
  gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  if (g_title) draw_picture(g_title, width, height);
  if (status && *status) {
    static const float kWhite[4] = {1, 1, 1, 1};
    // Half a line clear of the bottom edge, centred across the whole view.
    hud_text_box(kStatusLines, 0, -(kStatusLines - 0.5));
    text_draw_centered(kWhite, 0, text_view_width(), status);
  }
}

}  // namespace rv
