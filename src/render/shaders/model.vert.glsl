#define MAX_BONE 32
// Models (programs lit, env, norm_lit, norm_env, norm_spec_lit): skinning by
// up to four bones per vertex, eye-space normal, tangent and position, and the
// per-vertex light terms.
//
// Texture coordinates: set 0 the picture, set 1 the tangent (xyz), set 2 four
// bone weights, set 3 four bone indexes.

// RIGID (defined before this text) leaves the skinning out: the form drawn for
// meshes without bones.
#ifndef RIGID
uniform int nbones;
uniform vec3 bone_c[MAX_BONE];  // centres
uniform vec3 bone_t[MAX_BONE];  // translations
uniform mat3 bone_r[MAX_BONE];  // rotations: columns are the images of the axes
#endif

varying vec3 normal;
varying vec3 tangent;
varying vec3 viewer;  // eye-space position
varying vec4 diffuse;
varying vec4 ambient;

#ifndef RIGID
// An index outside the arrays would read whatever lies beyond them.
int bone_index(float b) {
  return int(clamp(b, 0.0, float(MAX_BONE - 1)) + 0.5);
}

void skin(float w, float b, vec3 v, vec3 n, vec3 t, inout vec3 sv, inout vec3 sn, inout vec3 st) {
  int i = bone_index(b);
  sv += w * (bone_r[i] * (v - bone_c[i]) + bone_t[i]);
  sn += w * (bone_r[i] * n);
  st += w * (bone_r[i] * t);
}
#endif

void main() {
  vec4 position = gl_Vertex;
  vec3 n = gl_Normal;
  vec3 t = gl_MultiTexCoord1.xyz;
#ifndef RIGID
  if (nbones > 0) {
    vec3 sv = vec3(0.0);
    vec3 sn = vec3(0.0);
    vec3 st = vec3(0.0);
    vec4 w = gl_MultiTexCoord2;
    vec4 b = gl_MultiTexCoord3;
    skin(w.x, b.x, gl_Vertex.xyz, n, t, sv, sn, st);
    skin(w.y, b.y, gl_Vertex.xyz, n, t, sv, sn, st);
    skin(w.z, b.z, gl_Vertex.xyz, n, t, sv, sn, st);
    skin(w.w, b.w, gl_Vertex.xyz, n, t, sv, sn, st);
    position = vec4(sv, 1.0);
    n = sn;
    t = st;
  }
#endif
  gl_Position = gl_ModelViewProjectionMatrix * position;
  normal = gl_NormalMatrix * n;
  tangent = gl_NormalMatrix * t;
  viewer = vec3(gl_ModelViewMatrix * position);
  gl_TexCoord[0] = gl_MultiTexCoord0;
  gl_FrontColor = gl_Color;

  diffuse = gl_FrontMaterial.diffuse * gl_LightSource[0].diffuse;
  ambient = gl_FrontMaterial.ambient * gl_LightSource[0].ambient + gl_LightModel.ambient * gl_FrontMaterial.ambient;
  // The lit colour's alpha is the material's diffuse alpha, as fixed-function
  // lighting has it (a faded ghost); the ambient sum would count it twice.
  ambient.a = gl_FrontMaterial.diffuse.a;
}
