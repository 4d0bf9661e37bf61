// x^s with 0^0 = 1, as the fixed-function pipeline has it.
float specular_power(float x, float s) {
  if (s <= 0.0) return 1.0;
  return x > 0.0 ? pow(x, s) : 0.0;
}

// The sun's diffuse term (n.l), the reflected view's alignment with the sun
// and whether the surface faces the sun at all (the specular term needs it).
void sun_terms(vec3 n, vec3 to_viewer, out float ndl, out float rdl, out float lit) {
  vec3 l = normalize(gl_LightSource[0].position.xyz);
  ndl = dot(n, l);
  rdl = max(dot(reflect(normalize(to_viewer), n), l), 0.0);
  lit = 1.0;
  if (ndl < 0.0) {
    ndl = 0.0;
    rdl = 0.0;
    lit = 0.0;
  }
}
