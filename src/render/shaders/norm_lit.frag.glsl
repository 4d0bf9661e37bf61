#define MAX_BONE 32
// Program "norm_lit": as "lit", the normal read from a normal map in the
// tangent frame.

uniform sampler2D tex;
uniform sampler2D nmap;

varying vec3 normal;
varying vec3 tangent;
varying vec3 viewer;
varying vec4 diffuse;
varying vec4 ambient;

// The map's normal (rgb * 2 - 1) in the frame of the tangent made orthogonal
// to the normal; the plain normal when the tangent gives no frame.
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
  vec3 n = mapped_normal(normal, tangent, texture2D(nmap, gl_TexCoord[0].st).rgb);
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
