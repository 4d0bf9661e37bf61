#include "render/core/image_codec.h"

#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace rv {

namespace {

bool is_space(unsigned char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

void skip_space(std::string_view s, size_t* pos) {
  while (*pos < s.size() && is_space(static_cast<unsigned char>(s[*pos]))) ++*pos;
}

// White space and "#" comment lines, repeatedly.
void skip_space_and_comments(std::string_view s, size_t* pos) {
  for (;;) {
    skip_space(s, pos);
    if (*pos < s.size() && s[*pos] == '#') {
      while (*pos < s.size() && s[*pos] != '\n') ++*pos;
      continue;
    }
    return;
  }
}

// A non-negative decimal number after white space and comments; false when
// there is none or it is above 2^31 - 1.
bool header_number(std::string_view s, size_t* pos, int64_t* value) {
  skip_space_and_comments(s, pos);
  size_t p = *pos;
  if (p >= s.size() || s[p] < '0' || s[p] > '9') return false;
  int64_t v = 0;
  while (p < s.size() && s[p] >= '0' && s[p] <= '9') {
    v = v * 10 + (s[p] - '0');
    if (v > 0x7fffffff) return false;
    ++p;
  }
  *pos = p;
  *value = v;
  return true;
}

// A sample of a text image: like header_number, but large values saturate
// (they are clamped to the maximum afterwards).
bool sample_number(std::string_view s, size_t* pos, int64_t* value) {
  skip_space_and_comments(s, pos);
  size_t p = *pos;
  if (p >= s.size() || s[p] < '0' || s[p] > '9') return false;
  int64_t v = 0;
  while (p < s.size() && s[p] >= '0' && s[p] <= '9') {
    v = std::min<int64_t>(v * 10 + (s[p] - '0'), int64_t(1) << 32);
    ++p;
  }
  *pos = p;
  *value = v;
  return true;
}

// A signed decimal integer after white space ("%d"); false when there is none
// or it does not fit an int.
bool read_int(std::string_view s, size_t* pos, int* value) {
  skip_space(s, pos);
  size_t p = *pos;
  bool negative = false;
  if (p < s.size() && (s[p] == '-' || s[p] == '+')) negative = s[p++] == '-';
  if (p >= s.size() || s[p] < '0' || s[p] > '9') return false;
  int64_t v = 0;
  while (p < s.size() && s[p] >= '0' && s[p] <= '9') {
    v = v * 10 + (s[p] - '0');
    if (v > 0x80000000LL) return false;
    ++p;
  }
  if (negative) v = -v;
  if (v > 0x7fffffff || v < -0x7fffffffLL - 1) return false;
  *pos = p;
  *value = int(v);
  return true;
}

// The next white-space-delimited token, cut to 15 characters.
std::string_view read_token(std::string_view s, size_t* pos) {
  skip_space(s, pos);
  const size_t start = *pos;
  while (*pos < s.size() && !is_space(static_cast<unsigned char>(s[*pos]))) ++*pos;
  return s.substr(start, std::min<size_t>(*pos - start, 15));
}

struct PnmKind {
  const char* name;  // "PPM" / "PGM"
  int channels;
};

bool pnm_decode(std::string_view bytes, const PnmKind& kind, ImageChain* out, std::string* error,
                const ImageLimits& limits) {
  const std::string header_error = std::string("Can't parse ") + kind.name + " header";
  const std::string dims_error = std::string("Can't get ") + kind.name + " dimensions";
  size_t pos = 0;
  skip_space(bytes, &pos);
  if (bytes.size() - pos < 2 || bytes[pos] != 'P') {
    *error = header_error;
    return false;
  }
  const char form = bytes[pos + 1];
  const char binary_form = kind.channels == 3 ? '6' : '5';
  const char text_form = kind.channels == 3 ? '3' : '2';
  if (form != binary_form && form != text_form) {
    *error = header_error;
    return false;
  }
  const bool binary = form == binary_form;
  pos += 2;
  int64_t w, h, maxv;
  if (!header_number(bytes, &pos, &w) || !header_number(bytes, &pos, &h) || w < 1 || h < 1 ||
      w > limits.max_side || h > limits.max_side) {
    *error = dims_error;
    return false;
  }
  // A maximum of 0 would divide by zero; PNM allows at most 65535.
  if (!header_number(bytes, &pos, &maxv) || maxv < 1 || maxv > 65535) {
    *error = header_error;
    return false;
  }
  const int64_t count = w * h * kind.channels;
  const std::string short_error = std::string(kind.name) + " pixel data too short";
  const int64_t sample_bytes = maxv > 255 ? 2 : 1;
  if (binary) {
    ++pos;  // the one separator character
    if (pos > bytes.size() || int64_t(bytes.size() - pos) / sample_bytes < count) {
      *error = short_error;
      return false;
    }
  } else if (pos > bytes.size() || int64_t(bytes.size() - pos) < count) {
    // Every text sample takes at least one byte: refuse before allocating.
    *error = short_error;
    return false;
  }
  ImageChain img;
  if (kind.channels == 1) {
    img.width = int(w);
    img.height = int(h);
    img.channels = 1;
    img.full_chain = false;
    img.pixels.assign(size_t(count), 0);
  } else {
    img = chain_alloc(int(w), int(h), kind.channels);
  }
  uint8_t* px = img.pixels.data();
  const unsigned char* b = reinterpret_cast<const unsigned char*>(bytes.data()) + (binary ? pos : 0);
  for (int64_t i = 0; i < count; ++i) {
    int64_t v;
    if (binary) {
      v = sample_bytes == 2 ? (int64_t(b[2 * i]) << 8) | b[2 * i + 1] : b[i];
    } else if (!sample_number(bytes, &pos, &v)) {
      *error = short_error;
      return false;
    }
    if (v > maxv) v = maxv;
    px[i] = uint8_t(maxv == 255 ? v : v * 255 / maxv);
  }
  *out = std::move(img);
  return true;
}

}  // namespace

ImageFormat image_format_of(std::string_view bytes) {
  size_t pos = 0;
  const std::string_view t = read_token(bytes, &pos);
  if (t == "J7") return ImageFormat::kJ7;
  if (t == "J6") return ImageFormat::kJ6;
  if (t == "P6" || t == "P3") return ImageFormat::kPpm;
  if (t == "P5" || t == "P2") return ImageFormat::kPgm;
  if (t == "ANIM1") return ImageFormat::kAnim;
  if (t == "LINK") return ImageFormat::kLink;
  return ImageFormat::kPng;
}

bool ppm_decode(std::string_view bytes, ImageChain* out, std::string* error, const ImageLimits& limits) {
  return pnm_decode(bytes, {"PPM", 3}, out, error, limits);
}

bool pgm_decode(std::string_view bytes, ImageChain* out, std::string* error, const ImageLimits& limits) {
  return pnm_decode(bytes, {"PGM", 1}, out, error, limits);
}

// ---- J6 / J7

namespace {

int predict(const int* row, const int* above, int x, int y, int c, int channels) {
  if (y == 0) return x == 0 ? 0 : row[(x - 1) * channels + c];
  if (x == 0) return above[c];
  const int v = above[x * channels + c] + row[(x - 1) * channels + c] - above[(x - 1) * channels + c];
  return std::clamp(v, 0, 255);
}

}  // namespace

bool j_decode_at(std::string_view bytes, size_t* pos, int file_channels, int out_channels, ImageChain* out,
                 std::string* error, const ImageLimits& limits) {
  const char* name = file_channels == 4 ? "J7" : "J6";
  if (out_channels == 0) out_channels = file_channels;
  if ((file_channels != 3 && file_channels != 4) || (out_channels != 3 && out_channels != 4)) {
    *error = std::string("Can't parse ") + name + " header";
    return false;
  }
  size_t p = *pos;
  int64_t w, h;
  if (!header_number(bytes, &p, &w) || !header_number(bytes, &p, &h) || w < 1 || h < 1 ||
      w > limits.max_side || h > limits.max_side) {
    *error = std::string("Can't get ") + name + " dimensions";
    return false;
  }
  ++p;  // the one separator character
  const int64_t count = w * h * file_channels;
  if (p > bytes.size() || int64_t(bytes.size() - p) < count) {
    *error = std::string(name) + " pixel data too short";
    return false;
  }
  ImageChain img = chain_alloc(int(w), int(h), out_channels);
  const int W = int(w), fc = file_channels;
  std::vector<int> above(size_t(W) * size_t(fc)), row(size_t(W) * size_t(fc));
  const unsigned char* src = reinterpret_cast<const unsigned char*>(bytes.data()) + p;
  uint8_t* dst = img.pixels.data();
  for (int y = 0; y < int(h); ++y) {
    for (int x = 0; x < W; ++x) {
      for (int c = 0; c < fc; ++c) {
        const int v = (*src++ + predict(row.data(), above.data(), x, y, c, fc)) & 255;
        row[size_t(x) * size_t(fc) + size_t(c)] = v;
        if (c < out_channels) *dst++ = uint8_t(v);
      }
      // An RGB picture read as RGBA is opaque.
      if (out_channels == 4 && fc == 3) *dst++ = 255;
    }
    std::swap(above, row);
  }
  *pos = p + size_t(count);
  *out = std::move(img);
  return true;
}

bool j_decode(std::string_view bytes, int out_channels, ImageChain* out, std::string* error,
              const ImageLimits& limits) {
  size_t pos = 0;
  const std::string_view t = read_token(bytes, &pos);
  const int fc = t == "J7" ? 4 : t == "J6" ? 3 : 0;
  if (!fc) {
    *error = "Can't parse J7 header";
    return false;
  }
  return j_decode_at(bytes, &pos, fc, out_channels, out, error, limits);
}

std::string j_encode(int width, int height, int channels, const uint8_t* pixels) {
  char head[64];
  const int n = std::snprintf(head, sizeof head, "%s\n%d %d\n", channels == 4 ? "J7" : "J6", width, height);
  std::string out(head, size_t(n));
  const int W = width, c = channels;
  std::vector<int> above(size_t(W) * size_t(c)), row(size_t(W) * size_t(c));
  out.reserve(out.size() + size_t(W) * size_t(height) * size_t(c));
  const uint8_t* src = pixels;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < W; ++x)
      for (int k = 0; k < c; ++k) {
        const int v = *src++;
        out.push_back(char((v - predict(row.data(), above.data(), x, y, k, c)) & 255));
        row[size_t(x) * size_t(c) + size_t(k)] = v;
      }
    std::swap(above, row);
  }
  return out;
}

// ---- PNG
//
// libpng reports errors by longjmp: the functions that set the jump point keep
// every object with a destructor in the caller's state record, never in their
// own frame.

namespace {

struct PngReadState {
  const unsigned char* data = nullptr;
  size_t size = 0, pos = 0;
  int max_side = kImageMaxSide;
  ImageChain* image = nullptr;
  std::string* info = nullptr;
  std::vector<png_bytep> rows;
  char error[160] = "";
};

void png_read_memory(png_structp png, png_bytep out, png_size_t n) {
  auto* st = static_cast<PngReadState*>(png_get_io_ptr(png));
  if (n > st->size - st->pos) png_error(png, "read past end");
  std::memcpy(out, st->data + st->pos, n);
  st->pos += n;
}

void png_quiet_warning(png_structp, png_const_charp) {}

void png_store_error(png_structp png, png_const_charp msg) {
  auto* st = static_cast<PngReadState*>(png_get_error_ptr(png));
  std::snprintf(st->error, sizeof st->error, "PNG error: %s", msg);
  png_longjmp(png, 1);
}

void png_append_text(png_structp png, png_infop info, std::string* out) {
  png_textp text = nullptr;
  int count = 0;
  if (png_get_text(png, info, &text, &count) <= 0 || !text) return;
  for (int i = 0; i < count; ++i)
    if (text[i].text) out->append(text[i].text, text[i].text_length);
}

uint32_t big_endian32(const unsigned char* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

// The bytes of image data (IDAT chunks) the file holds, counting a last chunk
// cut short by the file's end as far as it goes.
int64_t png_image_data_bytes(const unsigned char* data, size_t size) {
  int64_t total = 0;
  size_t pos = 8;
  while (size - pos >= 8) {
    const uint32_t length = big_endian32(data + pos);
    const bool idat = std::memcmp(data + pos + 4, "IDAT", 4) == 0;
    if (std::memcmp(data + pos + 4, "IEND", 4) == 0) break;
    if (length > size - pos - 8) {
      if (idat) total += int64_t(size - pos - 8);
      break;
    }
    if (idat) total += length;
    if (size - pos - 8 - length < 4) break;
    pos += 12 + size_t(length);
  }
  return total;
}

// Deflate never packs more than this many bytes into one (a run of 258
// bytes in about two bits): image data shorter than the raw rows over this
// cannot hold the picture.
constexpr int64_t kDeflateMaxRatio = 1032;

// Room for `more` bytes behind what the picture holds, grown by doubling
// towards the whole chain: memory follows the rows that really decode, and the
// last step makes room for the smaller levels as well.
void png_grow(std::vector<uint8_t>& px, size_t more, size_t level0, size_t chain) {
  const size_t need = px.size() + more;
  if (need <= px.capacity()) return;
  size_t room = std::max<size_t>(px.capacity() * 2, size_t(1) << 20);
  if (room >= level0) room = chain;
  px.reserve(std::max(room, need));
}

bool png_read_inner(PngReadState* st) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, st, png_store_error, png_quiet_warning);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  png_infop end = info ? png_create_info_struct(png) : nullptr;
  if (!info || !end) {
    png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, &end);
    return false;
  }
  png_set_user_limits(png, png_uint_32(st->max_side), png_uint_32(st->max_side));
  png_set_read_fn(png, st, png_read_memory);
  png_read_info(png, info);
  const png_uint_32 w = png_get_image_width(png, info), h = png_get_image_height(png, info);
  const int depth = png_get_bit_depth(png, info), type = png_get_color_type(png, info);
  const int64_t file_bits = int64_t(depth) * png_get_channels(png, info);
  if (type == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (type == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
  if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
  if (depth == 16) png_set_strip_16(png);
  if (!(type & PNG_COLOR_MASK_COLOR)) png_set_gray_to_rgb(png);
  const int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  const int channels = png_get_channels(png, info);
  if ((channels != 3 && channels != 4) || png_get_bit_depth(png, info) != 8 ||
      png_get_rowbytes(png, info) != png_size_t(w) * png_size_t(channels) || !image_side_ok(w) ||
      !image_side_ok(h) || int64_t(w) > st->max_side || int64_t(h) > st->max_side) {
    std::snprintf(st->error, sizeof st->error, "PNG error: unexpected sample layout");
    png_destroy_read_struct(&png, &info, &end);
    return false;
  }
  png_append_text(png, info, st->info);
  const size_t row_bytes = size_t(w) * size_t(channels);
  const size_t level0 = row_bytes * h, chain = size_t(chain_byte_size(int(w), int(h), channels));
  ImageChain& img = *st->image;
  img.width = int(w);
  img.height = int(h);
  img.channels = channels;
  img.full_chain = true;
  std::vector<uint8_t>& px = img.pixels;
  px.clear();
  if (passes > 1) {
    // Every pass returns to every row, so the whole picture is held from the
    // first: only image data that can inflate to its raw rows gets that far.
    if (png_image_data_bytes(st->data, st->size) * kDeflateMaxRatio < int64_t(w) * h * file_bits / 8) {
      std::snprintf(st->error, sizeof st->error, "PNG error: Not enough image data");
      png_destroy_read_struct(&png, &info, &end);
      return false;
    }
    px.assign(chain, 0);
    st->rows.resize(h);
    for (png_uint_32 y = 0; y < h; ++y) st->rows[y] = px.data() + size_t(y) * row_bytes;
    png_read_image(png, st->rows.data());
  } else {
    // Row by row: a header that promises more rows than its data holds costs
    // only the rows that arrived.
    for (png_uint_32 y = 0; y < h; ++y) {
      png_grow(px, row_bytes, level0, chain);
      px.resize(px.size() + row_bytes);
      png_read_row(png, px.data() + size_t(y) * row_bytes, nullptr);
    }
    px.resize(chain, 0);
  }
  png_read_end(png, end);
  png_append_text(png, end, st->info);
  png_destroy_read_struct(&png, &info, &end);
  return true;
}

struct PngWriteState {
  std::string* out = nullptr;
  std::string info;
  std::vector<png_bytep> rows;
};

void png_write_memory(png_structp png, png_bytep data, png_size_t n) {
  static_cast<PngWriteState*>(png_get_io_ptr(png))->out->append(reinterpret_cast<const char*>(data), n);
}
void png_flush_memory(png_structp) {}
void png_write_error(png_structp png, png_const_charp) {
  png_longjmp(png, 1);
}

bool png_write_inner(PngWriteState* st, int width, int height, int channels) {
  png_structp png =
      png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, png_write_error, png_quiet_warning);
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
  const int type = channels == 1   ? PNG_COLOR_TYPE_GRAY
                   : channels == 4 ? PNG_COLOR_TYPE_RGBA
                                   : PNG_COLOR_TYPE_RGB;
  png_set_write_fn(png, st, png_write_memory, png_flush_memory);
  png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, type, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_text text;
  if (!st->info.empty()) {
    std::memset(&text, 0, sizeof text);
    text.compression = PNG_TEXT_COMPRESSION_NONE;
    text.key = const_cast<png_charp>("Comment");
    text.text = st->info.data();
    text.text_length = st->info.size();
    png_set_text(png, info, &text, 1);
  }
  png_write_info(png, info);
  png_write_image(png, st->rows.data());
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

bool png_decode(std::string_view bytes, ImageChain* out, std::string* info, std::string* error,
                const ImageLimits& limits) {
  if (bytes.size() < 8 || png_sig_cmp(reinterpret_cast<png_const_bytep>(bytes.data()), 0, 8) != 0) {
    *error = "Not a PNG file";
    return false;
  }
  PngReadState st;
  st.data = reinterpret_cast<const unsigned char*>(bytes.data());
  st.size = bytes.size();
  st.max_side = std::min(limits.max_side, kImageMaxSide);
  ImageChain img;
  std::string text;
  st.image = &img;
  st.info = &text;
  if (!png_read_inner(&st)) {
    *error = st.error[0] ? st.error : "PNG error";
    return false;
  }
  *out = std::move(img);
  if (info) *info = std::move(text);
  return true;
}

bool png_encode(const uint8_t* pixels, int width, int height, int channels, std::string_view info,
                std::string* out) {
  if (width < 1 || height < 1 || (channels != 1 && channels != 3 && channels != 4)) return false;
  PngWriteState st;
  st.out = out;
  // A text chunk ends at its first NUL.
  st.info = std::string(info.substr(0, info.find('\0')));
  st.rows.resize(size_t(height));
  for (int y = 0; y < height; ++y)
    st.rows[size_t(y)] = const_cast<png_bytep>(pixels + size_t(y) * size_t(width) * size_t(channels));
  out->clear();
  return png_write_inner(&st, width, height, channels);
}

PngTags png_info_tags(std::string_view info) {
  PngTags t;
  t.mip_max_alpha = info.find("[mip_max_alpha]") != std::string_view::npos;
  t.mip_custom = info.find("[mip_custom]") != std::string_view::npos;
  t.compress = info.find("[compress]") != std::string_view::npos;
  return t;
}

// ---- ".seq" and link files

namespace {

std::string seq_frame_error(int index) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "Error reading .seq frame %d", index);
  return buf;
}

std::string_view trimmed(std::string_view s) {
  size_t a = 0, b = s.size();
  while (a < b && is_space(static_cast<unsigned char>(s[a]))) ++a;
  while (b > a && is_space(static_cast<unsigned char>(s[b - 1]))) --b;
  return s.substr(a, b - a);
}

}  // namespace

bool anim_decode(std::string_view bytes, const ImageFileReader& read, AnimFile* out, std::string* error,
                 const ImageLimits& limits) {
  const char* const kEof = "EOF while reading .seq";
  size_t pos = 0;
  if (read_token(bytes, &pos) != "ANIM1") {
    *error = seq_frame_error(0);
    return false;
  }
  int steps, frames, tics, loop;
  if (!read_int(bytes, &pos, &steps) || !read_int(bytes, &pos, &frames) || !read_int(bytes, &pos, &tics) ||
      !read_int(bytes, &pos, &loop)) {
    *error = kEof;
    return false;
  }
  // Every step index takes at least one byte of the file.
  if (steps <= 0 || frames <= 0 || tics <= 0 || steps > kAnimMaxSteps || frames > kAnimMaxFrames ||
      uint64_t(steps) > bytes.size() - pos) {
    *error = seq_frame_error(0);
    return false;
  }
  AnimFile anim;
  anim.tics_per_step = tics;
  anim.loop = loop;
  anim.sequence.resize(size_t(steps));
  for (int i = 0; i < steps; ++i) {
    if (!read_int(bytes, &pos, &anim.sequence[size_t(i)])) {
      *error = kEof;
      return false;
    }
    if (anim.sequence[size_t(i)] < 0 || anim.sequence[size_t(i)] >= frames) {
      *error = seq_frame_error(i);
      return false;
    }
  }
  ImageLimits frame_limits = limits;
  for (int f = 0; f < frames; ++f) {
    const std::string_view token = read_token(bytes, &pos);
    if (token.empty()) {
      *error = kEof;
      return false;
    }
    ImageChain frame;
    if (token == "J7") {
      std::string why;
      if (!j_decode_at(bytes, &pos, 4, 4, &frame, &why, frame_limits)) {
        *error = why == "J7 pixel data too short" ? std::string(kEof) : seq_frame_error(f);
        return false;
      }
    } else if (token == "PNG") {
      size_t end = bytes.find('\n', pos);
      if (end == std::string_view::npos) end = bytes.size();
      const std::string name(trimmed(bytes.substr(pos, end - pos)));
      pos = end;
      std::optional<std::string> file = name.empty() ? std::nullopt : read(name);
      std::string why;
      if (!file || !png_decode(*file, &frame, nullptr, &why, frame_limits)) {
        char buf[960];
        std::snprintf(buf, sizeof buf, "Can't read %.900s", name.c_str());
        *error = buf;
        return false;
      }
    } else {
      *error = seq_frame_error(f);
      return false;
    }
    chain_build(frame, 0);
    cpu_image_prepare(frame, 0, kAnimFramePixels);
    if (!anim.frames.empty()) {
      const ImageChain& first = anim.frames.front();
      if (frame.width != first.width || frame.height != first.height) {
        *error = "Width/height mismatch reading .seq";
        return false;
      }
      if (frame.channels != first.channels) {
        *error = "Depth mismatch reading .seq";
        return false;
      }
    }
    anim.frames.push_back(std::move(frame));
  }
  *out = std::move(anim);
  return true;
}

bool link_decode(std::string_view bytes, std::string* target) {
  size_t pos = 0;
  if (read_token(bytes, &pos) != "LINK") return false;
  const std::string_view name = trimmed(bytes.substr(pos, 1023));
  if (name.empty()) return false;
  *target = std::string(name);
  return true;
}

}  // namespace rv
