#define MAX_BONE 32
// Program "terrain_normals", used while composing ground normal textures: the
// tile's texture coordinates and the position in the terrain's packed normal
// map (texture matrix 1).

varying vec2 tc;

void main() {
  gl_Position = ftransform();
  gl_TexCoord[0] = gl_MultiTexCoord0;
  vec4 p = gl_TextureMatrix[1] * gl_Vertex;
  tc = p.xy / p.w;
}
