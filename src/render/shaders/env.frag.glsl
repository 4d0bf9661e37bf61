#define MAX_BONE 32
// Program "env": the reflective (chrome) pass. The reflected view direction,
// turned into world space by envmat, picks a texel of an angular map: straight
// up is the centre, straight down the rim of a circle of radius 0.5.

uniform sampler2D tex;
uniform mat3 envmat;

varying vec3 normal;
varying vec3 viewer;

#include "chunks/environment.glsl"

void main() {
  vec3 n = normalize(normal);
  vec3 v = normalize(envmat * reflect(viewer, n));
  gl_FragColor = environment(v) * gl_Color;
}
