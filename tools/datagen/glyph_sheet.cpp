#include "glyph_sheet.h"

#include <algorithm>
#include <cmath>

namespace rv::datagen {

GlyphSheetSpec text_font_spec() {
  GlyphSheetSpec s;
  for (char c = '!'; c <= '~'; ++c) s.chars.push_back(c);
  s.px = 56;
  s.outline = 3;
  s.width = 1024, s.height = 512;
  return s;
}

GlyphSheetSpec numbers_spec() {
  GlyphSheetSpec s;
  s.chars = "0123456789";
  s.px = 128;
  s.outline = 5;
  s.crop_to_ink = true;
  s.width = 1024, s.height = 128;
  return s;
}

GlyphSheetSpec numbers_condensed_spec() {
  GlyphSheetSpec s = numbers_spec();
  s.hscale = 0.7f;
  s.width = 1024, s.height = 128;
  return s;
}

bool glyph_sheet(const Font& font, const GlyphSheetSpec& spec, Image* out, std::string* error) {
  struct Cell {
    GlyphMask g;
    int width;
    int pen;  // pen x within the cell
  };
  std::vector<Cell> cells;
  float top = font.ascender(spec.px), bottom = -font.descender(spec.px);  // y up from the baseline
  if (spec.crop_to_ink) top = -1e9f, bottom = 1e9f;
  for (char ch : spec.chars) {
    Cell c{font.glyph(uint8_t(ch), spec.px, spec.hscale), 0, 0};
    if (c.g.coverage.empty()) {
      *error = std::string("the font has no glyph for '") + ch + "'";
      return false;
    }
    // The pen leaves room for the outline and for ink left of the origin; the
    // cell reaches past both the advance and the ink, each with its outline.
    const float o = float(spec.outline);
    const float pen = o + float(std::max(0, -c.g.left));
    const float right = std::max(pen + c.g.advance + o, pen + float(c.g.left + c.g.width) + o);
    c.pen = int(std::lround(pen));
    c.width = int(std::ceil(right));
    if (spec.crop_to_ink)
      top = std::max(top, float(c.g.top)), bottom = std::min(bottom, float(c.g.top - c.g.height));
    cells.push_back(std::move(c));
  }
  const int pad = 1;  // clear pixels above and below the outline
  const int above = int(std::ceil(top)) + spec.outline + pad;
  const int cell_h = above + int(std::ceil(-bottom)) + spec.outline + pad;

  Canvas canvas(spec.width, spec.height,
                rgb8(kGlyphMarker[0], kGlyphMarker[1], kGlyphMarker[2], float(kGlyphMarker[3]) / 255.f));
  const TextStyle style{spec.px, {1, 1, 1, 1}, float(spec.outline), {0.05f, 0.05f, 0.05f, 1}, spec.hscale, 0,
                        0};
  int x = 1, y = 1;  // after the marker column and row at the edges
  for (size_t i = 0; i < cells.size(); ++i) {
    const Cell& c = cells[i];
    if (x + c.width + 1 > spec.width) x = 1, y += cell_h + 1;
    if (y + cell_h + 1 > spec.height || c.width + 2 > spec.width) {
      *error = "the glyphs do not fit a " + std::to_string(spec.width) + "x" + std::to_string(spec.height) +
               " sheet";
      return false;
    }
    for (int yy = y; yy < y + cell_h; ++yy)
      for (int xx = x; xx < x + c.width; ++xx) canvas.set(xx, yy, {0, 0, 0, 0});
    // Only this cell is painted: clip by drawing into a cell-sized canvas first.
    Canvas cell(c.width, cell_h, {0, 0, 0, 0});
    draw_text(cell, font, std::string(1, spec.chars[i]), float(c.pen), float(above), style);
    for (int yy = 0; yy < cell_h; ++yy)
      for (int xx = 0; xx < c.width; ++xx) canvas.set(x + xx, y + yy, cell.get(xx, yy));
    x += c.width + 1;
  }
  *out = canvas.image(4);
  // Fully transparent pixels carry no colour, and a glyph pixel must never read
  // as the marker after rounding.
  for (int yy = 0; yy < out->height; ++yy)
    for (int xx = 0; xx < out->width; ++xx) {
      uint8_t* p = out->at(xx, yy);
      bool marker = std::equal(p, p + 4, kGlyphMarker);
      if (!marker && p[3] == 0) p[0] = p[1] = p[2] = 0;
    }
  return true;
}

}  // namespace rv::datagen
