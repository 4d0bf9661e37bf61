/*
 * Paints the texture pictures the models use: colour atlases, normal maps and specular maps for
 * bikes, wheels and riders, plus fixed-size trackside pictures and RGBA billboards with
 * transparent backgrounds. A bike's colours come from bike_livery, which picks them by name prefix
 * and variant; bike_texture then fills each rectangle of bike_atlas through paint, whose callback
 * gets u, v inside the rectangle and the pixel's x, y for grain. The normal maps are HeightMaps
 * painted over the same rectangles with patterns that repeat the colour patterns' counts and
 * positions. All noise comes from integer hashes with fixed seeds, so the same inputs always give
 * the same pictures.
 */
#include "model_textures.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>

#include "atlas.h"

namespace rv::datagen {
namespace {

// A colour with components nominally 0..1; sums and scalings may leave that range, and paint and
// Canvas::put clamp when they store it.
struct Rgb {
  double r = 0, g = 0, b = 0;
};
Rgb c3(const double c[3]) {
  return {c[0], c[1], c[2]};
}
Rgb operator*(Rgb a, double s) {
  return {a.r * s, a.g * s, a.b * s};
}
Rgb operator+(Rgb a, Rgb b) {
  return {a.r + b.r, a.g + b.g, a.b + b.b};
}
Rgb mix(Rgb a, Rgb b, double t) {
  return a * (1 - t) + b * t;
}

// Mixes the two coordinates and a seed into 32 bits by multiplying with odd constants and folding
// high bits down with xor-shifts, so neighbouring pixels get unrelated values.
uint32_t hash3(uint32_t x, uint32_t y, uint32_t seed) {
  uint32_t h = x * 374761393u + y * 668265263u + seed * 2246822519u;
  h = (h ^ (h >> 13)) * 1274126177u;
  return h ^ (h >> 16);
}
// Keeps the low 16 bits of the hash and maps them to [-0.5, 0.5): a low part of 0 gives -0.5,
// 32768 gives 0.
double lattice(int x, int y, uint32_t seed) {
  return double(hash3(uint32_t(x), uint32_t(y), seed) & 0xffff) / 65536.0 - 0.5;
}
// Fine grain in [-0.5, 0.5): value noise over 3-pixel cells, smooth enough to
// keep the pictures small once compressed.
double grain(int x, int y, uint32_t seed) {
  // Each 3x3 block shares one lattice cell and blends its four corner values bilinearly. Example:
  // x = 7, y = 4 gives cell (2, 1) with fx = fy = 1/3, so corner a weighs (2/3)(2/3) = 4/9.
  const int cx = x / 3, cy = y / 3;
  const double fx = (x % 3) / 3.0, fy = (y % 3) / 3.0;
  const double a = lattice(cx, cy, seed), b = lattice(cx + 1, cy, seed);
  const double c = lattice(cx, cy + 1, seed), d = lattice(cx + 1, cy + 1, seed);
  return (a * (1 - fx) + b * fx) * (1 - fy) + (c * (1 - fx) + d * fx) * fy;
}
// Smoothstep on a clamped argument: 0 below 0, 1 above 1, 0.5 at 0.5, with zero slope at both
// ends.
double ease(double t) {
  t = std::clamp(t, 0.0, 1.0);
  return t * t * (3 - 2 * t);
}
// 1 inside [a, b] with soft edges of width w.
double band(double x, double a, double b, double w = 0.01) {
  // Each factor climbs from 0 to 1 over a width w centred on its edge, so the result is 0.5
  // exactly at x = a or x = b. Example: band(0.5, 0.35, 0.62, 0.02) has arguments 8 and 6.5, both
  // clamp to 1, result 1.
  return ease((x - a) / w + 0.5) * ease((b - x) / w + 0.5);
}
// Fractional part towards minus infinity, so negative inputs still give 0..1 (-0.25 gives 0.75);
// the repeating patterns below rely on it.
double frac(double x) {
  return x - std::floor(x);
}

using PaintFn = std::function<Rgb(double u, double v, int x, int y)>;

// Fills the half-open rectangle [x0, x1) x [y0, y1) one pixel at a time; the image must contain
// it, since img.at is used without bounds checks.
void paint(Image& img, Rect r, const PaintFn& f) {
  for (int y = r.y0; y < r.y1; ++y)
    for (int x = r.x0; x < r.x1; ++x) {
      // u and v are taken at pixel centres, so they never reach 0 or 1: for a rectangle 4 pixels
      // wide the first column has u = 0.125 and the last 0.875.
      const double u = (x - r.x0 + 0.5) / r.w(), v = (y - r.y0 + 0.5) / r.h();
      const Rgb c = f(u, v, x, y);
      uint8_t* p = img.at(x, y);
      // Scaling by 255, adding 0.5 and clamping rounds to the nearest byte and keeps out-of-range
      // colours from wrapping.
      p[0] = uint8_t(std::clamp(c.r * 255.0 + 0.5, 0.0, 255.0));
      p[1] = uint8_t(std::clamp(c.g * 255.0 + 0.5, 0.0, 255.0));
      p[2] = uint8_t(std::clamp(c.b * 255.0 + 0.5, 0.0, 255.0));
      // Images with an alpha channel are made fully opaque; with 3 channels p[3] is never touched.
      if (img.channels == 4) p[3] = 255;
    }
}

// A solid with a little grain, the way paint and plastic look close up.
PaintFn solid(Rgb c, double amount = 0.04, uint32_t seed = 1) {
  // grain is below 0.5 in size, so the default amount 0.04 moves brightness by under 2% either
  // way; the hue stays put because all three channels are scaled alike.
  return [=](double, double, int x, int y) { return c * (1 + amount * grain(x, y, seed)); };
}

// Brushed metal: streaks along u.
PaintFn brushed(Rgb c, uint32_t seed) {
  // The first grain ignores x, so a whole row shares one offset of up to 4%: the streaks run along
  // x (u). The second term adds up to 1.5% of per-pixel speckle on top.
  return [=](double, double, int x, int y) {
    return c * (1 + 0.08 * grain(0, y, seed) + 0.03 * grain(x, y, seed + 1));
  };
}

const Rgb kBlackPlastic{0.09, 0.09, 0.1};
const Rgb kRubber{0.1, 0.1, 0.1};
const Rgb kAluminium{0.72, 0.73, 0.75};
const Rgb kSteelGrey{0.55, 0.56, 0.58};
const Rgb kWhite{0.93, 0.93, 0.92};

// Heights for the normal map, one channel, 0..1.
struct HeightMap {
  // Side of the square map in pixels; h is row-major with size * size entries.
  int size;
  std::vector<double> h;
  // Starts every height at 0.5, the level left flat wherever paint never writes.
  explicit HeightMap(int s) : size(s), h(size_t(s) * size_t(s), 0.5) {}
  // Same pixel-centre u, v as the free paint function, so a height pattern written with the same
  // formulas lines up with the colour pattern.
  void paint(Rect r, const std::function<double(double u, double v)>& f) {
    for (int y = r.y0; y < r.y1; ++y)
      for (int x = r.x0; x < r.x1; ++x)
        h[size_t(y) * size_t(size) + size_t(x)] = f((x - r.x0 + 0.5) / r.w(), (y - r.y0 + 0.5) / r.h());
  }
  // Tangent-space normals (+z out of the surface, +y towards the picture's top).
  Image normals(double strength) const {
    // Always 3 channels: x, y, z of the normal, each mapped from -1..1 to 0..255.
    Image img(size, size, 3);
    auto at = [&](int x, int y) {
      // Clamping the coordinates repeats the edge heights, so slopes at the map's border come from
      // one-sided differences instead of reading outside the vector.
      return h[size_t(std::clamp(y, 0, size - 1)) * size_t(size) + size_t(std::clamp(x, 0, size - 1))];
    };
    for (int y = 0; y < size; ++y)
      for (int x = 0; x < size; ++x) {
        // Central differences scaled by strength. Example: with strength 3 a step from 0.5 to 0.2
        // across two pixels gives dx = 0.9, tilting the normal well over.
        const double dx = (at(x + 1, y) - at(x - 1, y)) * strength,
                     dy = (at(x, y + 1) - at(x, y - 1)) * strength;
        // Heights grow with picture rows downwards, so dy enters unnegated to point +y towards the
        // top; dx is negated so the normal leans away from rising height.
        const Vec3 n = normalized(v3(-dx, dy, 1));
        uint8_t* p = img.at(x, y);
        // A flat spot gives (0, 0, 1), stored as (128, 128, 255) since lround(127.5) rounds to
        // 128.
        p[0] = uint8_t(std::lround((n.x + 1) * 127.5));
        p[1] = uint8_t(std::lround((n.y + 1) * 127.5));
        p[2] = uint8_t(std::lround((n.z + 1) * 127.5));
      }
    return img;
  }
};

// Tiny blocky letters for banners (5 x 7 cells, rows top first).
const char* glyph(char c) {
  // Each pattern is 35 characters, 7 rows of 5 read top row first, with '1' for a lit cell;
  // characters not listed give an all-blank glyph.
  switch (c) {
    case 'R':
      return "11110100011000111110101001001010001";
    case 'U':
      return "10001100011000110001100011000101110";
    case 'T':
      return "11111001000010000100001000010000100";
    case 'V':
      return "10001100011000110001100010101000100";
    case 'A':
      return "01110100011000111111100011000110001";
    case 'N':
      return "10001110011010110011100011000110001";
    case 'E':
      return "11111100001000011110100001000011111";
    case 'M':
      return "10001110111010110001100011000110001";
    case 'X':
      return "10001100010101000100010101000110001";
    case 'O':
      return "01110100011000110001100011000101110";
    case 'S':
      return "01111100001000001110000010000111110";
    case 'H':
      return "10001100011000111111100011000110001";
    case 'I':
      return "01110001000010000100001000010001110";
    case 'L':
      return "10000100001000010000100001000011111";
    case 'B':
      return "11110100011000111110100011000111110";
    case 'K':
      return "10001100101010011000101001001010001";
    default:
      return "00000000000000000000000000000000000";
  }
}

// Draws text in block letters; cell = size of one glyph pixel.
void blocky_text(Image& img, const char* text, int x0, int y0, int cell, Rgb colour) {
  // Only the first three channels are written, so on a 4-channel image the alpha stays as it was.
  const int n = int(std::strlen(text));
  for (int i = 0; i < n; ++i) {
    const char* g = glyph(text[i]);
    // Glyph i starts 6 cells after glyph i - 1, leaving one blank cell column between letters.
    for (int gy = 0; gy < 7; ++gy)
      for (int gx = 0; gx < 5; ++gx) {
        if (g[gy * 5 + gx] != '1') continue;
        for (int y = 0; y < cell; ++y)
          for (int x = 0; x < cell; ++x) {
            const int px = x0 + (i * 6 + gx) * cell + x, py = y0 + gy * cell + y;
            // Cells falling outside the image are dropped one pixel at a time, so text may run
            // past the edge without harm.
            if (px < 0 || py < 0 || px >= img.width || py >= img.height) continue;
            uint8_t* p = img.at(px, py);
            // The conversion truncates and does not clamp, so colour components must stay within
            // 0..1.
            p[0] = uint8_t(colour.r * 255);
            p[1] = uint8_t(colour.g * 255);
            p[2] = uint8_t(colour.b * 255);
          }
      }
  }
}

uint32_t name_hash(const std::string& s) {
  // Starts from a fixed basis and, for each byte, xors it in and multiplies by a fixed odd number;
  // equal strings give equal hashes across runs.
  uint32_t h = 2166136261u;
  for (char c : s) h = (h ^ uint8_t(c)) * 16777619u;
  return h;
}

// Copies a colour into the three-double arrays that Livery stores.
void set(double dst[3], Rgb c) {
  dst[0] = c.r;
  dst[1] = c.g;
  dst[2] = c.b;
}

}  // namespace

// ----------------------------------------------------------------- bikes

Livery bike_livery(const std::string& set_name, const char* engine_class, int variant) {
  // Value-initialised so every field is zero until set below.
  Livery l{};
  // rfind(p, 0) == 0 holds exactly when the string begins with p.
  auto starts = [&](const char* p) { return set_name.rfind(p, 0) == 0; };
  Rgb main{0.8, 0.8, 0.8}, accent = kWhite, second = kBlackPlastic, seat = kBlackPlastic;
  Rgb frame = kAluminium, spring{0.85, 0.1, 0.1}, clamp{0.75, 0.76, 0.78}, fork{0.8, 0.62, 0.22};
  // A set name beginning with "rs50" is matched on what follows those four characters: "rs50cr..."
  // is coloured like "cr...".
  const std::string maker = starts("rs50") ? set_name.substr(4) : set_name;
  auto is = [&](const char* p) { return maker.rfind(p, 0) == 0; };
  // The first prefix that matches decides every colour; names matching none take the orange
  // branch.
  if (is("cr")) {  // red
    main = {0.82, 0.06, 0.05}, accent = kWhite, second = {0.08, 0.08, 0.1}, seat = {0.1, 0.1, 0.1};
    spring = {0.8, 0.08, 0.06}, clamp = {0.2, 0.2, 0.22};
  } else if (is("kx")) {  // lime green
    main = {0.42, 0.8, 0.08}, accent = {0.08, 0.08, 0.08}, second = kWhite, seat = {0.08, 0.08, 0.08};
    frame = {0.3, 0.55, 0.08}, spring = {0.42, 0.8, 0.08}, clamp = {0.12, 0.12, 0.12};
  } else if (is("rm")) {  // yellow and blue
    main = {0.98, 0.82, 0.05}, accent = {0.1, 0.2, 0.6}, second = kWhite, seat = {0.12, 0.2, 0.55};
    spring = {0.95, 0.8, 0.05}, fork = {0.2, 0.3, 0.7}, clamp = {0.2, 0.3, 0.7};
  } else if (is("yz")) {  // blue
    main = {0.06, 0.22, 0.72}, accent = kWhite, second = {0.1, 0.1, 0.12}, seat = {0.06, 0.2, 0.6};
    frame = {0.7, 0.72, 0.78}, spring = {0.1, 0.3, 0.8}, clamp = {0.1, 0.25, 0.7};
  } else if (is("fc")) {  // white with blue and yellow
    main = kWhite, accent = {0.05, 0.2, 0.55}, second = {0.98, 0.8, 0.1}, seat = {0.05, 0.2, 0.55};
    frame = {0.9, 0.9, 0.9}, spring = {0.98, 0.8, 0.1}, clamp = {0.2, 0.2, 0.22};
  } else {  // orange (the sx family)
    main = {1.0, 0.42, 0.0}, accent = {0.08, 0.08, 0.1}, second = kWhite, seat = {0.08, 0.08, 0.1};
    frame = {0.95, 0.4, 0.02}, spring = {0.95, 0.45, 0.0}, clamp = {0.95, 0.45, 0.02};
  }
  // Zero and negative variants keep the base kit; positive ones cycle through three alternatives
  // by (variant - 1) % 3: variants 1 and 4 both take the first pair, 2 the second, 3 the third.
  if (variant > 0) {
    // Alternative kits keep the maker's colour and change the graphics.
    const Rgb alts[3][2] = {
        {{0.08, 0.08, 0.1}, kWhite}, {kWhite, {0.9, 0.75, 0.1}}, {{0.55, 0.1, 0.6}, kWhite}};
    // Only accent and second change; main, seat, frame, spring, clamp and fork stay the maker's.
    accent = alts[(variant - 1) % 3][0];
    second = alts[(variant - 1) % 3][1];
  }
  set(l.main, main);
  set(l.accent, accent);
  set(l.second, second);
  set(l.seat, seat);
  set(l.frame, frame);
  set(l.spring, spring);
  set(l.clamp, clamp);
  set(l.fork, fork);
  set(l.bar, variant == 2 ? Rgb{0.1, 0.1, 0.1} : kAluminium);
  // Picks one of the four shroud patterns in bike_texture. Adding 7 per variant moves the pick by
  // 3 (mod 4) from one variant to the next, so consecutive variants of one set differ.
  l.graphic = int((name_hash(set_name) + uint32_t(variant) * 7u) % 4u);
  // Plate colours by class: black plates with white numbers for the
  // 250 four-strokes, yellow for the 125s, white with black elsewhere.
  Rgb bg = kWhite, fg{0, 0, 0};
  // engine_class must be a valid C string; a class matching neither test keeps white plates with
  // black numbers.
  if (std::strcmp(engine_class, "250f") == 0) bg = {0.05, 0.05, 0.05}, fg = {1, 1, 1};
  // For 125s only the background changes; the numbers stay black.
  if (std::strcmp(engine_class, "125") == 0) bg = {1, 0.85, 0.05};
  set(l.plate_bg, bg);
  set(l.plate_fg, fg);
  return l;
}

std::string bike_texture_info(const Livery& l) {
  // Six values of "%.3f" at most a few characters each plus the two tags fit well inside 160;
  // snprintf would cut the text short rather than overflow.
  char text[160];
  std::snprintf(text, sizeof text, "[numberbackground:%.3f,%.3f,%.3f][numberforeground:%.3f,%.3f,%.3f]",
                l.plate_bg[0], l.plate_bg[1], l.plate_bg[2], l.plate_fg[0], l.plate_fg[1], l.plate_fg[2]);
  // Example: white plates with black numbers give
  // "[numberbackground:0.930,0.930,0.920][numberforeground:0.000,0.000,0.000]".
  return text;
}

Image bike_texture(const Livery& l) {
  using namespace bike_atlas;
  // Three channels only: the specular map supplies the per-texel shininess separately.
  Image img(kSize, kSize, 3);
  const Rgb main = c3(l.main), accent = c3(l.accent), second = c3(l.second);
  const int graphic = l.graphic;
  // Shrouds: u from the front edge back, v from the top edge down.
  paint(img, kShroud, [&](double u, double v, int x, int y) {
    Rgb c = main;
    double a = 0;
    switch (graphic) {
      case 0:
        // A diagonal strip where u * 1.6 - v * 0.7 lies in 0.35..0.62. Example: u = v = 0.5 gives
        // 0.45, inside, so that texel takes the accent colour.
        a = band(u * 1.6 - v * 0.7, 0.35, 0.62, 0.02);
        break;  // a slash
      case 1:
        a = ease((v - 0.55 - 0.25 * u) / 0.03);
        break;  // lower half
      case 2:
        a = band(frac(u * 2.2 + std::fabs(v - 0.5) * 1.2), 0.0, 0.35, 0.03);
        break;  // chevrons
      default:
        a = band(std::hypot(u - 0.35, (v - 0.5) * 0.5), 0.0, 0.22, 0.02);
        break;  // a disc
    }
    c = mix(c, accent, a);
    // Runs parallel to the slash of case 0 whatever the graphic, just past its far edge.
    c = mix(c, second, band(u * 1.6 - v * 0.7, 0.68, 0.74, 0.015));  // pin stripe
    // Louvres near the front.
    if (u < 0.3 && v > 0.25 && v < 0.8 && frac(v * 6) < 0.25 && u > 0.08) c = c * 0.35;
    // Brightness falls from 1.06 at the top edge to 0.94 at the bottom, with 3% grain.
    return c * (1.06 - 0.12 * v) * (1 + 0.03 * grain(x, y, 11));
  });
  // Fenders: the outer face is u < 0.46 with its middle at 0.227; beyond it
  // the edge and the underside.
  paint(img, kFrontFender, [&](double u, double v, int x, int y) {
    // The split follows arch's uv layout: the outer face spans u 0..0.45, the edge and the
    // underside lie beyond; the underside is shown at half brightness.
    const bool top = u < 0.46;
    Rgb c = top ? main : main * 0.5;
    // An accent stripe along the middle of the outer face (u 0.19..0.265 around 0.227), kept off
    // the first and last tenth of the length.
    c = mix(c, accent, band(u, 0.19, 0.265, 0.01) * band(v, 0.1, 0.9));
    return c * (1 + 0.03 * grain(x, y, 12));
  });
  paint(img, kRearFender, [&](double u, double v, int x, int y) {
    const bool top = u < 0.46;
    Rgb c = top ? main : main * 0.5;
    // A wider stripe on the rear half of the length (v from 0.45), with thin stripes of the second
    // colour on either side.
    c = mix(c, accent, band(u, 0.17, 0.285) * band(v, 0.45, 1.0) * 0.9);
    c = mix(c, second, band(u, 0.15, 0.17, 0.006) * band(v, 0.45, 1.0));
    c = mix(c, second, band(u, 0.285, 0.305, 0.006) * band(v, 0.45, 1.0));
    return c * (1 + 0.03 * grain(x, y, 13));
  });
  paint(img, kSeat, [&](double u, double v, int x, int y) {
    Rgb c = c3(l.seat);
    // Distance from u = 0.25, the middle of the seat's top; the top runs from u 0.05 to 0.45.
    const double top = std::fabs(u - 0.25);
    // 22 ribs along v, alternating 0.9 and 1.05 of the seat colour; the seat's height map uses the
    // same 22 cycles.
    if (top < 0.2) c = c * (0.9 + 0.15 * (frac(v * 22) < 0.5 ? 1 : 0));  // ribs across the top
    // Piping sits where the ribbed top ends, around u 0.05 and u 0.45.
    if (std::fabs(top - 0.2) < 0.02) c = mix(c, accent, 0.8);            // piping
    // Applied last, so the base half (u above 0.5) is plain black plastic whatever the earlier
    // tests set.
    if (u > 0.5) c = kBlackPlastic;                                      // seat base
    return c * (1 + 0.05 * grain(x, y, 14));
  });
  paint(img, kFrame, brushed(c3(l.frame), 15));
  paint(img, kEngine, [&](double u, double v, int x, int y) {
    // The engine rectangle is split in quarters: top left finned, top right side covers, the
    // bottom half cases; the height map raises fins only in the top-left quarter.
    if (v < 0.5 && u < 0.5) {  // cylinder and head
      Rgb c{0.16, 0.16, 0.17};
      // 16 fins down v, each the first 35% of its cycle, brightened by 60%.
      if (frac(v * 16) < 0.35) c = c * 1.6;
      return c * (1 + 0.05 * grain(x, y, 16));
    }
    if (v < 0.5) {  // side covers: magnesium with a polished rim
      // Distance from the cover's centre (0.75, 0.25) scaled by 4, so r = 1 reaches the quarter's
      // edge; texels beyond 0.85 are the polished rim and a dark ring sits at r about 0.6.
      const double r = std::hypot(u - 0.75, v - 0.25) * 4;
      Rgb c = r > 0.85 ? kAluminium : Rgb{0.42, 0.42, 0.4};
      if (std::fabs(r - 0.6) < 0.05) c = c * 0.6;
      return c * (1 + 0.05 * grain(x, y, 17));
    }
    Rgb c{0.33, 0.33, 0.34};                                            // cases
    // Bolt heads fall on a 5 by 3 grid, where both stripes overlap.
    if (frac(u * 5 + 0.1) < 0.06 && frac(v * 3) < 0.4) c = kAluminium;  // bolt heads
    // Shading runs from 1.1 at v = 0.5 down to 0.95 at the bottom edge, grain included.
    return c * (1.1 - 0.3 * (v - 0.5) + 0.05 * grain(x, y, 18));
  });
  paint(img, kRadiator, [&](double u, double v, int x, int y) {
    Rgb c{0.22, 0.22, 0.23};
    // 24 dark fins across u; bike_normal_map uses the same 24 sine cycles, so the two must change
    // together.
    if (frac(u * 24) < 0.4) c = c * 0.55;
    // A 6% border on every side is drawn lighter as the radiator's frame.
    if (u < 0.06 || u > 0.94 || v < 0.06 || v > 0.94) c = Rgb{0.35, 0.35, 0.37};
    return c * (1 + 0.05 * grain(x, y, 19));
  });
  paint(img, kForkOuter, [&](double, double v, int x, int y) {
    Rgb c = c3(l.fork);
    // The outer 4% at each end of v is darkened to 60%.
    if (v < 0.04 || v > 0.96) c = c * 0.6;
    return c * (1.05 + 0.06 * grain(0, y, 20) + 0.02 * grain(x, y, 21));
  });
  paint(img, kForkInner, solid({0.3, 0.3, 0.32}, 0.03, 22));
  paint(img, kHeader, [&](double, double v, int x, int y) {
    // Heat colours: blue and gold near the head, steel further on.
    const Rgb blue{0.35, 0.38, 0.6}, gold{0.7, 0.55, 0.3};
    // Blue turns to gold over the first quarter of v, gold to steel over the next 0.4; from v =
    // 0.65 on the colour is plain steel.
    Rgb c = v < 0.25 ? mix(blue, gold, v / 0.25) : mix(gold, kSteelGrey, std::min(1.0, (v - 0.25) / 0.4));
    return c * (1 + 0.05 * grain(x, y, 23));
  });
  paint(img, kSilencer, [&](double u, double v, int x, int y) {
    Rgb c = kAluminium * (1 + 0.08 * grain(0, y, 24));
    if (v > 0.9 || v < 0.05) c = kBlackPlastic;
    // A patch of the main colour on one face, u 0.13..0.37, v 0.35..0.6, mixed in at 85%.
    if (v > 0.35 && v < 0.6 && std::fabs(u - 0.25) < 0.12) c = mix(c, main, 0.85);  // a maker's patch
    return c * (1 + 0.02 * grain(x, y, 25));
  });
  paint(img, kBlack, solid(kBlackPlastic, 0.06, 26));
  paint(img, kBar, brushed(c3(l.bar), 27));
  paint(img, kGrip, [&](double u, double v, int x, int y) {
    Rgb c = kRubber;
    // Dark cross-hatching with 12 lines across u and 10 along v, matching the grip's height map.
    if (frac(u * 12) < 0.3 || frac(v * 10) < 0.2) c = c * 0.6;
    return c * (1 + 0.05 * grain(x, y, 28));
  });
  paint(img, kSpring, [&](double, double v, int x, int y) {
    Rgb c = c3(l.spring);
    // 9 dark coils along v, the first 30% of each cycle; the height map uses 9 sine cycles too.
    if (frac(v * 9) < 0.3) c = Rgb{0.05, 0.05, 0.05};
    return c * (1 + 0.04 * grain(x, y, 29));
  });
  paint(img, kSwingarm, brushed(kAluminium, 30));
  paint(img, kChain, [&](double, double v, int x, int y) {
    Rgb c{0.25, 0.22, 0.2};
    // 40 links along v, light and dark halves alternating; the height map repeats the 40 cycles.
    if (frac(v * 40) < 0.5) c = Rgb{0.5, 0.45, 0.35};
    return c * (1 + 0.05 * grain(x, y, 31));
  });
  paint(img, kClamp, brushed(c3(l.clamp), 32));
  paint(img, kSteel, brushed(kSteelGrey, 33));
  paint(img, kTank, solid({0.88, 0.86, 0.8}, 0.03, 34));
  paint(img, kAccent, [&](double, double v, int x, int y) {
    Rgb c = main;
    // A band of the accent colour through the middle fifth of v.
    if (std::fabs(v - 0.5) < 0.1) c = accent;
    return c * (1 + 0.05 * grain(x, y, 35));
  });
  paint(img, kShockBody, [&](double, double v, int x, int y) {
    Rgb c{0.12, 0.12, 0.13};
    // The top 20% of v is gold, the rest near-black.
    if (v < 0.2) c = Rgb{0.75, 0.6, 0.25};
    return c * (1 + 0.04 * grain(x, y, 36));
  });
  return img;
}

Image bike_normal_map() {
  using namespace bike_atlas;
  // Every texel starts flat at 0.5; only the rectangles painted below get relief.
  HeightMap h(kSize);
  h.paint(kShroud, [](double u, double v) {
    // The louvre slots of bike_texture sunk to 0.2; the test must stay identical to the colour
    // pass so bumps and dark slots coincide.
    return (u < 0.3 && u > 0.08 && v > 0.25 && v < 0.8 && frac(v * 6) < 0.25) ? 0.2 : 0.5;
  });
  h.paint(kSeat, [](double u, double v) {
    // Same u range and 22 cycles as the ribs painted in the seat's colour.
    return std::fabs(u - 0.25) < 0.2 ? 0.5 + 0.3 * std::sin(v * 22 * 2 * kPi) : 0.5;
  });
  h.paint(kEngine, [](double u, double v) {
    return (v < 0.5 && u < 0.5) ? 0.5 + 0.4 * std::sin(v * 16 * 2 * kPi) : 0.5;
  });
  h.paint(kRadiator, [](double u, double) { return 0.5 + 0.4 * std::sin(u * 24 * 2 * kPi); });
  h.paint(kGrip, [](double u, double v) {
    return 0.5 + 0.2 * std::sin(u * 12 * 2 * kPi) * std::sin(v * 10 * 2 * kPi);
  });
  h.paint(kSpring, [](double, double v) { return 0.5 + 0.45 * std::sin(v * 9 * 2 * kPi); });
  h.paint(kChain, [](double, double v) { return 0.5 + 0.4 * std::sin(v * 40 * 2 * kPi); });
  // Strength 3 turns the louvres' 0.3 step into slopes steep enough to show.
  return h.normals(3.0);
}

namespace {
// Specular colour (grey) and exponent of each surface.
void fill_specular(Image& img, Rect r, double level, double exponent) {
  // Precondition: img has 4 channels, since p[3] is written.
  for (int y = r.y0; y < r.y1; ++y)
    for (int x = r.x0; x < r.x1; ++x) {
      uint8_t* p = img.at(x, y);
      // The level becomes a grey in the three colour channels: 0.5 gives 128.
      p[0] = p[1] = p[2] = uint8_t(std::lround(level * 255));
      // The exponent is stored as exponent / 128 in alpha, capped at 255: 24 gives 48, 64 gives
      // 128, 128 and above give 255.
      p[3] = uint8_t(std::lround(std::min(exponent / 128, 1.0) * 255));
    }
}
}  // namespace

Image bike_specular_map() {
  using namespace bike_atlas;
  Image img(kSize, kSize, 4);
  // The whole atlas gets a default first, so texels outside every listed rectangle still hold a
  // defined value.
  fill_specular(img, {0, 0, kSize, kSize}, 0.5, 24);
  // The groups are painted one after another; a rectangle listed in two groups would end with the
  // later group's values.
  for (Rect r : {kShroud, kFrontFender, kRearFender, kTank, kAccent}) fill_specular(img, r, 0.6, 24);
  for (Rect r : {kSeat, kGrip, kBlack}) fill_specular(img, r, 0.15, 6);
  for (Rect r : {kFrame, kSwingarm, kClamp, kBar, kSilencer, kForkOuter}) fill_specular(img, r, 0.8, 40);
  for (Rect r : {kForkInner, kHeader, kSteel, kSpring}) fill_specular(img, r, 1.0, 64);
  for (Rect r : {kRadiator, kChain, kEngine, kShockBody}) fill_specular(img, r, 0.35, 16);
  return img;
}

// ----------------------------------------------------------------- wheels

Image wheel_texture(int variant) {
  using namespace wheel_atlas;
  Image img(kSize, kSize, 3);
  const Rgb rims[4] = {{0.72, 0.73, 0.76}, {0.1, 0.1, 0.11}, {0.78, 0.6, 0.2}, {0.1, 0.1, 0.11}};
  const Rgb hubs[4] = {{0.7, 0.7, 0.72}, {0.15, 0.3, 0.8}, {0.1, 0.1, 0.11}, {0.8, 0.1, 0.08}};
  // Masking with 3 keeps the index within 0..3 for any int, so variants repeat every four.
  const Rgb rim = rims[variant & 3], hub = hubs[variant & 3];
  paint(img, kTread, [](double, double v, int x, int y) {
    // Darker towards both edges of v, down to 87.5% of the middle's brightness.
    return kRubber * (1 - 0.25 * std::fabs(v - 0.5) + 0.12 * grain(x, y, 40));
  });
  paint(img, kSidewall, [](double u, double v, int x, int y) {
    Rgb c = kRubber * 1.1;
    // Raised lettering: a ring of light blocks round the sidewall's middle.
    const bool lettering = (v > 0.4 && v < 0.6) && frac(u * 24) < 0.6 && frac(u * 96) < 0.7;
    if (lettering) c = c * 2.2;
    return c * (1 + 0.1 * grain(x, y, 41));
  });
  paint(img, kKnob,
        [](double, double v, int x, int y) { return kRubber * (1.25 - 0.3 * v + 0.12 * grain(x, y, 42)); });
  paint(img, kRim, [&](double, double v, int x, int y) {
    Rgb c = rim;
    // The outer tenth at each end of v is darkened to 60%.
    if (v < 0.1 || v > 0.9) c = c * 0.6;
    return c * (1 + 0.06 * grain(0, y, 43) + 0.03 * grain(x, y, 44));
  });
  paint(img, kHub, brushed(hub, 45));
  paint(img, kSpoke, brushed(kSteelGrey * 1.2, 46));
  // Rotor, laid out around (u) and along its profile (v): a carrier inside, a
  // drilled steel ring with a wavy edge outside, the same on both faces.
  paint(img, kDisc, [](double u, double v, int x, int y) {
    // v runs across one face then back over the other: 0..0.46 maps face 0..1 and 0.51..0.97 maps
    // 1..0. Example: v = 0.23 and v = 0.74 both give face 0.5, so both faces show the same
    // pattern.
    const double face = v < 0.5 ? v / 0.46 : (0.97 - v) / 0.46;  // 0 inside, 1 at the rim
    Rgb c = kSteelGrey * 1.15;
    if (face < 0.35) c = Rgb{0.25, 0.25, 0.27};
    // Six dark windows around the carrier, between face 0.1 and 0.35.
    if (face < 0.35 && frac(u * 6) < 0.35 && face > 0.1) c = Rgb{0.05, 0.05, 0.05};
    // 36 holes around, in rows where frac(face * 5) < 0.4, on the steel ring between face 0.45 and
    // 0.9.
    if (face > 0.45 && face < 0.9 && frac(u * 36) < 0.35 && frac(face * 5) < 0.4) c = Rgb{0.05, 0.05, 0.05};
    // A dark outer edge whose threshold swings by 0.03 over 12 waves around the rotor.
    if (face > 0.96 + 0.03 * std::sin(u * 2 * kPi * 12)) c = Rgb{0.05, 0.05, 0.05};
    return c * (1 + 0.04 * grain(x, y, 47));
  });
  paint(img, kSprocket, [&](double u, double v, int x, int y) {
    const double face = v < 0.5 ? v / 0.46 : (0.97 - v) / 0.46;
    Rgb c = hub * 1.05;
    // Five lightening holes around, each half of its cycle, between face 0.2 and 0.7.
    if (face > 0.2 && face < 0.7 && frac(u * 5) < 0.5) c = Rgb{0.05, 0.05, 0.05};  // lightening holes
    // 50 teeth around the outer edge, alternating a darker hub colour and black.
    if (face > 0.88) c = frac(u * 50) < 0.5 ? c * 0.7 : Rgb{0.05, 0.05, 0.05};     // teeth
    return c * (1 + 0.04 * grain(x, y, 48));
  });
  paint(img, kCalliper, solid({0.15, 0.15, 0.16}, 0.05, 49));
  return img;
}

Image wheel_specular_map() {
  using namespace wheel_atlas;
  Image img(kSize, kSize, 4);
  // The default models rubber: dim grey and exponent 4; only the rectangles below become shiny.
  fill_specular(img, {0, 0, kSize, kSize}, 0.08, 4);  // rubber
  for (Rect r : {kRim, kHub, kSprocket}) fill_specular(img, r, 0.8, 40);
  for (Rect r : {kSpoke, kDisc}) fill_specular(img, r, 1.0, 64);
  return img;
}

Image wheel_normal_map() {
  using namespace wheel_atlas;
  HeightMap h(kSize);
  h.paint(kSidewall, [](double u, double v) {
    // The same lettering test as wheel_texture's sidewall, raised to 0.8.
    return (v > 0.4 && v < 0.6) && frac(u * 24) < 0.6 && frac(u * 96) < 0.7 ? 0.8 : 0.5;
  });
  h.paint(kKnob, [](double u, double v) {
    // A square pyramid per knob: 0.8 at the middle (u = v = 0.5), falling to 0.5 at each edge.
    return 0.5 + 0.3 * (1 - std::max(std::fabs(u - 0.5), std::fabs(v - 0.5)) * 2);
  });
  return h.normals(2.0);
}

// ----------------------------------------------------------------- riders

namespace {
// The eleven colours of one rider's kit; kit() fills them positionally, so reordering the fields
// would change every kit.
struct Kit {
  Rgb jersey, panel, stripe, pants, pants_panel, boots, gloves, helmet, helmet_a, helmet_b, goggles;
};
Kit kit(int variant) {
  // Masking with 3 gives four kits for any variant, repeating every four.
  switch (variant & 3) {
    case 1:
      return {{0.1, 0.25, 0.75}, kWhite, {0.95, 0.8, 0.1},  {0.1, 0.2, 0.6},  kWhite,           kWhite,
              {0.1, 0.25, 0.75}, kWhite, {0.1, 0.25, 0.75}, {0.95, 0.8, 0.1}, {0.1, 0.25, 0.75}};
    case 2:
      return {{0.1, 0.1, 0.11}, {0.45, 0.85, 0.1}, kWhite,           {0.1, 0.1, 0.11},  {0.45, 0.85, 0.1},
              {0.1, 0.1, 0.1},  {0.45, 0.85, 0.1}, {0.1, 0.1, 0.11}, {0.45, 0.85, 0.1}, kWhite,
              {0.45, 0.85, 0.1}};
    case 3:
      return {
          {1.0, 0.45, 0.02}, {0.05, 0.1, 0.3},  kWhite,           {0.05, 0.1, 0.3}, {1.0, 0.45, 0.02}, kWhite,
          {1.0, 0.45, 0.02}, {1.0, 0.45, 0.02}, {0.05, 0.1, 0.3}, kWhite,           {0.05, 0.1, 0.3}};
    default:
      return {kWhite,           {0.8, 0.08, 0.06}, {0.1, 0.1, 0.12}, {0.15, 0.15, 0.17}, {0.8, 0.08, 0.06},
              kWhite,           {0.1, 0.1, 0.12},  kWhite,           {0.8, 0.08, 0.06},  {0.1, 0.1, 0.12},
              {0.8, 0.08, 0.06}};
  }
}
}  // namespace

Image rider_body_texture(int variant) {
  using namespace rider_atlas;
  const Kit k = kit(variant);
  Image img(kSize, kSize, 3);
  // Jersey: u around from the back (0.5 is the chest), v from the collar down.
  paint(img, kTorso, [&](double u, double v, int x, int y) {
    Rgb c = k.jersey;
    // 0 at the chest, 0.5 at the middle of the back.
    const double front = std::fabs(u - 0.5);
    if (front < 0.16 && v > 0.12 && v < 0.55) c = k.panel;  // chest panel
    if (std::fabs(front - 0.25) < 0.03) c = k.stripe;       // side seams
    if (v > 0.55 && v < 0.6) c = k.stripe;                  // waist band
    if (v < 0.06) c = k.stripe;                             // collar
    if (v > 0.82) c = k.pants;                              // pants top
    if (v > 0.82 && front > 0.4) c = k.pants_panel;         // seat panel
    // Halved coordinates give grain cells of 6 pixels instead of 3, a coarser weave.
    return c * (1 + 0.05 * grain(x / 2, y / 2, 50));
  });
  paint(img, kSleeve, [&](double u, double v, int x, int y) {
    Rgb c = k.jersey;
    if (std::fabs(u - 0.25) < 0.08 && v < 0.85) c = k.panel;  // along the top of the arm
    if (v > 0.88) c = k.stripe;                               // cuff
    if (std::fabs(v - 0.45) < 0.04) c = mix(c, k.stripe, 0.8);
    return c * (1 + 0.05 * grain(x / 2, y / 2, 51));
  });
  paint(img, kPants, [&](double u, double v, int x, int y) {
    Rgb c = k.pants;
    const double front = std::fabs(u - 0.5);
    // Hip panels where front exceeds 0.3, on the sides and back, in the upper 60% of v.
    if (front > 0.3 && v < 0.6) c = k.pants_panel;            // hip panel outside... and behind
    if (front < 0.18 && v > 0.62) c = Rgb{0.12, 0.12, 0.12};  // leather knee panel
    if (std::fabs(front - 0.25) < 0.02) c = k.stripe;
    return c * (1 + 0.06 * grain(x / 2, y / 2, 52));
  });
  paint(img, kBoot, [&](double u, double v, int x, int y) {
    Rgb c = k.boots;
    // Buckle straps round the shaft, silver buckles on the outside.
    for (double s : {0.15, 0.35, 0.55})
      if (std::fabs(v - s) < 0.04) c = std::fabs(u - 0.75) < 0.06 ? kAluminium : Rgb{0.12, 0.12, 0.12};
    // The lowest quarter of the boot is darkened by 15%.
    if (v > 0.75) c = c * 0.85;
    return c * (1 + 0.04 * grain(x, y, 53));
  });
  paint(img, kGlove, [&](double u, double v, int x, int y) {
    Rgb c = k.gloves;
    // The top 30% of v, across the middle 60% of u, is blended 70% towards the stripe colour.
    if (v < 0.3 && std::fabs(u - 0.5) < 0.3) c = mix(c, k.stripe, 0.7);
    return c * (1 + 0.06 * grain(x, y, 54));
  });
  paint(img, kBrace, [&](double u, double, int x, int y) {
    Rgb c{0.1, 0.1, 0.11};
    // A strip of the panel colour down the middle fifth of u.
    if (std::fabs(u - 0.5) < 0.1) c = k.panel;
    return c * (1 + 0.05 * grain(x, y, 55));
  });
  paint(img, kKneeGuard, solid({0.12, 0.12, 0.13}, 0.05, 56));
  paint(img, kSole, solid({0.07, 0.07, 0.07}, 0.05, 57));
  paint(img, kSkin, solid({0.85, 0.65, 0.5}, 0.05, 58));
  return img;
}

Image rider_head_texture(int variant) {
  using namespace head_atlas;
  const Kit k = kit(variant);
  Image img(kSize, kSize, 3);
  // Shell: u around from the back (0.5 at the front), v from the crown down.
  paint(img, kShell, [&](double u, double v, int x, int y) {
    Rgb c = k.helmet;
    // Mirrors the two halves so the side flashes appear on both sides of the shell.
    const double side = std::fabs(u - 0.5);                                      // 0 front, 0.5 back
    // Flashes centred half way between front and back; their width grows from 0.05 by 0.15 per
    // unit of v, and they start below v = 0.3.
    if (std::fabs(side - 0.25) < 0.05 + 0.15 * v && v > 0.3) c = k.helmet_a;     // side flashes
    // The stripe runs over the crown at both the back seam (u near 0 or 1) and the front (u near
    // 0.5).
    if (std::min(u, 1 - u) < 0.04 || std::fabs(u - 0.5) < 0.04) c = k.helmet_b;  // crown stripe
    if (v > 0.93) c = Rgb{0.12, 0.12, 0.12};                                     // rim
    // Shading from 1.05 at the crown to 0.9 at the rim.
    return c * (1.05 - 0.15 * v) * (1 + 0.03 * grain(x, y, 60));
  });
  paint(img, kPeak, [&](double u, double v, int x, int y) {
    Rgb c = k.helmet;
    if (std::fabs(u - 0.5) < 0.08) c = k.helmet_a;
    if (v > 0.9) c = k.helmet_b;
    return c * (1 + 0.03 * grain(x, y, 61));
  });
  paint(img, kChin, [&](double u, double v, int x, int y) {
    Rgb c = k.helmet_a;
    // Vents across the front.
    if (std::fabs(u - 0.5) < 0.12 && frac(v * 5) < 0.4 && v > 0.2 && v < 0.8) c = Rgb{0.08, 0.08, 0.08};
    return c * (1 + 0.03 * grain(x, y, 62));
  });
  paint(img, kLens, [](double u, double v, int x, int y) {
    // A mirrored lens: gold to red to blue.
    const Rgb a{0.95, 0.75, 0.2}, b{0.85, 0.2, 0.15}, c{0.15, 0.25, 0.7};
    // Mostly along v with a slight slant in u: t = 0 is gold, 0.5 red, 1 blue.
    const double t = std::clamp(v * 0.8 + u * 0.2, 0.0, 1.0);
    return (t < 0.5 ? mix(a, b, t * 2) : mix(b, c, t * 2 - 1)) * (1 + 0.03 * grain(x, y, 63));
  });
  paint(img, kStrap, [&](double u, double, int x, int y) {
    Rgb c = k.goggles;
    // Eight white bars along u, each 20% of its cycle.
    if (frac(u * 8) < 0.2) c = kWhite;
    return c * (1 + 0.05 * grain(x, y, 64));
  });
  paint(img, kGoggleFrame, solid(k.goggles, 0.04, 65));
  paint(img, kInside, solid({0.05, 0.05, 0.05}, 0.05, 66));
  return img;
}

// ----------------------------------------------------------------- trackside

Image haybale_texture() {
  Image img(128, 128, 3);
  paint(img, {0, 0, 128, 128}, [](double, double v, int x, int y) {
    // Straw: streaks along the bale with two twine bands.
    const double streak = grain(x / 3, y, 80) * 0.35 + grain(x, y, 81) * 0.15;
    Rgb c = Rgb{0.82, 0.7, 0.38} * (1 + streak);
    // Twine bands 0.05 wide around v = 0.3 and v = 0.7 replace the straw colour.
    if (std::fabs(v - 0.3) < 0.025 || std::fabs(v - 0.7) < 0.025) c = Rgb{0.55, 0.4, 0.2};
    return c;
  });
  return img;
}

Image tent_texture() {
  Image img(128, 128, 3);
  // The top 96 rows carry 8 stripes across u, alternating red and white; the bottom 32 rows are
  // brushed aluminium.
  paint(img, {0, 0, 128, 96}, [](double u, double, int x, int y) {
    return (frac(u * 8) < 0.5 ? Rgb{0.85, 0.1, 0.08} : kWhite) * (1 + 0.04 * grain(x, y, 90));
  });
  paint(img, {0, 96, 128, 128}, brushed(kAluminium, 91));
  return img;
}

Image banner_texture() {
  Image img(256, 64, 3);
  paint(img, {0, 0, 256, 64}, [](double u, double v, int x, int y) {
    Rgb c{0.08, 0.12, 0.35};
    // v < 0.12 selects rows 0..7 and v > 0.88 rows 56..63, leaving rows 8..55 blue; the text's 7
    // rows of 6-pixel cells from y = 11 end at row 52, inside the blue.
    if (v < 0.12 || v > 0.88) c = Rgb{0.95, 0.7, 0.05};
    // A slanted red stroke near the right end, where 3u - v falls in 2.35..2.55.
    if (u > 0.78 && band(u * 3 - v, 2.35, 2.55, 0.01) > 0.5) c = Rgb{0.9, 0.1, 0.08};
    return c * (1 + 0.04 * grain(x, y, 100));
  });
  blocky_text(img, "RUTVANE", 14, 11, 6, kWhite);
  return img;
}

Image flagger_texture() {
  Image img(128, 128, 3);
  // The picture is split into fixed pixel blocks, each painted on its own: 32x32 at the top left,
  // 64x64 beside it, 32x32 at the top right, then three blocks in the lower half.
  paint(img, {0, 0, 32, 32}, solid({0.85, 0.64, 0.5}, 0.05, 120));
  paint(img, {32, 0, 96, 64}, [](double u, double v, int x, int y) {
    // A marshal's vest: orange with silver reflective bands, the front at 0.5.
    Rgb c{1.0, 0.45, 0.05};
    // Two bands 0.1 high around v = 0.55 and 0.75.
    if (std::fabs(v - 0.55) < 0.05 || std::fabs(v - 0.75) < 0.05) c = Rgb{0.85, 0.87, 0.9};
    // A thin dark line down the middle of u.
    if (std::fabs(u - 0.5) < 0.01) c = c * 0.6;  // the zip
    return c * (1 + 0.05 * grain(x, y, 121));
  });
  paint(img, {96, 0, 128, 32}, solid({0.9, 0.9, 0.88}, 0.05, 122));
  paint(img, {0, 64, 64, 128}, [](double, double, int x, int y) {
    return Rgb{0.2, 0.26, 0.45} * (1 + 0.12 * grain(x, y, 123));
  });
  paint(img, {64, 64, 96, 96}, solid({0.12, 0.1, 0.09}, 0.05, 124));
  paint(img, {96, 32, 128, 64}, solid({0.1, 0.15, 0.35}, 0.05, 125));
  return img;
}

namespace {

struct Canvas {
  Image img;
  // Zeroing every byte, alpha included, leaves pixels never drawn fully transparent.
  Canvas(int w, int h) : img(w, h, 4) { std::fill(img.pixels.begin(), img.pixels.end(), 0); }
  void put(int x, int y, Rgb c) {
    // Out-of-bounds pixels are dropped, so shapes may overhang the picture's edges.
    if (x < 0 || y < 0 || x >= img.width || y >= img.height) return;
    uint8_t* p = img.at(x, y);
    // Clamped to 0..1 and truncated, not rounded; every drawn pixel becomes opaque.
    p[0] = uint8_t(std::clamp(c.r, 0.0, 1.0) * 255), p[1] = uint8_t(std::clamp(c.g, 0.0, 1.0) * 255);
    p[2] = uint8_t(std::clamp(c.b, 0.0, 1.0) * 255), p[3] = 255;
  }
  // An ellipse filled by f(x, y).
  void blob(double cx, double cy, double rx, double ry, const std::function<Rgb(int, int)>& f) {
    // Scans the bounding box one pixel wider on each side and keeps pixels whose centres fall
    // within the unit ellipse.
    for (int y = int(cy - ry) - 1; y <= int(cy + ry) + 1; ++y)
      for (int x = int(cx - rx) - 1; x <= int(cx + rx) + 1; ++x) {
        const double dx = (x + 0.5 - cx) / rx, dy = (y + 0.5 - cy) / ry;
        if (dx * dx + dy * dy <= 1) put(x, y, f(x, y));
      }
  }
  void rect(double x0, double y0, double x1, double y1, Rgb c) {
    // Bounds are truncated to ints and the range is half-open: rect(2.7, 0, 5.2, 1, c) fills x =
    // 2, 3, 4.
    for (int y = int(y0); y < int(y1); ++y)
      for (int x = int(x0); x < int(x1); ++x) put(x, y, c);
  }
};

}  // namespace

Image tree_billboard(bool broad) {
  const int W = broad ? 256 : 128, H = 256;
  Canvas c(W, H);
  const Rgb bark{0.32, 0.24, 0.17};
  // The trunk from the picture's bottom edge, where the billboard stands.
  const double trunk_w = broad ? 18 : 10;
  // The trunk runs from row 120 (broad) or 60 down to the bottom edge; the foliage drawn later
  // covers its top.
  c.rect(W / 2.0 - trunk_w / 2, broad ? 120 : 60, W / 2.0 + trunk_w / 2, H, bark);
  auto leaves = [](uint32_t seed, Rgb base) {
    return [=](int x, int y) {
      // n lies in [-0.5, 0.5), so the leaf brightness factor ranges over 0.4..1.3.
      const double n = grain(x / 2, y / 2, seed) * 0.6 + grain(x, y, seed + 1) * 0.4;
      return base * (0.85 + n * 0.9);
    };
  };
  if (broad) {
    // Overlapping clumps, darker below.
    const double clumps[][3] = {{128, 80, 70}, {80, 110, 52}, {176, 108, 54}, {110, 52, 48},
                                {150, 56, 46}, {60, 140, 34}, {196, 140, 36}, {128, 132, 50}};
    uint32_t i = 0;
    for (const auto& k : clumps)
      c.blob(k[0], k[1], k[2], k[2] * 0.85, leaves(130 + i++, Rgb{0.2, 0.38, 0.13} * (1.1 - k[1] / 400)));
  } else {
    // A conifer: stacked tiers narrowing to the top.
    for (int tier = 0; tier < 6; ++tier) {
      // Tier 0 has its bottom at row 215 and half width 58; each higher tier rises 32 rows and
      // narrows by 9, so tier 5 sits at row 55 with half width 13.
      const double y = 215 - tier * 32, w = 58 - tier * 9;
      for (int row = 0; row < 44; ++row) {
        // Each tier is a triangle 44 rows tall, its half width growing from 0 at the top row to
        // 43/44 of w; tiers are 32 rows apart, so each overlaps the next by 12 rows.
        const double half = w * row / 44.0;
        const int yy = int(y - 44 + row);
        for (int x = int(W / 2.0 - half); x <= int(W / 2.0 + half); ++x)
          c.put(x, yy,
                Rgb{0.12, 0.3, 0.16} * (0.8 + 0.5 * grain(x, yy, 140 + uint32_t(tier)) + 0.2 * row / 44.0));
      }
    }
  }
  return c.img;
}

Image spectators_billboard() {
  const int W = 256, H = 128;
  Canvas c(W, H);
  const Rgb shirts[] = {{0.85, 0.1, 0.1}, {0.1, 0.3, 0.8},    {0.95, 0.95, 0.9}, {0.2, 0.6, 0.2},
                        {0.95, 0.7, 0.1}, {0.15, 0.15, 0.15}, {0.6, 0.2, 0.6},   {1.0, 0.5, 0.1}};
  const Rgb skins[] = {{0.9, 0.72, 0.6}, {0.7, 0.5, 0.35}, {0.45, 0.3, 0.2}, {0.95, 0.8, 0.7}};
  // Two rows of people, the back row standing higher.
  for (int row = 0; row < 2; ++row)
    for (int i = 0; i < 11; ++i) {
      // One hash per (person, row) decides jitter, height, shirt, skin and the head band, so the
      // crowd is the same on every run.
      const uint32_t h = hash3(uint32_t(i), uint32_t(row), 150);
      // People are 23 pixels apart with up to 3 pixels of jitter either way; row 1 is shifted 11
      // pixels and stands on row 98, row 0 on the bottom edge (127).
      const double x = 12 + i * 23 + (row ? 11 : 0) + double(h % 7) - 3, base = row ? 98 : 127;
      // Heights 70..87 pixels, 8 less in row 1. Example: tall = 70 puts the legs from 95.5 down to
      // the base, the torso ellipse at 83.6 and the head at 64.
      const double tall = 70 + double((h >> 4) % 18) - (row ? 8 : 0);
      const Rgb shirt = shirts[(h >> 8) % 8], skin = skins[(h >> 12) % 4];
      c.rect(x - 5, base - tall * 0.45, x - 1, base, {0.2, 0.22, 0.35});  // legs
      c.rect(x + 1, base - tall * 0.45, x + 5, base, {0.2, 0.22, 0.35});
      c.blob(x, base - tall * 0.62, 9, tall * 0.2, [&](int, int) { return shirt; });
      c.blob(x, base - tall * 0.9, 5.5, 6.5, [&](int, int) { return skin; });
      // About one person in three gets a coloured band across the top of the head, its colour
      // drawn from the shirt list by other hash bits.
      if ((h >> 16) % 3 == 0)
        c.rect(x - 6, base - tall * 0.97, x + 6, base - tall * 0.9, shirts[(h >> 20) % 8]);
    }
  return c.img;
}

}  // namespace rv::datagen
