#define MAX_BONE 32
// The normal-mapped program with a specular map: as the normal-mapped one,
// the specular colour and exponent read from the third map (exponent alpha * 128 + 0.125, the material's
// shininess at the top of the range).

uniform sampler2D tex;
uniform sampler2D nmap;
uniform sampler2D smap;

varying vec3 normal;
varying vec3 tangent;
varying vec3 viewer;
varying vec4 diffuse;
varying vec4 ambient;

#include "chunks/mapped_normal.glsl"
#include "chunks/sun_light.glsl"
#include "chunks/fog.glsl"

void main() {
  vec2 uv = gl_TexCoord[0].st;
  vec3 n = mapped_normal(normal, tangent, texture2D(nmap, uv).rgb);
  float ndl, rdl, lit;
  sun_terms(n, viewer, ndl, rdl, lit);
  vec4 s = texture2D(smap, uv);
  float exponent = s.a * 128.0 + 0.125;
  if (exponent >= 127.875) exponent = gl_FrontMaterial.shininess;
  vec4 t = texture2D(tex, uv);
  vec4 colour = vec4((ambient.rgb + diffuse.rgb * ndl) * t.rgb, ambient.a * t.a);
  colour.rgb += s.rgb * gl_LightSource[0].specular.rgb * lit * specular_power(rdl, exponent);
  gl_FragColor = vec4(fogged(colour.rgb), colour.a);
}
