#include "textures.h"

#include <algorithm>
#include <cmath>

namespace rv::datagen {
namespace {

constexpr int kSize = 256;

uint32_t hash(uint32_t x, uint32_t y, uint32_t seed) {
  uint32_t h = x * 374761393u + y * 668265263u + seed * 2246822519u;
  h = (h ^ (h >> 13)) * 1274126177u;
  return h ^ (h >> 16);
}
double lattice(int x, int y, int period, uint32_t seed) {
  x = ((x % period) + period) % period;
  y = ((y % period) + period) % period;
  return double(hash(uint32_t(x), uint32_t(y), seed) & 0xffffff) / double(0x1000000);
}
double smooth(double t) {
  return t * t * (3 - 2 * t);
}

// Sum of octaves of tiling noise over the texture, in [0, 1).
double fbm(int px, int py, int base_period, int octaves, uint32_t seed) {
  double sum = 0, amp = 0.5, norm = 0;
  int period = base_period;
  for (int o = 0; o < octaves; ++o) {
    double x = double(px) * period / kSize, y = double(py) * period / kSize;
    sum += amp * tile_noise(x, y, period, seed + uint32_t(o) * 101u);
    norm += amp;
    amp *= 0.5;
    period *= 2;
  }
  return sum / norm;
}

uint8_t byte(double v) {
  return uint8_t(std::clamp(std::lround(v), 0L, 255L));
}

Image ground(double r, double g, double b, double contrast, int period, uint32_t seed, double speckle) {
  Image img(kSize, kSize, 3);
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      double n = fbm(x, y, period, 5, seed) - 0.5;
      double s = (hash(uint32_t(x), uint32_t(y), seed ^ 0x5bd1e995u) & 0xff) / 255.0 - 0.5;
      double k = 1.0 + contrast * n + speckle * s;
      uint8_t* p = img.at(x, y);
      p[0] = byte(r * k);
      p[1] = byte(g * k);
      p[2] = byte(b * k);
    }
  return img;
}

}  // namespace

double tile_noise(double x, double y, int period, uint32_t seed) {
  int x0 = int(std::floor(x)), y0 = int(std::floor(y));
  double fx = smooth(x - x0), fy = smooth(y - y0);
  double a = lattice(x0, y0, period, seed), b = lattice(x0 + 1, y0, period, seed);
  double c = lattice(x0, y0 + 1, period, seed), d = lattice(x0 + 1, y0 + 1, period, seed);
  return (a + (b - a) * fx) * (1 - fy) + (c + (d - c) * fx) * fy;
}

Image texture_dirt() {
  return ground(128, 98, 70, 0.55, 4, 11, 0.18);
}
Image texture_hardpack() {
  return ground(150, 130, 104, 0.35, 8, 23, 0.10);
}

Image texture_grass() {
  Image img = ground(74, 112, 52, 0.5, 4, 37, 0.0);
  // Blades: short bright and dark streaks.
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      uint32_t h = hash(uint32_t(x), uint32_t(y / 3), 77);
      double v = ((h & 0xff) / 255.0 - 0.5) * 0.35;
      uint8_t* p = img.at(x, y);
      for (int c = 0; c < 3; ++c) p[c] = byte(p[c] * (1 + v));
    }
  return img;
}

Image texture_roost() {
  const int n = 64;
  Image img(n, n, 4);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      double dx = (x + 0.5) / n * 2 - 1, dy = (y + 0.5) / n * 2 - 1;
      double r = std::sqrt(dx * dx + dy * dy);
      double lump = 0.75 + 0.25 * tile_noise(x / 8.0, y / 8.0, 8, 5);
      double a = std::clamp((1.0 - r) * 1.6, 0.0, 1.0) * lump;
      uint8_t* p = img.at(x, y);
      p[0] = 255, p[1] = 255, p[2] = 255;
      p[3] = byte(a * 255);
    }
  return img;
}

}  // namespace rv::datagen
