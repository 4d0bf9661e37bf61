#include "render/core/glyphs.h"

#include <cstring>

namespace rv {
namespace {

bool is_marker(const uint8_t* p, const uint8_t* marker) {
  return std::memcmp(p, marker, 4) == 0;
}

}  // namespace

std::vector<GlyphCell> glyph_cells(const ImageChain& picture) {
  std::vector<GlyphCell> cells;
  const int w = picture.width, h = picture.height;
  if (picture.channels != 4 || w < 2 || h < 2) return cells;
  const uint8_t* px = picture.level(0);
  const size_t stride = size_t(w) * 4;
  uint8_t marker[4];
  std::memcpy(marker, px, 4);
  auto at = [&](int x, int y) { return px + size_t(y) * stride + size_t(x) * 4; };

  std::vector<bool> marker_row(size_t(h), true);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (!is_marker(at(x, y), marker)) {
        marker_row[size_t(y)] = false;
        break;
      }

  std::vector<bool> marker_column(static_cast<size_t>(w));
  for (int y0 = 0; y0 < h;) {
    if (marker_row[size_t(y0)]) {
      ++y0;
      continue;
    }
    int y1 = y0;
    while (y1 < h && !marker_row[size_t(y1)]) ++y1;
    // A glyph row [y0, y1): its glyphs are the runs of columns that are not
    // marker over the whole row height, so a glyph that holds marker pixels of
    // its own, or stands shorter than its neighbours, still keeps its full cell.
    for (int x = 0; x < w; ++x) {
      bool all = true;
      for (int y = y0; y < y1 && all; ++y) all = is_marker(at(x, y), marker);
      marker_column[size_t(x)] = all;
    }
    for (int x0 = 0; x0 < w;) {
      if (marker_column[size_t(x0)]) {
        ++x0;
        continue;
      }
      int x1 = x0;
      while (x1 < w && !marker_column[size_t(x1)]) ++x1;
      cells.push_back({x0, y0, x1, y1});
      x0 = x1;
    }
    y0 = y1;
  }
  return cells;
}

bool glyph_set_from_picture(ImageChain& picture, const char* chars, GlyphSet* out) {
  *out = GlyphSet();
  const std::vector<GlyphCell> cells = glyph_cells(picture);
  if (cells.empty()) return false;
  GlyphSet& set = *out;
  set.picture_width = picture.width;
  set.picture_height = picture.height;
  const float w = float(picture.width), h = float(picture.height);
  const size_t n = chars ? std::strlen(chars) : 0;
  for (size_t i = 0; i < n && i < cells.size(); ++i) {
    const uint8_t c = uint8_t(chars[i]);
    const GlyphCell& g = cells[i];
    set.has[c] = true;
    set.cell[c] = g;
    set.rect[c] = {float(g.x0) / w, float(g.y0) / h, float(g.x1) / w, float(g.y1) / h};
    set.advance[c] = float(g.x1 - g.x0) / float(g.y1 - g.y0);
  }
  set.advance[' '] = set.advance['-'];
  set.loaded = true;

  uint8_t marker[4];
  uint8_t* px = picture.level(0);
  std::memcpy(marker, px, 4);
  const size_t count = size_t(picture.width) * size_t(picture.height);
  for (size_t i = 0; i < count; ++i)
    if (is_marker(px + i * 4, marker)) std::memset(px + i * 4, 0, 4);
  if (picture.full_chain) chain_build(picture, 0);
  return true;
}

const char* glyph_chars_text() {
  static const char* const chars = [] {
    static char s[95];
    for (int c = '!'; c <= '~'; ++c) s[c - '!'] = char(c);
    s[94] = 0;
    return s;
  }();
  return chars;
}

const char* glyph_chars_digits() {
  return "0123456789";
}

}  // namespace rv
