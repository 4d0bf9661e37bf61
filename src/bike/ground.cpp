#include "bike/ground.h"

#include <algorithm>
#include <cmath>

#include "track/terrain_grid.h"

namespace rv {

namespace {

// Cell indices beyond this are never meaningful and would overflow int maths.
constexpr double kMaxCellIndex = 1 << 30;

// A walk over more cells than this comes only from absurd data (a sphere
// thousands of cells wide, a field of near-zero spacing): it is cut to the
// field itself, which keeps its cost bounded.
constexpr int64_t kMaxWalkCells = int64_t{1} << 22;

// Room left by the cheap rejections, far beyond any rounding of the exact
// tests, so that they never change a result.
constexpr double kPruneMargin = 1.0 / 65536;

// Vertex (col, row) where it lies, with the height of the nearest field
// vertex: beyond the field the ground continues the edge heights, exactly as
// the height query does, so nothing falls off the world.
Vec3d vertex(const GroundGrid& g, int col, int row) {
  const int c = std::clamp(col, 0, g.verts - 1);
  const int r = std::clamp(row, 0, g.verts - 1);
  double h = g.heights[int64_t(r) * g.verts + c];
  return {col * g.spacing, h, row * g.spacing};
}

// Keeps the deeper of the current best and a candidate; ties keep the first.
void keep_deepest(bool ok, const GroundHit& cand, GroundHit* best) {
  if (ok && cand.depth > 0 && cand.depth > best->depth) *best = cand;
}

}  // namespace

bool ground_cell_range(const GroundGrid& g, double x, double z, double extent, CellRange* out) {
  *out = CellRange{};
  if (!g.heights || g.verts < 2 || !(g.spacing > 0) || !std::isfinite(g.spacing)) return false;
  double fx0 = std::floor((x - extent) / g.spacing), fx1 = std::ceil((x + extent) / g.spacing) - 1;
  double fz0 = std::floor((z - extent) / g.spacing), fz1 = std::ceil((z + extent) / g.spacing) - 1;
  for (double v : {fx0, fx1, fz0, fz1}) {
    if (!(std::fabs(v) < kMaxCellIndex)) return false;  // also catches NaN
  }
  out->ix0 = int(fx0);
  out->ix1 = int(fx1);
  out->iz0 = int(fz0);
  out->iz1 = int(fz1);
  return true;
}

void ground_cell_triangles(const GroundGrid& g, int ix, int iz, Triangle out[2]) {
  if (ix >= 0 && iz >= 0 && ix <= g.verts - 2 && iz <= g.verts - 2) {
    // The height field's own triangulation, so contacts and height queries
    // agree on every diagonal. Every vertex of the cell lies on the field.
    auto at = [&g](int col, int row) -> Vec3d {
      return {col * g.spacing, g.heights[int64_t(row) * g.verts + col], row * g.spacing};
    };
    for (int half = 0; half < 2; ++half) {
      const GridTriangleVerts v = grid_cell_triangle_verts(ix, iz, half);
      Vec3d p0 = at(v.c0, v.r0), p1 = at(v.c1, v.r1), p2 = at(v.c2, v.r2);
      // Half 1 comes as (c + 1, r), (c, r + 1 - p), (c + 1, r + 1); the contact
      // rules walk edges from (c + 1, r + 1), so rotate (same winding).
      out[half] = half == 0 ? Triangle{{p0, p1, p2}} : Triangle{{p2, p0, p1}};
    }
    return;
  }
  // Off the grid: the edge heights carried outwards. Each such cell is planar
  // (its heights vary along one axis at most), so the split does not matter.
  int p = ((ix ^ iz) & 1) == 0 ? 1 : 0;
  out[0] = {{vertex(g, ix, iz), vertex(g, ix, iz + 1), vertex(g, ix + 1, iz + p)}};
  out[1] = {{vertex(g, ix + 1, iz + 1), vertex(g, ix + 1, iz), vertex(g, ix, iz + 1 - p)}};
}

namespace {

// Cells beyond the field carry its edge surface outwards, so they are walked
// like the others.
// The highest vertex of cells ix0..ix1 x iz0..iz1 (beyond the field, of the
// edge vertices they carry).
double highest_vertex(const GroundGrid& g, int ix0, int ix1, int iz0, int iz1) {
  const int last = g.verts - 1;
  const int c0 = std::clamp(ix0, 0, last), c1 = std::clamp(ix1 + 1, 0, last);
  const int r0 = std::clamp(iz0, 0, last), r1 = std::clamp(iz1 + 1, 0, last);
  float top = -INFINITY;
  for (int r = r0; r <= r1; ++r) {
    const float* row = g.heights + int64_t(r) * g.verts;
    for (int c = c0; c <= c1; ++c) top = std::max(top, row[c]);
  }
  return top;
}

// The ring's lowest point (on level ground): straight down in its plane.
Vec3d ring_low_point(const Torus& torus) {
  const Vec3d down = Vec3d{0, -1, 0} - torus.axle * -torus.axle.y;
  const double len = length(down);
  return len > 1e-9 ? torus.centre + down * (torus.ring_radius / len) : torus.centre;
}

// The tyre's lowest point: the ring's, tilted by the axle, less the tube.
double tyre_lowest_y(const Torus& torus) {
  return torus.centre.y - torus.ring_radius * std::sqrt(std::max(0.0, 1 - torus.axle.y * torus.axle.y)) -
         torus.tube_radius;
}

// The tyre against the two triangles of the cell under its ring's lowest
// point (on level ground); the deepest of them, less a millionth of a foot,
// is the floor for skipping edges elsewhere. The half under that point is
// tested in full first, and its floor already skips the other half's edges.
struct LowCell {
  bool tested = false, known = false;
  int ix = 0, iz = 0;
  bool ok[2] = {};
  GroundHit hit[2];
  double floor = 0;

  void test(const GroundGrid& g, const Torus& torus, double extent) {
    tested = true;
    CellRange cr;
    if (!ground_cell_range(g, torus.centre.x, torus.centre.z, extent, &cr)) return;
    // Only a cell the walk visits: it visits the whole range unless the range is absurd.
    if ((int64_t(cr.ix1) - cr.ix0 + 1) * (int64_t(cr.iz1) - cr.iz0 + 1) > kMaxWalkCells) return;
    const Vec3d low = ring_low_point(torus);
    ix = int(std::clamp(std::floor(low.x / g.spacing), double(cr.ix0), double(cr.ix1)));
    iz = int(std::clamp(std::floor(low.z / g.spacing), double(cr.iz0), double(cr.iz1)));
    Triangle tri[2];
    ground_cell_triangles(g, ix, iz, tri);
    const int first = inside_vertical(tri[1], low) ? 1 : 0;
    double deepest = 0;
    for (int half : {first, 1 - first}) {
      ok[half] = !torus_misses_triangle(torus, tri[half]) &&
                 torus_triangle(torus, tri[half], &hit[half], std::max(0.0, deepest - 1e-6));
      if (ok[half]) deepest = std::max(deepest, hit[half].depth);
    }
    floor = std::max(0.0, deepest - 1e-6);
    known = true;
  }
};

// `lowest` is the lowest point of what is tested: when it lies above every
// vertex of its cells no triangle can reach it, and the walk stops at once.
template <typename Test>
bool walk_deepest(const GroundGrid& g, double x, double z, double extent, double lowest, Test test,
                  GroundHit* hit) {
  *hit = GroundHit{};
  CellRange cr;
  if (!ground_cell_range(g, x, z, extent, &cr)) return false;
  int ix0 = cr.ix0, ix1 = cr.ix1, iz0 = cr.iz0, iz1 = cr.iz1;
  if ((int64_t(ix1) - ix0 + 1) * (int64_t(iz1) - iz0 + 1) > kMaxWalkCells) {
    const int last = g.verts - 2;
    ix0 = std::max(ix0, 0), ix1 = std::min(ix1, last);
    iz0 = std::max(iz0, 0), iz1 = std::min(iz1, last);
  }
  if (lowest > highest_vertex(g, ix0, ix1, iz0, iz1) + kPruneMargin) return false;
  // Made once: every cell overwrites the triangles, and a candidate is read
  // only when its test wrote it.
  Triangle tri[2];
  GroundHit cand;
  for (int iz = iz0; iz <= iz1; ++iz) {
    for (int ix = ix0; ix <= ix1; ++ix) {
      ground_cell_triangles(g, ix, iz, tri);
      for (int half = 0; half < 2; ++half) keep_deepest(test(tri[half], ix, iz, half, &cand), cand, hit);
    }
  }
  if (!(hit->depth > 0)) {
    *hit = GroundHit{};
    return false;
  }
  hit->normal = fix_down_normal(hit->normal);
  return true;
}

}  // namespace

bool wheel_ground_test(const GroundGrid& g, const Torus& torus, GroundHit* hit) {
  if (!is_finite(torus.centre) || !is_finite(torus.axle)) {
    *hit = GroundHit{};
    return false;
  }
  double extent = torus.ring_radius + torus.tube_radius;
  const double lowest = tyre_lowest_y(torus);
  // The edge rule skips edges that cannot beat the deepest contact so far.
  // The cell under the ring's lowest point nearly always holds the deepest
  // contact, so it is tested first, before the walk reaches it, and the walk
  // skips every edge that cannot come near its depth. The answer stays the
  // same: the first triangle with the greatest depth, whose edges are never
  // skipped (the floor stays a millionth of a foot under a depth that some
  // triangle of the walk reaches).
  LowCell low;
  return walk_deepest(
      g, torus.centre.x, torus.centre.z, extent, lowest,
      [&](const Triangle& t, int ix, int iz, int half, GroundHit* h) {
        if (!low.tested) low.test(g, torus, extent);
        if (low.known && ix == low.ix && iz == low.iz) {
          *h = low.hit[half];
          return low.ok[half];
        }
        return !torus_misses_triangle(torus, t) &&
               torus_triangle(torus, t, h, std::max({hit->depth, low.floor, 0.0}));
      },
      hit);
}

bool sphere_ground_test(const GroundGrid& g, Vec3d centre, double radius, GroundHit* hit) {
  if (!is_finite(centre)) {
    *hit = GroundHit{};
    return false;
  }
  return walk_deepest(
      g, centre.x, centre.z, radius, centre.y - radius,
      [&](const Triangle& t, int, int, int, GroundHit* h) { return sphere_triangle(centre, radius, t, h); },
      hit);
}

bool box_above_ground(const GroundGrid& g, Vec3d lo, Vec3d hi) {
  if (!g.heights || g.verts < 2 || !(g.spacing > 0) || !std::isfinite(g.spacing)) return false;
  const double fx0 = std::floor(lo.x / g.spacing), fx1 = std::ceil(hi.x / g.spacing) - 1;
  const double fz0 = std::floor(lo.z / g.spacing), fz1 = std::ceil(hi.z / g.spacing) - 1;
  for (double v : {fx0, fx1, fz0, fz1})
    if (!(std::fabs(v) < kMaxCellIndex)) return false;  // also catches NaN
  if ((fx1 - fx0 + 1) * (fz1 - fz0 + 1) > double(kMaxWalkCells)) return false;
  return lo.y > highest_vertex(g, int(fx0), int(fx1), int(fz0), int(fz1)) + kPruneMargin;
}

int middle_out_index(int count, int i) {
  int m = (count - 1) / 2;
  // 0 -> m, 1 -> m + 1, 2 -> m - 1, 3 -> m + 2, ...
  int k = (i + 1) / 2;
  return (i & 1) ? m + k : m - k;
}

bool wheel_ground_probe(const GroundGrid& g, const Torus& torus, GroundHit* hit) {
  *hit = GroundHit{};
  if (!is_finite(torus.centre) || !is_finite(torus.axle)) return false;
  CellRange cr;
  double extent = torus.ring_radius + torus.tube_radius;
  if (!ground_cell_range(g, torus.centre.x, torus.centre.z, extent, &cr)) return false;
  // Cells beyond the field carry its edge surface, as in the full test.
  int64_t rows = int64_t(cr.iz1) - cr.iz0 + 1, cols = int64_t(cr.ix1) - cr.ix0 + 1;
  if (rows <= 0 || cols <= 0 || rows * cols > kMaxWalkCells) return false;
  // A tyre above every vertex under it touches nothing.
  if (tyre_lowest_y(torus) > highest_vertex(g, cr.ix0, cr.ix1, cr.iz0, cr.iz1) + kPruneMargin) return false;
  auto touches = [&](const Triangle& t) {
    GroundHit cand;
    if (torus_misses_triangle(torus, t) || !torus_triangle(torus, t, &cand, 0.0) || !(cand.depth > 0))
      return false;
    *hit = cand;
    hit->normal = fix_down_normal(hit->normal);
    return true;
  };
  // The cell under the ring's lowest point first, the half under that point
  // before the other: a tyre on the ground nearly always touches there, and
  // its face answers before any edge is worked out.
  const Vec3d low = ring_low_point(torus);
  const int low_ix = int(std::clamp(std::floor(low.x / g.spacing), double(cr.ix0), double(cr.ix1)));
  const int low_iz = int(std::clamp(std::floor(low.z / g.spacing), double(cr.iz0), double(cr.iz1)));
  Triangle tri[2];
  ground_cell_triangles(g, low_ix, low_iz, tri);
  const int first = inside_vertical(tri[1], low) ? 1 : 0;
  if (touches(tri[first]) || touches(tri[1 - first])) return true;
  for (int64_t i = 0; i < rows; ++i) {
    int iz = cr.iz0 + middle_out_index(int(rows), int(i));
    for (int64_t j = 0; j < cols; ++j) {
      int ix = cr.ix0 + middle_out_index(int(cols), int(j));
      if (ix == low_ix && iz == low_iz) continue;
      ground_cell_triangles(g, ix, iz, tri);
      if (touches(tri[0]) || touches(tri[1])) return true;
    }
  }
  return false;
}

}  // namespace rv
