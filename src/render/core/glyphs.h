#pragma once
// Glyph sets cut from font pictures. A font picture marks its layout with one
// colour, the colour of its top-left pixel: glyphs stand left to right in rows,
// a column of marker pixels over a row's height separates neighbours and a row
// of marker pixels separates glyph rows. The glyphs are given to the set's
// characters in order; a glyph's advance is its width / its height in units of
// the line height.
#include <array>
#include <cstdint>
#include <vector>

#include "render/core/image.h"

namespace rv {

// The advance of a character the set lacks.
constexpr float kMissingGlyphAdvance = 0.6666667f;

// A glyph's place in the picture, in pixels: [x0, x1) x [y0, y1).
struct GlyphCell {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

struct GlyphSet {
  // Per character code: whether the set has a picture for it, its texture
  // rectangle (left, top, right, bottom in 0..1, top above bottom in the
  // picture), its pixel cell and its advance.
  std::array<bool, 256> has{};
  std::array<std::array<float, 4>, 256> rect{};
  std::array<GlyphCell, 256> cell{};
  std::array<float, 256> advance{};
  int picture_width = 0, picture_height = 0;
  // False for an empty set: its text is not drawn.
  bool loaded = false;

  GlyphSet() { advance.fill(kMissingGlyphAdvance); }
};

// The glyph cells of an RGBA picture (level 0), in reading order: glyph rows
// top to bottom, glyphs left to right. Every cell is at least one pixel wide and
// tall. A picture of one colour, or one without room beside its marker, gives
// none.
std::vector<GlyphCell> glyph_cells(const ImageChain& picture);

// Cuts the picture into a set for chars (assigned in order; extra glyphs are
// ignored, characters beyond the glyphs stay missing), gives the space the
// advance of "-", and makes every marker pixel fully transparent (colour and
// alpha 0). False, with an empty set and the picture untouched, when the
// picture is not RGBA or holds no glyph.
bool glyph_set_from_picture(ImageChain& picture, const char* chars, GlyphSet* out);

// The characters of the three sets: "!" through "~", and the digits.
const char* glyph_chars_text();
const char* glyph_chars_digits();

}  // namespace rv
