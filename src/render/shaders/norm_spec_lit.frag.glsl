#define MAX_BONE 32
// Program "norm_spec_lit": as "norm_lit", the specular colour and exponent
// read from a specular map (exponent alpha * 128 + 0.125, the material's
// shininess at the top of the range).

uniform sampler2D tex;
uniform sampler2D nmap;
uniform sampler2D smap;

varying vec3 normal;
varying vec3 tangent;
varying vec3 viewer;
varying vec4 diffuse;
varying vec4 ambient;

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
  vec2 uv = gl_TexCoord[0].st;
  vec3 n = mapped_normal(normal, tangent, texture2D(nmap, uv).rgb);
  vec3 l = normalize(gl_LightSource[0].position.xyz);
  float ndl = dot(n, l);
  float rdl = max(dot(reflect(normalize(viewer), n), l), 0.0);
  float lit = 1.0;
  if (ndl < 0.0) {
    ndl = 0.0;
    rdl = 0.0;
    lit = 0.0;
  }
  vec4 s = texture2D(smap, uv);
  float exponent = s.a * 128.0 + 0.125;
  if (exponent >= 127.875) exponent = gl_FrontMaterial.shininess;
  vec4 t = texture2D(tex, uv);
  vec4 colour = vec4((ambient.rgb + diffuse.rgb * ndl) * t.rgb, ambient.a * t.a);
  colour.rgb += s.rgb * gl_LightSource[0].specular.rgb * lit * specular_power(rdl, exponent);
  gl_FragColor = vec4(fogged(colour.rgb), colour.a);
}
