#pragma once
// The text files of a generated track, as the game reads them.
#include <cstdint>
#include <string>
#include <vector>

#include "course.h"

namespace rv::datagen {

// The course heights as the game stores them: 16-bit samples over [min, max].
struct HeightSamples {
  double min = 0, max = 0;
  std::vector<uint16_t> samples;  // R*R, row-major
  // The height the game reads back for sample i.
  double height(size_t i) const { return min + double(samples[i]) * (max - min) / 65535.0; }
};
HeightSamples quantise_heights(const Course& c);
// "terrain.hf": the header "k s min max" and ":" followed by R*R 16-bit samples,
// low byte first, row by row.
std::string terrain_hf_bytes(const Course& c, const HeightSamples& q);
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
