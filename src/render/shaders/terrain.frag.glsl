#define MAX_BONE 32
// Program "terrain": per-pixel light from the packed normal texture (x and z
// in red and blue, the sunlight share in green) with a specular texture (red:
// strength, green: exponent), then fog.

uniform sampler2D tex;
uniform sampler2D nmap;
uniform sampler2D smap;

varying vec3 viewer;
varying vec4 diffuse;
varying vec4 ambient;

#include "chunks/fog.glsl"

void main() {
  vec2 uv = gl_TexCoord[0].st;
  vec4 m = texture2D(nmap, uv);
  float len = m.g;
  float x = m.r * 2.0 - 1.0;
  float z = m.b * 2.0 - 1.0;
  vec3 n = normalize(gl_NormalMatrix * vec3(x, sqrt(max(1.0 - x * x - z * z, 0.0)), z));
  vec3 l = normalize(gl_LightSource[0].position.xyz);
  float ndl = dot(n, l);
  float rdl = max(dot(reflect(normalize(viewer), n), l), 0.0);
  if (ndl < 0.0) {
    ndl = 0.0;
    rdl = 0.0;
  }
  vec4 t = texture2D(tex, uv);
  vec4 s = texture2D(smap, uv);
  vec3 colour = (ambient.rgb + diffuse.rgb * ndl * len) * t.rgb +
                s.r * gl_LightSource[0].specular.rgb * pow(rdl, s.g * 128.0 + 0.125) * len;
  gl_FragColor = vec4(fogged(colour), ambient.a * t.a);
}
