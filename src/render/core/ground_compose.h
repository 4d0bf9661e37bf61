#pragma once
// Composing one ground texture on the processor: the tiles' ground-type
// pictures laid side by side, multiplied by the vertex shading, with the
// box-filtered smaller levels. Pure: the caller reshades dirty vertices first
// and uploads the texels.
#include <cstdint>

#include "render/core/image.h"

namespace rv {

struct ComposeSource {
  const uint8_t* tilemap = nullptr;  // tiles_per_side^2 ground type indices
  int tiles_per_side = 0;
  const uint8_t* shading = nullptr;  // verts^2 RGB at half intensity (128 = 1.0)
  int verts = 0;
  // Per ground type its picture (RGBA chain) or null: a type without one draws
  // nothing into its tiles (they stay black).
  const ImageChain* const* tile_images = nullptr;
  int tile_count = 0;
};

// The picture level a tile of `texels` texels per side samples: the picture is
// halved while the tile is smaller than half of it.
int compose_tile_level(const ImageChain& img, double texels);

// Composes the square of tiles x tiles tiles from tile (tx, tz) into a
// side x side RGB chain: each tile's texels sample its picture's inner part
// (coordinates 0.0625 .. 0.9375) nearest-neighbour; then every texel is
// multiplied by the bilinearly interpolated vertex shading, min(255,
// texel * shade / 128); with mipmaps the smaller levels are box averages.
// Texel row y runs along z, column x along x.
void compose_ground(const ComposeSource& src, int tx, int tz, int tiles, int side, bool mipmaps,
                    ImageChain* out);

// The placeholder a ground texture shows before it is composed: a checkerboard
// of squares of `square` texels, white and black, scaled by brightness/255.
void ground_placeholder(int side, int square, int brightness, ImageChain* out);
// Brightness of the placeholder of window level l: (1530 - 255 l) / 6.
inline int ground_placeholder_brightness(int level) {
  return (1530 - 255 * level) / 6;
}

// Pieces per side a decal of `size` feet is drawn in on the graphics card: 1,
// or with the workaround for drivers that mangle large decal quads the
// smallest power of two, at least 2, that makes each piece at most 256.
int ground_decal_pieces(float size, bool workaround);

}  // namespace rv
