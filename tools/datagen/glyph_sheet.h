#pragma once
// Font pictures in the layout the game's font loader segments: the top-left
// pixel has the marker colour; glyphs stand left to right in rows, one column of
// marker pixels between neighbours and one row of marker pixels between rows;
// every glyph is a cell of the row's full height that never holds the marker
// colour (white letters, a dark outline, transparent elsewhere). The loader takes
// each cell's width / height as the character's advance, so a cell is as wide as
// the letter's advance plus its outline.
#include <string>

#include "font.h"
#include "image_out.h"

namespace rv::datagen {

// Magenta: glyph pixels are greys, so it can never occur inside a cell.
constexpr uint8_t kGlyphMarker[4] = {255, 0, 255, 255};

struct GlyphSheetSpec {
  std::string chars;               // in the order the loader assigns them
  float px = 56;                   // font size
  float hscale = 1;                // < 1 squeezes the letters (condensed digits)
  int outline = 3;                 // dark rim in pixels
  bool crop_to_ink = false;        // rows only as tall as the letters' ink (digit sets)
  int width = 1024, height = 512;  // a power of two each, as textures want
};

// The RGBA sheet; false with a reason when the glyphs do not fit.
bool glyph_sheet(const Font& font, const GlyphSheetSpec& spec, Image* out, std::string* error);

// The three glyph sets the game loads: "font.png" ("!" through "~"),
// "numbers.png" and "numbers-condensed.png" ("0" through "9").
GlyphSheetSpec text_font_spec();
GlyphSheetSpec numbers_spec();
GlyphSheetSpec numbers_condensed_spec();

}  // namespace rv::datagen
