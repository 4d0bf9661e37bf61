#define MAX_BONE 32
// Program "terrain": the ground with the light terms per vertex; the ambient
// term leaves out the light model's ambient, and its alpha carries the vertex
// colour's (a sharper ground picture fading out over a coarser one).

varying vec3 viewer;
varying vec4 diffuse;
varying vec4 ambient;

void main() {
  gl_Position = ftransform();
  viewer = vec3(gl_ModelViewMatrix * gl_Vertex);
  gl_TexCoord[0] = gl_MultiTexCoord0;
  diffuse = gl_FrontMaterial.diffuse * gl_LightSource[0].diffuse;
  ambient = gl_FrontMaterial.ambient * gl_LightSource[0].ambient;
  ambient.a = min(ambient.a, 1.0) * gl_Color.a;
}
