/*
 * Loads the three font pictures into glyph sets and GL textures, holds them and the current text
 * frame in one module-wide state, and draws text as blended, colour-modulated textured quads. A
 * frame must be set by text_box or hud_text_box and the fonts loaded before drawing; each draw
 * lays quads out into one reused vector and sends them to GL. The digit fonts also keep their
 * picture on the processor so plate_coverage can draw number plates in software. fonts_free
 * deletes the textures through GL, while fonts_reset drops the whole state without GL calls.
 */
#include "render/text.h"

#include <utility>
#include <vector>

#include "render/gl_funcs.h"
#include "render/shaders.h"
#include "render/textures.h"
#include "sys/messages.h"

namespace rv {
namespace {

// Indexed by FontId: fonts_load pairs entry i with FontId(i).
const char* const kFontFiles[kFontCount] = {"@font.png", "@numbers.png", "@numbers-condensed.png"};

struct Font {
  GlyphSet set;
  unsigned texture = 0;
  // The picture with its marker cleared, kept for the digit sets: number
  // plates are drawn from it in software.
  ImageChain picture;
};

struct State {
  Font fonts[kFontCount];
  TextFrame frame;
  int view_width = 1;
  std::vector<TextQuad> quads;  // reused by every draw
};
State g;

const char* chars_of(FontId font) {
  return font == kFontText ? glyph_chars_text() : glyph_chars_digits();
}

void delete_texture(Font& f) {
  if (f.texture && render_gl_ready()) rgl().DeleteTextures(1, &f.texture);
  f.texture = 0;
}

// Draws the quads with a font's texture, blended, modulating the texture by
// each quad's colour.
void draw_quads(unsigned texture, const std::vector<TextQuad>& quads) {
  if (quads.empty() || !texture || !render_gl_ready()) return;
  const RenderGl& gl = rgl();
  gl.Enable(GL_TEXTURE_2D);
  gl.BindTexture(GL_TEXTURE_2D, texture);
  gl.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  gl.Enable(GL_BLEND);
  gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  gl.Begin(GL_QUADS);
  for (const TextQuad& q : quads) {
    gl.Color4f(q.colour[0], q.colour[1], q.colour[2], q.colour[3]);
    gl.TexCoord2f(q.s0, q.t0);
    // Edge y1 takes t0 and edge y0 takes t1, so the texture's t axis runs against the text units'
    // y axis.
    gl.Vertex2f(q.x0, q.y1);
    gl.TexCoord2f(q.s0, q.t1);
    gl.Vertex2f(q.x0, q.y0);
    gl.TexCoord2f(q.s1, q.t1);
    gl.Vertex2f(q.x1, q.y0);
    gl.TexCoord2f(q.s1, q.t0);
    gl.Vertex2f(q.x1, q.y1);
  }
  gl.End();
  gl.Disable(GL_BLEND);
  gl.BindTexture(GL_TEXTURE_2D, 0);
  gl.Disable(GL_TEXTURE_2D);
}

void set_frame(const TextFrame& f, int width, int height) {
  g.frame = f;
  g.view_width = width;
  // The frame and width are stored even without GL, so text_frame, text_units_to_pixels and
  // text_view_width still answer.
  if (!render_gl_ready()) return;
  const RenderGl& gl = rgl();
  gl.MatrixMode(GL_PROJECTION);
  gl.LoadIdentity();
  // Pixel space with the origin top-left and y down; the translate and the negative y scale then
  // make one text unit `unit` pixels with y up. With origin (10, 100) and unit 16, unit point (1,
  // 1) lands on pixel (26, 84).
  gl.Ortho(0, width, height, 0, -1, 1);
  gl.MatrixMode(GL_MODELVIEW);
  gl.LoadIdentity();
  gl.Translatef(float(f.origin_x), float(f.origin_y), 0);
  gl.Scalef(float(f.unit), float(-f.unit), 1);
  gl.Disable(GL_DEPTH_TEST);
  gl.Disable(GL_LIGHTING);
  gl.Disable(GL_FOG);
  gl.Disable(GL_CULL_FACE);
  shader_use(0);
}

void view_size(int* width, int* height) {
  *width = *height = 1;
  if (!render_gl_ready()) return;
  GLint v[4] = {0, 0, 1, 1};
  rgl().GetIntegerv(GL_VIEWPORT, v);
  *width = v[2] > 0 ? v[2] : 1;
  *height = v[3] > 0 ? v[3] : 1;
}

// The text font's quads of text at (x, y), after a shadow when asked.
void draw_text_at(const float colour[4], const char* text, float x, float y, bool shadowed) {
  const Font& f = g.fonts[kFontText];
  if (!f.set.loaded || text_blank(text)) return;
  g.quads.clear();
  if (shadowed) {
    // The shadow is black at half the text's alpha, 1/16 unit right and down. It is laid out first
    // so the text is drawn over it.
    const float shadow[4] = {0, 0, 0, colour[3] * 0.5f};
    text_layout(f.set, text, x + 1.0f / 16, y - 1.0f / 16, shadow, true, &g.quads);
  }
  text_layout(f.set, text, x, y, colour, false, &g.quads);
  draw_quads(f.texture, g.quads);
}

}  // namespace

bool font_from_picture(FontId font, ImageChain picture) {
  Font& f = g.fonts[font];
  delete_texture(f);
  // Reset before building, so a failed picture leaves the font unloaded rather than holding a set
  // for a deleted texture.
  f = Font();
  if (!glyph_set_from_picture(picture, chars_of(font), &f.set)) return false;
  if (font != kFontText) {
    f.picture = picture;
    // The copy keeps only level 0: its pixels are cut to width x height RGBA and it no longer
    // counts as a full chain.
    f.picture.full_chain = false;
    f.picture.pixels.resize(size_t(picture.width) * size_t(picture.height) * 4);
  }
  // Fonts are drawn at every size, so they keep their full detail and every
  // level of the chain.
  f.texture = texture_from_levels(std::move(picture), 0, 0, nullptr);
  return true;
}

bool fonts_load() {
  bool all = true;
  for (int i = 0; i < kFontCount; ++i) {
    ImageChain picture;
    // A failing font is reported and skipped; the other fonts still load, and the result is false
    // if any failed.
    if (!image_load_rgba(kFontFiles[i], &picture) || !font_from_picture(FontId(i), std::move(picture))) {
      show_messagef("Can't open font '%.512s'", kFontFiles[i]);
      all = false;
    }
  }
  return all;
}

void fonts_free() {
  for (Font& f : g.fonts) {
    delete_texture(f);
    f = Font();
  }
}

void fonts_reset() {
  g = State();
}

const GlyphSet& font_glyphs(FontId font) {
  return g.fonts[font].set;
}

bool fonts_ready() {
  return g.fonts[kFontText].set.loaded;
}

void text_box(double lines, double x, double y) {
  int w, h;
  view_size(&w, &h);
  set_frame(text_box_frame(w, h, lines, x, y), w, h);
}

void hud_text_box(double lines, double x, double y) {
  int w, h;
  view_size(&w, &h);
  set_frame(hud_text_box_frame(w, h, lines, x, y), w, h);
}

const TextFrame& text_frame() {
  return g.frame;
}

void text_units_to_pixels(double ux, double uy, double* px, double* py) {
  frame_to_pixels(g.frame, ux, uy, px, py);
}

double text_view_width() {
  // Text units from the frame origin to the right edge of the view: a 640-pixel view, origin 40
  // and unit 20 give 30.
  return (g.view_width - g.frame.origin_x) / g.frame.unit;
}

float text_width(const char* text) {
  return text_width(g.fonts[kFontText].set, text);
}

void text_draw(const float colour[4], const char* text) {
  draw_text_at(colour, text, 0, 0, false);
}

void text_draw_shadowed(const float colour[4], const char* text) {
  draw_text_at(colour, text, 0, 0, true);
}

void text_draw_centered(const float colour[4], double left, double right, const char* text) {
  const double w = text_width(text);
  // Left edge of the centred text, e.g. left 0, right 10 and width 4 give x = 3; shadowed like
  // text_draw_right.
  draw_text_at(colour, text, float(left + (right - left - w) / 2), 0, true);
}

void text_draw_right(const float colour[4], double right, const char* text) {
  draw_text_at(colour, text, float(right - text_width(text)), 0, true);
}

// The corners are in the current frame's units; texturing stays off afterwards.
void text_box_fill(const float colour[4], double left, double top, double right, double bottom) {
  if (!render_gl_ready()) return;
  const RenderGl& gl = rgl();
  gl.Disable(GL_TEXTURE_2D);
  gl.Enable(GL_BLEND);
  gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  gl.Color4f(colour[0], colour[1], colour[2], colour[3]);
  gl.Begin(GL_QUADS);
  gl.Vertex2f(float(left), float(top));
  gl.Vertex2f(float(left), float(bottom));
  gl.Vertex2f(float(right), float(bottom));
  gl.Vertex2f(float(right), float(top));
  gl.End();
  gl.Disable(GL_BLEND);
}

bool plate_coverage(const char* text, int width, int height, ImageChain* out) {
  if (!image_side_ok(width) || !image_side_ok(height)) return false;
  ImageChain plate = chain_alloc(width, height, 4);
  uint8_t* p = plate.level(0);
  const size_t n = size_t(width) * size_t(height);
  // Colour channels are set to white; the alpha bytes stay as chain_alloc left them.
  for (size_t i = 0; i < n; ++i) p[i * 4] = p[i * 4 + 1] = p[i * 4 + 2] = 255;
  const Font& plain = g.fonts[kFontNumbers];
  const Font& condensed = g.fonts[kFontNumbersCondensed];
  // A null text draws as empty; on failure *out is left untouched.
  if (!plate_text_draw({&plain.set, &plain.picture}, {&condensed.set, &condensed.picture}, text ? text : "",
                       &plate))
    return false;
  *out = std::move(plate);
  return true;
}

}  // namespace rv
