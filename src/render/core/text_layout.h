#pragma once
// Text layout without GL: where every glyph of a text goes and in which colour,
// the colour escapes, the width of a text, and the frames that turn text units
// into window pixels.
//
// Text is measured in units of one line height. A glyph standing at (x, y)
// covers x .. x + advance and y .. y + 1: y grows upward, and a line feed moves
// one unit down.
#include <cstddef>
#include <vector>

#include "render/core/glyphs.h"

namespace rv {

constexpr char kTextEsc = '\x1b';
// Numbers read from one colour escape; the rest of a longer one is skipped.
constexpr int kEscapeMaxNumbers = 64;

// The 16 colours of the escapes: 0..7 black, red, green, yellow, blue,
// magenta, cyan, white at 0.75; 8..15 the same at 1.0 (8 stays black).
extern const float kTextPalette[16][3];

// Bytes of the escape sequence that starts at s (s[0] is ESC): ESC, an
// optional "[", then everything up to and including the first character in
// "@".."~". A sequence cut off by the end of the text ends there.
size_t escape_length(const char* s);

// The colour state escapes change while a text is drawn.
struct EscapeColour {
  int index = -1;  // palette colour 0..7, -1: the caller's colour
  bool bold = false;
};
// Applies the escape sequence seq (len bytes from its ESC): ESC "[" n;n;... "m"
// with 0 (or no number) back to the caller's colour, 1 bold, 22 bold off,
// 30..37 a colour (ignored in shadow mode), 40..47 a colour in shadow mode
// only; other numbers and other sequences change nothing.
void escape_apply(const char* seq, size_t len, bool shadow, EscapeColour* state);
// The colour drawn with: the palette colour (8 brighter when bold), or the
// caller's colour (plus 0.25 per channel, up to 1, when bold); alpha is
// always the caller's.
void escape_colour(const EscapeColour& state, const float caller[4], float out[4]);

// Where a tab at x (measured from the line start) moves to: the next multiple
// of 8 space advances.
float tab_stop(const GlyphSet& set, float x);

// The width of the widest line in units; escapes take no room.
float text_width(const GlyphSet& set, const char* text);
// True for a null or empty text, or one of spaces, tabs, CR and LF only.
bool text_blank(const char* text);

struct TextQuad {
  float x0, y0, x1, y1;  // units: x0 < x1, y0 < y1 (y0 is the bottom)
  float s0, t0, s1, t1;  // texture: (s0, t0) at the top-left corner (x0, y1)
  float colour[4];
};
// The glyph quads of text starting at (x, y), in the caller's colour as the
// escapes change it. CR returns to x, LF goes one unit down and back to x.
// Characters the set lacks take their advance and draw nothing.
void text_layout(const GlyphSet& set, const char* text, float x, float y, const float colour[4], bool shadow,
                 std::vector<TextQuad>* out);

// A text frame: window pixels of the frame's origin (y down from the top of the
// view) and of one unit.
struct TextFrame {
  double origin_x = 0, origin_y = 0, unit = 1;
};
// The frame of lines lines inside the largest 4:3 box that fits a width x
// height view (full height and centred across when the view is wider than 4:3,
// otherwise full width and centred down), its origin the box's top-left corner
// moved by (x, y) units.
TextFrame text_box_frame(int width, int height, double lines, double x, double y);
// lines lines over the whole view, origin at its top-left corner moved by
// (x, y) units.
TextFrame hud_text_box_frame(int width, int height, double lines, double x = 0, double y = 0);
// A point in units to window pixels (y down).
void frame_to_pixels(const TextFrame& frame, double ux, double uy, double* px, double* py);

// The number plate's text, drawn into the coverage picture of a plate in
// software: the glyph pictures are area-sampled into an RGBA picture and
// composited over it. Picks the plain digits when the text fits, the condensed
// ones when it does not, and shrinks the text when even those are too wide;
// centred. False when neither set is loaded.
struct PlateFont {
  const GlyphSet* set;
  const ImageChain* picture;  // the set's picture with its marker cleared
};
bool plate_text_draw(const PlateFont& plain, const PlateFont& condensed, const char* text, ImageChain* plate);
// Draws text with its first line's top-left corner at (x, top) pixels, height
// pixels per line, white modulated by the glyph picture (level 0 of dst).
void text_raster(const PlateFont& font, const char* text, double x, double top, double height,
                 ImageChain* dst);

}  // namespace rv
