#include "image_out.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>

namespace rv::datagen {
namespace {

void append(png_structp png, png_bytep data, png_size_t n) {
  static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), n);
}
void flush(png_structp) {}

// Kept free of C++ objects with destructors: libpng reports errors by longjmp.
bool encode_rows(const Image& img, std::string* out, png_bytep* rows, png_textp text) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  int type = img.channels == 1   ? PNG_COLOR_TYPE_GRAY
             : img.channels == 4 ? PNG_COLOR_TYPE_RGBA
                                 : PNG_COLOR_TYPE_RGB;
  png_set_write_fn(png, out, append, flush);
  png_set_IHDR(png, info, png_uint_32(img.width), png_uint_32(img.height), 8, type, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // Fast settings: the data is regenerated on every build, and the archive is
  // not compressed again.
  png_set_compression_level(png, 3);
  if (text) png_set_text(png, info, text, 1);
  png_write_info(png, info);
  png_write_image(png, rows);
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

bool png_encode(const Image& img, std::string* out, const std::string& info) {
  if (img.width <= 0 || img.height <= 0) return false;
  if (img.pixels.size() != size_t(img.width) * size_t(img.height) * size_t(img.channels)) return false;
  std::vector<png_bytep> rows(size_t(img.height));
  for (int y = 0; y < img.height; ++y)
    rows[size_t(y)] =
        const_cast<png_bytep>(&img.pixels[size_t(y) * size_t(img.width) * size_t(img.channels)]);
  png_text text{};
  std::string key = "Comment", value = info;
  text.compression = PNG_TEXT_COMPRESSION_NONE;
  text.key = key.data();
  text.text = value.data();
  text.text_length = value.size();
  out->clear();
  return encode_rows(img, out, rows.data(), info.empty() ? nullptr : &text);
}

std::string pnm_encode(const Image& img) {
  char head[64];
  std::snprintf(head, sizeof head, "%s\n%d %d\n255\n", img.channels == 1 ? "P5" : "P6", img.width,
                img.height);
  std::string out = head;
  out.append(reinterpret_cast<const char*>(img.pixels.data()), img.pixels.size());
  return out;
}

}  // namespace rv::datagen
