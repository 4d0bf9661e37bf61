#pragma once
// The track's light: sun, ambient colours, sky box and environment pictures,
// fog, lens-flare lights and the clip distances, read from the track's
// "lighting" file at every track load.
//
// Pictures are kept by game-file name; the scene frame loads them through the
// texture cache (and fills each flare's per-frame screen position and strength).
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "common/vec.h"
#include "track/terrain.h"

namespace rv {

constexpr int kFlareMaxElements = 8;
// More lights than any sky needs; further flare lines are ignored.
constexpr int kFlareMaxLights = 256;
constexpr float kNearPlaneMin = 0.0009765625f;  // 2^-10
constexpr float kNearPlaneMax = 0.875f;
constexpr float kFarPlaneMax = 1048576.0f;  // 2^20

enum FlareKind : int { kFlarePoint = 0, kFlareDirection = 1 };

struct FlareElement {
  // Centred at a*(sy, -sx) + b*(sx, sy) on the view plane at distance 1, where
  // (sx, sy) is the light there: b = 1 on the light, 0 at the screen centre.
  float a = 0, b = 0;
  Vec3 color{1, 1, 1};
  float half_size = 1;
  std::string texture;  // empty: none (not drawn)
};

struct FlareLight {
  Vec3 anchor;  // a world point (kFlarePoint) or a direction (kFlareDirection)
  int kind = kFlarePoint;
  std::vector<FlareElement> elements;  // at most kFlareMaxElements
  // Written by the scene frame every frame.
  float screen_x = 0, screen_y = 0;
  float strength = 0;  // 0..1
};

// Sky faces in the order of the file's keys and of the sky box.
enum SkyFace : int { kSkyNorth, kSkyEast, kSkySouth, kSkyWest, kSkyUp, kSkyFaces };

struct TrackLighting {
  Vec3 sun_vector = normalized(Vec3{1, 1, 1});  // towards the sun, unit length
  Vec3 sun_color{1, 1, 1};
  Vec3 ambient{0.5f, 0.5f, 0.5f};
  Vec3 global_ambient{0.2f, 0.2f, 0.2f};
  float near_plane = 0.25f;
  float far_plane = 5000.0f;
  int dynamic_lighting = 0;
  std::array<std::string, kSkyFaces> sky;  // "@sky-n.ppm" ... unless the file names others
  std::string environment;                 // chrome's environment picture, "@sky-env.ppm" by default
  std::array<float, 4> fog_color{1, 1, 1, 1};
  float fog_density = 0;  // 0: no fog
  std::vector<FlareLight> flares;
};

// A lighting file's content as the track gets it. error is the message shown
// when reading stopped early ("" when the whole file was read); what was read
// before it stays.
struct LightingFile {
  TrackLighting lighting;
  std::string error;
};

// Pure: the defaults, then every line of text, then the clamps and the default
// pictures. Keys are matched exactly; an unknown key or a number that is not
// finite ends the reading.
LightingFile parse_lighting(std::string_view text);

// The track load's reader. text: the file's content, null when the track has no
// "lighting" (defaults, no sky pictures, no fog). Shows the error line, if any.
// file is the game-file name the text came from: the pictures it names are
// resolved on its behalf (files/named_file.h).
void read_lighting(const std::string* text, std::string_view file);

// The loaded track's lighting (the defaults before any track). The scene frame
// writes the flares' per-frame fields through the mutable form.
const TrackLighting& track_lighting();
TrackLighting& track_lighting_mut();
// The sun and ambient the height field is shaded with.
TerrainLight track_terrain_light();
// Back to the defaults without sky pictures (start-up and tests).
void lighting_reset();

}  // namespace rv
