/*
 * Turns text with ESC colour sequences into glyph quads measured in line heights, measures such
 * text, maps those units to window pixels, and paints number-plate text in software. text_layout
 * walks the bytes of a text. For each escape, escape_length gives its size, escape_apply updates
 * an EscapeColour, and escape_colour turns that state into the RGBA stamped on later quads. Every
 * other byte either moves the pen or appends a TextQuad built from the GlyphSet's rect and
 * advance. text_width follows the same walk but only tracks the pen. plate_text_draw picks a font
 * and size, text_raster lays the text out at the origin, and raster_quad area-samples each quad
 * from the glyph picture and composites it into the plate.
 */
#include "render/core/text_layout.h"

#include <algorithm>
#include <cmath>

namespace rv {

// Rows 0..7 are reached by a plain escape colour and rows 8..15 by the same colour when bold,
// because escape_colour adds 8 to the index. Each channel is in 0..1.
const float kTextPalette[16][3] = {
    {0, 0, 0},     {0.75f, 0, 0},     {0, 0.75f, 0},     {0.75f, 0.75f, 0},
    {0, 0, 0.75f}, {0.75f, 0, 0.75f}, {0, 0.75f, 0.75f}, {0.75f, 0.75f, 0.75f},
    {0, 0, 0},     {1, 0, 0},         {0, 1, 0},         {1, 1, 0},
    {0, 0, 1},     {1, 0, 1},         {0, 1, 1},         {1, 1, 1},
};

// n starts at 1 to step over the ESC itself. For "\x1b[31mA" the '[' makes n 2, '3' and '1' bring
// it to 4, and 'm' brings it to 5, which ends the loop, so the result is 5 and "A" is not
// included. A NUL stops the loop before it is counted, so the result never runs past the
// terminator. A lone ESC at the end gives 1.
size_t escape_length(const char* s) {
  size_t n = 1;
  if (s[n] == '[') ++n;
  while (s[n]) {
    const char c = s[n++];
    // The terminator is counted because n was already incremented when c was read.
    if (c >= '@' && c <= '~') break;
  }
  return n;
}

namespace {

// 0 resets both index and bold to EscapeColour's defaults. Shadow mode ignores 30..37 and takes
// 40..47 instead, so one text can carry one colour for the glyphs and another for their shadow.
// Any other value leaves the state as it was.
void apply_number(int v, bool shadow, EscapeColour* st) {
  if (v == 0) {
    *st = EscapeColour();
  } else if (v == 1) {
    st->bold = true;
  } else if (v == 22) {
    st->bold = false;
  } else if (v >= 30 && v <= 37) {
    if (!shadow) st->index = v - 30;
  } else if (v >= 40 && v <= 47) {
    if (shadow) st->index = v - 40;
  }
}

}  // namespace

void escape_apply(const char* seq, size_t len, bool shadow, EscapeColour* state) {
  // Only ESC '[' ... 'm' sequences of at least three bytes are read. "\x1b[m" (len 3) still
  // reaches the loop, where its final 'm' applies value 0 and resets the colour.
  if (len < 3 || seq[1] != '[' || seq[len - 1] != 'm') return;
  int numbers = 0;
  int value = 0;
  // Reading stops after kEscapeMaxNumbers numbers have been applied, and anything after them is
  // ignored.
  for (size_t i = 2; i < len && numbers < kEscapeMaxNumbers; ++i) {
    const char c = seq[i];
    if (c >= '0' && c <= '9') {
      // Large numbers mean nothing: stop growing before they overflow.
      if (value < 100000) value = value * 10 + (c - '0');
    } else if (c == ';' || i == len - 1) {
      apply_number(value, shadow, state);
      ++numbers;
      value = 0;
    }
  }
}

// Example: index 1 with bold picks row 9, which is pure red. With no index, a caller channel of
// 0.9 becomes min(1.15, 1) = 1 when bold.
void escape_colour(const EscapeColour& st, const float caller[4], float out[4]) {
  if (st.index >= 0) {
    const float* p = kTextPalette[st.index + (st.bold ? 8 : 0)];
    out[0] = p[0], out[1] = p[1], out[2] = p[2];
  } else {
    for (int c = 0; c < 3; ++c) out[c] = st.bold ? std::min(caller[c] + 0.25f, 1.0f) : caller[c];
  }
  out[3] = caller[3];
}

// Example: with a space advance of 0.25 the tab is 2 units. x = 2.5 gives (floor(1.25) + 1) * 2 =
// 4. x = 2, already on a stop, also goes to 4, so a tab always moves the pen forward.
float tab_stop(const GlyphSet& set, float x) {
  const float tab = 8 * set.advance[' '];
  // A zero, negative or NaN tab width leaves x unchanged rather than dividing by it.
  if (!(tab > 0)) return x;
  return (std::floor(x / tab) + 1) * tab;
}

// Escapes are skipped by length only and never applied, so they take no room. Every byte other
// than CR, LF and tab adds its advance, even when the set has no glyph for it.
float text_width(const GlyphSet& set, const char* text) {
  if (!text) return 0;
  float widest = 0, x = 0;
  for (const char* p = text; *p;) {
    // Reading the byte as unsigned makes bytes of 128 and above index advance[128..255] rather
    // than a negative slot.
    const uint8_t c = uint8_t(*p);
    if (c == uint8_t(kTextEsc)) {
      p += escape_length(p);
      continue;
    }
    ++p;
    if (c == '\r' || c == '\n')
      x = 0;
    else if (c == '\t')
      x = tab_stop(set, x);
    else
      x += set.advance[c];
    // The maximum is taken after each byte, so a line's width is recorded before the next CR or LF
    // resets x.
    widest = std::max(widest, x);
  }
  return widest;
}

bool text_blank(const char* text) {
  if (!text) return true;
  for (const char* p = text; *p; ++p)
    if (*p != ' ' && *p != '\t' && *p != '\r' && *p != '\n') return false;
  return true;
}

// Quads are appended to out, which is never cleared here, so several texts can share one vector.
void text_layout(const GlyphSet& set, const char* text, float x, float y, const float colour[4], bool shadow,
                 std::vector<TextQuad>* out) {
  // Blank text produces no quads and skips the colour work.
  if (text_blank(text)) return;
  EscapeColour st;
  float rgba[4];
  // Until the first escape, quads use the caller's colour.
  escape_colour(st, colour, rgba);
  float pen = 0;  // from the line start
  for (const char* p = text; *p;) {
    const uint8_t c = uint8_t(*p);
    if (c == uint8_t(kTextEsc)) {
      const size_t n = escape_length(p);
      escape_apply(p, n, shadow, &st);
      // The colour is recomputed after every escape so the following glyphs pick up the new state.
      escape_colour(st, colour, rgba);
      p += n;
      continue;
    }
    ++p;
    // CR returns to the line start without changing the line.
    if (c == '\r') {
      pen = 0;
    } else if (c == '\n') {
      pen = 0;
      // y grows upward, so going to the next line subtracts one unit.
      y -= 1;
    } else if (c == '\t') {
      pen = tab_stop(set, pen);
    } else {
      const float a = set.advance[c];
      if (set.has[c]) {
        const auto& r = set.rect[c];
        TextQuad q{
            x + pen, y, x + pen + a, y + 1, r[0], r[1], r[2], r[3], {rgba[0], rgba[1], rgba[2], rgba[3]}};
        out->push_back(q);
      }
      pen += a;
    }
  }
}

// Example: 1920x1080 with 24 lines. The ratio 1.78 is above 4:3, so box_h = 1080, left = (1920 -
// 1440) / 2 = 240 and unit = 45; x = 1 then puts origin_x at 285. For 1024x1024 the ratio is 1, so
// box_h = 768 and top = 128.
TextFrame text_box_frame(int width, int height, double lines, double x, double y) {
  // Zero or negative sizes are treated as 1, which keeps the divisions finite.
  const double w = std::max(width, 1), h = std::max(height, 1);
  double left = 0, top = 0, box_h;
  if (w / h > 4.0 / 3.0) {
    box_h = h;
    left = (w - h * 4.0 / 3.0) / 2;
  } else {
    box_h = w * 3.0 / 4.0;
    top = (h - box_h) / 2;
  }
  TextFrame f;
  // A non-positive line count is treated as one line.
  f.unit = box_h / (lines > 0 ? lines : 1);
  f.origin_x = left + x * f.unit;
  // Units grow upward while pixels grow downward, hence the minus sign.
  f.origin_y = top - y * f.unit;
  return f;
}

// Only the height matters; width is ignored. Example: a 600-pixel-high view with 30 lines gives a
// unit of 20, and the origin sits at (x * 20, -y * 20).
TextFrame hud_text_box_frame(int width, int height, double lines, double x, double y) {
  (void)width;
  TextFrame f;
  f.unit = double(std::max(height, 1)) / (lines > 0 ? lines : 1);
  f.origin_x = x * f.unit;
  f.origin_y = -y * f.unit;
  return f;
}

// Example: origin (240, 0) and unit 45 map (2, 1) to (330, -45). Positive uy lies above the
// origin, so lines laid out downward from y = 0 have negative uy.
void frame_to_pixels(const TextFrame& f, double ux, double uy, double* px, double* py) {
  *px = f.origin_x + ux * f.unit;
  *py = f.origin_y - uy * f.unit;
}

// ---- number plates

namespace {

// The result of averaging an area of the glyph picture.
struct Texel {
  double alpha = 0;           // average alpha, 0..1
  double rgb[3] = {0, 0, 0};  // alpha-weighted colour, 0..1
};

// The glyph picture averaged over [sx0, sx1) x [sy0, sy1) (pixels, inside the
// picture): every source pixel counts by its overlap.
Texel area_sample(const ImageChain& pic, double sx0, double sy0, double sx1, double sy1) {
  Texel t;
  const uint8_t* px = pic.level(0);
  double weight = 0, a_sum = 0, c_sum[3] = {0, 0, 0};
  // The sampled area is clipped to the picture, so areas partly outside it count only their inside
  // part.
  const int ix0 = std::max(int(std::floor(sx0)), 0), ix1 = std::min(int(std::ceil(sx1)), pic.width);
  const int iy0 = std::max(int(std::floor(sy0)), 0), iy1 = std::min(int(std::ceil(sy1)), pic.height);
  for (int y = iy0; y < iy1; ++y) {
    // wy is the part of row y inside [sy0, sy1). For example, sy0 = 0.5 gives the first row a
    // weight of 0.5.
    const double wy = std::min(sy1, double(y + 1)) - std::max(sy0, double(y));
    if (wy <= 0) continue;
    for (int x = ix0; x < ix1; ++x) {
      const double wx = std::min(sx1, double(x + 1)) - std::max(sx0, double(x));
      if (wx <= 0) continue;
      const uint8_t* p = px + (size_t(y) * size_t(pic.width) + size_t(x)) * 4;
      // A pixel's weight is its overlap area with the sampled rectangle.
      const double w = wx * wy, a = p[3] / 255.0;
      weight += w;
      a_sum += w * a;
      // Colour is summed premultiplied by alpha, so transparent pixels add nothing to the hue.
      for (int c = 0; c < 3; ++c) c_sum[c] += w * a * (p[c] / 255.0);
    }
  }
  // With no overlap at all the result is fully transparent.
  if (weight <= 0) return t;
  t.alpha = a_sum / weight;
  // Dividing by the alpha sum turns the sums back into straight colour. An area that is fully
  // transparent yields black at alpha 0.
  for (int c = 0; c < 3; ++c) t.rgb[c] = a_sum > 0 ? c_sum[c] / a_sum : 0;
  return t;
}

// Composites colour rgb at alpha a over one destination RGBA pixel.
void over(uint8_t* d, const double rgb[3], double a) {
  // Zero alpha leaves the destination untouched and avoids dividing by oa = 0 when the destination
  // is also transparent.
  if (a <= 0) return;
  const double da = d[3] / 255.0;
  // Example: a = 0.5 over da = 1 gives oa = 1. Over da = 0 it gives oa = 0.5, and each channel
  // becomes rgb * 0.5 / 0.5, which is the source colour unchanged.
  const double oa = a + da * (1 - a);
  for (int c = 0; c < 3; ++c) {
    const double v = (rgb[c] * a + d[c] / 255.0 * da * (1 - a)) / oa;
    // Rounding is done after clamping, so the value stays within 0..255.
    d[c] = uint8_t(std::lround(std::clamp(v, 0.0, 1.0) * 255));
  }
  d[3] = uint8_t(std::lround(std::clamp(oa, 0.0, 1.0) * 255));
}

void raster_quad(const GlyphSet& set, const ImageChain& pic, const TextQuad& q, double x, double top,
                 double height, ImageChain* dst) {
  // The quad in destination pixels and the glyph's cell in source pixels.
  const double px0 = x + q.x0 * height, px1 = x + q.x1 * height;
  // Unit y is flipped into pixel rows. A first-line quad (y0 = 0, y1 = 1) with top = 10 and height
  // = 20 covers rows 10..30, and the next line down (y0 = -1) covers rows 30..50.
  const double py0 = top + (1 - q.y1) * height, py1 = top + (1 - q.y0) * height;
  // Texture coordinates become source pixels of the set's picture, which text_raster has checked
  // has the same size as pic.
  const double sx0 = q.s0 * set.picture_width, sx1 = q.s1 * set.picture_width;
  const double sy0 = q.t0 * set.picture_height, sy1 = q.t1 * set.picture_height;
  // An empty or NaN quad is skipped; this also keeps kx and ky from dividing by zero.
  if (!(px1 > px0) || !(py1 > py0)) return;
  // kx and ky are source pixels per destination pixel, used to map each covered destination span
  // back into the glyph cell.
  const double kx = (sx1 - sx0) / (px1 - px0), ky = (sy1 - sy0) / (py1 - py0);
  // Only destination pixels inside dst are visited.
  const int ix0 = std::max(int(std::floor(px0)), 0), ix1 = std::min(int(std::ceil(px1)), dst->width);
  const int iy0 = std::max(int(std::floor(py0)), 0), iy1 = std::min(int(std::ceil(py1)), dst->height);
  uint8_t* out = dst->level(0);
  for (int y = iy0; y < iy1; ++y) {
    const double y0 = std::max(double(y), py0), y1 = std::min(double(y + 1), py1);
    if (y1 <= y0) continue;
    for (int xi = ix0; xi < ix1; ++xi) {
      const double x0 = std::max(double(xi), px0), x1 = std::min(double(xi + 1), px1);
      if (x1 <= x0) continue;
      // Only the covered part of this pixel, [x0, x1) x [y0, y1), is mapped into the source, so
      // edge pixels sample just the matching slice of the glyph.
      const Texel t = area_sample(pic, sx0 + (x0 - px0) * kx, sy0 + (y0 - py0) * ky, sx0 + (x1 - px0) * kx,
                                  sy0 + (y1 - py0) * ky);
      // A pixel the quad only partly covers takes that share of its alpha.
      over(out + (size_t(y) * size_t(dst->width) + size_t(xi)) * 4, t.rgb, t.alpha * (x1 - x0) * (y1 - y0));
    }
  }
}

}  // namespace

void text_raster(const PlateFont& font, const char* text, double x, double top, double height,
                 ImageChain* dst) {
  // Nothing is drawn unless both pictures are 4-channel and the glyph picture has the size the set
  // was built for, because raster_quad indexes the picture with the set's dimensions.
  if (!font.set || !font.picture || !font.set->loaded || dst->channels != 4 || font.picture->channels != 4 ||
      font.picture->width != font.set->picture_width || font.picture->height != font.set->picture_height)
    return;
  // The base colour is white; escape colours 30..37 still apply because shadow is false.
  static const float kWhite[4] = {1, 1, 1, 1};
  std::vector<TextQuad> quads;
  // Layout happens at unit origin (0, 0), and raster_quad applies the pixel offset and scale.
  text_layout(*font.set, text, 0, 0, kWhite, false, &quads);
  for (const TextQuad& q : quads) raster_quad(*font.set, *font.picture, q, x, top, height, dst);
}

// Example: a 200x50 plate gives max_w = 180 and height = 35. A 6-unit text is 210 wide, so the
// condensed set is tried. At 5.4 units it is 189, still too wide, so height becomes 35 * 180 / 189
// ≈ 33.3 and width becomes 180. The text is then drawn at x = 10, top ≈ 8.3.
bool plate_text_draw(const PlateFont& plain, const PlateFont& condensed, const char* text,
                     ImageChain* plate) {
  const bool have_plain = plain.set && plain.set->loaded,
             have_condensed = condensed.set && condensed.set->loaded;
  if (!have_plain && !have_condensed) return false;
  const double w = plate->width, h = plate->height;
  // The outermost pixels become transparent: keep the digits clear of them.
  const double max_w = w * 0.9;
  double height = h * 0.7;
  // The plain set is preferred whenever it is loaded.
  const PlateFont* font = have_plain ? &plain : &condensed;
  double width = text_width(*font->set, text) * height;
  // The font != &condensed test means a switch happens at most once, and only from plain to
  // condensed.
  if (width > max_w && have_condensed && font != &condensed) {
    font = &condensed;
    width = text_width(*font->set, text) * height;
  }
  if (width > max_w) {
    height *= max_w / width;
    width = max_w;
  }
  // The result is true even if text_raster returns early on a picture mismatch.
  text_raster(*font, text, (w - width) / 2, (h - height) / 2, height, plate);
  return true;
}

}  // namespace rv
