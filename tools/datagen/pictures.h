#pragma once
// Every picture of the default data set: fonts, interface pictures, sky, ground
// and effect textures, and the bike and rider textures with their maps.
#include <string>
#include <vector>

namespace rv::datagen {

struct Picture {
  std::string name;   // game-file name without the "@" ("font.png", "textures/dirt.png")
  std::string bytes;  // the whole file
};

// Generates them all (on up to two threads; the result does not depend on
// that). False with a reason when something cannot be made, e.g. no font.
bool default_pictures(std::vector<Picture>* out, std::string* error);

}  // namespace rv::datagen
