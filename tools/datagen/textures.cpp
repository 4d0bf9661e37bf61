#include "textures.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "canvas.h"
#include "noise.h"

namespace rv::datagen {
namespace {

constexpr int N = kGroundPeriod;

// A field over the tile's torus: N x N samples that wrap in both directions.
struct Torus {
  std::vector<float> v = std::vector<float>(size_t(N) * N, 0.f);
  float& at(int x, int y) { return v[size_t((y % N + N) % N) * N + size_t((x % N + N) % N)]; }
  float get(int x, int y) const { return v[size_t((y % N + N) % N) * N + size_t((x % N + N) % N)]; }
};

// Adds f(distance) around a centre within radius, wrapping.
void stamp(Torus& t, double cx, double cy, double radius,
           const std::function<float(double d, double dx, double dy)>& f) {
  int x0 = int(std::floor(cx - radius)), x1 = int(std::ceil(cx + radius));
  int y0 = int(std::floor(cy - radius)), y1 = int(std::ceil(cy + radius));
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) {
      double dx = x + 0.5 - cx, dy = y + 0.5 - cy, d = std::hypot(dx, dy);
      if (d < radius) t.at(x, y) += f(d, dx, dy);
    }
}

struct Rgb {
  double r, g, b;
};
Rgb lerp(Rgb a, Rgb b, double t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// Lights a height field and writes the picture (image x is world x, image rows
// world z). The light comes from the picture's top left, high: relief then reads
// as lumps, not pits, to anyone looking at it, whatever the track's sun.
Image lit_ground(const Torus& height, const std::vector<Rgb>& albedo, double relief) {
  const double lx = -0.45, ly = -0.45, lz = 0.8, ll = std::sqrt(lx * lx + ly * ly + lz * lz);
  const double flat = lz / ll;
  const double lh = std::hypot(lx, ly), rise = lz / lh / relief;  // ray climb per pixel, in height units
  std::vector<Rgb> tile(size_t(N) * N);
  for (int y = 0; y < N; ++y)
    for (int x = 0; x < N; ++x) {
      double dx = (height.get(x + 1, y) - height.get(x - 1, y)) * 0.5 * relief;
      double dy = (height.get(x, y + 1) - height.get(x, y - 1)) * 0.5 * relief;
      double nl = std::sqrt(dx * dx + dy * dy + 1);
      double lambert = (-dx * lx - dy * ly + lz) / (nl * ll);
      // Soft cast shadows: how deep a ray towards the sun passes under the ground.
      double h0 = height.get(x, y), depth = 0;
      for (int s = 1; s <= 12; ++s) {
        double px = x + lx / lh * s, py = y + ly / lh * s;
        double above = height.get(int(std::lround(px)), int(std::lround(py))) - (h0 + rise * s);
        depth = std::max(depth, above);
      }
      double shadow = 1 - 0.45 * std::min(1.0, depth / 2.5);
      // Ambient keeps shadowed sides from going black; flat ground keeps its albedo.
      double shade = (0.45 + 0.55 * std::max(0.0, lambert) / flat) * shadow;
      Rgb a = albedo[size_t(y) * N + size_t(x)];
      tile[size_t(y) * N + size_t(x)] = {a.r * shade, a.g * shade, a.b * shade};
    }
  Image img(kGroundSize, kGroundSize, 3);
  for (int y = 0; y < kGroundSize; ++y)
    for (int x = 0; x < kGroundSize; ++x) {
      const Rgb& c =
          tile[size_t(((y - kGroundInset) % N + N) % N) * N + size_t(((x - kGroundInset) % N + N) % N)];
      uint8_t* p = img.at(x, y);
      p[0] = uint8_t(std::clamp(std::lround(c.r), 0L, 255L));
      p[1] = uint8_t(std::clamp(std::lround(c.g), 0L, 255L));
      p[2] = uint8_t(std::clamp(std::lround(c.b), 0L, 255L));
    }
  return img;
}

// Positions on the torus in base cells of `cells` per side.
double cell(int px, int cells) {
  return (px + 0.5) * cells / double(N);
}

// Knobby-tyre scuffs: short curved grooves with a tread pattern, fading at both ends.
void scuff(Torus& h, std::vector<float>* darken, double x, double y, double angle, double bend, double length,
           double depth) {
  const int steps = int(length);
  for (int i = 0; i <= steps; ++i) {
    double t = double(i) / steps;
    double a = angle + bend * (t - 0.5);
    double px = x + std::cos(a) * (t - 0.5) * length, py = y + std::sin(a) * (t - 0.5) * length;
    double fade = std::sin(t * M_PI);
    double knob = 0.6 + 0.4 * (std::fmod(t * length / 5.0, 1.0) < 0.5 ? 1 : 0);
    stamp(h, px, py, 5,
          [&](double d, double, double) { return float(-depth * fade * knob * (1 - d / 5) / steps * 3); });
    if (darken)
      for (int k = 0; k < 1; ++k) {
        int ix = (int(std::floor(px)) % N + N) % N, iy = (int(std::floor(py)) % N + N) % N;
        (*darken)[size_t(iy) * N + size_t(ix)] += float(0.02 * fade);
      }
  }
}

}  // namespace

Image texture_dirt() {
  Torus h;
  std::vector<Rgb> albedo(size_t(N) * N);
  const Rgb dry{138, 104, 74}, damp{98, 70, 50}, clod{104, 74, 52}, crust{150, 116, 84}, stone{156, 144, 126};
  for (int y = 0; y < N; ++y)
    for (int x = 0; x < N; ++x) {
      double u = cell(x, 4), v = cell(y, 4);
      double broad = tile_fbm(u, v, 4, 4, 11);
      double moist = smoothstep(0.45f, 0.75f, float(tile_fbm(u * 0.5, v * 0.5, 2, 3, 12)));
      Rgb a = lerp(dry, damp, moist * 0.8);
      double grain = hash01(x, y, 13) - 0.5;
      double k = 0.84 + 0.32 * broad + 0.1 * grain;
      a = {a.r * k, a.g * k, a.b * k};
      h.at(x, y) = float(5 * broad + 0.8 * grain);
      // Loose crumbs everywhere: tiny lumps in half the cells of a fine pattern.
      Cellular g = tile_cellular(cell(x, 56), cell(y, 56), 56, 14);
      if ((g.id & 0xff) < 128) h.at(x, y) += float(1.6 * smoothstep(0.45f, 0.1f, float(g.f1)));
      // Clods: broken lumps in some of the cells, denser where the dirt was
      // churned (the coarse noise); outlines warped so none is round.
      double wx = 0.35 * (tile_noise(cell(x, 28), cell(y, 28), 28, 15) - 0.5);
      double wy = 0.35 * (tile_noise(cell(x, 28), cell(y, 28), 28, 16) - 0.5);
      Cellular c = tile_cellular(cell(x, 12) + wx, cell(y, 12) + wy, 12, 17);
      double churn = tile_fbm(u * 0.75, v * 0.75, 3, 2, 18);
      if ((c.id & 0xff) < 40 + 150 * churn) {
        double r = 0.22 + 0.26 * ((c.id >> 8 & 0xff) / 255.0);
        double e = smoothstep(float(r), float(r * 0.55), float(c.f1));
        if (e > 0) {
          double top = 5 + 5 * ((c.id >> 16 & 0xff) / 255.0);
          h.at(x, y) += float(top * e + 1.5 * e * (hash01(x, y, 19) - 0.5));
          Rgb body = lerp(clod, crust, smoothstep(0.6f, 1.f, float(e)) * 0.7);
          a = lerp(a, body, e * 0.85);
        }
      }
      // Small stones.
      Cellular s = tile_cellular(cell(x, 40), cell(y, 40), 40, 20);
      if ((s.id & 0xff) < 14) {
        double e = smoothstep(0.3f, 0.16f, float(s.f1));
        h.at(x, y) += float(3 * e);
        a = lerp(a, stone, e * (0.7 + 0.3 * ((s.id >> 8 & 0xff) / 255.0)));
      }
      albedo[size_t(y) * N + size_t(x)] = a;
    }
  // Wheel scuffs: placed by hash so the texture is the same every run.
  std::vector<float> darken(size_t(N) * N, 0.f);
  for (int i = 0; i < 4; ++i) {
    double x = hash01(i, 1, 21) * N, y = hash01(i, 2, 21) * N;
    double angle = M_PI * 0.5 + (hash01(i, 3, 21) - 0.5) * 0.8;
    scuff(h, &darken, x, y, angle, (hash01(i, 4, 21) - 0.5) * 1.2, 70 + 60 * hash01(i, 5, 21), 3.5);
  }
  for (size_t i = 0; i < darken.size(); ++i) {
    double k = 1 - std::min(0.3, double(darken[i]) * 4);
    albedo[i] = {albedo[i].r * k, albedo[i].g * k, albedo[i].b * k};
  }
  return lit_ground(h, albedo, 0.8);
}

Image texture_sand() {
  // Fine pale sand in wind ripples, darker where it was churned and damp,
  // with a scatter of pebbles and the odd wheel scuff.
  Torus h;
  std::vector<Rgb> albedo(size_t(N) * N);
  const Rgb dry{214, 190, 140}, damp{176, 148, 104}, pebble{150, 136, 116};
  for (int y = 0; y < N; ++y)
    for (int x = 0; x < N; ++x) {
      double u = cell(x, 4), v = cell(y, 4);
      double broad = tile_fbm(u, v, 4, 4, 41);
      double moist = smoothstep(0.5f, 0.8f, float(tile_fbm(u * 0.5, v * 0.5, 2, 3, 42)));
      Rgb a = lerp(dry, damp, moist * 0.7);
      double grain = hash01(x, y, 43) - 0.5;
      double k = 0.9 + 0.2 * broad + 0.08 * grain;
      a = {a.r * k, a.g * k, a.b * k};
      // Ripples: crests across the picture, bent by the broad noise; a whole
      // number of them per repeat so the tile stays seamless.
      const double phase = 2 * M_PI * (double(y) / kGroundPeriod * 14 + 0.6 * broad);
      const double ripple =
          0.5 + 0.5 * std::sin(phase + 0.8 * std::sin(2 * M_PI * double(x) / kGroundPeriod * 2));
      h.at(x, y) = float(2.2 * ripple + 3 * broad + 0.4 * grain);
      a = lerp(a, {a.r * 1.05, a.g * 1.04, a.b * 1.02}, ripple * 0.5);
      Cellular s = tile_cellular(cell(x, 40), cell(y, 40), 40, 44);
      if ((s.id & 0xff) < 8) {
        double e = smoothstep(0.26f, 0.12f, float(s.f1));
        h.at(x, y) += float(2 * e);
        a = lerp(a, pebble, e * 0.8);
      }
      albedo[size_t(y) * N + size_t(x)] = a;
    }
  std::vector<float> darken(size_t(N) * N, 0.f);
  for (int i = 0; i < 3; ++i) {
    double x = hash01(i, 1, 45) * N, y = hash01(i, 2, 45) * N;
    double angle = M_PI * 0.5 + (hash01(i, 3, 45) - 0.5) * 0.8;
    scuff(h, &darken, x, y, angle, (hash01(i, 4, 45) - 0.5) * 1.2, 70 + 60 * hash01(i, 5, 45), 4.5);
  }
  for (size_t i = 0; i < darken.size(); ++i) {
    double k = 1 - std::min(0.25, double(darken[i]) * 3);
    albedo[i] = {albedo[i].r * k, albedo[i].g * k, albedo[i].b * k};
  }
  return lit_ground(h, albedo, 0.6);
}

Image texture_hardpack() {
  Torus h;
  std::vector<Rgb> albedo(size_t(N) * N);
  const Rgb base{168, 140, 108}, dark{138, 112, 84}, stone{176, 168, 152};
  for (int y = 0; y < N; ++y)
    for (int x = 0; x < N; ++x) {
      double u = cell(x, 4), v = cell(y, 4);
      double broad = tile_fbm(u, v, 4, 4, 23);
      double patch = smoothstep(0.5f, 0.7f, float(tile_fbm(u * 0.5, v * 0.5, 2, 3, 24)));
      Rgb a = lerp(base, dark, patch * 0.6);
      double grain = hash01(x, y, 25) - 0.5;
      double k = 0.9 + 0.2 * broad + 0.06 * grain;
      a = {a.r * k, a.g * k, a.b * k};
      h.at(x, y) = float(2.5 * broad + 0.5 * grain);
      // Cracks where two cells of a coarse cellular pattern meet.
      Cellular c = tile_cellular(cell(x, 6), cell(y, 6), 6, 26);
      double edge = c.f2 - c.f1;
      double crack =
          smoothstep(0.06f, 0.0f, float(edge + 0.04 * (tile_noise(cell(x, 48), cell(y, 48), 48, 27) - 0.5)));
      crack *= smoothstep(0.35f, 0.6f, float(tile_fbm(u, v, 4, 2, 28)));  // cracks come and go
      h.at(x, y) -= float(2.5 * crack);
      a = lerp(a, Rgb{90, 72, 54}, crack * 0.7);
      // Stones pressed into the surface.
      Cellular s = tile_cellular(cell(x, 32), cell(y, 32), 32, 29);
      if ((s.id & 0xff) < 30) {
        double e = smoothstep(0.32f, 0.2f, float(s.f1));
        h.at(x, y) += float(1.5 * e);
        a = lerp(a, stone, e * 0.8);
      }
      albedo[size_t(y) * N + size_t(x)] = a;
    }
  // Faint tyre tracks polished into the hard surface.
  for (int i = 0; i < 3; ++i) {
    double x = hash01(i, 1, 31) * N, y = hash01(i, 2, 31) * N;
    scuff(h, nullptr, x, y, M_PI * 0.5 + (hash01(i, 3, 31) - 0.5) * 0.5, (hash01(i, 4, 31) - 0.5) * 0.6, 150,
          1.2);
  }
  return lit_ground(h, albedo, 0.8);
}

Image texture_grass() {
  Torus h;
  std::vector<Rgb> albedo(size_t(N) * N);
  const Rgb soil{92, 76, 50};
  for (int y = 0; y < N; ++y)
    for (int x = 0; x < N; ++x) {
      double u = cell(x, 4), v = cell(y, 4);
      double broad = tile_fbm(u, v, 4, 4, 37);
      double k = 0.8 + 0.3 * broad;
      albedo[size_t(y) * N + size_t(x)] = {soil.r * k, soil.g * k, soil.b * k};
      h.at(x, y) = float(2 * broad);
    }
  // Blades: short tapered strokes, drawn nearest to the viewer last; each adds
  // height so that the lighting gives them body.
  const int blades = 5200;
  for (int i = 0; i < blades; ++i) {
    double x = hash01(i, 1, 41) * N, y = hash01(i, 2, 41) * N;
    double lush = tile_fbm(x * 4.0 / N, y * 4.0 / N, 4, 3, 42);
    if (hash01(i, 9, 41) > 0.45 + 0.75 * lush) continue;  // thinner in places: soil shows
    double angle = hash01(i, 3, 41) * 2 * M_PI;
    double len = 6 + 9 * hash01(i, 4, 41);
    double hue = hash01(i, 5, 41);
    Rgb colour = lerp(Rgb{58, 104, 38}, Rgb{112, 148, 62}, hue);
    if (hash01(i, 6, 41) < 0.08) colour = Rgb{150, 146, 84};  // a dry blade
    double shade = 0.8 + 0.4 * hash01(i, 7, 41);
    colour = {colour.r * shade, colour.g * shade, colour.b * shade};
    const int steps = int(len);
    for (int s = 0; s <= steps; ++s) {
      double t = double(s) / steps;
      double px = x + std::cos(angle) * t * len, py = y + std::sin(angle) * t * len;
      double w = 1.3 * (1 - t) + 0.4;
      stamp(h, px, py, w + 0.5,
            [&](double d, double, double) { return d < w ? float(0.35 * (1 - t * 0.5)) : 0.f; });
      int ix = (int(std::floor(px)) % N + N) % N, iy = (int(std::floor(py)) % N + N) % N;
      for (int oy = -1; oy <= 1; ++oy)
        for (int ox = -1; ox <= 1; ++ox) {
          double d = std::hypot(ox, oy);
          if (d > w) continue;
          int X = (ix + ox + N) % N, Y = (iy + oy + N) % N;
          Rgb& a = albedo[size_t(Y) * N + size_t(X)];
          a = lerp(a, colour, std::min(1.0, (w - d) + 0.3));
        }
    }
  }
  return lit_ground(h, albedo, 0.7);
}

Image texture_roost() {
  const int n = 64;
  Image img(n, n, 4);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      double dx = (x + 0.5) / n * 2 - 1, dy = (y + 0.5) / n * 2 - 1;
      double r = std::sqrt(dx * dx + dy * dy);
      double lump = 0.7 + 0.3 * tile_fbm(x / 16.0, y / 16.0, 4, 3, 5);
      double a = std::clamp((1.0 - r) * 1.8, 0.0, 1.0) * lump;
      // Darker grains in the puff read as thrown dirt rather than smoke.
      double grain = hash01(x, y, 6) < 0.12 ? 0.7 : 1.0;
      uint8_t* p = img.at(x, y);
      p[0] = p[1] = p[2] = uint8_t(std::lround(255 * grain));
      p[3] = uint8_t(std::lround(std::clamp(a, 0.0, 1.0) * 255));
    }
  return img;
}

Image texture_white() {
  Image img(8, 8, 3);
  std::fill(img.pixels.begin(), img.pixels.end(), uint8_t(255));
  return img;
}

// Layout for the gate model: the top half is the gate's face (a painted band over
// galvanised steel, bolts at the corners), the bottom half plain steel for the
// frame and hinges.
Image texture_startgate() {
  const int n = 256;
  Canvas c(n, n);
  fill_all(c, [](float x, float y) {
    double g = 0.62 + 0.1 * fbm(x / 24.0, y / 6.0, 4, 51) + 0.04 * (hash01(int(x), int(y), 52) - 0.5);
    return Rgba{float(g), float(g * 1.01), float(g * 1.04), 1};
  });
  // Painted band with a chequered stripe: the gate reads as race equipment.
  fill(c, {0, 16, float(n), 112}, round_box({-4, 16, float(n) + 4, 112}, 2), rgb8(238, 190, 26));
  for (int i = 0; i < 16; ++i) {
    Rgba sq = (i % 2) ? rgb8(20, 20, 20) : rgb8(240, 240, 236);
    fill(c, {float(i * 16), 52, float(i * 16 + 16), 76},
         round_box({float(i * 16), 52, float(i * 16 + 16), 64}, 0), sq);
    Rgba sq2 = (i % 2) ? rgb8(240, 240, 236) : rgb8(20, 20, 20);
    fill(c, {float(i * 16), 64, float(i * 16 + 16), 76},
         round_box({float(i * 16), 64, float(i * 16 + 16), 76}, 0), sq2);
  }
  for (float x : {10.f, float(n) - 10}) {
    for (float y : {8.f, 120.f}) {
      fill_circle(c, x, y, 4.5f, rgb8(90, 92, 96));
      fill_circle(c, x - 1, y - 1, 2.f, rgb8(200, 202, 206));
    }
  }
  // Wear: paint chipped off along the band's edges.
  for (int i = 0; i < 60; ++i) {
    float x = float(hash01(i, 1, 53) * n), y = hash01(i, 2, 53) < 0.5 ? 18.f : 110.f;
    fill_circle(c, x, y, float(1 + 3 * hash01(i, 3, 53)), rgb8(150, 152, 156));
  }
  return c.image(3);
}

}  // namespace rv::datagen
