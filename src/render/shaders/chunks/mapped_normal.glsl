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
