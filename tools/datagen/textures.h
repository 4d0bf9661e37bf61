#pragma once
// Procedural ground and effect textures.
#include "image_out.h"

namespace rv::datagen {

Image texture_dirt();
Image texture_hardpack();
Image texture_grass();
// Soft round puff of dirt for roost particles (RGBA).
Image texture_roost();

// Deterministic value noise in [0, 1): tiling with the given period (cells).
double tile_noise(double x, double y, int period, uint32_t seed);

}  // namespace rv::datagen
