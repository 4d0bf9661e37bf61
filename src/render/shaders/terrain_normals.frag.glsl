#define MAX_BONE 32
// Program "terrain_normals": a tile's normal texture turned to the screen's
// orientation and bent onto the terrain's own normal, written back packed
// (x and z in red and blue, the sunlight share in green).

uniform sampler2D tex;   // the tile's normal texture: (x, z, y) in (r, g, b)
uniform sampler2D base;  // the terrain's packed normal: (nx, sunlight, nz)

varying vec2 tc;

vec3 unit_or(vec3 v, vec3 fallback) {
  float len = length(v);
  return len > 1e-6 ? v / len : fallback;
}

void main() {
  vec4 c = texture2D(tex, gl_TexCoord[0].st);
  vec3 t = vec3(c.r, c.b, c.g) * 2.0 - 1.0;
  t.x = -t.x;

  vec2 g = vec2(dFdx(gl_TexCoord[0].s), -dFdy(gl_TexCoord[0].s));
  float glen = length(g);
  vec2 ab = glen > 0.0 ? g / glen : vec2(1.0, 0.0);
  t.xz = vec2(t.x * ab.x + t.z * ab.y, -t.x * ab.y + t.z * ab.x);

  vec4 b = texture2D(base, tc);
  float baselen = b.g;
  float bx = b.r * 2.0 - 1.0;
  float bz = b.b * 2.0 - 1.0;
  vec3 Y = vec3(bx, sqrt(max(1.0 - bx * bx - bz * bz, 0.0)), bz);
  vec3 Z = unit_or(cross(vec3(1.0, 0.0, 0.0), Y), vec3(0.0, 0.0, 1.0));
  vec3 X = unit_or(cross(Y, Z), vec3(1.0, 0.0, 0.0));
  vec3 n = unit_or(t.x * X + t.y * Y + t.z * Z, vec3(0.0, 1.0, 0.0));

  const float most = 126.0 / 128.0;
  float across = length(n.xz);
  if (across > most) n = vec3(n.x / across * most, 0.0, n.z / across * most);

  gl_FragColor = vec4((n.x + 1.0) * 0.5, baselen, (n.z + 1.0) * 0.5, c.a);
}
