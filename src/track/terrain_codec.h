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
// need k >= 6; above 12 a field would take gigabytes.
constexpr int kTerrainMinSizeLog2 = 6;
constexpr int kTerrainMaxSizeLog2 = 12;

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
// "k s min max\n" with six decimals, as the loader reads it back.
std::string hf_header_format(const HfHeader& h);

// count little-endian 16-bit samples starting at bytes[pos]; false when the
// buffer holds fewer.
bool hf_raw_samples(std::string_view bytes, size_t pos, int64_t count, std::vector<uint16_t>* out);

// A decoded PPM (3 channels) or PGM (1 channel): rows top to bottom.
struct PnmImage {
  int width = 0, height = 0, channels = 0;
  std::vector<uint8_t> pixels;
};
// Binary and text forms ("P6"/"P3" RGB, "P5"/"P2" grey); samples scaled to
// 0..255 when the maximum is not 255. want_channels 3 accepts only PPM, 1 only
// PGM. On failure *error holds the reason.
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
bool png_gray16_decode(std::string_view bytes, Gray16Image* out, std::string* error);
// A 16-bit grey PNG of width*height native samples.
bool png_gray16_encode(int width, int height, const uint16_t* samples, std::string* out);

}  // namespace rv
