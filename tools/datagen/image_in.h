#pragma once
// Reads back the pictures the generator writes (PNG with its text chunks,
// binary PPM and PGM), for the contact sheet and for checks on the data set.
#include <string>

#include "image_out.h"

namespace rv::datagen {

struct DecodedImage {
  Image rgba;             // always 4 channels
  int file_channels = 0;  // 1, 2, 3 or 4 as stored
  std::string info;       // the text of every text chunk, in file order
};

// PNG (any bit depth and colour type) or "P5"/"P6" with a maximum of 255.
// False with a reason in *error for anything else or for damaged data.
bool image_decode(const std::string& bytes, DecodedImage* out, std::string* error);

}  // namespace rv::datagen
