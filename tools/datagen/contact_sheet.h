#pragma once
// One sheet showing every generated picture, for a person to look over the
// whole set: each picture scaled into a cell with its name under it, alpha over
// a chequerboard, ground textures also shown repeated as the terrain lays them.
#include <string>
#include <vector>

#include "image_out.h"
#include "pictures.h"

namespace rv::datagen {

bool contact_sheet(const std::vector<Picture>& pictures, Image* out, std::string* error);

}  // namespace rv::datagen
