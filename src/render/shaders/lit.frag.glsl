#define MAX_BONE 32
// Program "lit": one directional light per pixel over the picture, then fog.

uniform sampler2D tex;

varying vec3 normal;
varying vec3 viewer;
varying vec4 diffuse;
varying vec4 ambient;

#include "chunks/sun_light.glsl"
#include "chunks/fog.glsl"

void main() {
  vec3 n = normalize(normal);
  float ndl, rdl, lit;
  sun_terms(n, viewer, ndl, rdl, lit);
  vec4 t = texture2D(tex, gl_TexCoord[0].st);
  vec4 colour = vec4((ambient.rgb + diffuse.rgb * ndl) * t.rgb, ambient.a * t.a);
  colour.rgb += gl_FrontMaterial.specular.rgb * gl_LightSource[0].specular.rgb * lit *
                specular_power(rdl, gl_FrontMaterial.shininess);
  gl_FragColor = vec4(fogged(colour.rgb), colour.a);
}
