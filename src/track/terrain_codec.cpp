#include "track/terrain_codec.h"

#include <png.h>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace rv {

namespace {

bool is_space(unsigned char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}  // namespace

bool hf_header_parse(std::string_view bytes, HfHeader* out, size_t* end) {
  // The header is a short text line; a NUL-terminated copy of its start lets
  // the standard number parsers run without reading past the buffer.
  std::string head(bytes.substr(0, 1024));
  const char* p = head.c_str();
  char* q = nullptr;
  errno = 0;
  long k = std::strtol(p, &q, 10);
  if (q == p) return false;
  if (errno == ERANGE || k < -1000000 || k > 1000000) k = -1;  // out of any sane range; refused later
  float v[3];
  for (float& f : v) {
    p = q;
    f = std::strtof(p, &q);
    if (q == p) return false;
  }
  size_t pos = static_cast<size_t>(q - head.c_str());
  while (pos < bytes.size() && is_space(static_cast<unsigned char>(bytes[pos]))) ++pos;
  out->size_log2 = static_cast<int>(k);
  out->spacing = v[0];
  out->min_height = v[1];
  out->max_height = v[2];
  *end = pos;
  return true;
}

bool hf_header_valid(const HfHeader& h) {
  if (h.size_log2 < kTerrainMinSizeLog2 || h.size_log2 > kTerrainMaxSizeLog2) return false;
  if (!std::isfinite(h.spacing) || !(h.spacing > 0)) return false;
  if (!std::isfinite(h.spacing * static_cast<float>(2 << h.size_log2))) return false;
  if (!std::isfinite(h.min_height) || !std::isfinite(h.max_height)) return false;
  return h.max_height >= h.min_height;
}

std::string hf_header_format(const HfHeader& h) {
  char buf[256];
  int n = std::snprintf(buf, sizeof buf, "%d %f %f %f\n", h.size_log2, h.spacing, h.min_height, h.max_height);
  if (n < 0) return {};
  if (n >= static_cast<int>(sizeof buf)) {
    std::string big(static_cast<size_t>(n) + 1, '\0');
    std::snprintf(big.data(), big.size(), "%d %f %f %f\n", h.size_log2, h.spacing, h.min_height,
                  h.max_height);
    big.resize(static_cast<size_t>(n));
    return big;
  }
  return std::string(buf, static_cast<size_t>(n));
}

bool hf_raw_samples(std::string_view bytes, size_t pos, int64_t count, std::vector<uint16_t>* out) {
  if (count < 0 || pos > bytes.size()) return false;
  if (static_cast<int64_t>(bytes.size() - pos) / 2 < count) return false;
  out->resize(static_cast<size_t>(count));
  const unsigned char* b = reinterpret_cast<const unsigned char*>(bytes.data()) + pos;
  for (int64_t i = 0; i < count; ++i) (*out)[i] = static_cast<uint16_t>(b[2 * i] | (b[2 * i + 1] << 8));
  return true;
}

// ---- PPM / PGM ----

namespace {

// Skips white space and "#" comments, then reads a non-negative decimal number.
bool pnm_number(std::string_view s, size_t* pos, int64_t* value) {
  size_t p = *pos;
  for (;;) {
    while (p < s.size() && is_space(static_cast<unsigned char>(s[p]))) ++p;
    if (p < s.size() && s[p] == '#') {
      while (p < s.size() && s[p] != '\n' && s[p] != '\r') ++p;
      continue;
    }
    break;
  }
  if (p >= s.size() || !std::isdigit(static_cast<unsigned char>(s[p]))) return false;
  int64_t v = 0;
  while (p < s.size() && std::isdigit(static_cast<unsigned char>(s[p]))) {
    v = v * 10 + (s[p] - '0');
    if (v > (int64_t{1} << 31)) return false;
    ++p;
  }
  *pos = p;
  *value = v;
  return true;
}

}  // namespace

bool pnm_decode(std::string_view bytes, int want_channels, PnmImage* out, std::string* error) {
  const bool ppm = want_channels == 3;
  const char* header_error = ppm ? "Can't parse PPM header" : "Can't parse PGM header";
  const char* dims_error = ppm ? "Can't get PPM dimensions" : "Can't get PGM dimensions";
  if (bytes.size() < 2 || bytes[0] != 'P') {
    *error = header_error;
    return false;
  }
  bool binary;
  if (ppm && bytes[1] == '6')
    binary = true;
  else if (ppm && bytes[1] == '3')
    binary = false;
  else if (!ppm && bytes[1] == '5')
    binary = true;
  else if (!ppm && bytes[1] == '2')
    binary = false;
  else {
    *error = header_error;
    return false;
  }
  size_t pos = 2;
  int64_t w, h, maxv;
  if (!pnm_number(bytes, &pos, &w) || !pnm_number(bytes, &pos, &h) || w <= 0 || h <= 0 || w > 65536 ||
      h > 65536) {
    *error = dims_error;
    return false;
  }
  if (!pnm_number(bytes, &pos, &maxv) || maxv <= 0 || maxv > 65535) {
    *error = header_error;
    return false;
  }
  const int64_t count = w * h * want_channels;
  std::vector<uint8_t> px(static_cast<size_t>(count));
  if (binary) {
    ++pos;  // the one separator character
    const int64_t width = maxv > 255 ? 2 : 1;
    if (pos > bytes.size() || static_cast<int64_t>(bytes.size() - pos) / width < count) {
      *error = ppm ? "PPM pixel data too short" : "PGM pixel data too short";
      return false;
    }
    const unsigned char* b = reinterpret_cast<const unsigned char*>(bytes.data()) + pos;
    for (int64_t i = 0; i < count; ++i) {
      int64_t v = width == 2 ? (b[2 * i] << 8) | b[2 * i + 1] : b[i];
      if (v > maxv) v = maxv;
      px[i] = static_cast<uint8_t>(maxv == 255 ? v : v * 255 / maxv);
    }
  } else {
    for (int64_t i = 0; i < count; ++i) {
      int64_t v;
      if (!pnm_number(bytes, &pos, &v)) {
        *error = ppm ? "PPM pixel data too short" : "PGM pixel data too short";
        return false;
      }
      if (v > maxv) v = maxv;
      px[i] = static_cast<uint8_t>(maxv == 255 ? v : v * 255 / maxv);
    }
  }
  out->width = static_cast<int>(w);
  out->height = static_cast<int>(h);
  out->channels = want_channels;
  out->pixels = std::move(px);
  return true;
}

std::string ppm_encode(int width, int height, const uint8_t* rgb) {
  char head[64];
  int n = std::snprintf(head, sizeof head, "P6\n%d %d\n255\n", width, height);
  std::string out(head, static_cast<size_t>(n));
  out.append(reinterpret_cast<const char*>(rgb),
             static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
  return out;
}

std::vector<uint8_t> tilemap_decode(std::string_view bytes, int tiles_per_side, int tile_count) {
  const size_t n = static_cast<size_t>(tiles_per_side) * static_cast<size_t>(tiles_per_side);
  std::vector<uint8_t> map(n, 0);
  const size_t have = bytes.size() < n ? bytes.size() : n;
  const int top = tile_count - 1;
  for (size_t i = 0; i < have; ++i) {
    int v = static_cast<unsigned char>(bytes[i]);
    map[i] = static_cast<uint8_t>(v > top ? top : v);
  }
  return map;
}

// ---- PNG ----
//
// libpng reports errors by longjmp: the functions below keep every object
// with a destructor outside the setjmp frame (in the caller's state record) and
// only plain C data inside it.

namespace {

struct PngMemReader {
  const unsigned char* data;
  size_t size, pos;
};

void png_mem_read(png_structp png, png_bytep out, png_size_t n) {
  auto* r = static_cast<PngMemReader*>(png_get_io_ptr(png));
  if (n > r->size - r->pos) png_error(png, "read past end");
  std::memcpy(out, r->data + r->pos, n);
  r->pos += n;
}

void png_quiet_warning(png_structp, png_const_charp) {}

struct PngDecodeState {
  Gray16Image image;
  std::vector<png_bytep> rows;
  char error[128] = "";
};

void png_store_error(png_structp png, png_const_charp msg) {
  auto* st = static_cast<PngDecodeState*>(png_get_error_ptr(png));
  std::snprintf(st->error, sizeof st->error, "PNG error: %s", msg);
  png_longjmp(png, 1);
}

bool png_decode_inner(PngDecodeState* st, PngMemReader* reader) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, st, png_store_error, png_quiet_warning);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_set_user_limits(png, kPngMaxSide, kPngMaxSide);
  png_set_read_fn(png, reader, png_mem_read);
  png_read_info(png, info);
  png_uint_32 w = png_get_image_width(png, info), h = png_get_image_height(png, info);
  int depth = png_get_bit_depth(png, info), type = png_get_color_type(png, info);
  if (type == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (type == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
  png_set_strip_alpha(png);
  if (type & PNG_COLOR_MASK_COLOR) png_set_rgb_to_gray_fixed(png, 1, -1, -1);
  if (depth == 16) png_set_swap(png);  // PNG order is big-endian; we keep native (little-endian) samples
  png_read_update_info(png, info);
  const png_size_t rowbytes = png_get_rowbytes(png, info);
  const int out_depth = png_get_bit_depth(png, info);
  if (png_get_channels(png, info) != 1 || rowbytes < static_cast<png_size_t>(w) * (out_depth / 8)) {
    std::snprintf(st->error, sizeof st->error, "PNG error: unexpected sample layout");
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  // Read into the 16-bit sample buffer itself: rows of rowbytes each, widened in place afterwards.
  const size_t row_samples = (rowbytes + 1) / 2;
  st->image.samples.assign(row_samples * h, 0);
  st->rows.resize(h);
  for (png_uint_32 y = 0; y < h; ++y)
    st->rows[y] =
        reinterpret_cast<png_bytep>(st->image.samples.data() + static_cast<size_t>(y) * row_samples);
  png_read_image(png, st->rows.data());
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);

  std::vector<uint16_t> tight(static_cast<size_t>(w) * h);
  for (png_uint_32 y = 0; y < h; ++y) {
    const uint16_t* src16 = st->image.samples.data() + static_cast<size_t>(y) * row_samples;
    const uint8_t* src8 = reinterpret_cast<const uint8_t*>(src16);
    uint16_t* dst = tight.data() + static_cast<size_t>(y) * w;
    for (png_uint_32 x = 0; x < w; ++x)
      dst[x] = out_depth == 16 ? src16[x] : static_cast<uint16_t>(src8[x] * 257);
  }
  st->image.samples = std::move(tight);
  st->image.width = static_cast<int>(w);
  st->image.height = static_cast<int>(h);
  return true;
}

struct PngEncodeState {
  std::string* out;
  bool failed = false;
};

void png_mem_write(png_structp png, png_bytep data, png_size_t n) {
  auto* st = static_cast<PngEncodeState*>(png_get_io_ptr(png));
  st->out->append(reinterpret_cast<const char*>(data), n);
}
void png_mem_flush(png_structp) {}

void png_encode_error(png_structp png, png_const_charp) {
  png_longjmp(png, 1);
}

bool png_encode_inner(int width, int height, const uint16_t* samples, PngEncodeState* st) {
  png_structp png =
      png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, png_encode_error, png_quiet_warning);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, st, png_mem_write, png_mem_flush);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 16,
               PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  png_set_swap(png);  // native little-endian samples to PNG order
  for (int y = 0; y < height; ++y) {
    png_write_row(png, reinterpret_cast<png_const_bytep>(samples + static_cast<size_t>(y) * width));
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

bool png_gray16_decode(std::string_view bytes, Gray16Image* out, std::string* error) {
  if (bytes.size() < 8 || png_sig_cmp(reinterpret_cast<png_const_bytep>(bytes.data()), 0, 8) != 0) {
    *error = "Not a PNG file";
    return false;
  }
  PngDecodeState st;
  PngMemReader reader{reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), 0};
  if (!png_decode_inner(&st, &reader)) {
    *error = st.error[0] ? st.error : "PNG error";
    return false;
  }
  *out = std::move(st.image);
  return true;
}

bool png_gray16_encode(int width, int height, const uint16_t* samples, std::string* out) {
  if (width <= 0 || height <= 0 || width > kPngMaxSide || height > kPngMaxSide) return false;
  out->clear();
  PngEncodeState st{out};
  return png_encode_inner(width, height, samples, &st);
}

}  // namespace rv
