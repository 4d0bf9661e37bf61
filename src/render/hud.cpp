#include "render/hud.h"

#include <cmath>

#include "render/gl_funcs.h"
#include "render/shaders.h"
#include "render/text.h"
#include "render/textures.h"

namespace rv {
namespace {

constexpr double kOverlayLines = 50;
// Where the pitboard's writing starts on the board, and its line height.
constexpr float kBoardTextX = 0.37109375f, kBoardTextY = 0.6796875f, kBoardTextSize = 0.0703125f;

const float kWhite[4] = {1, 1, 1, 1};
const float kBlack[4] = {0, 0, 0, 1};
const float kGrey[4] = {0.75f, 0.75f, 0.75f, 1};
const float kRed[4] = {1, 0, 0, 1};

// The view plane at distance 1 as the drawing space: x in [-tx, tx], y in
// [-ty, ty], y up.
void view_plane(double tx, double ty) {
  const RenderGl& gl = rgl();
  gl.MatrixMode(GL_PROJECTION);
  gl.LoadIdentity();
  gl.Ortho(-tx, tx, -ty, ty, -1, 1);
  gl.MatrixMode(GL_MODELVIEW);
  gl.LoadIdentity();
  gl.Disable(GL_DEPTH_TEST);
  gl.Disable(GL_LIGHTING);
  gl.Disable(GL_FOG);
  gl.Disable(GL_CULL_FACE);
  shader_use(0);
  gl.Enable(GL_BLEND);
  gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

void view_plane_done() {
  const RenderGl& gl = rgl();
  gl.BindTexture(GL_TEXTURE_2D, 0);
  gl.Disable(GL_TEXTURE_2D);
  gl.Disable(GL_BLEND);
}

// A text frame whose origin is the view-plane point (x, y) and whose unit is
// size view-plane units.
void text_frame_at(double tx, double ty, double x, double y, double size) {
  hud_text_box(2 * ty / size, (x + tx) / size, -(ty - y) / size);
}

// A textured quad; (s0, t0) at its top-left corner, t growing downwards as
// pictures are stored.
void picture_quad(unsigned texture, float x0, float y0, float x1, float y1, float s0, float t0, float s1,
                  float t1) {
  const RenderGl& gl = rgl();
  gl.Enable(GL_TEXTURE_2D);
  gl.BindTexture(GL_TEXTURE_2D, texture);
  gl.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  gl.Begin(GL_QUADS);
  gl.TexCoord2f(s0, t0);
  gl.Vertex2f(x0, y1);
  gl.TexCoord2f(s0, t1);
  gl.Vertex2f(x0, y0);
  gl.TexCoord2f(s1, t1);
  gl.Vertex2f(x1, y0);
  gl.TexCoord2f(s1, t0);
  gl.Vertex2f(x1, y1);
  gl.End();
  gl.BindTexture(GL_TEXTURE_2D, 0);
  gl.Disable(GL_TEXTURE_2D);
}

void fill_quad(float x0, float y0, float x1, float y1) {
  const RenderGl& gl = rgl();
  gl.Begin(GL_QUADS);
  gl.Vertex2f(x0, y0);
  gl.Vertex2f(x1, y0);
  gl.Vertex2f(x1, y1);
  gl.Vertex2f(x0, y1);
  gl.End();
}

void draw_pitboard(const HudPitboard& p, const HudPictures& pics, double tx, double ty) {
  const RenderGl& gl = rgl();
  view_plane(tx, ty);
  gl.Translatef(float(p.x), float(p.y), 0);
  gl.Scalef(float(p.scale), float(p.scale), 1);
  if (pics.pitboard) {
    gl.Color4f(1, 1, 1, 1);
    picture_quad(pics.pitboard, 0, 0.125f, 1, 0.8125f, 0, 0.1875f, 1, 0.875f);
  }
  view_plane_done();
  // The writing, in board units from the board's corner.
  auto at = [&](double bx, double by, double size) {
    text_frame_at(tx, ty, p.x + bx * p.scale, p.y + by * p.scale, size * p.scale);
  };
  const double big = kBoardTextSize * 1.25;
  at(kBoardTextX, kBoardTextY, kBoardTextSize);
  text_draw(kBlack, p.number.c_str());
  double y = kBoardTextY - 2 * kBoardTextSize;
  at(kBoardTextX, y, big);
  const std::string line = p.place + " " + p.gap;
  text_draw(kBlack, line.c_str());
  y -= 2 * big;
  const double left = kBoardTextX - 2 * big;
  if (!p.last.empty()) {
    at(left, y, big);
    text_draw(kBlack, p.last.c_str());
    y -= big;
  }
  if (!p.best.empty()) {
    at(left, y, big);
    text_draw(kBlack, p.best.c_str());
    y -= big;
  }
  if (!p.reset.empty()) {
    at(left, y, big);
    text_draw(kRed, p.reset.c_str());
  }
}

void draw_lapping(const std::string& text) {
  // Lines of ty/15: 30 over the view, the band on the bottom one.
  static const float kBand[4] = {0, 0.5f, 1, 0.5f};
  hud_text_box(30, 0, -30);
  text_box_fill(kBand, 0, 1, text_view_width(), 0);
  text_draw_centered(kWhite, 0, text_view_width(), text.c_str());
}

// The starter's board, held up at the top of the view: a white card with its
// number in black and "SEC" under it.
void draw_starter(const HudStarter& s) {
  static const float kCard[4] = {0.95f, 0.95f, 0.9f, 0.9f};
  static const float kEdge[4] = {0, 0, 0, 0.8f};
  constexpr double kLines = 10;  // the card's digits a tenth of the view high
  hud_text_box(kLines, 0, -1.6);
  const double mid = text_view_width() / 2, half = 1.1;
  text_box_fill(kEdge, mid - half - 0.06, 1.53, mid + half + 0.06, -0.61);
  text_box_fill(kCard, mid - half, 1.47, mid + half, -0.55);
  text_draw_centered(kBlack, mid - half, mid + half, s.card.c_str());
  // "SEC" in lines three times finer, under the digits.
  hud_text_box(kLines * 3, 0, -6.1);
  text_draw_centered(kBlack, 0, text_view_width(), "SEC");
}

void draw_tach(const HudTach& t, const HudPictures& pics, double tx, double ty) {
  const RenderGl& gl = rgl();
  view_plane(tx, ty);
  gl.Translatef(float(t.cx), float(t.cy), 0);
  gl.Scalef(float(t.scale), float(t.scale), 1);
  gl.Color4f(1, 1, 1, 1);
  if (pics.tach) picture_quad(pics.tach, -1, -1, 1, 1, 0, 0, 1, 1);
  gl.PushMatrix();
  gl.Rotatef(-t.needle_degrees, 0, 0, 1);  // clockwise
  gl.Color4f(0.75f, 0, 0, 1);
  gl.Begin(GL_TRIANGLES);
  gl.Vertex2f(0, 0.75f);
  gl.Vertex2f(-0.1f, 0.25f);
  gl.Vertex2f(0.1f, 0.25f);
  gl.End();
  gl.PopMatrix();
  if (pics.shifter) {
    gl.Color4f(1, 1, 1, 1);
    const float s0 = float(t.gear_column) / 3, t0 = float(t.gear_row) / 3;
    picture_quad(pics.shifter, -1.0f / 3, -1.0f / 3, 1.0f / 3, 1.0f / 3, s0, t0, s0 + 1.0f / 3,
                 t0 + 1.0f / 3);
  }
  view_plane_done();
}

void draw_lean(const HudLean& l, double tx, double ty) {
  const RenderGl& gl = rgl();
  view_plane(tx, ty);
  gl.Scalef(float(l.scale), float(l.scale), 1);
  const float c = l.red ? 1.0f : 0.0f;
  gl.Begin(GL_TRIANGLE_STRIP);
  for (int i = 0; i <= l.segments; ++i) {
    const float a = l.from + (l.to - l.from) * float(i) / float(l.segments);
    const float sx = std::sin(a), sy = std::cos(a);
    gl.Color4f(c, 0, 0, 0);
    gl.Vertex2f(0.5f * sx, 0.5f * sy);
    gl.Color4f(c, 0, 0, 0.25f);
    gl.Vertex2f(sx, sy);
  }
  gl.End();
  view_plane_done();
}

void draw_graph(const HudGraph& g, double tx, double ty) {
  const RenderGl& gl = rgl();
  view_plane(tx, ty);
  gl.Translatef(float(g.cx), float(g.cy), 0);
  gl.Scalef(float(g.scale), float(g.scale), 1);
  gl.Color4f(0, 0, 0, 0.35f);
  fill_quad(-1, -1, 1, 1);
  gl.Color4f(1, 1, 1, 0.75f);
  gl.Begin(GL_LINE_LOOP);
  gl.Vertex2f(-1, -1);
  gl.Vertex2f(1, -1);
  gl.Vertex2f(1, 1);
  gl.Vertex2f(-1, 1);
  gl.End();
  gl.Begin(GL_LINES);
  gl.Vertex2f(-1, 0);
  gl.Vertex2f(1, 0);
  gl.End();
  const size_t n = g.travel.size();
  const float step = n > 1 ? 2.0f / float(n - 1) : 0;
  gl.Color4f(1, 1, 1, 1);
  gl.Begin(GL_LINE_STRIP);
  for (size_t i = 0; i < n; ++i) gl.Vertex2f(-1 + step * float(i), g.travel[i]);
  gl.End();
  gl.Begin(GL_LINE_STRIP);
  for (size_t i = 0; i < n && i < g.speed.size() && i < g.share.size(); ++i) {
    gl.Color4f(g.share[i], 1 - g.share[i], 0, 1);
    gl.Vertex2f(-1 + step * float(i), g.speed[i]);
  }
  gl.End();
  view_plane_done();
  // The legends above the box, in the colours of their lines.
  const float* colours[3] = {kWhite, nullptr, kRed};
  static const float kGreen[4] = {0, 1, 0, 1};
  colours[1] = kGreen;
  const double size = g.scale * 0.22;
  for (int i = 0; i < 3; ++i) {
    text_frame_at(tx, ty, g.cx - g.scale, g.cy + g.scale + size * (2.2 - i), size);
    text_draw_shadowed(colours[i], g.legend[size_t(i)].c_str());
  }
}

// An arrow along (dx, dy) of the given length, centred on its middle.
void arrow(float x, float y, float dx, float dy, float size) {
  const RenderGl& gl = rgl();
  const float px = -dy, py = dx;  // across
  const float tipx = x + dx * size, tipy = y + dy * size;
  const float backx = x - dx * size, backy = y - dy * size;
  const float notchx = x - dx * size * 0.4f, notchy = y - dy * size * 0.4f;
  const float w = size * 0.8f;
  gl.Begin(GL_TRIANGLES);
  gl.Vertex2f(tipx, tipy);
  gl.Vertex2f(backx + px * w, backy + py * w);
  gl.Vertex2f(notchx, notchy);
  gl.Vertex2f(tipx, tipy);
  gl.Vertex2f(notchx, notchy);
  gl.Vertex2f(backx - px * w, backy - py * w);
  gl.End();
}

void draw_map(const HudMap& m, const HudPictures& pics, double tx, double ty) {
  const RenderGl& gl = rgl();
  view_plane(tx, ty);
  gl.Color4f(1, 1, 1, 1);
  picture_quad(pics.map, float(m.x0), float(m.y0), float(m.x1), float(m.y1), 0, 0, 1, 1);
  for (const HudMarker& k : m.markers) {
    gl.Color4f(k.colour.r, k.colour.g, k.colour.b, k.colour.a);
    fill_quad(k.x - k.half, k.y - k.half, k.x + k.half, k.y + k.half);
  }
  if (m.arrow) {
    gl.Color4f(0, 0, 0, 1);
    arrow(m.arrow_x, m.arrow_y, m.arrow_dx, m.arrow_dy, m.arrow_outline);
    gl.Color4f(1, 0, 0, 1);
    arrow(m.arrow_x, m.arrow_y, m.arrow_dx, m.arrow_dy, m.arrow_size);
  }
  view_plane_done();
}

void draw_title(const HudTitle& t, double tx, double ty) {
  const float colour[4] = {1, 1, 1, t.alpha};
  constexpr double kScale = 0.1;
  for (size_t i = 0; i < t.lines.size(); ++i) {
    text_frame_at(tx, ty, 0, -kScale * double(i), kScale);
    text_draw_centered(colour, -10, 10, t.lines[i].c_str());
  }
}

void draw_results(const HudResults& r) {
  static const float kTitleBand[4] = {0, 0, 0, 0.25f};
  static const float kRowBand[4] = {1, 1, 1, 0.25f};
  constexpr double kLeft = 0.25, kTop = 0.25, kWidth = 19;
  // Line k of the table stands k + 1 lines below its top.
  double line = 1;
  hud_text_box(kOverlayLines, kLeft, -(kTop + line));
  text_box_fill(kTitleBand, 0, 1, kWidth, 0);
  text_draw_centered(kWhite, 0, kWidth, r.title.c_str());
  line += 0.5;
  // The header at half size, over the columns the rows end at.
  hud_text_box(kOverlayLines * 2, kLeft * 2, -(kTop + line) * 2);
  static const struct {
    const char* text;
    double left, right;
  } kHeader[] = {{"Pos.", 0, 4},    {"No.", 4, 8},         {"Lap", 8, 12.5},
                 {"Gap", 12.5, 23}, {"Best Time", 23, 33}, {"BLap", 33, 38}};
  for (const auto& h : kHeader) text_draw_centered(kWhite, h.left, h.right, h.text);
  for (const HudResultRow& row : r.rows) {
    line += 1;
    hud_text_box(kOverlayLines, kLeft, -(kTop + line));
    if (row.shaded) text_box_fill(kRowBand, 0, 1, kWidth, 0);
    const float* c = row.watched ? kWhite : kGrey;
    text_draw_right(c, 1.5, row.place.c_str());
    text_draw_right(c, 4, row.number.c_str());
    text_draw_right(c, 6.25, row.laps.c_str());
    text_draw_right(c, 11, row.gap.c_str());
    text_draw_right(c, 16.5, row.best_time.c_str());
    text_draw_right(c, 19, row.best_lap.c_str());
  }
  if (!r.final) return;
  line += 1;
  hud_text_box(kOverlayLines, kLeft, -(kTop + line));
  text_draw_shadowed(kGrey, r.total_time.c_str());
  for (const std::string& p : r.penalties) {
    line += 0.5;
    hud_text_box(kOverlayLines * 2, kLeft * 2, -(kTop + line) * 2);
    text_draw_shadowed(kRed, p.c_str());
  }
}

}  // namespace

HudPictures hud_interface_pictures() {
  HudPictures p;
  p.pitboard = texture_get("!@pitboard.png");
  p.tach = texture_get("!@tach.png");
  p.shifter = texture_get("!@shifter.png");
  return p;
}

void hud_draw_riding(const HudModel& m, const HudPictures& pictures, double tx, double ty) {
  if (!render_gl_ready() || !(tx > 0) || !(ty > 0)) return;
  if (m.pitboard.shown) draw_pitboard(m.pitboard, pictures, tx, ty);
  if (!m.lapping.empty()) draw_lapping(m.lapping);
  if (m.tach.shown) draw_tach(m.tach, pictures, tx, ty);
  if (!m.followed_name.empty()) hud_draw_followed_name(m.followed_name);
  if (m.lean.shown) draw_lean(m.lean, tx, ty);
  if (m.graphs_shown)
    for (const HudGraph& g : m.graphs) draw_graph(g, tx, ty);
  if (m.map.shown && pictures.map) draw_map(m.map, pictures, tx, ty);
  if (m.title.shown) draw_title(m.title, tx, ty);
  if (m.starter.shown) draw_starter(m.starter);
}

void hud_draw_followed_name(const std::string& name) {
  if (!render_gl_ready() || name.empty()) return;
  hud_text_box(30, 0, -28);
  text_draw_centered(kWhite, 0, text_view_width(), name.c_str());
}

void hud_draw_ticker(const HudTicker& t) {
  if (!render_gl_ready()) return;
  constexpr double kLines = 40, kCell = 21.5;
  // Two rows: the name row and the gap row below it, on a black band.
  constexpr double kTop = 36.5;
  static const float kBand[4] = {0, 0, 0, 0.75f};
  static const float kBox[4] = {1, 1, 1, 1};
  static const float kGreen[4] = {0, 0.8f, 0, 1};
  hud_text_box(kLines, 0, -kTop);
  const double width = text_view_width();
  text_box_fill(kBand, 0, 1, width, -1.25);
  const int n = int(t.cells.size());
  if (n > 0) {
    int cell = t.first;
    for (double x = -t.shift * kCell; x < width; x += kCell, cell = (cell + 1) % (n + 1)) {
      if (cell >= n) continue;  // the empty cell between the strip's end and its start
      const HudTickerCell& c = t.cells[size_t(cell)];
      hud_text_box(kLines, x, -kTop);
      text_draw_right(kWhite, 2.75, c.place.c_str());
      text_box_fill(kBox, 3, 1, 6, 0);
      hud_text_box(kLines, x + 3.1, -kTop);
      text_draw(kBlack, c.number.c_str());
      hud_text_box(kLines, x, -kTop);
      text_box_fill(kBox, 6.5, 1, 21.5, 0);
      hud_text_box(kLines, x + 6.6, -kTop);
      text_draw(kBlack, c.name.c_str());
      if (!c.gap.empty()) {
        hud_text_box(kLines, x + 6.6, -(kTop + 1.1));
        text_draw(kWhite, c.gap.c_str());
      }
    }
  }
  // The lap box: green while racing, white on the last lap, a chequered flag after it.
  hud_text_box(kLines, 0, -1.25);
  const double right = text_view_width() - 0.5, left = right - 5;
  if (t.chequered) {
    for (int row = 0; row < 2; ++row)
      for (int col = 0; col < 10; ++col) {
        const float* c = (row + col) % 2 ? kBlack : kBox;
        text_box_fill(c, left + col * 0.5, 1 - row * 0.5, left + (col + 1) * 0.5, 0.5 - row * 0.5);
      }
  } else {
    text_box_fill(t.last_lap ? kBox : kGreen, left, 1, right, 0);
    text_draw_centered(kBlack, left, right, t.lap.c_str());
  }
}

void hud_draw_overlay(const HudModel& m) {
  if (!render_gl_ready()) return;
  if (m.results.shown) draw_results(m.results);
  double line = 1;
  for (const std::string& s : m.status) {
    hud_text_box(kOverlayLines, 0.25 + m.status_x, -(0.25 + line));
    text_draw_shadowed(kWhite, s.c_str());
    line += 1;
  }
}

}  // namespace rv
