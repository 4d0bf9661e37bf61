// The angular map's texel for a world direction: straight up is the centre,
// straight down the rim of a circle of radius 0.5. Straight up or down the
// direction across the map is undefined: any direction gives the same point at
// the centre, and the rim is as good as any.
vec4 environment(vec3 v) {
  float across = length(v.xz);
  vec2 d = across > 1e-6 ? v.xz / across : vec2(1.0, 0.0);
  vec2 uv = 0.5 + d * (acos(clamp(v.y, -1.0, 1.0)) / 6.28318531);
  return texture2D(tex, uv);
}
