// Ground queries on a 1025 x 1025 field (k = 9, 512 tiles per side): the height
// and face normal the wheel contact asks for many times per tic, and vertex
// normals from a warm cache and after an edit has made them stale.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "track/terrain.h"

namespace {

using rv::Terrain;

Terrain& field() {
  static Terrain t;
  if (!t.loaded()) {
    rv::terrain_create(t, 9, 2.0f, [](float x, float z) {
      return 8 * std::sin(x * 0.013f) * std::cos(z * 0.021f) + 0.5f * std::sin(x * 0.31f + z * 0.17f);
    });
  }
  return t;
}

struct Points {
  std::vector<float> x, z;
  std::vector<int> col, row;
};

const Points& points() {
  static Points p;
  if (p.x.empty()) {
    std::mt19937 rng(7);
    const float w = field().world_size;
    std::uniform_real_distribution<float> u(0, w);
    std::uniform_int_distribution<int> v(0, field().verts - 1);
    for (int i = 0; i < 4096; ++i) {
      p.x.push_back(u(rng));
      p.z.push_back(u(rng));
      p.col.push_back(v(rng));
      p.row.push_back(v(rng));
    }
  }
  return p;
}

void BM_HeightAt(benchmark::State& state) {
  const Terrain& t = field();
  const Points& p = points();
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(rv::terrain_height_at(t, p.x[i], p.z[i]));
    i = (i + 1) & 4095;
  }
}
BENCHMARK(BM_HeightAt);

void BM_FaceNormalAt(benchmark::State& state) {
  const Terrain& t = field();
  const Points& p = points();
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(rv::terrain_face_normal_at(t, p.x[i], p.z[i]));
    i = (i + 1) & 4095;
  }
}
BENCHMARK(BM_FaceNormalAt);

void BM_VertexNormalCached(benchmark::State& state) {
  Terrain& t = field();
  const Points& p = points();
  for (size_t j = 0; j < 4096; ++j) rv::terrain_vertex_normal(t, p.col[j], p.row[j]);
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(rv::terrain_vertex_normal(t, p.col[i], p.row[i]));
    i = (i + 1) & 4095;
  }
}
BENCHMARK(BM_VertexNormalCached);

// One height change, then the vertex normal beside it: what erosion costs per touched vertex.
void BM_SetHeightThenVertexNormal(benchmark::State& state) {
  Terrain& t = field();
  const Points& p = points();
  size_t i = 0;
  for (auto _ : state) {
    const int c = p.col[i], r = p.row[i];
    rv::terrain_set_height(t, c, r, t.height(c, r));
    benchmark::DoNotOptimize(rv::terrain_vertex_normal(t, c, r));
    i = (i + 1) & 4095;
  }
}
BENCHMARK(BM_SetHeightThenVertexNormal);

}  // namespace
