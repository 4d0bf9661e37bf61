#pragma once
// Text drawing that the menus, the console, the HUD and the loading screen
// share: the three glyph sets, the layout frames and the text_draw family.
// Where glyphs go is decided by render/core/text_layout.h; this draws it.
//
// A frame (text_box, hud_text_box) takes over the projection and modelview
// matrices and switches off depth testing, lighting, fog, face culling and the
// shader programs for the overlay drawn after it; the draw calls leave blending
// and texturing off again.
#include "render/core/glyphs.h"
#include "render/core/image.h"
#include "render/core/text_layout.h"

namespace rv {

enum FontId {
  kFontText = 0,          // "@font.png": "!" through "~"
  kFontNumbers,           // "@numbers.png": the digits
  kFontNumbersCondensed,  // "@numbers-condensed.png": narrower digits
  kFontCount
};

// Reads the three font pictures; one that cannot be read, or holds no glyph,
// shows "Can't open font '%.512s'" and leaves its set empty (its text is not
// drawn). True when every set loaded.
bool fonts_load();
// Deletes the font textures and empties the sets (the GL context must still be
// current when it had made them).
void fonts_free();
// Makes font from an RGBA picture (the marker is cleared in place); false and
// an empty set when it holds no glyph. fonts_load reads the files into this.
bool font_from_picture(FontId font, ImageChain picture);
const GlyphSet& font_glyphs(FontId font);
// True when the text font is ready to draw with.
bool fonts_ready();

// Frames: lines lines in the largest 4:3 box of the view, origin moved (x, y)
// units from its top-left corner; or lines lines over the whole view, origin
// moved (x, y) units from the view's top-left corner. The view is the current
// viewport.
void text_box(double lines, double x, double y);
void hud_text_box(double lines, double x = 0, double y = 0);
// The current frame (widgets turn their units into window pixels with it).
const TextFrame& text_frame();
void text_units_to_pixels(double ux, double uy, double* px, double* py);
// The view's width in units of the current frame, measured from the frame's
// origin (so that text can be centred across the whole view).
double text_view_width();

// The width of the text font's text in units.
float text_width(const char* text);
// The text with its first line standing on the frame's origin.
void text_draw(const float colour[4], const char* text);
// A black shadow at half the alpha, (1/16, -1/16) away, then the text.
void text_draw_shadowed(const float colour[4], const char* text);
// Shadowed, centred between left and right / ending at right.
void text_draw_centered(const float colour[4], double left, double right, const char* text);
void text_draw_right(const float colour[4], double right, const char* text);
// A filled rectangle in frame units, blended.
void text_box_fill(const float colour[4], double left, double top, double right, double bottom);

// The coverage picture of a number plate: width x height RGBA, white with
// alpha 0, the text drawn into it in white with the digit sets. False when
// neither digit set is loaded or the size is not a picture's.
bool plate_coverage(const char* text, int width, int height, ImageChain* out);

// Forgets the sets and textures without GL calls (tests).
void fonts_reset();

}  // namespace rv
