#pragma once
// How the five sky pictures sit on the sky box, shared by the picture generator
// and the scene's sky drawing so that the faces meet without seams.
//
// Each face is drawn as one quad of the unit cube around the eye with the
// texture coordinates (lo, lo), (lo, hi), (hi, hi), (hi, lo) on its four
// corners, in that order, lo = 1/128 and hi = 127/128 (t = 0 is the picture's
// top row). Seen from inside, every side face stands upright; the top face
// continues the north face upwards: its bottom edge meets the north face's top
// edge, its top edge the south face's, west on its left and east on its right.
// North is -z, east +x, south +z, west -x, up +y.
#include <cmath>

#include "track/lighting.h"

namespace rv {

// The faces in the order of the track's lighting file (SkyFace there).
constexpr int kSkyFaceCount = kSkyFaces;

constexpr float kSkyTexLo = 1.0f / 128.0f;
constexpr float kSkyTexHi = 127.0f / 128.0f;

// Cube corners of each face, in the order of the texture coordinates above:
// the picture's top left, bottom left, bottom right, top right.
constexpr float kSkyFaceCorners[kSkyFaceCount][4][3] = {
    {{-1, 1, -1}, {-1, -1, -1}, {1, -1, -1}, {1, 1, -1}},  // north
    {{1, 1, -1}, {1, -1, -1}, {1, -1, 1}, {1, 1, 1}},      // east
    {{1, 1, 1}, {1, -1, 1}, {-1, -1, 1}, {-1, 1, 1}},      // south
    {{-1, 1, 1}, {-1, -1, 1}, {-1, -1, -1}, {-1, 1, -1}},  // west
    {{-1, 1, 1}, {-1, 1, -1}, {1, 1, -1}, {1, 1, 1}},      // up
};

// The unit direction from the eye seen at texture coordinate (s, t) of a face
// (coordinates outside lo..hi continue the face's plane).
inline void sky_face_direction(int face, float s, float t, float out[3]) {
  const float(&c)[4][3] = kSkyFaceCorners[face];
  const float a = (s - kSkyTexLo) / (kSkyTexHi - kSkyTexLo), b = (t - kSkyTexLo) / (kSkyTexHi - kSkyTexLo);
  float len2 = 0;
  for (int k = 0; k < 3; ++k) {
    out[k] = c[0][k] + (c[3][k] - c[0][k]) * a + (c[1][k] - c[0][k]) * b;
    len2 += out[k] * out[k];
  }
  const float len = std::sqrt(len2);
  for (int k = 0; k < 3; ++k) out[k] /= len;
}

}  // namespace rv
