#include "render/core/ground_compose.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace rv {

int compose_tile_level(const ImageChain& img, double texels) {
  const int levels = img.full_chain ? chain_level_count(img.width, img.height) : 1;
  int m = 0;
  while (m + 1 < levels) {
    int w, h;
    chain_level_size(img.width, img.height, m, &w, &h);
    if (!(texels < w / 2.0)) break;
    ++m;
  }
  return m;
}

namespace {

// Per texel column (or row) of the square: the tile it lies in and its
// position inside that tile (0..1, texel centre).
struct Axis {
  std::vector<int> tile;
  std::vector<double> frac;
  // The vertex left of (or above) the texel centre and the 8-bit weight of the next one.
  std::vector<int> vert;
  std::vector<int> weight;
};

Axis make_axis(int origin_tile, int tiles, int side, int verts) {
  Axis a;
  a.tile.resize(static_cast<size_t>(side));
  a.frac.resize(static_cast<size_t>(side));
  a.vert.resize(static_cast<size_t>(side));
  a.weight.resize(static_cast<size_t>(side));
  for (int x = 0; x < side; ++x) {
    // Texel centre in tiles: (x + 0.5) * tiles / side.
    const int64_t num = int64_t{2 * x + 1} * tiles, den = int64_t{2} * side;
    const int u = static_cast<int>(num / den);
    a.tile[static_cast<size_t>(x)] = origin_tile + u;
    a.frac[static_cast<size_t>(x)] = static_cast<double>(num - u * den) / static_cast<double>(den);
    // In vertices: two per tile.
    const int64_t vnum = int64_t{2 * x + 1} * tiles;  // (x + 0.5) * 2 tiles / side, over side
    const int c = static_cast<int>(vnum / side);
    a.vert[static_cast<size_t>(x)] = std::min(2 * origin_tile + c, verts - 1);
    a.weight[static_cast<size_t>(x)] = static_cast<int>(((vnum - int64_t{c} * side) * 256) / side);
  }
  return a;
}

}  // namespace

void compose_ground(const ComposeSource& src, int tx, int tz, int tiles, int side, bool mipmaps,
                    ImageChain* out) {
  *out = chain_alloc(side, side, 3);
  uint8_t* px = out->level(0);
  const Axis ax = make_axis(tx, tiles, side, src.verts);
  const Axis az = make_axis(tz, tiles, side, src.verts);
  const double texels = static_cast<double>(side) / tiles;
  const int q = src.tiles_per_side;

  // The tiles' pictures.
  for (int y = 0; y < side; ++y) {
    const int row = std::clamp(az.tile[static_cast<size_t>(y)], 0, q - 1);
    const double fz = az.frac[static_cast<size_t>(y)];
    for (int x = 0; x < side; ++x) {
      const int col = std::clamp(ax.tile[static_cast<size_t>(x)], 0, q - 1);
      const int type = src.tilemap[static_cast<size_t>(row) * q + col];
      const ImageChain* img = type < src.tile_count ? src.tile_images[type] : nullptr;
      if (!img || img->width <= 0) continue;
      const int m = compose_tile_level(*img, texels);
      int w, h;
      chain_level_size(img->width, img->height, m, &w, &h);
      const double fx = ax.frac[static_cast<size_t>(x)];
      const int sx = std::clamp(static_cast<int>(std::floor((0.0625 + 0.875 * fx) * w)), 0, w - 1);
      const int sy = std::clamp(static_cast<int>(std::floor((0.0625 + 0.875 * fz) * h)), 0, h - 1);
      const uint8_t* p = img->level(m) + (static_cast<size_t>(sy) * w + sx) * img->channels;
      uint8_t* d = px + (static_cast<size_t>(y) * side + x) * 3;
      if (img->channels >= 3) {
        d[0] = p[0], d[1] = p[1], d[2] = p[2];
      } else {
        d[0] = d[1] = d[2] = p[0];
      }
    }
  }

  // The vertex shading, bilinear with 8-bit weights; stored at half intensity.
  const int r = src.verts;
  for (int y = 0; y < side; ++y) {
    const int v0 = az.vert[static_cast<size_t>(y)], v1 = std::min(v0 + 1, r - 1);
    const int wz = az.weight[static_cast<size_t>(y)];
    for (int x = 0; x < side; ++x) {
      const int c0 = ax.vert[static_cast<size_t>(x)], c1 = std::min(c0 + 1, r - 1);
      const int wx = ax.weight[static_cast<size_t>(x)];
      const uint8_t* s00 = src.shading + (static_cast<size_t>(v0) * r + c0) * 3;
      const uint8_t* s10 = src.shading + (static_cast<size_t>(v0) * r + c1) * 3;
      const uint8_t* s01 = src.shading + (static_cast<size_t>(v1) * r + c0) * 3;
      const uint8_t* s11 = src.shading + (static_cast<size_t>(v1) * r + c1) * 3;
      uint8_t* d = px + (static_cast<size_t>(y) * side + x) * 3;
      for (int ch = 0; ch < 3; ++ch) {
        const int shade = (s00[ch] * (256 - wx) * (256 - wz) + s10[ch] * wx * (256 - wz) +
                           s01[ch] * (256 - wx) * wz + s11[ch] * wx * wz) >>
                          16;
        d[ch] = static_cast<uint8_t>(std::min(255, d[ch] * shade / 128));
      }
    }
  }
  if (mipmaps) chain_build(*out, 0);
}

void ground_placeholder(int side, int square, int brightness, ImageChain* out) {
  *out = chain_alloc(side, side, 3);
  uint8_t* px = out->level(0);
  square = std::max(square, 1);
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) {
      const bool white = ((x / square) + (y / square)) % 2 == 0;
      const uint8_t v = static_cast<uint8_t>(white ? std::clamp(brightness, 0, 255) : 0);
      std::memset(px + (static_cast<size_t>(y) * side + x) * 3, v, 3);
    }
  chain_build(*out, 0);
}

int ground_decal_pieces(float size, bool workaround) {
  if (!workaround || !(size > 256.0f)) return 1;
  int p = 2;
  while (size / static_cast<float>(p) > 256.0f && p < 65536) p *= 2;
  return p;
}

}  // namespace rv
