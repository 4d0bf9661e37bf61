#pragma once
// Pictures in memory and the work done on them before they become textures:
// the mipmap chain with its box filter, making sides powers of two, dropping
// levels for the detail settings and where a smaller level predicts the larger
// one, custom mipmap layouts, the edge colour and RGBA widening.
//
// A chain holds every level in one block: level 0 first (rows top to bottom,
// pixels left to right, channels interleaved), then each smaller level; level
// k+1 has the sides max(1, side/2) of level k, down to one pixel.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace rv {

// Largest side accepted from any image file: the most a texture of ours may
// use (model_texture_limits never asks for more). A larger picture would only
// be shrunk after costing gigabytes.
constexpr int kImageMaxSide = 8192;

struct ImageChain {
  int width = 0, height = 0, channels = 0;  // 1 grey, 3 RGB, 4 RGBA
  bool full_chain = true;                   // false: only level 0 is held (grey images)
  std::vector<uint8_t> pixels;

  uint8_t* level(int k);
  const uint8_t* level(int k) const;
};

// Mip-building flags.
constexpr int kMipMaxAlpha = 1;  // a smaller pixel keeps the largest alpha, not the average

bool is_power_of_two(int v);
// 1..kImageMaxSide.
bool image_side_ok(int64_t side);
// Levels of a w x h chain, down to 1 x 1.
int chain_level_count(int w, int h);
void chain_level_size(int w, int h, int level, int* lw, int* lh);
// Byte offset of a level inside the chain block.
size_t chain_level_offset(int w, int h, int channels, int level);
// Bytes of the whole chain; -1 when a side is out of range or channels is not 1..4.
int64_t chain_byte_size(int w, int h, int channels);

// A zeroed chain of w x h (sides must be valid).
ImageChain chain_alloc(int w, int h, int channels);
// Fills every level after level first from the one above it with the box filter.
void chain_build_from(ImageChain& img, int first, int mip_flags);
inline void chain_build(ImageChain& img, int mip_flags) {
  chain_build_from(img, 0, mip_flags);
}
// Drops level 0: the next level becomes level 0.
void chain_drop_level(ImageChain& img);
// Level 0 resampled to w x h by nearest neighbour (source column floor(x*W/w),
// row floor(y*H/h)) and the chain rebuilt without mip flags.
ImageChain chain_resample(const ImageChain& img, int w, int h);
// Every level with a fourth channel of 255 (RGB in, RGBA out; RGBA is copied).
ImageChain chain_widen_rgba(const ImageChain& img);

// The texture side a non-power-of-two picture is shrunk to: 1 when s <= 2,
// otherwise the smallest power of two p with 2p >= s (640 -> 512, 512 -> 256).
int texture_side_for(int s);
// The largest power of two not above s (CPU images).
int floor_power_of_two(int s);

// Whether level 1 upsampled to level 0's size with 3:1 weights reproduces
// level 0 within +-4 in every channel.
bool chain_next_level_predicts(const ImageChain& img);

// What texture_levels_prepare did.
struct LevelsPrepared {
  bool resized = false;  // the sides were not powers of two
  int reduced = 0;       // levels dropped because a smaller one predicts them
  int before_reduce_w = 0, before_reduce_h = 0;
};
// The software steps before a chain is uploaded: non-power-of-two pictures are
// shrunk (custom levels are lost), up to skip levels are dropped while both
// sides are above 128, then levels are dropped while a side is above 16 and
// the next level predicts this one.
LevelsPrepared texture_levels_prepare(ImageChain& img, int skip);

// The steps before a CPU-side image is kept: sides down to powers of two (the
// chain rebuilt), then levels dropped while the skip is not used up or the
// level has more than max_pixels pixels (0: no limit), never a level of 16384
// pixels or fewer.
void cpu_image_prepare(ImageChain& img, int skip, int64_t max_pixels);

// A picture that holds its own smaller levels: level 0 is the top two thirds,
// level 1 lies below it at the left edge, levels 2 and smaller stacked downward
// from there in the column that starts at half the width. False (and nothing
// built) when the height is not 1.5 times a whole number. Levels that do not
// fit inside the picture are built with the box filter.
bool chain_from_custom_layout(const ImageChain& picture, int mip_flags, ImageChain* out);

// The border colour of a texture: for RGB the most common edge colour of
// level 0, each channel quantised to 0..7 (the first of equal counts wins), as
// (r/7, g/7, b/7, 0); for RGBA (0, 0, 0, 0).
void chain_border_colour(const ImageChain& img, float out[4]);

}  // namespace rv
