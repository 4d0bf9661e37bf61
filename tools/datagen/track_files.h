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
// "tileinfo": dirt, hard-pack and grass ground types with their textures, and
// sand after them when asked.
std::string tileinfo_text(const std::string& texture_dir, bool sand = false);
std::string timing_gates_text(const Course& c);
std::string lighting_text(const TrackLook& look = TrackLook());
std::string cameras_text(const Course& c);

// The default track's light.
Light default_light();
// The game-file name of one of a look's sky pictures: face "n", "e", "s",
// "w", "u" or "env".
std::string sky_picture_name(const TrackLook& look, const char* face);

}  // namespace rv::datagen
