#pragma once
// Small font pictures made in the tests: drawn as text art, or a whole glyph
// set of solid blocks laid out the way the loader reads them.
#include <string>
#include <vector>

#include "render/core/image.h"

namespace rv::test {

// One RGBA pixel per character: 'M' the marker (magenta), '#' opaque white,
// 'g' opaque grey 128, 'o' opaque near-black outline, '.' transparent black.
// Rows of unequal length are filled up with marker pixels.
ImageChain font_art(const std::vector<std::string>& rows);

// A picture with one glyph per character of chars: solid white blocks of
// height cell_h and widths 3, 4, 5, 6, 7, 3, ... (the k-th glyph is 3 + k % 5
// wide), one marker column and row between them, width x height pixels.
ImageChain block_font(const std::string& chars, int cell_h, int width, int height);
// The width of the k-th glyph of block_font.
inline int block_font_glyph_width(int k) {
  return 3 + k % 5;
}

}  // namespace rv::test
