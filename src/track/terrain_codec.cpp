#include "track/terrain_codec.h"

#include <png.h>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/float_text.h"
#include "common/ripemd.h"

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

std::string hf_header_unraceable(const HfHeader& h) {
  char why[160] = "";
  if (!(h.spacing >= kTerrainMinSpacing && h.spacing <= kTerrainMaxSpacing))
    std::snprintf(why, sizeof why, "grid spacing %g ft (%g to %g allowed)", double{h.spacing},
                  double{kTerrainMinSpacing}, double{kTerrainMaxSpacing});
  else if (!(std::fabs(h.min_height) <= kTerrainMaxHeight && std::fabs(h.max_height) <= kTerrainMaxHeight))
    std::snprintf(why, sizeof why, "heights %g to %g ft (within %g allowed)", double{h.min_height},
                  double{h.max_height}, double{kTerrainMaxHeight});
  return why;
}

std::string hf_header_format(const HfHeader& h) {
  return std::to_string(h.size_log2) + " " + float_text(h.spacing) + " " + float_text(h.min_height) + " " +
         float_text(h.max_height) + "\n";
}

bool hf_picture_record_parse(std::string_view bytes, size_t pos, HfPictureRecord* out) {
  if (pos > bytes.size()) return false;
  std::string_view rest = bytes.substr(pos, 128);
  if (rest.substr(0, 4) != "png ") return false;
  size_t p = 4;
  int64_t size = 0;
  size_t digits = 0;
  while (p < rest.size() && rest[p] >= '0' && rest[p] <= '9' && digits < 18) {
    size = size * 10 + (rest[p++] - '0');
    ++digits;
  }
  if (digits == 0 || p >= rest.size() || rest[p] != ' ') return false;
  ++p;
  std::string digest;
  while (p < rest.size() && digest.size() < 40 &&
         ((rest[p] >= '0' && rest[p] <= '9') || (rest[p] >= 'a' && rest[p] <= 'f')))
    digest += rest[p++];
  if (digest.size() != 40) return false;
  out->size = size;
  out->digest = std::move(digest);
  return true;
}

std::string hf_picture_record_format(const HfPictureRecord& r) {
  return "png " + std::to_string(r.size) + " " + r.digest + "\n";
}

HfPictureRecord hf_picture_record_of(std::string_view picture) {
  return {static_cast<int64_t>(picture.size()), ripemd160_hex(ripemd160(picture.data(), picture.size()))};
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

bool pnm_header_parse(std::string_view bytes, int want_channels, PnmHeader* out, std::string* error) {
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
  out->width = static_cast<int>(w);
  out->height = static_cast<int>(h);
  out->channels = want_channels;
  out->maxval = static_cast<int>(maxv);
  out->binary = binary;
  out->data_pos = binary ? pos + 1 : pos;  // binary: the one separator character
  out->file_bytes = static_cast<int64_t>(out->data_pos) +
                    (binary ? count * (maxv > 255 ? 2 : 1) : count * kPnmTextBytesPerSample + 4096);
  return true;
}

bool pnm_decode(std::string_view bytes, int want_channels, PnmImage* out, std::string* error) {
  const bool ppm = want_channels == 3;
  PnmHeader hd;
  if (!pnm_header_parse(bytes, want_channels, &hd, error)) return false;
  const int64_t count = int64_t{hd.width} * hd.height * want_channels;
  const int64_t maxv = hd.maxval;
  const int64_t width = maxv > 255 ? 2 : 1;
  size_t pos = hd.data_pos;
  // The samples must be there before anything is allocated for them: binary
  // forms hold their bytes, text forms at least a digit and a separator each.
  const int64_t left = pos > bytes.size() ? -1 : static_cast<int64_t>(bytes.size() - pos);
  if (hd.binary ? left / width < count : left < 2 * count - 1) {
    *error = ppm ? "PPM pixel data too short" : "PGM pixel data too short";
    return false;
  }
  std::vector<uint8_t> px(static_cast<size_t>(count));
  if (hd.binary) {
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
  out->width = hd.width;
  out->height = hd.height;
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

// Everything with a destructor lives here, outside the setjmp frame.
struct PngDecodeState {
  int width = 0, height = 0;    // the picture's
  int cols = 0, keep_rows = 0;  // kept of each row, rows decoded
  std::vector<uint16_t> kept;   // keep_rows x cols, grown as rows decode
  std::vector<uint8_t> row;     // one decoded row
  std::vector<uint8_t> image;   // an interlaced picture, whole
  std::vector<png_bytep> rows;
  char error[128] = "";
};

void png_store_error(png_structp png, png_const_charp msg) {
  auto* st = static_cast<PngDecodeState*>(png_get_error_ptr(png));
  std::snprintf(st->error, sizeof st->error, "PNG error: %s", msg);
  png_longjmp(png, 1);
}

void png_keep_row(PngDecodeState* st, const uint8_t* row, int depth) {
  const size_t at = st->kept.size();
  st->kept.resize(at + static_cast<size_t>(st->cols));
  uint16_t* dst = st->kept.data() + at;
  for (int x = 0; x < st->cols; ++x) {
    if (depth == 16) {
      uint16_t v;
      std::memcpy(&v, row + 2 * static_cast<size_t>(x), 2);
      dst[x] = v;
    } else {
      dst[x] = static_cast<uint16_t>(row[x] * 257);
    }
  }
}

// Decodes at most fit_w columns of at most fit_h rows (0: all of them).
bool png_decode_inner(PngDecodeState* st, PngMemReader* reader, int fit_w, int fit_h) {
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
  png_set_chunk_malloc_max(png, 8 << 20);
  png_set_read_fn(png, reader, png_mem_read);
  png_read_info(png, info);
  const png_uint_32 w = png_get_image_width(png, info), h = png_get_image_height(png, info);
  const int depth = png_get_bit_depth(png, info), type = png_get_color_type(png, info);
  if (type == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (type == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
  png_set_strip_alpha(png);
  if (type & PNG_COLOR_MASK_COLOR) png_set_rgb_to_gray_fixed(png, 1, -1, -1);
  if (depth == 16) png_set_swap(png);  // PNG order is big-endian; we keep native (little-endian) samples
  const int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  const png_size_t rowbytes = png_get_rowbytes(png, info);
  const int out_depth = png_get_bit_depth(png, info);
  if (png_get_channels(png, info) != 1 || (out_depth != 8 && out_depth != 16) ||
      rowbytes < static_cast<png_size_t>(w) * (out_depth / 8)) {
    std::snprintf(st->error, sizeof st->error, "PNG error: unexpected sample layout");
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  st->width = static_cast<int>(w);
  st->height = static_cast<int>(h);
  st->cols = fit_w > 0 && static_cast<png_uint_32>(fit_w) < w ? fit_w : static_cast<int>(w);
  st->keep_rows = fit_h > 0 && static_cast<png_uint_32>(fit_h) < h ? fit_h : static_cast<int>(h);
  if (passes > 1) {
    // Every pass returns to every row: the whole picture is needed at once.
    if ((fit_w > 0 && (st->cols != st->width || st->keep_rows != st->height)) ||
        int64_t{w} * h > kPngInterlacedMaxSamples) {
      std::snprintf(st->error, sizeof st->error, "PNG error: interlaced picture too large");
      png_destroy_read_struct(&png, &info, nullptr);
      return false;
    }
    st->image.assign(rowbytes * h, 0);
    st->rows.resize(h);
    for (png_uint_32 y = 0; y < h; ++y) st->rows[y] = st->image.data() + static_cast<size_t>(y) * rowbytes;
    png_read_image(png, st->rows.data());
    for (png_uint_32 y = 0; y < h; ++y) png_keep_row(st, st->rows[y], out_depth);
  } else {
    // Row by row: memory follows the rows that really decode, and rows below
    // the crop are never inflated.
    st->row.assign(rowbytes, 0);
    for (int y = 0; y < st->keep_rows; ++y) {
      png_read_row(png, st->row.data(), nullptr);
      png_keep_row(st, st->row.data(), out_depth);
    }
  }
  if (fit_w <= 0) png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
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

namespace {

bool png_decode_checked(std::string_view bytes, int fit_w, int fit_h, PngDecodeState* st,
                        std::string* error) {
  if (bytes.size() < 8 || png_sig_cmp(reinterpret_cast<png_const_bytep>(bytes.data()), 0, 8) != 0) {
    *error = "Not a PNG file";
    return false;
  }
  PngMemReader reader{reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), 0};
  if (!png_decode_inner(st, &reader, fit_w, fit_h)) {
    *error = st->error[0] ? st->error : "PNG error";
    return false;
  }
  return true;
}

}  // namespace

bool png_gray16_decode(std::string_view bytes, Gray16Image* out, std::string* error) {
  PngDecodeState st;
  if (!png_decode_checked(bytes, 0, 0, &st, error)) return false;
  out->width = st.width;
  out->height = st.height;
  out->samples = std::move(st.kept);
  return true;
}

bool png_gray16_decode_fit(std::string_view bytes, int width, int height, std::vector<uint16_t>* out,
                           std::string* error) {
  if (width <= 0 || height <= 0) {
    *error = "PNG error: nothing to fit";
    return false;
  }
  PngDecodeState st;
  if (!png_decode_checked(bytes, width, height, &st, error)) return false;
  std::vector<uint16_t> fit(static_cast<size_t>(width) * static_cast<size_t>(height));
  for (int row = 0; row < height; ++row) {
    const int y = row < st.keep_rows ? row : st.keep_rows - 1;
    const uint16_t* src = st.kept.data() + static_cast<size_t>(y) * st.cols;
    uint16_t* dst = fit.data() + static_cast<size_t>(row) * width;
    for (int col = 0; col < width; ++col) dst[col] = src[col < st.cols ? col : st.cols - 1];
  }
  *out = std::move(fit);
  return true;
}

bool png_gray16_encode(int width, int height, const uint16_t* samples, std::string* out) {
  if (width <= 0 || height <= 0 || width > kPngMaxSide || height > kPngMaxSide) return false;
  out->clear();
  PngEncodeState st{out};
  return png_encode_inner(width, height, samples, &st);
}

}  // namespace rv
