#define MAX_BONE 32
// Program "norm_env": the reflective pass with the normal from a normal map.

uniform sampler2D tex;
uniform sampler2D nmap;
uniform mat3 envmat;

varying vec3 normal;
varying vec3 tangent;
varying vec3 viewer;

#include "chunks/mapped_normal.glsl"
#include "chunks/environment.glsl"

void main() {
  vec3 n = mapped_normal(normal, tangent, texture2D(nmap, gl_TexCoord[0].st).rgb);
  vec3 v = normalize(envmat * reflect(viewer, n));
  gl_FragColor = environment(v) * gl_Color;
}
