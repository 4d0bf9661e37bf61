// Model arithmetic that needs no GL: skinning, the chrome lookup, level of
// detail, texture limits and the POV-Ray text.
#include <strings.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "render/model/model.h"

namespace rv {
namespace {

Vec3 turn(const Bone& b, Vec3 d) {
  return b.axes[0] * d.x + b.axes[1] * d.y + b.axes[2] * d.z;
}

bool starts_with_nocase(const char* s, const std::string& prefix) {
  return strncasecmp(s, prefix.c_str(), prefix.size()) == 0;
}

void append(std::string* out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void append(std::string* out, const char* format, ...) {
  char line[256];
  va_list ap;
  va_start(ap, format);
  int n = std::vsnprintf(line, sizeof line, format, ap);
  va_end(ap);
  if (n > 0) out->append(line, std::min<size_t>(size_t(n), sizeof line - 1));
}

void pov_mesh(const Mesh& m, std::string* out) {
  const size_t nv = m.positions.size(), nt = m.triangles.size();
  auto sep = [](size_t i, size_t n) { return i + 1 < n ? "," : ""; };
  out->append("mesh2 {\n\tvertex_vectors {\n");
  append(out, "\t\t%d\n", int(nv));
  for (size_t i = 0; i < nv; ++i) {
    const Vec3& p = m.positions[i];
    append(out, "\t\t<%f,%f,%f>%s\n", double(p.x), double(p.y), double(p.z), sep(i, nv));
  }
  out->append("\t}\n\tnormal_vectors {\n");
  append(out, "\t\t%d\n", int(nv));
  for (size_t i = 0; i < nv; ++i) {
    const Vec3& n = m.normals[i];
    append(out, "\t\t<%f,%f,%f>%s\n", double(n.x), double(n.y), double(n.z), sep(i, nv));
  }
  out->append("\t}\n\tuv_vectors {\n");
  append(out, "\t\t%d\n", int(nv));
  for (size_t i = 0; i < nv; ++i)
    append(out, "\t\t<%f,%f>%s\n", double(m.uvs[i].u), double(m.uvs[i].v), sep(i, nv));
  out->append("\t}\n\tface_indices {\n");
  append(out, "\t\t%d\n", int(nt));
  for (size_t i = 0; i < nt; ++i) {
    const std::array<int, 3>& t = m.triangles[i];
    append(out, "\t\t<%d,%d,%d>%s\n", t[0], t[1], t[2], sep(i, nt));
  }
  out->append("\t}\n}\n");
}

}  // namespace

int model_ordinary_mesh_count(const Model& m) {
  int n = 0;
  while (size_t(n) < m.meshes.size() && !m.meshes[size_t(n)].chrome()) ++n;
  return n;
}

float model_radius(const Model& m) {
  float r2 = 0;
  for (const Model* at = &m; at; at = at->lod_next.get())
    for (const Mesh& mesh : at->meshes)
      for (const Vec3& p : mesh.rest_positions.empty() ? mesh.positions : mesh.rest_positions)
        r2 = std::max(r2, dot(p, p));
  return std::sqrt(r2);
}

Model model_merge_placed(const Model& m, const std::vector<Placement>& at) {
  Model out;
  out.name = m.name;
  out.generation = m.generation;
  out.has_chrome = m.has_chrome;
  out.uv_density_u = m.uv_density_u;
  out.uv_density_v = m.uv_density_v;
  for (const Mesh& src : m.meshes) {
    const bool rest = src.bone_count > 0 && src.rest_positions.size() == src.positions.size();
    const std::vector<Vec3>& ps = rest ? src.rest_positions : src.positions;
    const std::vector<Vec3>& ns = rest ? src.rest_normals : src.normals;
    const std::vector<Vec3>& ts = rest ? src.rest_tangents : src.tangents;
    Mesh mesh;
    for (int k = 0; k < 4; ++k) mesh.specular[k] = src.specular[k];
    mesh.shininess = src.shininess;
    mesh.uv_density_u = src.uv_density_u;
    mesh.uv_density_v = src.uv_density_v;
    mesh.positions.reserve(ps.size() * at.size());
    mesh.triangles.reserve(src.triangles.size() * at.size());
    for (const Placement& p : at) {
      const float* r = p.rotation.data();
      auto turn = [r](Vec3 v) {
        return Vec3{r[0] * v.x + r[1] * v.y + r[2] * v.z, r[3] * v.x + r[4] * v.y + r[5] * v.z,
                    r[6] * v.x + r[7] * v.y + r[8] * v.z};
      };
      const int base = int(mesh.positions.size());
      for (size_t i = 0; i < ps.size(); ++i) {
        mesh.positions.push_back(turn(ps[i]) + p.position);
        mesh.normals.push_back(i < ns.size() ? turn(ns[i]) : Vec3{0, 1, 0});
        mesh.tangents.push_back(i < ts.size() ? turn(ts[i]) : Vec3{1, 0, 0});
        mesh.uvs.push_back(i < src.uvs.size() ? src.uvs[i] : UV{});
      }
      for (const std::array<int, 3>& t : src.triangles)
        mesh.triangles.push_back({t[0] + base, t[1] + base, t[2] + base});
    }
    mesh.vertex_count = int(mesh.positions.size());
    mesh.triangle_count = int(mesh.triangles.size());
    out.meshes.push_back(std::move(mesh));
  }
  return out;
}

bool mesh_skin(Mesh& m, const Bone* bones, int bone_count) {
  if (bone_count <= 0 || bone_count != m.bone_count) return false;
  const size_t nv = m.rest_positions.size();
  if (m.bone_weights.size() != nv || m.positions.size() != nv) return false;
  for (size_t i = 0; i < nv; ++i) {
    Vec3 p, n, t;
    for (size_t k = 0; k < 4; ++k) {
      const float w = m.bone_weights[i][k];
      const int b = m.bone_indices[i][k];
      if (!(w > 0) || b >= bone_count) continue;
      const Bone& bone = bones[b];
      p = p + (turn(bone, m.rest_positions[i] - bone.centre) + bone.translation) * w;
      n = n + turn(bone, m.rest_normals[i]) * w;
      t = t + turn(bone, m.rest_tangents[i]) * w;
    }
    m.positions[i] = p;
    m.normals[i] = n;
    m.tangents[i] = t;
  }
  return true;
}

UV chrome_uv(Vec3 d) {
  constexpr double kPi = 3.14159265358979323846;
  if (!std::isfinite(d.x) || !std::isfinite(d.y) || !std::isfinite(d.z)) return {0.5f, 0.5f};
  const double r = std::acos(std::clamp(double(d.y), -1.0, 1.0)) / (2 * kPi);
  const double h = std::sqrt(double(d.x) * d.x + double(d.z) * d.z);
  // Straight up or down the horizontal direction is undefined: up is the
  // centre, down any point of the rim.
  if (h < 1e-12) return d.y >= 0 ? UV{0.5f, 0.5f} : UV{float(0.5 + r), 0.5f};
  return {float(0.5 + r * d.x / h), float(0.5 + r * d.z / h)};
}

void mesh_chrome_uvs(const Mesh& m, Vec3 eye, const float rot[9], std::vector<UV>* out) {
  const size_t nv = m.positions.size();
  out->resize(nv);
  for (size_t i = 0; i < nv; ++i) {
    const Vec3 d = normalized(m.positions[i] - eye);
    const Vec3 n = normalized(m.normals[i]);
    const Vec3 r = d - n * (2 * dot(d, n));
    const Vec3 w{rot[0] * r.x + rot[1] * r.y + rot[2] * r.z, rot[3] * r.x + rot[4] * r.y + rot[5] * r.z,
                 rot[6] * r.x + rot[7] * r.y + rot[8] * r.z};
    (*out)[i] = chrome_uv(normalized(w));
  }
}

const Model* model_choose_lod(const Model* m, float distance, float scale, float bias) {
  while (m && m->lod_next) {
    const float from = m->lod_next->lod_distance - bias;
    if (!(from <= 0 || scale * distance >= from)) break;
    m = m->lod_next.get();
  }
  return m;
}

std::vector<LodFile> model_lod_files(const char* name, const char* const* index) {
  std::vector<LodFile> out;
  if (!name || name[0] != '@' || !index) return out;
  const std::string rel = name + 1;
  const size_t slash = rel.rfind('/');
  const size_t dot = rel.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return out;
  const std::string prefix = rel.substr(0, dot) + "_lod";
  const std::string ext = rel.substr(dot);
  for (const char* const* it = index; *it; ++it) {
    const char* s = *it;
    if (!starts_with_nocase(s, prefix)) continue;
    const char* num = s + prefix.size();
    const char* end = s + std::strlen(s);
    int level = 0;
    auto [rest, ec] = std::from_chars(num, end, level, 10);
    if (ec != std::errc()) continue;
    // Only the model's own kind of file, also compressed or enciphered.
    if (strncasecmp(rest, ext.c_str(), ext.size()) != 0) continue;
    const char* variant = rest + ext.size();
    if (*variant && strcasecmp(variant, ".gz") != 0 && strcasecmp(variant, ".scram") != 0 &&
        strcasecmp(variant, ".gz.scram") != 0)
      continue;
    std::string load = "@" + std::string(s, size_t(variant - s));
    bool seen = false;
    for (const LodFile& f : out) seen = seen || strcasecmp(f.name.c_str(), load.c_str()) == 0;
    if (!seen) out.push_back({load, level});
  }
  std::stable_sort(out.begin(), out.end(),
                   [](const LodFile& a, const LodFile& b) { return a.level < b.level; });
  return out;
}

TextureLimits model_texture_limits(const Model& m, int size) {
  auto limit = [size](float density) {
    constexpr float kMax = 8192;
    if (!(density > 0) || density < float(size) / kMax) return int(kMax);
    return int(std::min(kMax, float(size) / density));
  };
  return {limit(m.uv_density_u), limit(m.uv_density_v)};
}

std::string model_pov_text(const Model& m) {
  std::string out;
  if (m.meshes.size() == 1) {
    pov_mesh(m.meshes[0], &out);
    return out;
  }
  out = "union {\n";
  for (const Mesh& mesh : m.meshes) pov_mesh(mesh, &out);
  out += "}\n";
  return out;
}

}  // namespace rv
