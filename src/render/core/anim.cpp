#include "render/core/anim.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace rv {

int anim_step_at(int64_t tic, int64_t start_tic, int tics_per_step, int steps, bool loop) {
  if (tics_per_step <= 0 || steps <= 0) return 0;
  const int64_t step = std::max<int64_t>(tic - start_tic, 0) / tics_per_step;
  return int(loop ? step % steps : std::min<int64_t>(step, steps - 1));
}

void composite_over(uint8_t* d, const uint8_t* s) {
  const int a = s[3], A = d[3];
  if (a == 0 && A != 0) return;
  if (a == 255 || A == 0) {
    std::memcpy(d, s, 4);
    return;
  }
  if (A == 255) {
    for (int c = 0; c < 3; ++c) d[c] = uint8_t((d[c] * (255 - a) + s[c] * a) / 255);
    return;
  }
  const int den = a * 255 + (255 - a) * A;
  for (int c = 0; c < 3; ++c) d[c] = uint8_t((d[c] * A * (255 - a) + s[c] * a * 255) / den);
  d[3] = uint8_t(a + (255 - a) * A / 255);
}

namespace {

// ceil(v - 0.5), with values far outside any frame kept far outside.
int64_t round_half(double v) {
  return int64_t(std::ceil(std::clamp(v, -1e9, 1e9) - 0.5));
}

int64_t cut(double v) {
  return int64_t(std::trunc(std::clamp(v, -1e9, 1e9)));
}

// One axis: shifts negative positions into the frame and cuts the length to
// what fits; false when nothing is left.
bool fit_axis(int64_t* src, int64_t* dst, int64_t* len, int64_t size) {
  if (*src < 0) {
    *dst -= *src;
    *len += *src;
    *src = 0;
  }
  if (*dst < 0) {
    *src -= *dst;
    *len += *dst;
    *dst = 0;
  }
  if (*src >= size || *dst >= size) return false;
  *len = std::min(*len, size - std::max(*src, *dst));
  return *len > 0;
}

}  // namespace

bool frame_paste(ImageChain& dst, const ImageChain& src, double sx, double sy, double dx, double dy,
                 double sw, double sh) {
  for (double v : {sx, sy, dx, dy, sw, sh})
    if (!std::isfinite(v)) return false;
  if (dst.width != src.width || dst.height != src.height || dst.channels != src.channels) return false;
  const int64_t W = dst.width, H = dst.height, c = dst.channels;
  int64_t x0 = round_half(sx * double(W)), y0 = round_half(sy * double(H));
  int64_t x1 = round_half(dx * double(W)), y1 = round_half(dy * double(H));
  int64_t w = cut(sw * double(W)), h = cut(sh * double(H));
  if (!fit_axis(&x0, &x1, &w, W) || !fit_axis(&y0, &y1, &h, H)) return false;
  const uint8_t* s = src.level(0);
  uint8_t* d = dst.level(0);
  for (int64_t y = 0; y < h; ++y) {
    const uint8_t* sp = s + ((y0 + y) * W + x0) * c;
    uint8_t* dp = d + ((y1 + y) * W + x1) * c;
    if (c == 4) {
      for (int64_t x = 0; x < w; ++x) composite_over(dp + x * 4, sp + x * 4);
    } else {
      std::memcpy(dp, sp, size_t(w * c));
    }
  }
  return true;
}

}  // namespace rv
