// The ground mesh without GL: node errors and their budgeted walk, split
// marking, crack-free fans, culling and the texture each fan is drawn with.
#include "render/core/terrain_lod.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <iterator>
#include <map>
#include <numeric>
#include <random>
#include <set>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

#include "render/core/ground_textures.h"

namespace rv {
namespace {

struct Field {
  std::vector<float> h;
  LodGrid grid;
};

// A bumpy field of 2^k tiles: long waves, short ripples and some jumps.
Field bumpy(int k, float spacing = 1.5f, uint32_t seed = 7) {
  Field f;
  const int r = (1 << (k + 1)) + 1;
  f.h.resize(static_cast<size_t>(r) * r);
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> noise(-0.4f, 0.4f);
  for (int row = 0; row < r; ++row)
    for (int col = 0; col < r; ++col) {
      float v =
          12.0f * std::sin(col * 0.05f) * std::cos(row * 0.031f) + 2.0f * std::sin(col * 0.7f + row * 0.3f);
      if ((col / 37 + row / 23) % 5 == 0) v += 6.0f;  // tabletops with sharp edges
      f.h[static_cast<size_t>(row) * r + col] = v + noise(rng);
    }
  f.grid.heights = f.h.data();
  f.grid.size_log2 = k;
  f.grid.verts = r;
  f.grid.spacing = spacing;
  f.grid.world_size = spacing * static_cast<float>(r - 1);
  f.grid.min_height = *std::min_element(f.h.begin(), f.h.end());
  f.grid.max_height = *std::max_element(f.h.begin(), f.h.end());
  return f;
}

constexpr double kEpsilon = 0.125 / 70;  // the default ground detail
constexpr double kCoarse = 0.125 / 2;    // a coarse detail: every level of node is drawn somewhere

TEST(TerrainLod, NodeIndexingAndLevelOffsets) {
  EXPECT_EQ(lod_level_offset(0), 0);
  EXPECT_EQ(lod_level_offset(1), 1);
  EXPECT_EQ(lod_level_offset(2), 5);
  EXPECT_EQ(lod_level_offset(3), 21);
  EXPECT_EQ(lod_level_offset(4), 85);
  EXPECT_EQ(lod_node_index(2, 3, 1), 5 + 3 + 4);
  EXPECT_EQ(lod_node_count(9), 349525);
}

TEST(TerrainLod, DeviationOfAPlaneIsZeroAndOfABumpIsItsHeight) {
  Field f = bumpy(6);
  const int r = f.grid.verts;
  for (int row = 0; row < r; ++row)
    for (int col = 0; col < r; ++col) f.h[static_cast<size_t>(row) * r + col] = 0.5f * col - 0.25f * row;
  EXPECT_EQ(lod_node_deviation(f.grid, 0, 0, 0), 0.0f);
  EXPECT_EQ(lod_node_deviation(f.grid, 3, 2, 5), 0.0f);
  f.h[static_cast<size_t>(40) * r + 70] += 3.0f;  // inside node (1, 1, 0)
  EXPECT_NEAR(lod_node_deviation(f.grid, 1, 1, 0), 3.0f, 1e-5);
  EXPECT_EQ(lod_node_deviation(f.grid, 1, 0, 0), 0.0f);
}

TEST(TerrainLod, ErrorsCoverChildrenAndFinerNeighbours) {
  Field f = bumpy(6);
  LodErrors e;
  lod_errors_init(e, f.grid, kEpsilon, 0);
  const int k = 6;
  for (int d = 0; d < k; ++d) {
    const int side = 1 << d;
    const double m = f.grid.world_size * std::ldexp(1.0, -(d + 1)) * 3.1622777 * 0.50048828125;
    for (int b = 0; b < side; ++b)
      for (int a = 0; a < side; ++a) {
        const float err = e.front[lod_node_index(d, a, b)];
        EXPECT_GE(err, static_cast<float>(lod_error_from_deviation(f.grid, kEpsilon, d,
                                                                   lod_node_deviation(f.grid, d, a, b))) *
                           0.9999f);
        for (int q = 0; q < 4; ++q)
          EXPECT_GE(err, e.front[lod_node_index(d + 1, 2 * a + (q & 1), 2 * b + (q >> 1))]);
        // The finer node left of the first child.
        if (a > 0) {
          const double left = e.front[lod_node_index(d + 1, 2 * a - 1, 2 * b)];
          EXPECT_GE(err, static_cast<float>((std::sqrt(left) + m) * (std::sqrt(left) + m)) * 0.9999f);
        }
      }
  }
}

// The walk cut into pieces of any size gives the unbudgeted result bit for bit,
// also when it resumes inside a node.
TEST(TerrainLod, BudgetedWalkEqualsTheUnbudgetedOne) {
  Field f = bumpy(6);
  LodErrors whole;
  lod_errors_init(whole, f.grid, kEpsilon, 0);
  // Changed heights, then the reference walk over them.
  Field changed = bumpy(6, 1.5f, 99);
  LodErrors ref;
  lod_errors_init(ref, changed.grid, kEpsilon, 1);

  for (int64_t budget : {int64_t{1}, int64_t{7}, int64_t{8000}}) {
    SCOPED_TRACE(budget);
    LodErrors e = whole;
    int calls = 0;
    bool mid_node = false;
    while (!lod_compute_errors(e, changed.grid, 1, budget)) {
      ++calls;
      mid_node |= e.sample > 0;
      // The front buffer stays the old one until the walk completes.
      ASSERT_EQ(e.front_counter, 0u);
      ASSERT_LT(calls, 5000000);
    }
    EXPECT_TRUE(mid_node);
    EXPECT_EQ(e.front_counter, 1u);
    EXPECT_EQ(0, std::memcmp(e.front.data(), ref.front.data(), ref.front.size() * sizeof(float)));
    // Nothing more to do for the same counter.
    EXPECT_TRUE(lod_compute_errors(e, changed.grid, 1, budget));
  }
}

TEST(TerrainLod, WalkCostsTenPerNodeAndOnePerSample) {
  Field f = bumpy(6);
  LodErrors e;
  lod_errors_init(e, f.grid, kEpsilon, 0);
  int64_t expected = 0;
  for (int d = 0; d <= 6; ++d) {
    const int64_t side = (int64_t{1} << (7 - d)) + 1;
    expected += (int64_t{1} << (2 * d)) * (kLodNodeCost + side * side);
  }
  LodErrors a = e;
  EXPECT_FALSE(lod_compute_errors(a, f.grid, 1, expected - 1));
  LodErrors b = e;
  EXPECT_TRUE(lod_compute_errors(b, f.grid, 1, expected));
}

// ---- the mesh

struct Tri {
  std::array<std::pair<int, int>, 3> v;
};

std::vector<Tri> triangles(const LodMesh& m) {
  std::vector<Tri> out;
  for (const LodFan& f : m.fans) {
    auto at = [&](uint32_t i) {
      return std::make_pair(m.verts[2 * (f.first + i)], m.verts[2 * (f.first + i) + 1]);
    };
    for (uint32_t i = 1; i + 1 < f.count; ++i) out.push_back({{at(0), at(i), at(i + 1)}});
  }
  return out;
}

int64_t twice_area_up(const Tri& t) {
  // Cross product's y in (x, z): positive when the triangle faces up as drawn.
  const int64_t ax = t.v[1].first - t.v[0].first, az = t.v[1].second - t.v[0].second;
  const int64_t bx = t.v[2].first - t.v[0].first, bz = t.v[2].second - t.v[0].second;
  return az * bx - ax * bz;
}

// Every interior edge shared by exactly two triangles, border edges by one, no
// vertex inside another triangle's edge, every triangle facing up, and the
// triangles together exactly cover the field.
void expect_conforming(const LodMesh& m, int verts) {
  const std::vector<Tri> tris = triangles(m);
  ASSERT_FALSE(tris.empty());
  std::unordered_map<uint64_t, int> edges;  // both ends, 16 bits each coordinate
  std::unordered_set<int64_t> points;
  auto key = [](int x, int z) { return (static_cast<int64_t>(x) << 32) ^ static_cast<uint32_t>(z); };
  int64_t area = 0;
  for (const Tri& t : tris) {
    const int64_t a2 = twice_area_up(t);
    ASSERT_GT(a2, 0) << "triangle facing down or degenerate";
    area += a2;
    for (int i = 0; i < 3; ++i) {
      auto p = t.v[i], q = t.v[(i + 1) % 3];
      if (q < p) std::swap(p, q);
      ++edges[(uint64_t(p.first) << 48) | (uint64_t(p.second) << 32) | (uint64_t(q.first) << 16) |
              uint64_t(q.second)];
      points.insert(key(t.v[i].first, t.v[i].second));
    }
  }
  const int64_t side = verts - 1;
  EXPECT_EQ(area, 2 * side * side);
  for (const auto& [e, n] : edges) {
    const std::pair<int, int> p{int(e >> 48), int((e >> 32) & 0xffff)},
        q{int((e >> 16) & 0xffff), int(e & 0xffff)};
    const bool border = (p.first == q.first && (p.first == 0 || p.first == side)) ||
                        (p.second == q.second && (p.second == 0 || p.second == side));
    ASSERT_EQ(n, border ? 1 : 2) << "edge (" << p.first << "," << p.second << ")-(" << q.first << ","
                                 << q.second << ")";
    // No vertex strictly inside this edge (a T-junction).
    const int dx = q.first - p.first, dz = q.second - p.second;
    const int g = std::gcd(std::abs(dx), std::abs(dz));
    for (int s = 1; s < g; ++s)
      ASSERT_EQ(points.count(key(p.first + dx / g * s, p.second + dz / g * s)), 0u)
          << "vertex on edge (" << p.first << "," << p.second << ")-(" << q.first << "," << q.second << ")";
  }
}

struct Scene {
  LodErrors errors;
  GroundTexState tex;
  LodSplits splits;
  LodMesh mesh;
};

void frame(Scene& s, const LodGrid& g, const LodCamera& cam) {
  ground_tex_follow(s.tex, ground_camera_cell(cam.x, g.spacing), ground_camera_cell(cam.z, g.spacing));
  const LodTexturing view = ground_tex_view(s.tex);
  lod_mark_splits(s.splits, s.errors, g, view, cam.x, cam.z);
  lod_emit_fans(s.mesh, s.splits, g, view, cam);
}

TEST(TerrainLod, FansAreConformingForRandomCameras) {
  for (auto [k, skip, eps] :
       {std::tuple{6, 0, kCoarse}, std::tuple{6, 2, 0.125 / 20}, std::tuple{7, 0, 0.125 / 20},
        std::tuple{7, 1, kCoarse}, std::tuple{7, 3, kCoarse}, std::tuple{8, 1, 0.125 / 10}}) {
    {
      SCOPED_TRACE(testing::Message() << "k=" << k << " skip=" << skip << " eps=" << eps);
      Field f = bumpy(k);
      Scene s;
      lod_errors_init(s.errors, f.grid, eps, 0);
      ground_tex_init(s.tex, k, skip, false);
      std::mt19937 rng(static_cast<uint32_t>(k * 10 + skip));
      std::uniform_real_distribution<float> pos(-0.2f * f.grid.world_size, 1.2f * f.grid.world_size);
      std::uniform_real_distribution<float> up(-20.0f, 60.0f);
      for (int i = 0; i < 30; ++i) {
        LodCamera cam{pos(rng), up(rng), pos(rng), 0, 0, 0};
        frame(s, f.grid, cam);
        // Some textures rendered, some not: the choice never changes the mesh.
        ground_tex_jobs(s.tex);
        expect_conforming(s.mesh, f.grid.verts);
        if (HasFatalFailure()) return;
      }
    }
  }
}

TEST(TerrainLod, FinerDetailNearTheCamera) {
  Field f = bumpy(7);
  Scene s;
  lod_errors_init(s.errors, f.grid, kEpsilon, 0);
  ground_tex_init(s.tex, 7, 1, false);
  LodCamera cam{30.0f, 20.0f, 30.0f, 0, 0, 0};
  frame(s, f.grid, cam);
  // Tiles at full resolution (leaf fans of 10 vertices span 2 vertices) near
  // the camera, none in the far corner.
  int near_leaf = 0, far_leaf = 0;
  for (const LodFan& fan : s.mesh.fans) {
    const int c = s.mesh.verts[2 * fan.first], r = s.mesh.verts[2 * fan.first + 1];
    const int span = std::abs(s.mesh.verts[2 * (fan.first + 2)] - c);
    if (span != 1) continue;
    if (c < 60 && r < 60) ++near_leaf;
    if (c > 400 && r > 400) ++far_leaf;
  }
  EXPECT_GT(near_leaf, 50);
  EXPECT_EQ(far_leaf, 0);
}

// Heights play no part in the splitting: a camera below the ground sees the
// same mesh as one high above.
TEST(TerrainLod, CameraBelowGroundSplitsTheSame) {
  Field f = bumpy(7);
  Scene high, low;
  lod_errors_init(high.errors, f.grid, kEpsilon, 0);
  low.errors = high.errors;
  ground_tex_init(high.tex, 7, 1, false);
  ground_tex_init(low.tex, 7, 1, false);
  frame(high, f.grid, {100.0f, 200.0f, 250.0f, 0, 0, 0});
  frame(low, f.grid, {100.0f, -500.0f, 250.0f, 0, 0, 0});
  EXPECT_EQ(high.splits.bits, low.splits.bits);
  EXPECT_EQ(high.mesh.verts, low.mesh.verts);
}

// A node on the field's border always has the midpoints of its border edges.
TEST(TerrainLod, BorderNodesIncludeTheirBorderMidpoints) {
  Field f = bumpy(6);
  Scene s;
  lod_errors_init(s.errors, f.grid, kEpsilon, 0);
  ground_tex_init(s.tex, 6, 6, false);  // no windows: only the root is forced
  const float far = 50 * f.grid.world_size;
  frame(s, f.grid, {far, 0, far, 0, 0, 0});
  ASSERT_EQ(s.mesh.fans.size(), 1u);
  const LodFan& fan = s.mesh.fans[0];
  EXPECT_EQ(fan.count, 10u);  // centre, 4 corners, 4 midpoints, closing vertex
  std::set<std::pair<int, int>> pts;
  for (uint32_t i = 0; i < fan.count; ++i)
    pts.insert({s.mesh.verts[2 * (fan.first + i)], s.mesh.verts[2 * (fan.first + i) + 1]});
  const int h = 64;
  for (auto p : {std::pair{h, 0}, std::pair{0, h}, std::pair{2 * h, h}, std::pair{h, 2 * h}})
    EXPECT_EQ(pts.count(p), 1u);
  EXPECT_EQ(s.mesh.vertex_count, 10);

  // In a finer mesh every fan touching the border has its border midpoints.
  ground_tex_init(s.tex, 6, 0, false);
  frame(s, f.grid, {10, 0, 10, 0, 0, 0});
  for (const LodFan& fn : s.mesh.fans) {
    const int cx = s.mesh.verts[2 * fn.first], cz = s.mesh.verts[2 * fn.first + 1];
    int hmax = 0;
    std::set<std::pair<int, int>> p2;
    for (uint32_t i = 1; i < fn.count; ++i) {
      const int x = s.mesh.verts[2 * (fn.first + i)], z = s.mesh.verts[2 * (fn.first + i) + 1];
      hmax = std::max({hmax, std::abs(x - cx), std::abs(z - cz)});
      p2.insert({x, z});
    }
    if (fn.count < 10) continue;  // partial fans are checked by the conformity test
    if (cz - hmax == 0) {
      EXPECT_EQ(p2.count({cx, 0}), 1u);
    }
    if (cx - hmax == 0) {
      EXPECT_EQ(p2.count({0, cz}), 1u);
    }
  }
}

TEST(TerrainLod, NodesBehindTheCameraAreCulled) {
  Field f = bumpy(7);
  Scene s;
  lod_errors_init(s.errors, f.grid, kEpsilon, 0);
  ground_tex_init(s.tex, 7, 1, false);
  const float mid = f.grid.world_size / 2;
  auto fan_set = [](const LodMesh& m) {
    std::multiset<std::vector<int32_t>> out;
    for (const LodFan& fan : m.fans)
      out.insert(std::vector<int32_t>(m.verts.begin() + 2 * fan.first,
                                      m.verts.begin() + 2 * (fan.first + fan.count)));
    return out;
  };
  // Looking along +x from the middle, then nowhere (nothing culled).
  frame(s, f.grid, {mid, 30, mid, 1, 0, 0});
  const auto ahead = fan_set(s.mesh);
  frame(s, f.grid, {mid, 30, mid, 0, 0, 0});
  const auto all = fan_set(s.mesh);
  EXPECT_LT(ahead.size(), all.size());
  EXPECT_GT(ahead.size(), all.size() / 4);
  // What is left out lies wholly behind the camera; what is kept is unchanged.
  std::multiset<std::vector<int32_t>> dropped;
  std::set_difference(all.begin(), all.end(), ahead.begin(), ahead.end(),
                      std::inserter(dropped, dropped.end()));
  EXPECT_EQ(dropped.size() + ahead.size(), all.size());
  for (const auto& fan : dropped)
    for (size_t i = 0; i < fan.size(); i += 2) EXPECT_LE(static_cast<float>(fan[i]) * f.grid.spacing, mid);
}

// Fans take the finest rendered window texture that holds them, else their block.
TEST(TerrainLod, FansTakeTheFinestRenderedTexture) {
  LodTexturing t;
  t.lowest = 1;
  t.highest = 5;
  for (int l = 0; l < 6; ++l) t.ox[l] = t.oz[l] = 0;
  const int k = 9;
  // A level-9 node (one tile) at tile (3, 2): level 1 cell (1, 1) when rendered.
  EXPECT_EQ(lod_node_texture(t, k, 9, 3, 2), (GroundTexRef{-1, 0, 0}));
  t.rendered[2] = 1u << 0;  // level 2 cell (0, 0)
  EXPECT_EQ(lod_node_texture(t, k, 9, 3, 2), (GroundTexRef{2, 0, 0}));
  t.rendered[1] = 1u << (1 + 4 * 1);
  EXPECT_EQ(lod_node_texture(t, k, 9, 3, 2), (GroundTexRef{1, 1, 1}));
  // A node bigger than a level-1 cell cannot use level 1.
  EXPECT_EQ(lod_node_texture(t, k, 7, 0, 0), (GroundTexRef{2, 0, 0}));
  // Outside every window: its block.
  EXPECT_EQ(lod_node_texture(t, k, 9, 200, 130), (GroundTexRef{-1, 3, 2}));
}

// A window texture fades out over the outer half cell of its window onto the
// coarser texture under it; its sides on the field's edge keep it whole.
TEST(TerrainLod, WindowTexturesFadeOverTheirOuterCell) {
  LodTexturing t;
  t.lowest = 1;
  t.highest = 3;
  const int k = 9;         // 512 tiles, 1025 vertices per side
  t.ox[1] = t.oz[1] = 10;  // level-1 cells of 4 vertices: vertices 40..56
  t.ox[2] = t.oz[2] = 4;   // level-2 cells of 8 vertices: vertices 32..64
  t.ox[3] = t.oz[3] = 0;   // on the field's low edges
  struct Case {
    int level, col, row;
    float weight;
  } cases[] = {
      {1, 48, 48, 1},
      {1, 42, 48, 1},
      {1, 41, 48, 0.5f},
      {1, 40, 48, 0},
      {1, 56, 48, 0},
      {1, 48, 55, 0.5f},
      {1, 48, 56, 0},
      {1, 41, 41, 0.5f},
      {2, 34, 48, 0.5f},
      {2, 36, 48, 1},
      // The level-3 window starts at the field's corner: only its far sides fade.
      {3, 0, 0, 1},
      {3, 16, 0, 1},
      {3, 60, 0, 0.5f},
      {3, 64, 2, 0},
  };
  for (const Case& c : cases)
    EXPECT_FLOAT_EQ(lod_window_weight(t, k, c.level, c.col, c.row), c.weight)
        << "level " << c.level << " vertex " << c.col << ", " << c.row;

  // Under a level-1 cell: the next rendered coarser level holding it, else its block.
  const GroundTexRef fine{1, 10, 13};  // tiles 20..21, 26..27
  EXPECT_EQ(lod_coarser_texture(t, fine), (GroundTexRef{-1, 0, 0}));
  t.rendered[3] = 1u << (2 + 4 * 3);  // level-3 cell (2, 3)
  EXPECT_EQ(lod_coarser_texture(t, fine), (GroundTexRef{3, 2, 3}));
  t.rendered[2] = 1u << (5 % 4 + 4 * (6 % 4));  // level-2 cell (5, 6)
  EXPECT_EQ(lod_coarser_texture(t, fine), (GroundTexRef{2, 5, 6}));
  // A level-2 cell outside the level-2 window skips to level 3.
  t.rendered[3] |= 1u << (1 + 4 * 1);
  EXPECT_EQ(lod_coarser_texture(t, GroundTexRef{2, 2, 2}), (GroundTexRef{3, 1, 1}));
}

// With the level skip at 6 or more the windows are all unused: every fan is
// drawn with a block texture.
TEST(TerrainLod, LevelSkipSixOrMoreUsesOnlyBlocks) {
  Field f = bumpy(7);
  Scene s;
  lod_errors_init(s.errors, f.grid, kEpsilon, 0);
  ground_tex_init(s.tex, 7, 6, false);
  frame(s, f.grid, {50, 10, 50, 0, 0, 0});
  const std::vector<GroundTexRef> jobs = ground_tex_jobs(s.tex);
  ASSERT_EQ(jobs.size(), 4u);  // the 2 x 2 blocks, once
  for (const GroundTexRef& r : jobs) EXPECT_EQ(r.level, -1);
  for (const LodFan& fan : s.mesh.fans) EXPECT_EQ(fan.tex.level, -1);
  EXPECT_TRUE(ground_tex_jobs(s.tex).empty());
}

}  // namespace
}  // namespace rv
