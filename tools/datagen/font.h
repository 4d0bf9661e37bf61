#pragma once
// Text rendered from an outline font with FreeType: single glyphs as coverage
// masks, and whole strings painted onto a canvas with an outline.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "canvas.h"

namespace rv::datagen {

// Where the DejaVu fonts are: $RV_FONT_DIR when set, else the folder the build
// found, else the usual Debian folders. "" when none holds the file.
std::string dejavu_font_path(const char* file);

struct GlyphMask {
  int width = 0, height = 0;
  int left = 0, top = 0;  // bitmap origin relative to the pen: x right, y up
  float advance = 0;      // pen advance in pixels
  std::vector<uint8_t> coverage;
};

class Font {
 public:
  Font();
  ~Font();
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;

  // False with a reason when the file cannot be read as a font.
  bool open(const std::string& path, std::string* error);
  // The glyph of a character at a pixel size, squeezed horizontally by hscale
  // and slanted by shear (x += shear * y).
  GlyphMask glyph(uint32_t ch, float px, float hscale = 1, float shear = 0) const;
  // Line metrics at a pixel size: distance above and below the baseline.
  float ascender(float px) const;
  float descender(float px) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

struct TextStyle {
  float px = 32;
  Rgba fill{1, 1, 1, 1};
  float outline = 0;  // pixels around the letters
  Rgba outline_colour{0, 0, 0, 1};
  float hscale = 1, shear = 0;
  float tracking = 0;  // extra pixels between letters
};

float text_width(const Font& f, const std::string& text, const TextStyle& s);
// Paints text with its pen starting at (x, baseline); outlines of all letters go
// under the fills of all letters. Returns the width.
float draw_text(Canvas& c, const Font& f, const std::string& text, float x, float baseline,
                const TextStyle& s);

// Spreads a coverage mask by radius pixels (a round pen), for outlines:
// out is (w + 2r) x (h + 2r).
std::vector<uint8_t> dilate(const std::vector<uint8_t>& cov, int w, int h, int r);

}  // namespace rv::datagen
