#pragma once
// Procedural ground and effect textures.
//
// Ground textures: the terrain fills each tile with the inner part of its ground
// type's picture (texture coordinates 1/16 to 15/16), so the pictures repeat
// with a period of 7/8 of their width: pixel x and x + 7/8 width are the same,
// which makes neighbouring tiles of one ground type meet without a seam.
#include "image_out.h"

namespace rv::datagen {

constexpr int kGroundSize = 256;
constexpr int kGroundPeriod = kGroundSize * 7 / 8;  // 224: the tile's repeat
constexpr int kGroundInset = kGroundSize / 16;      // 16: where the tile begins

// Loose dirt: clods, stones and wheel scuffs.
Image texture_dirt();
// Packed dirt: smoother and lighter, with cracks and embedded stones.
Image texture_hardpack();
// Grass with soil showing between the blades.
Image texture_grass();
// Pale sand in wind ripples, with pebbles and wheel scuffs.
Image texture_sand();
// Soft round puff of dirt for roost particles (RGBA, white: the roost tints it).
Image texture_roost();
// The plain white picture that link files fall back to.
Image texture_white();
// The starting gate's paint: galvanised steel with a painted band and bolts.
Image texture_startgate();

}  // namespace rv::datagen
