#pragma once
// The desktop icon: a rider on a dirt bike in the air over a jump's lip, on a
// rounded square of evening sky, readable from 16 pixels up.
#include "image_out.h"

namespace rv::datagen {

// RGBA, size x size (the corners outside the rounded square are clear).
Image icon_picture(int size);

}  // namespace rv::datagen
