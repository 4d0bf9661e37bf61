#include "font_pictures.h"

#include <algorithm>
#include <cstring>

namespace rv::test {
namespace {

const uint8_t kMarker[4] = {255, 0, 255, 255};

void put(ImageChain& img, int x, int y, const uint8_t rgba[4]) {
  std::memcpy(img.level(0) + (size_t(y) * size_t(img.width) + size_t(x)) * 4, rgba, 4);
}

}  // namespace

ImageChain font_art(const std::vector<std::string>& rows) {
  int w = 0;
  for (const std::string& r : rows) w = std::max(w, int(r.size()));
  ImageChain img = chain_alloc(w, int(rows.size()), 4);
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < w; ++x) {
      const char c = x < int(rows[size_t(y)].size()) ? rows[size_t(y)][size_t(x)] : 'M';
      static const uint8_t white[4] = {255, 255, 255, 255}, grey[4] = {128, 128, 128, 255},
                           dark[4] = {20, 20, 20, 255}, clear[4] = {0, 0, 0, 0};
      put(img, x, y, c == 'M' ? kMarker : c == '#' ? white : c == 'g' ? grey : c == 'o' ? dark : clear);
    }
  chain_build(img, 0);
  return img;
}

ImageChain block_font(const std::string& chars, int cell_h, int width, int height) {
  ImageChain img = chain_alloc(width, height, 4);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) put(img, x, y, kMarker);
  static const uint8_t white[4] = {255, 255, 255, 255};
  int x = 1, y = 1;
  for (size_t k = 0; k < chars.size(); ++k) {
    const int gw = block_font_glyph_width(int(k));
    if (x + gw + 1 > width) x = 1, y += cell_h + 1;
    for (int yy = y; yy < y + cell_h && yy < height; ++yy)
      for (int xx = x; xx < x + gw; ++xx) put(img, xx, yy, white);
    x += gw + 1;
  }
  chain_build(img, 0);
  return img;
}

}  // namespace rv::test
