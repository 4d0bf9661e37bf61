#pragma once
// The default sky: a day sky with the sun where the default track's light
// comes from, fair-weather clouds and hazy hills on the horizon, as the five
// sky-box faces and as the angular environment picture that chrome reflects.
#include "course.h"
#include "image_out.h"

namespace rv::datagen {

constexpr int kSkyFaceSize = 512;
constexpr int kSkyEnvSize = 256;

// Colour seen in a unit direction (y up), 0..1 per channel; without a look,
// the default track's.
void sky_colour(double x, double y, double z, double rgb[3]);
void sky_colour(const TrackLook& look, double x, double y, double z, double rgb[3]);

// One face (SkyFace order: north, east, south, west, up), RGB.
Image sky_face(int face);
Image sky_face(const TrackLook& look, int face);

// The angular environment picture: straight up at the centre, the horizon on
// the circle of radius 1/4 of the width, straight down on the rim (radius 1/2);
// u = 0.5 + r x / |xz|, v = 0.5 + r z / |xz| with r = acos(y) / 2 pi, v = 0 the
// top row. Corners outside the rim repeat the view straight down.
Image sky_environment();
Image sky_environment(const TrackLook& look);

}  // namespace rv::datagen
