#pragma once
// Image files the generator writes: 8-bit PNG (grey, RGB, RGBA) and binary PPM/PGM.
#include <cstdint>
#include <string>
#include <vector>

namespace rv::datagen {

struct Image {
  int width = 0, height = 0, channels = 3;  // 1 grey, 3 RGB, 4 RGBA
  std::vector<uint8_t> pixels;              // row-major, top row first

  Image() = default;
  Image(int w, int h, int c) : width(w), height(h), channels(c), pixels(size_t(w) * size_t(h) * size_t(c)) {}
  uint8_t* at(int x, int y) { return &pixels[(size_t(y) * size_t(width) + size_t(x)) * size_t(channels)]; }
  const uint8_t* at(int x, int y) const {
    return &pixels[(size_t(y) * size_t(width) + size_t(x)) * size_t(channels)];
  }
};

// Encodes an 8-bit PNG into out; false when libpng fails. A non-empty info text
// is stored in one text chunk before the image data, where the game reads the
// tags it holds ("[numberbackground:1,1,1]" and the like).
bool png_encode(const Image& img, std::string* out, const std::string& info = {});
// "P6" for 3 channels, "P5" for 1.
std::string pnm_encode(const Image& img);

}  // namespace rv::datagen
