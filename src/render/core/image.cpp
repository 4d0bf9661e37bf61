#include "render/core/image.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace rv {

uint8_t* ImageChain::level(int k) {
  return pixels.data() + chain_level_offset(width, height, channels, k);
}
const uint8_t* ImageChain::level(int k) const {
  return pixels.data() + chain_level_offset(width, height, channels, k);
}

bool is_power_of_two(int v) {
  return v > 0 && (v & (v - 1)) == 0;
}

bool image_side_ok(int64_t side) {
  return side >= 1 && side <= kImageMaxSide;
}

int chain_level_count(int w, int h) {
  int n = 1;
  while (w > 1 || h > 1) {
    w = std::max(1, w / 2);
    h = std::max(1, h / 2);
    ++n;
  }
  return n;
}

void chain_level_size(int w, int h, int level, int* lw, int* lh) {
  for (int k = 0; k < level; ++k) {
    w = std::max(1, w / 2);
    h = std::max(1, h / 2);
  }
  *lw = w;
  *lh = h;
}

size_t chain_level_offset(int w, int h, int channels, int level) {
  size_t off = 0;
  for (int k = 0; k < level; ++k) {
    off += size_t(w) * size_t(h) * size_t(channels);
    w = std::max(1, w / 2);
    h = std::max(1, h / 2);
  }
  return off;
}

int64_t chain_byte_size(int w, int h, int channels) {
  if (!image_side_ok(w) || !image_side_ok(h) || channels < 1 || channels > 4) return -1;
  int64_t total = 0;
  for (;;) {
    total += int64_t(w) * int64_t(h) * channels;
    if (w == 1 && h == 1) break;
    w = std::max(1, w / 2);
    h = std::max(1, h / 2);
  }
  return total;
}

ImageChain chain_alloc(int w, int h, int channels) {
  ImageChain img;
  img.width = w;
  img.height = h;
  img.channels = channels;
  img.pixels.assign(size_t(chain_byte_size(w, h, channels)), 0);
  return img;
}

namespace {

// One pixel of the smaller level from n (2 or 4) source pixels.
void filter_pixel(const uint8_t* const* src, int n, int channels, int mip_flags, uint8_t* out) {
  if (channels != 4) {
    for (int c = 0; c < channels; ++c) {
      int sum = 0;
      for (int i = 0; i < n; ++i) sum += src[i][c];
      out[c] = uint8_t(n == 4 ? sum >> 2 : sum >> 1);
    }
    return;
  }
  int alpha_sum = 0, alpha_max = 0;
  for (int i = 0; i < n; ++i) {
    alpha_sum += src[i][3];
    alpha_max = std::max(alpha_max, int(src[i][3]));
  }
  const int shift = n == 4 ? 2 : 1;
  const bool plain = alpha_sum == 0 || alpha_sum == 255 * n;
  for (int c = 0; c < 3; ++c) {
    int sum = 0;
    if (plain) {
      for (int i = 0; i < n; ++i) sum += src[i][c];
      out[c] = uint8_t(sum >> shift);
    } else {
      for (int i = 0; i < n; ++i) sum += src[i][c] * src[i][3];
      out[c] = uint8_t(sum / alpha_sum);
    }
  }
  out[3] = uint8_t((mip_flags & kMipMaxAlpha) ? alpha_max : alpha_sum >> shift);
}

void filter_level(const uint8_t* src, int sw, int sh, uint8_t* dst, int channels, int mip_flags) {
  const int dw = std::max(1, sw / 2), dh = std::max(1, sh / 2);
  const size_t stride = size_t(sw) * size_t(channels);
  const uint8_t* p[4];
  for (int y = 0; y < dh; ++y) {
    for (int x = 0; x < dw; ++x) {
      uint8_t* out = dst + (size_t(y) * size_t(dw) + size_t(x)) * size_t(channels);
      int n;
      if (sw == 1) {  // a column: vertical pairs
        p[0] = src + size_t(2 * y) * stride;
        p[1] = p[0] + stride;
        n = 2;
      } else if (sh == 1) {  // a row: horizontal pairs
        p[0] = src + size_t(2 * x) * size_t(channels);
        p[1] = p[0] + channels;
        n = 2;
      } else {
        p[0] = src + size_t(2 * y) * stride + size_t(2 * x) * size_t(channels);
        p[1] = p[0] + channels;
        p[2] = p[0] + stride;
        p[3] = p[2] + channels;
        n = 4;
      }
      filter_pixel(p, n, channels, mip_flags, out);
    }
  }
}

}  // namespace

void chain_build_from(ImageChain& img, int first, int mip_flags) {
  if (!img.full_chain) return;
  const int levels = chain_level_count(img.width, img.height);
  for (int k = first; k + 1 < levels; ++k) {
    int w, h;
    chain_level_size(img.width, img.height, k, &w, &h);
    filter_level(img.level(k), w, h, img.level(k + 1), img.channels, mip_flags);
  }
}

void chain_drop_level(ImageChain& img) {
  if (img.width == 1 && img.height == 1) return;
  const size_t first = size_t(img.width) * size_t(img.height) * size_t(img.channels);
  img.pixels.erase(img.pixels.begin(), img.pixels.begin() + std::ptrdiff_t(first));
  img.width = std::max(1, img.width / 2);
  img.height = std::max(1, img.height / 2);
}

ImageChain chain_resample(const ImageChain& img, int w, int h) {
  ImageChain out = chain_alloc(w, h, img.channels);
  const int c = img.channels;
  for (int y = 0; y < h; ++y) {
    const int sy = int(int64_t(y) * img.height / h);
    for (int x = 0; x < w; ++x) {
      const int sx = int(int64_t(x) * img.width / w);
      std::memcpy(&out.pixels[(size_t(y) * size_t(w) + size_t(x)) * size_t(c)],
                  &img.pixels[(size_t(sy) * size_t(img.width) + size_t(sx)) * size_t(c)], size_t(c));
    }
  }
  chain_build(out, 0);
  return out;
}

ImageChain chain_widen_rgba(const ImageChain& img) {
  if (img.channels == 4) return img;
  ImageChain out;
  out.width = img.width;
  out.height = img.height;
  out.channels = 4;
  out.full_chain = img.full_chain;
  const size_t n = img.pixels.size() / size_t(img.channels);
  out.pixels.resize(n * 4);
  for (size_t i = 0; i < n; ++i) {
    const uint8_t* s = &img.pixels[i * size_t(img.channels)];
    uint8_t* d = &out.pixels[i * 4];
    if (img.channels == 1) {
      d[0] = d[1] = d[2] = s[0];
    } else {
      d[0] = s[0];
      d[1] = s[1];
      d[2] = s[2];
    }
    d[3] = 255;
  }
  return out;
}

int texture_side_for(int s) {
  if (s <= 2) return 1;
  int p = 1;
  while (2 * p < s) p *= 2;
  return p;
}

int floor_power_of_two(int s) {
  int p = 1;
  while (p <= s / 2) p *= 2;
  return p;
}

namespace {

// The two source positions for target coordinate t when a level of n samples
// is stretched to 2n (or to 1 when n is 1): the nearer one and the other.
void upsample_sources(int t, int n, int* nearer, int* farther) {
  const int i = (t + 1) / 2;
  const int a = std::max(i - 1, 0);
  // The smaller level's last index; never -1 for a side of 1.
  const int b = std::min(i, n - 1);
  if (t % 2 == 0) {
    *nearer = b;
    *farther = a;
  } else {
    *nearer = a;
    *farther = b;
  }
}

}  // namespace

bool chain_next_level_predicts(const ImageChain& img) {
  const int w = img.width, h = img.height, c = img.channels;
  if (w == 1 && h == 1) return false;
  const int nw = std::max(1, w / 2), nh = std::max(1, h / 2);
  const uint8_t* big = img.level(0);
  const uint8_t* small = img.level(1);
  // Horizontal upsampling of every row of the smaller level, once.
  std::vector<int> rows(size_t(nh) * size_t(w) * size_t(c));
  for (int y = 0; y < nh; ++y)
    for (int x = 0; x < w; ++x) {
      int near_x, far_x;
      upsample_sources(x, nw, &near_x, &far_x);
      const uint8_t* pn = small + (size_t(y) * size_t(nw) + size_t(near_x)) * size_t(c);
      const uint8_t* pf = small + (size_t(y) * size_t(nw) + size_t(far_x)) * size_t(c);
      int* out = &rows[(size_t(y) * size_t(w) + size_t(x)) * size_t(c)];
      for (int k = 0; k < c; ++k) out[k] = (pf[k] + 3 * pn[k]) >> 2;
    }
  for (int y = 0; y < h; ++y) {
    int near_y, far_y;
    upsample_sources(y, nh, &near_y, &far_y);
    const int* rn = &rows[size_t(near_y) * size_t(w) * size_t(c)];
    const int* rf = &rows[size_t(far_y) * size_t(w) * size_t(c)];
    const uint8_t* real = big + size_t(y) * size_t(w) * size_t(c);
    for (int i = 0; i < w * c; ++i) {
      const int v = (rf[i] + 3 * rn[i]) >> 2;
      if (std::abs(v - int(real[i])) > 4) return false;
    }
  }
  return true;
}

LevelsPrepared texture_levels_prepare(ImageChain& img, int skip) {
  LevelsPrepared r;
  if (!is_power_of_two(img.width) || !is_power_of_two(img.height)) {
    img = chain_resample(img, texture_side_for(img.width), texture_side_for(img.height));
    r.resized = true;
  }
  while (skip > 0 && img.width > 128 && img.height > 128) {
    chain_drop_level(img);
    --skip;
  }
  r.before_reduce_w = img.width;
  r.before_reduce_h = img.height;
  while ((img.width > 16 || img.height > 16) && chain_next_level_predicts(img)) {
    chain_drop_level(img);
    ++r.reduced;
  }
  return r;
}

void cpu_image_prepare(ImageChain& img, int skip, int64_t max_pixels) {
  if (!is_power_of_two(img.width) || !is_power_of_two(img.height))
    img = chain_resample(img, floor_power_of_two(img.width), floor_power_of_two(img.height));
  for (;;) {
    const int64_t pixels = int64_t(img.width) * img.height;
    if (pixels <= 16384) break;
    if (skip <= 0 && (max_pixels <= 0 || pixels <= max_pixels)) break;
    chain_drop_level(img);
    --skip;
  }
}

bool chain_from_custom_layout(const ImageChain& picture, int mip_flags, ImageChain* out) {
  const int W = picture.width, total = picture.height, c = picture.channels;
  if ((int64_t(total) * 2) % 3 != 0) return false;
  const int H = int(int64_t(total) * 2 / 3);
  if (H < 1) return false;
  ImageChain chain = chain_alloc(W, H, c);
  const size_t src_stride = size_t(W) * size_t(c);
  auto copy_rect = [&](int level, int x0, int y0) {
    int lw, lh;
    chain_level_size(W, H, level, &lw, &lh);
    if (x0 + lw > W || y0 + lh > total) return false;
    uint8_t* dst = chain.level(level);
    for (int y = 0; y < lh; ++y)
      std::memcpy(dst + size_t(y) * size_t(lw) * size_t(c),
                  picture.pixels.data() + size_t(y0 + y) * src_stride + size_t(x0) * size_t(c),
                  size_t(lw) * size_t(c));
    return true;
  };
  const int levels = chain_level_count(W, H);
  copy_rect(0, 0, 0);
  int built = 1;
  if (levels > 1 && copy_rect(1, 0, H)) {
    built = 2;
    int y = H;
    for (int k = 2; k < levels; ++k) {
      if (!copy_rect(k, W / 2, y)) break;
      int lw, lh;
      chain_level_size(W, H, k, &lw, &lh);
      y += lh;
      built = k + 1;
    }
  }
  chain_build_from(chain, built - 1, mip_flags);
  *out = std::move(chain);
  return true;
}

void chain_border_colour(const ImageChain& img, float out[4]) {
  out[0] = out[1] = out[2] = out[3] = 0.0f;
  if (img.channels != 3 || img.width < 1 || img.height < 1) return;
  int bins[512] = {};
  const uint8_t* px = img.level(0);
  auto count = [&](int x, int y) {
    const uint8_t* p = px + (size_t(y) * size_t(img.width) + size_t(x)) * 3;
    const int r = p[0] * 7 / 255, g = p[1] * 7 / 255, b = p[2] * 7 / 255;
    ++bins[r * 64 + g * 8 + b];
  };
  for (int x = 0; x < img.width; ++x) {
    count(x, 0);
    count(x, img.height - 1);
  }
  for (int y = 0; y < img.height; ++y) {
    count(0, y);
    count(img.width - 1, y);
  }
  int best = 0;
  for (int i = 1; i < 512; ++i)
    if (bins[i] > bins[best]) best = i;
  out[0] = float(best / 64) / 7.0f;
  out[1] = float(best / 8 % 8) / 7.0f;
  out[2] = float(best % 8) / 7.0f;
}

}  // namespace rv
