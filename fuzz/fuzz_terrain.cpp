// The ground's byte formats from untrusted bytes: the "terrain.hf" header with
// its picture record and raw samples, the tile map, PPM/PGM and the height
// picture. Headers must survive their writer, and what decodes has exactly
// the size it claims.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "track/terrain_codec.h"

namespace {

// The smallest field keeps each run short; the checks are those of any size.
constexpr int kVerts = 2 * (1 << rv::kTerrainMinSizeLog2) + 1;

void header(std::string_view bytes) {
  rv::HfHeader h, back;
  size_t end = 0, back_end = 0;
  if (!rv::hf_header_parse(bytes, &h, &end)) return;
  if (end > bytes.size()) abort();
  rv::HfPictureRecord record;
  if (rv::hf_picture_record_parse(bytes, end, &record) && (record.size < 0 || record.digest.size() != 40))
    abort();
  if (!rv::hf_header_valid(h)) return;
  const std::string text = rv::hf_header_format(h);
  if (!rv::hf_header_parse(text, &back, &back_end) || !rv::hf_header_valid(back) ||
      back.size_log2 != h.size_log2 || back.spacing != h.spacing || back.min_height != h.min_height ||
      back.max_height != h.max_height)
    abort();
  std::vector<uint16_t> samples;
  const int64_t verts = 2 * (int64_t{1} << h.size_log2) + 1;
  if (rv::hf_raw_samples(bytes, end + 1, verts * verts, &samples) && int64_t(samples.size()) != verts * verts)
    abort();
}

void pictures(std::string_view bytes) {
  std::string error;
  for (int channels : {1, 3}) {
    rv::PnmHeader hd;
    rv::PnmImage img;
    const bool head = rv::pnm_header_parse(bytes, channels, &hd, &error);
    if (head && (hd.file_bytes < int64_t(hd.data_pos) || hd.width < 1 || hd.height < 1)) abort();
    if (!rv::pnm_decode(bytes, channels, &img, &error)) continue;
    if (!head || img.width != hd.width || img.height != hd.height ||
        int64_t(img.pixels.size()) != int64_t(img.width) * img.height * channels)
      abort();
    if (hd.binary && int64_t(bytes.size()) < hd.file_bytes) abort();
  }
  std::vector<uint16_t> fit;
  if (rv::png_gray16_decode_fit(bytes, kVerts, kVerts, &fit, &error) && fit.size() != size_t(kVerts) * kVerts)
    abort();
  rv::Gray16Image img;
  if (rv::png_gray16_decode(bytes, &img, &error) &&
      img.samples.size() != size_t(img.width) * size_t(img.height))
    abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  header(bytes);
  pictures(bytes);
  const int tiles = 1 << rv::kTerrainMinSizeLog2;
  const int count = size > 0 ? data[0] % 4 + 1 : 1;
  for (uint8_t t : rv::tilemap_decode(bytes, tiles, count))
    if (t >= count) abort();
  return 0;
}
