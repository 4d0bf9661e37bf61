/*
 * Welds a model's vertices on a grid and merges its meshes into one. The first pass gives each
 * occupied cell a running sum of positions and normals and a member count, over every mesh whose
 * shininess is not -1. The second pass keeps each triangle whose three corners land in different
 * cells, once per winding. Each original (mesh, vertex) becomes one merged vertex at its cell's
 * mean.
 */
#include "decimate.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <tuple>

namespace rv::datagen {

JmModel decimate(const JmModel& model, float cell) {
  JmModel out;
  out.bone_count = model.bone_count;
  out.skeleton = model.skeleton;
  JmMesh merged;
  // Only a strictly larger triangle count replaces the chosen material, so on a tie the earlier
  // mesh's material stays.
  size_t most = 0;
  bool any = false;
  // Cells over the whole model, so that the merged meshes weld together.
  using Key = std::tuple<int, int, int>;
  std::map<Key, int> cell_of_key;
  std::vector<Vec3> sum_position, sum_normal;
  std::vector<int> members;
  auto cell_of = [&](const JmVertex& v) {
    const Key k{int(std::floor(v.position.x / cell)), int(std::floor(v.position.y / cell)),
                int(std::floor(v.position.z / cell))};
    // A new cell takes the next slot, so sum_position, sum_normal and members stay parallel and
    // indexed by cell.
    const auto [it, fresh] = cell_of_key.emplace(k, int(sum_position.size()));
    if (fresh) {
      sum_position.emplace_back();
      sum_normal.emplace_back();
      members.push_back(0);
    }
    return it->second;
  };
  std::vector<std::vector<int>> cells(model.meshes.size());
  for (size_t m = 0; m < model.meshes.size(); ++m) {
    const JmMesh& mesh = model.meshes[m];
    if (mesh.material.shininess == -1) continue;
    if (!any || mesh.triangles.size() > most) {
      merged.material = mesh.material;
      most = mesh.triangles.size();
      any = true;
    }
    for (const JmVertex& v : mesh.vertices) {
      const int c = cell_of(v);
      cells[m].push_back(c);
      sum_position[size_t(c)] = sum_position[size_t(c)] + v.position;
      sum_normal[size_t(c)] = sum_normal[size_t(c)] + v.normal;
      members[size_t(c)]++;
    }
  }
  std::map<std::tuple<size_t, int>, int> corner_index;  // (mesh, its vertex) -> merged vertex
  std::set<std::array<int, 3>> seen;
  for (size_t m = 0; m < model.meshes.size(); ++m) {
    const JmMesh& mesh = model.meshes[m];
    if (mesh.material.shininess == -1) continue;
    for (const std::array<int, 3>& t : mesh.triangles) {
      const int a = cells[m][size_t(t[0])], b = cells[m][size_t(t[1])], c = cells[m][size_t(t[2])];
      if (a == b || b == c || a == c) continue;
      // The same triangle once; a copy facing the other way is a second side.
      std::array<int, 3> key{a, b, c};
      // Rotating the smallest cell to the front keeps the winding: (5,2,9) becomes (2,9,5) while
      // the reversed (9,2,5) becomes (2,5,9), so both sides survive.
      std::rotate(key.begin(), std::min_element(key.begin(), key.end()), key.end());
      if (!seen.insert(key).second) continue;
      std::array<int, 3> tri{};
      for (int k = 0; k < 3; ++k) {
        const int original = t[size_t(k)];
        const int cl = cells[m][size_t(original)];
        const auto [it, fresh] =
            corner_index.emplace(std::make_tuple(m, original), int(merged.vertices.size()));
        if (fresh) {
          JmVertex v = mesh.vertices[size_t(original)];
          v.position = sum_position[size_t(cl)] * (1.0f / float(members[size_t(cl)]));
          const float len = length(sum_normal[size_t(cl)]);
          // A near-zero normal sum leaves the vertex's own normal.
          if (len > 1e-6f) v.normal = sum_normal[size_t(cl)] * (1.0f / len);
          merged.vertices.push_back(v);
        }
        tri[size_t(k)] = it->second;
      }
      merged.triangles.push_back(tri);
    }
  }
  out.meshes.push_back(std::move(merged));
  return out;
}

}  // namespace rv::datagen
