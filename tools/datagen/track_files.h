#pragma once
// The text files of a generated track, as the game reads them.
#include <string>

#include "course.h"

namespace rv::datagen {

// "terrain.hf": the header "k s min max " and ":" followed by R*R 16-bit samples,
// low byte first, row by row.
std::string terrain_hf_bytes(const Course& c);
// "tilemap": Q*Q tile bytes.
std::string tilemap_bytes(const Course& c);
// "tileinfo": dirt, hard-pack and grass ground types with their textures.
std::string tileinfo_text(const std::string& texture_dir);
std::string timing_gates_text(const Course& c);
std::string lighting_text();
std::string cameras_text(const Course& c);

// Sun and light colours shared by the lighting file and the shading the generator bakes.
struct Light {
  double sun[3];
  double sun_color[3];
  double ambient[3];
};
Light default_light();

}  // namespace rv::datagen
