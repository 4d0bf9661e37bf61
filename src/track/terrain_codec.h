#pragma once
// Byte-level formats of the ground files, as pure functions over buffers: the
// "terrain.hf" header and raw samples, PPM/PGM (shading, shadows), the tile map
// and the 16-bit grey PNG height picture. Every size read from a file is checked
// before it is used; nothing here touches the file system.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace rv {

// Accepted grid sizes: k = log2 of the tiles per side. The renderer's blocks
// need k >= 6; at k = 12 the field and its normal caches alone would take more
// than two gigabytes.
constexpr int kTerrainMinSizeLog2 = 6;
constexpr int kTerrainMaxSizeLog2 = 11;

struct HfHeader {
  int size_log2 = 0;
  float spacing = 0;
  float min_height = 0;
  float max_height = 0;
};

// Reads "k s min max" and the white space after it. On success *end is the
// position of the first byte after that white space (':' for raw samples).
bool hf_header_parse(std::string_view bytes, HfHeader* out, size_t* end);
// A header the loader can use: k in 6..12, a finite positive spacing whose
// field size is finite, finite heights with max >= min.
bool hf_header_valid(const HfHeader& h);
// What a ground may be and still be raced on: cells from 1/16 ft (finer than a
// tyre's footprint is nothing but cost) to 64 ft (coarser is no track), and
// heights within 65536 ft of sea level. A header beyond them reads, but the
// physics would run on denormal edges or overflowing normals.
constexpr float kTerrainMinSpacing = 0.0625f;
constexpr float kTerrainMaxSpacing = 64.0f;
constexpr float kTerrainMaxHeight = 65536.0f;
// Empty when a valid header can be raced on, else why not (for a message).
std::string hf_header_unraceable(const HfHeader& h);
// "k s min max\n" with six decimals, or the decimals it takes for the loader
// to read back the same numbers.
std::string hf_header_format(const HfHeader& h);

// What a saved header records about its height picture, on the line after it:
// "png <size> <digest>\n" (the RIPEMD-160 of the picture's bytes). The pair is
// replaced one file at a time, so an interrupted save can leave a new picture
// under an old header; the record lets the loader tell instead of loading
// heights against the wrong range. Readers that do not know it see a header
// without ':' and read the picture as before.
struct HfPictureRecord {
  int64_t size = 0;
  std::string digest;  // 40 lower-case hex digits
};
// Parses the record at bytes[pos]; false when there is none.
bool hf_picture_record_parse(std::string_view bytes, size_t pos, HfPictureRecord* out);
std::string hf_picture_record_format(const HfPictureRecord& r);
HfPictureRecord hf_picture_record_of(std::string_view picture);

// count little-endian 16-bit samples starting at bytes[pos]; false when the
// buffer holds fewer.
bool hf_raw_samples(std::string_view bytes, size_t pos, int64_t count, std::vector<uint16_t>* out);

// A decoded PPM (3 channels) or PGM (1 channel): rows top to bottom.
struct PnmImage {
  int width = 0, height = 0, channels = 0;
  std::vector<uint8_t> pixels;
};
// The header of a PPM or PGM.
struct PnmHeader {
  int width = 0, height = 0, channels = 0;
  int maxval = 0;
  bool binary = false;
  size_t data_pos = 0;  // first byte of the samples (binary) or of their text
  // Bytes the whole file can take: exactly data_pos + the samples for the
  // binary forms; for the text forms a bound of kPnmTextBytesPerSample each.
  int64_t file_bytes = 0;
};
// A text sample with its white space never needs more ("65535\r\n" and room).
constexpr int64_t kPnmTextBytesPerSample = 8;
// Reads the header from the file's first bytes (kPnmHeaderWindow are plenty);
// want_channels 3 accepts only PPM, 1 only PGM.
constexpr size_t kPnmHeaderWindow = 65536;
bool pnm_header_parse(std::string_view bytes, int want_channels, PnmHeader* out, std::string* error);
// Binary and text forms ("P6"/"P3" RGB, "P5"/"P2" grey); samples scaled to
// 0..255 when the maximum is not 255. The header is checked against the bytes
// there are (binary forms: the samples' bytes; text forms: one digit and a
// separator per sample) before anything is allocated. On failure *error holds
// the reason.
bool pnm_decode(std::string_view bytes, int want_channels, PnmImage* out, std::string* error);
// Binary PPM: "P6\n%d %d\n255\n" and the RGB bytes.
std::string ppm_encode(int width, int height, const uint8_t* rgb);

// The tile map: Q*Q bytes, a short file filled with tile 0, every entry clamped
// below tile_count (which must be positive).
std::vector<uint8_t> tilemap_decode(std::string_view bytes, int tiles_per_side, int tile_count);

// A 16-bit grey picture in native sample order.
struct Gray16Image {
  int width = 0, height = 0;
  std::vector<uint16_t> samples;
};
// Largest side accepted from a PNG file.
constexpr int kPngMaxSide = 16384;
// Any PNG: palettes and low bit depths expanded, alpha dropped, colour reduced
// to grey with the library's default weights, 8-bit samples widened as v*257.
// Memory grows with the rows actually decoded, never with the header's size
// alone; an interlaced picture (which needs all of itself at once) may hold at
// most kPngInterlacedMaxSamples.
constexpr int64_t kPngInterlacedMaxSamples = int64_t{4097} * 4097;
bool png_gray16_decode(std::string_view bytes, Gray16Image* out, std::string* error);
// The picture fitted to width x height, as the ground reads its heights: a
// smaller picture repeats its last row and column, a larger one is cropped, and
// rows below the crop are never decoded. An interlaced picture larger than the
// fit is refused.
bool png_gray16_decode_fit(std::string_view bytes, int width, int height, std::vector<uint16_t>* out,
                           std::string* error);
// A 16-bit grey PNG of width*height native samples.
bool png_gray16_encode(int width, int height, const uint16_t* samples, std::string* out);

}  // namespace rv
