#define MAX_BONE 32
// Program "lit": one directional light per pixel over the picture, then fog.

uniform sampler2D tex;

varying vec3 normal;
varying vec3 viewer;
varying vec4 diffuse;
varying vec4 ambient;

// x^s with 0^0 = 1, as the fixed-function pipeline has it.
float specular_power(float x, float s) {
  if (s <= 0.0) return 1.0;
  return x > 0.0 ? pow(x, s) : 0.0;
}

vec3 fogged(vec3 colour) {
  float z = gl_FragCoord.z / gl_FragCoord.w;
  float f = clamp(exp(-gl_Fog.density * z), 0.0, 1.0);
  return mix(gl_Fog.color.rgb, colour, f);
}

void main() {
  vec3 n = normalize(normal);
  vec3 l = normalize(gl_LightSource[0].position.xyz);
  float ndl = dot(n, l);
  float rdl = max(dot(reflect(normalize(viewer), n), l), 0.0);
  float lit = 1.0;
  if (ndl < 0.0) {
    ndl = 0.0;
    rdl = 0.0;
    lit = 0.0;
  }
  vec4 t = texture2D(tex, gl_TexCoord[0].st);
  vec4 colour = vec4((ambient.rgb + diffuse.rgb * ndl) * t.rgb, ambient.a * t.a);
  colour.rgb += gl_FrontMaterial.specular.rgb * gl_LightSource[0].specular.rgb * lit *
                specular_power(rdl, gl_FrontMaterial.shininess);
  gl_FragColor = vec4(fogged(colour.rgb), colour.a);
}
