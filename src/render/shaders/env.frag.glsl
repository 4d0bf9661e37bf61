#define MAX_BONE 32
// Program "env": the reflective (chrome) pass. The reflected view direction,
// turned into world space by envmat, picks a texel of an angular map: straight
// up is the centre, straight down the rim of a circle of radius 0.5.

uniform sampler2D tex;
uniform mat3 envmat;

varying vec3 normal;
varying vec3 viewer;

vec4 environment(vec3 v) {
  // Straight up or down the direction across the map is undefined: any
  // direction gives the same point at the centre, and the rim is as good as any.
  float across = length(v.xz);
  vec2 d = across > 1e-6 ? v.xz / across : vec2(1.0, 0.0);
  vec2 uv = 0.5 + d * (acos(clamp(v.y, -1.0, 1.0)) / 6.28318531);
  return texture2D(tex, uv);
}

void main() {
  vec3 n = normalize(normal);
  vec3 v = normalize(envmat * reflect(viewer, n));
  gl_FragColor = environment(v) * gl_Color;
}
