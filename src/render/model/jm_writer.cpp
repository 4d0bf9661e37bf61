/*
 * Writes a model as ".jm" text. jm_write first asks writable whether the chosen version can hold
 * the model and whether every number is finite and every index in range. Only then does it build
 * the whole text, through Text, in a local string. That string is moved into out only on success,
 * so a refused model leaves out untouched. The output is the header, then per mesh the material
 * (not for headerless files), the counts, the vertex lines and the triangle lines.
 */
#include "render/model/jm_writer.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "render/model/jm_format.h"

namespace rv {
namespace {

// Appends tokens to a borrowed string; each call returns the same Text so calls chain.
class Text {
 public:
  explicit Text(std::string* out) : out_(out) {}
  // %g-style with the given significant digits; -0 is written as 0.
  Text& num(float f, int digits) {
    char buf[32];
    // -0 compares equal to 0, and assigning 0 replaces it with positive zero.
    if (f == 0) f = 0;
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, f, std::chars_format::general, digits);
    // If conversion fails, nothing is appended.
    out_->append(buf, ec == std::errc() ? size_t(end - buf) : 0);
    return *this;
  }
  Text& num(int64_t i) {
    char buf[24];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, i);
    out_->append(buf, size_t(end - buf));
    return *this;
  }
  Text& put(const char* s) {
    out_->append(s);
    return *this;
  }

 private:
  std::string* out_;
};

bool finite(Vec3 v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

bool writable(const JmModel& m, JmVersion version) {
  // A headerless file carries exactly one mesh and no material.
  if (version == JmVersion::Headerless && m.meshes.size() != 1) return false;
  if (version == JmVersion::Skinned) {
    if (m.bone_count < 0 || m.bone_count > jm::kMaxBones) return false;
    // The reader skips the name as one white-space-free word of at most kSkeletonNameMax
    // characters, so anything else would shift the following tokens.
    if (m.skeleton.empty() || m.skeleton.size() > size_t(jm::kSkeletonNameMax)) return false;
    for (char c : m.skeleton)
      if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f' || c == 0) return false;
  }
  for (const JmMesh& mesh : m.meshes) {
    const JmMaterial& t = mesh.material;
    for (float f : {t.shininess, t.alpha, t.r, t.g, t.b})
      if (!std::isfinite(f)) return false;
    for (const JmVertex& v : mesh.vertices) {
      if (!finite(v.position) || !finite(v.normal) || !std::isfinite(v.u) || !std::isfinite(v.v))
        return false;
      if (version != JmVersion::Skinned) continue;
      for (size_t k = 0; k < 4; ++k) {
        if (!std::isfinite(v.weights[k])) return false;
        // A weighted influence's bone indexes the per-vertex weights vector of bone_count entries;
        // zero weights are skipped, so their bone is never read.
        if (v.weights[k] != 0 && v.bones[k] >= m.bone_count) return false;
      }
    }
    const int64_t n = int64_t(mesh.vertices.size());
    for (const std::array<int, 3>& t : mesh.triangles)
      for (int i : t)
        if (i < 0 || i >= n) return false;
  }
  return true;
}

}  // namespace

bool jm_write(const JmModel& m, JmVersion version, std::string* out) {
  if (!writable(m, version)) return false;
  std::string s;
  Text t(&s);
  // "JM" and the version are written without a space, as "JM1", which is the form the reader
  // expects.
  if (version == JmVersion::Rigid) t.put(jm::kMagic).num(jm::kVersionRigid).put("\n");
  if (version == JmVersion::Skinned)
    t.put(jm::kMagic)
        .num(jm::kVersionSkinned)
        .put(" ")
        .num(m.bone_count)
        .put(" ")
        .put(m.skeleton.c_str())
        .put("\n");
  const int bones = version == JmVersion::Skinned ? m.bone_count : 0;
  std::vector<float> weights(static_cast<size_t>(bones));
  for (const JmMesh& mesh : m.meshes) {
    if (version != JmVersion::Headerless) {
      const JmMaterial& mat = mesh.material;
      t.num(mat.shininess, 6)
          .put(" ")
          .num(mat.alpha, 6)
          .put(" ")
          .num(mat.r, 6)
          .put(" ")
          .num(mat.g, 6)
          .put(" ");
      t.num(mat.b, 6).put(" ");
    }
    t.num(int64_t(mesh.vertices.size())).put(" ").num(int64_t(mesh.triangles.size())).put("\n");
    for (const JmVertex& v : mesh.vertices) {
      // Enough digits for a thousandth of an inch on a bike, a degree on a
      // normal and a texel of a large texture.
      t.num(v.position.x, 6).put(" ").num(v.position.y, 6).put(" ").num(v.position.z, 6).put(" ");
      t.num(v.normal.x, 3).put(" ").num(v.normal.y, 3).put(" ").num(v.normal.z, 3).put(" ");
      t.num(v.u, 5).put(" ").num(v.v, 5);
      if (bones > 0) {
        std::fill(weights.begin(), weights.end(), 0.0f);
        // Influences naming the same bone add up: bones {2, 2} with weights 0.3 and 0.2 write 0.5
        // for bone 2.
        for (size_t k = 0; k < 4; ++k)
          if (v.weights[k] != 0) weights[v.bones[k]] += v.weights[k];
        for (float w : weights) t.put(" ").num(w, 4);
      }
      t.put("\n");
    }
    for (const std::array<int, 3>& tri : mesh.triangles)
      t.num(tri[0]).put(" ").num(tri[1]).put(" ").num(tri[2]).put("\n");
  }
  *out = std::move(s);
  return true;
}

}  // namespace rv
