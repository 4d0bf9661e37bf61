#pragma once
// Image files as bytes: PNG (through libpng, from memory), PPM and PGM (text
// and binary), the program's own predictive "J6"/"J7" format, ".seq"
// animations and link files; and the writers the program and the data tool
// use (PNG with its info text, J6/J7). Pure functions over buffers: nothing here
// opens a file.
//
// Every size read from a file is checked before anything is allocated: sides
// above kImageMaxSide are refused with the format's error text, and pixel data
// that ends early is an error, never a read past the end. No header makes a
// reader hold much more than its data can fill: the text and predictive
// formats check their data's length first, and a PNG grows row by row (an
// interlaced one, which needs all of itself at once, only when its image data
// can inflate to that much).
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "render/core/image.h"

namespace rv {

enum class ImageFormat { kPng, kJ7, kJ6, kPpm, kPgm, kAnim, kLink };

// The format named by the first white-space-delimited token (at most 15
// characters): "J7", "J6", "P6"/"P3", "P5"/"P2", "ANIM1", "LINK"; anything else
// is read as PNG.
ImageFormat image_format_of(std::string_view bytes);

// Limits a caller may lower (the fuzzer does, to keep its memory in check).
struct ImageLimits {
  int max_side = kImageMaxSide;
};

// PPM ("P6" binary, "P3" text) into a 3-channel chain with level 0 filled and
// the smaller levels not built yet. Samples are scaled to 0..255 by
// v * 255 / maximum when the maximum is not 255; samples above the maximum
// are clamped to it. Errors: "Can't parse PPM header", "Can't get PPM
// dimensions", "PPM pixel data too short".
bool ppm_decode(std::string_view bytes, ImageChain* out, std::string* error, const ImageLimits& limits = {});
// PGM ("P5", "P2") into a 1-channel level 0 (no chain). Errors as for PPM with
// "PGM".
bool pgm_decode(std::string_view bytes, ImageChain* out, std::string* error, const ImageLimits& limits = {});

// J6 (RGB) or J7 (RGBA) into a chain of out_channels (0: the file's; 3 or 4)
// with level 0 filled. A J6 read into four channels is opaque (alpha 255).
// Errors: "Can't parse J7 header", "Can't get J7 dimensions", "J7 pixel data
// too short" (J6 likewise).
bool j_decode(std::string_view bytes, int out_channels, ImageChain* out, std::string* error,
              const ImageLimits& limits = {});
// The same from position *pos, just after the magic of a file with
// file_channels (3 or 4); *pos ends after the pixel data.
bool j_decode_at(std::string_view bytes, size_t* pos, int file_channels, int out_channels, ImageChain* out,
                 std::string* error, const ImageLimits& limits = {});

// J6 (3 channels) or J7 (4): "J7\n%d %d\n" and one predicted byte per channel.
std::string j_encode(int width, int height, int channels, const uint8_t* pixels);
inline std::string j7_encode(int width, int height, const uint8_t* rgba) {
  return j_encode(width, height, 4, rgba);
}

// PNG into a chain of 3 or 4 channels with level 0 filled: palettes expanded
// to RGB, grey below 8 bits widened, 16-bit samples reduced, grey turned to
// RGB; four channels with an alpha channel or a transparency chunk. *info gets
// the text of every text chunk, before and after the image data, in order.
// Errors: "Not a PNG file" or "PNG error: ..." from the library.
bool png_decode(std::string_view bytes, ImageChain* out, std::string* info, std::string* error,
                const ImageLimits& limits = {});
// An 8-bit PNG of 1, 3 or 4 channels, rows top to bottom; a non-empty info
// text is stored as one text chunk, which png_decode gives back.
bool png_encode(const uint8_t* pixels, int width, int height, int channels, std::string_view info,
                std::string* out);

// The tags of a PNG's info text that this module reads.
struct PngTags {
  bool mip_max_alpha = false;  // "[mip_max_alpha]": mip flag kMipMaxAlpha
  bool mip_custom = false;     // "[mip_custom]": the picture holds its own smaller levels
  bool compress = false;       // "[compress]": asks for a compressed texture
};
PngTags png_info_tags(std::string_view info);

// ".seq" animations.
constexpr int kAnimMaxFrames = 1024;
constexpr int kAnimMaxSteps = 1 << 20;
constexpr int64_t kAnimFramePixels = 65536;

struct AnimFile {
  int tics_per_step = 1;
  int loop = 0;
  std::vector<int> sequence;       // frame index of each step
  std::vector<ImageChain> frames;  // each a power of two, at most 65536 pixels, chain built
};
// Reads a named PNG frame; none when it cannot be opened.
using ImageFileReader = std::function<std::optional<std::string>(const std::string& name)>;
// "ANIM1", steps S, frames F, tics per step, loop flag, S frame indexes, then F
// frames, each "J7" and an inline J7 image or "PNG" and a file name on the rest
// of the line. Errors: "Error reading .seq frame %d" (an unknown frame token; a
// step outside 0..F-1; counts or tics per step not above 0), "Can't read
// %.900s", "EOF while reading .seq", "Width/height mismatch reading .seq",
// "Depth mismatch reading .seq".
bool anim_decode(std::string_view bytes, const ImageFileReader& read, AnimFile* out, std::string* error,
                 const ImageLimits& limits = {});

// A link file: "LINK" and the target name (the rest of the file, at most 1023
// characters, white space trimmed). False when there is no name.
bool link_decode(std::string_view bytes, std::string* target);

}  // namespace rv
