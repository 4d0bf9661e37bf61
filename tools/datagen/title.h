#pragma once
// The title picture, the loading screen's background: a rider on a dirt bike in
// the air over a tabletop jump, hills and sky behind, and the game's name.
#include "font.h"
#include "image_out.h"

namespace rv::datagen {

constexpr int kTitleWidth = 1024, kTitleHeight = 512;

// RGB, 2:1.
Image title_picture(const Font& bold);

}  // namespace rv::datagen
