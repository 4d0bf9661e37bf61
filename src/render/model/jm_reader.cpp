// The ".jm" reader: a parser over the file's bytes that trusts nothing in them.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "render/model/jm_format.h"
#include "render/model/model.h"

namespace rv {
namespace {

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// White-space separated tokens, read the way formatted scanning reads them: a
// number takes the longest prefix of the next token that forms one, and what is
// left of the token is where the next read starts.
class Cursor {
 public:
  explicit Cursor(std::string_view bytes) : p_(bytes.data()), end_(bytes.data() + bytes.size()) {}

  int64_t remaining() const { return end_ - p_; }
  void advance(size_t n) { p_ += std::min<size_t>(n, size_t(end_ - p_)); }

  // A finite number; false (nothing consumed but white space) otherwise.
  bool read_float(float* out) {
    skip_space();
    const char* start = sign(p_);
    if (!start) return false;
    double d = 0;
    auto [next, ec] = std::from_chars(start, end_, d, std::chars_format::general);
    if (ec != std::errc() || !std::isfinite(d)) return false;
    float f = float(d);
    if (!std::isfinite(f)) return false;
    *out = f;
    p_ = next;
    return true;
  }

  bool read_int(int64_t* out) {
    skip_space();
    const char* start = sign(p_);
    if (!start) return false;
    int64_t v = 0;
    auto [next, ec] = std::from_chars(start, end_, v, 10);
    if (ec != std::errc()) return false;
    *out = v;
    p_ = next;
    return true;
  }

  // Skips one word of at most max characters (longer words leave the rest).
  bool skip_word(size_t max) {
    skip_space();
    if (p_ == end_) return false;
    size_t n = 0;
    while (p_ < end_ && !is_space(*p_) && n < max) ++p_, ++n;
    return true;
  }

 private:
  // Past an explicit "+", which the number parser does not take; null for a
  // second sign after it.
  const char* sign(const char* p) const {
    if (p < end_ && *p == '+') {
      ++p;
      if (p < end_ && (*p == '+' || *p == '-')) return nullptr;
    }
    return p;
  }
  void skip_space() {
    while (p_ < end_ && is_space(*p_)) ++p_;
  }
  const char* p_;
  const char* end_;
};

constexpr int64_t kIntMax = 2147483647;

struct MeshRead {
  bool ok = false;
  int dropped = 0;  // triangles dropped: outside the vertices or of no area
};

// Keeps the four largest positive weights of a vertex. A fifth only replaces
// the smallest kept one when it is larger.
struct WeightSlots {
  float w[4] = {0, 0, 0, 0};
  uint8_t bone[4] = {0, 0, 0, 0};
  bool overflowed = false;

  void add(int b, float weight) {
    if (!(weight > 0)) return;
    int smallest = 0;
    for (int k = 1; k < 4; ++k)
      if (w[k] < w[smallest]) smallest = k;
    if (w[smallest] > 0) {
      overflowed = true;
      if (weight <= w[smallest]) return;
    }
    w[smallest] = weight;
    bone[smallest] = uint8_t(b);
  }
};

MeshRead read_mesh_body(Cursor& c, int64_t vertex_count, int64_t triangle_count, int bones, const char* name,
                        Mesh* m, std::vector<std::string>* warnings) {
  MeshRead r;
  if (vertex_count < 0 || triangle_count < 0 || vertex_count > kIntMax || triangle_count > kIntMax) return r;
  // Every number takes at least one character and one separator before it.
  const int64_t numbers = vertex_count * (jm::kVertexFloats + bones) + triangle_count * 3;
  if (numbers > c.remaining() / 2) return r;

  const size_t nv = size_t(vertex_count), nt = size_t(triangle_count);
  m->bone_count = bones;
  m->positions.resize(nv);
  m->normals.resize(nv);
  m->uvs.resize(nv);
  if (bones > 0) {
    m->bone_weights.resize(nv);
    m->bone_indices.resize(nv);
  }
  bool warned = false;
  for (size_t i = 0; i < nv; ++i) {
    float f[jm::kVertexFloats];
    for (float& x : f)
      if (!c.read_float(&x)) return r;
    m->positions[i] = {f[0], f[1], f[2]};
    m->normals[i] = {f[3], f[4], f[5]};
    m->uvs[i] = {f[6], 1 - f[7]};
    if (bones == 0) continue;
    WeightSlots slots;
    for (int b = 0; b < bones; ++b) {
      float w;
      if (!c.read_float(&w)) return r;
      slots.add(b, w);
    }
    if (slots.overflowed && !warned) {
      warned = true;
      char text[1024];
      std::snprintf(text, sizeof text, "Warning: vertex with more than 4 bone influences in '%.900s'", name);
      warnings->push_back(text);
    }
    float sum = slots.w[0] + slots.w[1] + slots.w[2] + slots.w[3];
    for (int k = 0; k < 4; ++k) {
      m->bone_weights[i][size_t(k)] = sum > 0 ? slots.w[k] / sum : 0.25f;
      m->bone_indices[i][size_t(k)] = slots.bone[k];
    }
  }

  m->triangles.reserve(nt);
  for (size_t t = 0; t < nt; ++t) {
    int64_t idx[3];
    for (int64_t& x : idx)
      if (!c.read_int(&x)) return r;
    bool inside = true;
    for (int64_t x : idx) inside = inside && x >= 0 && x < vertex_count;
    if (!inside) {
      ++r.dropped;
      continue;
    }
    std::array<int, 3> tri{int(idx[0]), int(idx[1]), int(idx[2])};
    Vec3d p0 = to_d(m->positions[size_t(tri[0])]);
    Vec3d n = cross(to_d(m->positions[size_t(tri[1])]) - p0, to_d(m->positions[size_t(tri[2])]) - p0);
    if (dot(n, n) < std::ldexp(1.0, -80)) {
      ++r.dropped;
      continue;
    }
    m->triangles.push_back(tri);
  }
  m->vertex_count = int(vertex_count);
  m->triangle_count = int(m->triangles.size());
  r.ok = true;
  return r;
}

void finish_mesh(Mesh& m) {
  mesh_compute_tangents(m);
  mesh_compute_uv_density(m);
  if (m.bone_count > 0) {
    m.rest_positions = m.positions;
    m.rest_normals = m.normals;
    m.rest_tangents = m.tangents;
  }
}

}  // namespace

bool jm_parse(std::string_view bytes, const char* name, Model* out, std::vector<std::string>* warnings) {
  *out = Model{};
  out->name = name;
  Cursor c(bytes);
  int version = 0, bones = 0;
  if (bytes.size() >= 2 && bytes[0] == jm::kMagic[0] && bytes[1] == jm::kMagic[1]) {
    c.advance(2);
    int64_t v = 0;
    if (!c.read_int(&v) || (v != jm::kVersionRigid && v != jm::kVersionSkinned)) return false;
    version = int(v);
    if (version == jm::kVersionSkinned) {
      int64_t b = 0;
      if (!c.read_int(&b) || b < 0 || b > jm::kMaxBones) return false;
      if (!c.skip_word(jm::kSkeletonNameMax)) return false;
      bones = int(b);
    }
  }

  int dropped = 0;
  if (version == 0) {
    int64_t nv = 0, nt = 0;
    if (!c.read_int(&nv) || !c.read_int(&nt)) return false;
    Mesh m;
    m.shininess = jm::kDefaultShininess;
    MeshRead r = read_mesh_body(c, nv, nt, 0, name, &m, warnings);
    if (!r.ok) return false;
    dropped += r.dropped;
    out->meshes.push_back(std::move(m));
  } else {
    for (;;) {
      float h[5];
      int64_t nv = 0, nt = 0;
      bool header = true;
      for (float& x : h) header = header && c.read_float(&x);
      if (!header || !c.read_int(&nv) || !c.read_int(&nt)) break;
      Mesh m;
      m.shininess = h[0];
      m.specular[0] = h[2];
      m.specular[1] = h[3];
      m.specular[2] = h[4];
      m.specular[3] = h[0] < 0 ? h[1] : 1;
      MeshRead r = read_mesh_body(c, nv, nt, bones, name, &m, warnings);
      if (!r.ok) break;
      dropped += r.dropped;
      out->meshes.push_back(std::move(m));
    }
    if (out->meshes.empty()) return false;
  }

  if (dropped > 0) {
    char text[160];
    std::snprintf(text, sizeof text, "%d degenerate triangles deleted in %.100s", dropped, name);
    warnings->push_back(text);
  }
  out->bone_count = bones;
  for (Mesh& m : out->meshes) {
    finish_mesh(m);
    out->has_chrome = out->has_chrome || m.chrome();
    out->uv_density_u = std::max(out->uv_density_u, m.uv_density_u);
    out->uv_density_v = std::max(out->uv_density_v, m.uv_density_v);
  }
  return true;
}

void mesh_compute_tangents(Mesh& m) {
  const size_t nv = m.positions.size();
  std::vector<Vec3d> sum(nv);
  const double tiny = std::ldexp(1.0, -20);
  for (const std::array<int, 3>& t : m.triangles) {
    const size_t i0 = size_t(t[0]), i1 = size_t(t[1]), i2 = size_t(t[2]);
    const Vec3d p0 = to_d(m.positions[i0]);
    const Vec3d e1 = to_d(m.positions[i1]) - p0, e2 = to_d(m.positions[i2]) - p0;
    const double du1 = double(m.uvs[i1].u) - m.uvs[i0].u, dv1 = double(m.uvs[i1].v) - m.uvs[i0].v;
    const double du2 = double(m.uvs[i2].u) - m.uvs[i0].u, dv2 = double(m.uvs[i2].v) - m.uvs[i0].v;
    const double det = du1 * dv2 - du2 * dv1;
    Vec3d tangent;
    if (std::fabs(det) >= tiny) {
      tangent = (e1 * dv2 - e2 * dv1) * (1.0 / det);
      // A triangle wound against its normals is seen from its back: its u runs
      // the other way there.
      const Vec3d n = to_d(m.normals[i0]) + to_d(m.normals[i1]) + to_d(m.normals[i2]);
      if (dot(n, cross(e1, e2)) < 0) tangent = -tangent;
    } else {
      // No usable uv gradient: a token push along the longer edge, so that a
      // neighbour with real uvs decides the vertex's tangent.
      const Vec3d longer = dot(e1, e1) >= dot(e2, e2) ? e1 : e2;
      tangent = dot(longer, longer) > 0 ? normalized(longer) * tiny : Vec3d{tiny, 0, 0};
    }
    sum[i0] = sum[i0] + tangent;
    sum[i1] = sum[i1] + tangent;
    sum[i2] = sum[i2] + tangent;
  }
  m.tangents.resize(nv);
  for (size_t i = 0; i < nv; ++i) {
    Vec3d t = normalized(sum[i]);
    m.tangents[i] = is_finite(t) && dot(t, t) > 0 ? to_f(t) : Vec3{1, 0, 0};
  }
}

void mesh_compute_uv_density(Mesh& m) {
  double du = 0, dv = 0;
  for (const std::array<int, 3>& t : m.triangles) {
    for (int k = 0; k < 3; ++k) {
      const size_t a = size_t(t[size_t(k)]), b = size_t(t[size_t((k + 1) % 3)]);
      const double len = length(to_d(m.positions[a]) - to_d(m.positions[b]));
      if (!(len >= 1.0 / 16)) continue;
      du = std::max(du, std::fabs(double(m.uvs[a].u) - m.uvs[b].u) / len);
      dv = std::max(dv, std::fabs(double(m.uvs[a].v) - m.uvs[b].v) / len);
    }
  }
  m.uv_density_u = float(du);
  m.uv_density_v = float(dv);
}

}  // namespace rv
