#include "image_in.h"

#include <png.h>

#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace rv::datagen {
namespace {

constexpr int kMaxSide = 16384;

struct Source {
  const std::string* bytes;
  size_t pos;
};

void read_fn(png_structp png, png_bytep data, png_size_t n) {
  auto* s = static_cast<Source*>(png_get_io_ptr(png));
  if (s->bytes->size() - s->pos < n) png_error(png, "short PNG data");
  std::memcpy(data, s->bytes->data() + s->pos, n);
  s->pos += n;
}

// Plain-data state for the longjmp-guarded part: libpng errors jump out of it.
struct PngRead {
  Source src;
  png_uint_32 width = 0, height = 0;
  int channels = 0;
  unsigned char* pixels = nullptr;  // malloc'd RGBA, width * height * 4
  char* info = nullptr;             // malloc'd text
  size_t info_len = 0;
};

void append_text(png_structp png, png_infop info, PngRead* r) {
  png_textp text = nullptr;
  int n = 0;
  if (png_get_text(png, info, &text, &n) <= 0) return;
  for (int i = 0; i < n; ++i) {
    size_t len = text[i].text ? text[i].text_length : 0;
    char* grown = static_cast<char*>(std::realloc(r->info, r->info_len + len + 1));
    if (!grown) png_error(png, "out of memory");
    r->info = grown;
    if (len) std::memcpy(r->info + r->info_len, text[i].text, len);
    r->info_len += len;
  }
}

bool read_png(PngRead* r) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  png_infop end = png_create_info_struct(png);
  png_bytep* rows = nullptr;
  if (!info || !end || setjmp(png_jmpbuf(png))) {
    std::free(rows);
    png_destroy_read_struct(&png, &info, &end);
    return false;
  }
  png_set_read_fn(png, &r->src, read_fn);
  png_read_info(png, info);
  r->width = png_get_image_width(png, info);
  r->height = png_get_image_height(png, info);
  if (r->width == 0 || r->height == 0 || r->width > kMaxSide || r->height > kMaxSide)
    png_error(png, "bad size");
  r->channels = png_get_channels(png, info);
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_gray_to_rgb(png);
  png_set_add_alpha(png, 0xff, PNG_FILLER_AFTER);
  png_read_update_info(png, info);
  if (png_get_rowbytes(png, info) != size_t(r->width) * 4) png_error(png, "unexpected row size");
  r->pixels = static_cast<unsigned char*>(std::malloc(size_t(r->width) * r->height * 4));
  rows = static_cast<png_bytep*>(std::malloc(sizeof(png_bytep) * r->height));
  if (!r->pixels || !rows) png_error(png, "out of memory");
  for (png_uint_32 y = 0; y < r->height; ++y) rows[y] = r->pixels + size_t(y) * r->width * 4;
  append_text(png, info, r);
  png_read_image(png, rows);
  png_read_end(png, end);
  append_text(png, end, r);
  std::free(rows);
  png_destroy_read_struct(&png, &info, &end);
  return true;
}

bool read_pnm(const std::string& bytes, DecodedImage* out, std::string* error) {
  std::istringstream in(bytes);
  std::string magic;
  long w = 0, h = 0, max = 0;
  in >> magic >> w >> h >> max;
  if (!in || (magic != "P5" && magic != "P6") || max != 255 || w <= 0 || h <= 0 || w > kMaxSide ||
      h > kMaxSide) {
    *error = "bad PNM header";
    return false;
  }
  in.get();
  const int c = magic == "P6" ? 3 : 1;
  const size_t start = size_t(in.tellg()), need = size_t(w) * size_t(h) * size_t(c);
  if (bytes.size() < start || bytes.size() - start < need) {
    *error = "short PNM data";
    return false;
  }
  out->file_channels = c;
  out->rgba = Image(int(w), int(h), 4);
  const auto* src = reinterpret_cast<const uint8_t*>(bytes.data() + start);
  for (size_t i = 0; i < size_t(w) * size_t(h); ++i) {
    uint8_t* d = &out->rgba.pixels[i * 4];
    for (int k = 0; k < 3; ++k) d[k] = src[i * size_t(c) + size_t(c == 3 ? k : 0)];
    d[3] = 255;
  }
  return true;
}

}  // namespace

bool image_decode(const std::string& bytes, DecodedImage* out, std::string* error) {
  *out = DecodedImage{};
  if (bytes.size() >= 2 && bytes[0] == 'P') return read_pnm(bytes, out, error);
  if (bytes.size() < 8 || png_sig_cmp(reinterpret_cast<png_const_bytep>(bytes.data()), 0, 8) != 0) {
    *error = "neither PNG nor PNM";
    return false;
  }
  PngRead r;
  r.src = {&bytes, 0};
  bool ok = read_png(&r);
  if (ok) {
    out->file_channels = r.channels;
    out->rgba = Image(int(r.width), int(r.height), 4);
    std::memcpy(out->rgba.pixels.data(), r.pixels, out->rgba.pixels.size());
    out->info.assign(r.info ? r.info : "", r.info_len);
  } else {
    *error = "damaged PNG";
  }
  std::free(r.pixels);
  std::free(r.info);
  return ok;
}

}  // namespace rv::datagen
