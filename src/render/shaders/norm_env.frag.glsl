#define MAX_BONE 32
// Program "norm_env": the reflective pass with the normal from a normal map.

uniform sampler2D tex;
uniform sampler2D nmap;
uniform mat3 envmat;

varying vec3 normal;
varying vec3 tangent;
varying vec3 viewer;

vec3 mapped_normal(vec3 n, vec3 t, vec3 m) {
  n = normalize(n);
  t = t - n * dot(n, t);
  float tl = length(t);
  if (tl < 1e-6) return n;
  t /= tl;
  vec3 b = cross(n, t);
  vec3 d = m * 2.0 - 1.0;
  return normalize(t * d.x + b * d.y + n * d.z);
}

vec4 environment(vec3 v) {
  float across = length(v.xz);
  vec2 d = across > 1e-6 ? v.xz / across : vec2(1.0, 0.0);
  vec2 uv = 0.5 + d * (acos(clamp(v.y, -1.0, 1.0)) / 6.28318531);
  return texture2D(tex, uv);
}

void main() {
  vec3 n = mapped_normal(normal, tangent, texture2D(nmap, gl_TexCoord[0].st).rgb);
  vec3 v = normalize(envmat * reflect(viewer, n));
  gl_FragColor = environment(v) * gl_Color;
}
