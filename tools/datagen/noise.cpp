#include "noise.h"

#include <cmath>

namespace rv::datagen {
namespace {

double smooth(double t) {
  return t * t * (3 - 2 * t);
}
int wrap(int v, int period) {
  return ((v % period) + period) % period;
}

}  // namespace

uint32_t hash2(uint32_t x, uint32_t y, uint32_t seed) {
  uint32_t h = x * 374761393u + y * 668265263u + seed * 2246822519u;
  h = (h ^ (h >> 13)) * 1274126177u;
  return h ^ (h >> 16);
}

double hash01(int x, int y, uint32_t seed) {
  return double(hash2(uint32_t(x), uint32_t(y), seed) & 0xffffff) / double(0x1000000);
}

double tile_noise(double x, double y, int period, uint32_t seed) {
  int x0 = int(std::floor(x)), y0 = int(std::floor(y));
  double fx = smooth(x - x0), fy = smooth(y - y0);
  int xa = wrap(x0, period), xb = wrap(x0 + 1, period), ya = wrap(y0, period), yb = wrap(y0 + 1, period);
  double a = hash01(xa, ya, seed), b = hash01(xb, ya, seed);
  double c = hash01(xa, yb, seed), d = hash01(xb, yb, seed);
  return (a + (b - a) * fx) * (1 - fy) + (c + (d - c) * fx) * fy;
}

double value_noise(double x, double y, uint32_t seed) {
  int x0 = int(std::floor(x)), y0 = int(std::floor(y));
  double fx = smooth(x - x0), fy = smooth(y - y0);
  double a = hash01(x0, y0, seed), b = hash01(x0 + 1, y0, seed);
  double c = hash01(x0, y0 + 1, seed), d = hash01(x0 + 1, y0 + 1, seed);
  return (a + (b - a) * fx) * (1 - fy) + (c + (d - c) * fx) * fy;
}

double tile_fbm(double x, double y, int period, int octaves, uint32_t seed) {
  double sum = 0, amp = 0.5, norm = 0, scale = 1;
  for (int o = 0; o < octaves; ++o) {
    sum += amp * tile_noise(x * scale, y * scale, period * int(scale), seed + uint32_t(o) * 101u);
    norm += amp;
    amp *= 0.5;
    scale *= 2;
  }
  return sum / norm;
}

double fbm(double x, double y, int octaves, uint32_t seed) {
  double sum = 0, amp = 0.5, norm = 0, scale = 1;
  for (int o = 0; o < octaves; ++o) {
    sum += amp * value_noise(x * scale, y * scale, seed + uint32_t(o) * 101u);
    norm += amp;
    amp *= 0.5;
    scale *= 2.03;  // not exactly 2: octaves do not line up on the lattice
  }
  return sum / norm;
}

Cellular tile_cellular(double x, double y, int period, uint32_t seed) {
  Cellular out{1e9, 1e9, 0, 0, 0};
  int cx = int(std::floor(x)), cy = int(std::floor(y));
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx) {
      int gx = cx + dx, gy = cy + dy;
      int wx = wrap(gx, period), wy = wrap(gy, period);
      double px = gx + hash01(wx, wy, seed), py = gy + hash01(wx, wy, seed ^ 0x9e3779b9u);
      double d = std::hypot(px - x, py - y);
      if (d < out.f1) {
        out.f2 = out.f1;
        out.f1 = d;
        out.id = hash2(uint32_t(wx), uint32_t(wy), seed + 7);
        out.px = px, out.py = py;
      } else if (d < out.f2) {
        out.f2 = d;
      }
    }
  return out;
}

}  // namespace rv::datagen
