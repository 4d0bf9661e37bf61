#include "render/core/terrain_lod.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace rv {
namespace {

// Folds the deviations of samples [from, to) of node (d, a, b) (row-major over
// its (n+1)^2 vertices) into dev. Each sample's value depends on its position
// only, so a walk cut anywhere gives the same maximum.
float node_samples(const LodGrid& g, int d, int a, int b, int64_t from, int64_t to, float dev) {
  const int k = g.size_log2;
  const int n = 1 << (k + 1 - d);
  const int x0 = a * n, z0 = b * n;
  const float h00 = g.height(x0, z0), h10 = g.height(x0 + n, z0);
  const float h01 = g.height(x0, z0 + n), h11 = g.height(x0 + n, z0 + n);
  const float inv = 1.0f / static_cast<float>(n);  // exact: n is a power of two
  const bool main_diagonal = ((a + b) & 1) == 0;
  const int side = n + 1;
  int64_t s = from;
  while (s < to) {
    const int j = static_cast<int>(s / side);
    int i = static_cast<int>(s % side);
    const int row_end = static_cast<int>(std::min<int64_t>(side, i + (to - s)));
    const float* row = g.heights + static_cast<int64_t>(z0 + j) * g.verts + x0;
    const float fj = static_cast<float>(j) * inv;
    for (; i < row_end; ++i) {
      const float fi = static_cast<float>(i) * inv;
      float p;
      if (main_diagonal) {
        // Diagonal from (x0, z0) to (x0 + n, z0 + n).
        if (j <= i)
          p = h00 + fi * (h10 - h00) + fj * (h11 - h10);
        else
          p = h00 + fj * (h01 - h00) + fi * (h11 - h01);
      } else {
        // Diagonal from (x0 + n, z0) to (x0, z0 + n).
        if (i + j <= n)
          p = h00 + fi * (h10 - h00) + fj * (h01 - h00);
        else
          p = h11 + static_cast<float>(n - i) * inv * (h01 - h11) +
              static_cast<float>(n - j) * inv * (h10 - h11);
      }
      const float dv = std::fabs(row[i] - p);
      if (dv > dev) dev = dv;
      ++s;
    }
  }
  return dev;
}

// The error of node (d, a, b) from its deviation and, below the finest level,
// the level d + 1 errors already in buf: a node is always split when one of its
// children or a finer node along its edges is.
float node_error(const LodGrid& g, double epsilon, const std::vector<float>& buf, int d, int a, int b,
                 float deviation) {
  double err = lod_error_from_deviation(g, epsilon, d, deviation);
  const int k = g.size_log2;
  if (d < k) {
    const int side = 1 << (d + 1);
    const int ca = 2 * a, cb = 2 * b;
    auto at = [&](int x, int z) -> double {
      if (x < 0 || z < 0 || x >= side || z >= side) return 0;
      return buf[static_cast<size_t>(lod_node_index(d + 1, x, z))];
    };
    static const int kAround[8][2] = {{0, -1}, {1, -1}, {2, 0}, {2, 1}, {1, 2}, {0, 2}, {-1, 1}, {-1, 0}};
    double most = 0;
    for (const auto& o : kAround) most = std::max(most, at(ca + o[0], cb + o[1]));
    const double margin = g.world_size * std::ldexp(1.0, -(d + 1)) * 3.1622777 * 0.50048828125;
    const double raised = (std::sqrt(most) + margin) * (std::sqrt(most) + margin);
    err = std::max(err, raised);
    for (int j = 0; j < 2; ++j)
      for (int i = 0; i < 2; ++i) err = std::max(err, at(ca + i, cb + j));
  }
  return static_cast<float>(err);
}

}  // namespace

float lod_node_deviation(const LodGrid& g, int d, int a, int b) {
  const int64_t side = (int64_t{1} << (g.size_log2 + 1 - d)) + 1;
  return node_samples(g, d, a, b, 0, side * side, 0.0f);
}

double lod_error_from_deviation(const LodGrid& g, double epsilon, int d, float deviation) {
  const double half_diagonal = g.world_size * 0.7071067811865476 * std::ldexp(1.0, -d);
  const double r = deviation / epsilon + half_diagonal;
  return r * r;
}

void lod_errors_restart(LodErrors& e) {
  e.walking = false;
  e.sample = -1;
  e.deviation = 0;
}

void lod_errors_init(LodErrors& e, const LodGrid& grid, double epsilon, uint64_t counter) {
  e.k = grid.size_log2;
  // A zero or negative factor would make every error infinite or negative.
  e.epsilon = epsilon > 0 && std::isfinite(epsilon) ? epsilon : 1.0;
  const size_t n = static_cast<size_t>(lod_node_count(e.k));
  e.front.assign(n, 0.0f);
  e.back.assign(n, 0.0f);
  lod_errors_restart(e);
  e.front_counter = counter + 1;  // anything but counter: the walk below must run
  lod_compute_errors(e, grid, counter, 0);
}

bool lod_compute_errors(LodErrors& e, const LodGrid& grid, uint64_t counter, int64_t budget) {
  const int k = e.k;
  if (k < 0 || grid.size_log2 != k) return false;
  if (!e.walking) {
    if (e.front_counter == counter) return true;
    e.walking = true;
    e.walk_counter = counter;
    e.d = k;
    e.a = e.b = 0;
    e.sample = -1;
    e.deviation = 0;
  }
  int64_t left = budget > 0 ? budget : std::numeric_limits<int64_t>::max();
  for (;;) {
    const int64_t side = (int64_t{1} << (k + 1 - e.d)) + 1;
    const int64_t total = side * side;
    if (e.sample < 0) {
      if (left <= 0) return false;
      left -= kLodNodeCost;
      e.sample = 0;
      e.deviation = 0;
    }
    if (e.sample < total) {
      if (left <= 0) return false;
      const int64_t take = std::min(total - e.sample, left);
      e.deviation = node_samples(grid, e.d, e.a, e.b, e.sample, e.sample + take, e.deviation);
      e.sample += take;
      left -= take;
      if (e.sample < total) return false;
    }
    e.back[static_cast<size_t>(lod_node_index(e.d, e.a, e.b))] =
        node_error(grid, e.epsilon, e.back, e.d, e.a, e.b, e.deviation);
    e.sample = -1;
    const int per_side = 1 << e.d;
    if (++e.a == per_side) {
      e.a = 0;
      if (++e.b == per_side) {
        e.b = 0;
        if (--e.d < 0) {
          e.front.swap(e.back);
          e.front_counter = e.walk_counter;
          e.walking = false;
          return e.front_counter == counter;
        }
      }
    }
  }
}

// ---- windows

int ground_window_top_level(int k) {
  return std::min(kGroundWindowLevels - 1, k - 2);
}

int ground_window_origin(int cx, int l, int k) {
  const int o = ((cx - (1 << l)) >> (l + 1)) - 1;
  const int hi = (1 << (k - l)) - 4;
  return std::clamp(o, 0, std::max(hi, 0));
}

GroundTexRef lod_node_texture(const LodTexturing& tex, int k, int d, int a, int b) {
  const int tiles = 1 << (k - d);
  const int tx = a * tiles, tz = b * tiles;
  for (int l = std::max(tex.lowest, k - d); l <= tex.highest; ++l) {
    const int cx = tx >> l, cz = tz >> l;
    if (cx < tex.ox[l] || cx >= tex.ox[l] + 4 || cz < tex.oz[l] || cz >= tex.oz[l] + 4) continue;
    if ((tex.rendered[l] >> ((cx & 3) + 4 * (cz & 3))) & 1) return {l, cx, cz};
  }
  return {-1, tx / kGroundBlockTiles, tz / kGroundBlockTiles};
}

GroundTexRef lod_coarser_texture(const LodTexturing& tex, const GroundTexRef& r) {
  const int tx = r.x << r.level, tz = r.z << r.level;
  for (int l = r.level + 1; l <= tex.highest; ++l) {
    const int cx = tx >> l, cz = tz >> l;
    if (cx < tex.ox[l] || cx >= tex.ox[l] + 4 || cz < tex.oz[l] || cz >= tex.oz[l] + 4) continue;
    if ((tex.rendered[l] >> ((cx & 3) + 4 * (cz & 3))) & 1) return {l, cx, cz};
  }
  return {-1, tx / kGroundBlockTiles, tz / kGroundBlockTiles};
}

float lod_window_weight(const LodTexturing& tex, int k, int level, int col, int row) {
  // In vertices: a tile is two vertex steps.
  const int cell = 2 << level, field = 2 << k;
  float d = static_cast<float>(cell) / 2;
  const auto side = [&](int v, int o) {
    const int lo = o * cell, hi = lo + 4 * cell;
    if (lo > 0) d = std::min(d, static_cast<float>(v - lo));
    if (hi < field) d = std::min(d, static_cast<float>(hi - v));
  };
  side(col, tex.ox[level]);
  side(row, tex.oz[level]);
  return std::clamp(2 * d / static_cast<float>(cell), 0.0f, 1.0f);
}

// ---- marking

namespace {

void set_with_ancestors(LodSplits& s, int d, int a, int b) {
  for (; d >= 0; --d, a >>= 1, b >>= 1) {
    const int64_t i = lod_node_index(d, a, b);
    if (s.test(i)) return;
    s.set(i);
  }
}

struct Marker {
  LodSplits& s;
  const LodErrors& e;
  const LodGrid& g;
  float cam_x, cam_z;

  void mark(int d, int a, int b) {
    const int64_t i = lod_node_index(d, a, b);
    const float half = g.spacing * static_cast<float>(1 << (g.size_log2 - d));  // half a node, in feet
    const float dx = static_cast<float>(2 * a + 1) * half - cam_x;
    const float dz = static_cast<float>(2 * b + 1) * half - cam_z;
    if (!(e.front[static_cast<size_t>(i)] > dx * dx + dz * dz)) return;
    s.set(i);
    if (d == g.size_log2) return;
    for (int j = 0; j < 2; ++j)
      for (int k = 0; k < 2; ++k) mark(d + 1, 2 * a + k, 2 * b + j);
  }
};

}  // namespace

void lod_mark_splits(LodSplits& s, const LodErrors& e, const LodGrid& grid, const LodTexturing& tex,
                     float cam_x, float cam_z) {
  const int k = grid.size_log2;
  const int64_t count = lod_node_count(k);
  s.bits.assign(static_cast<size_t>((count + 63) / 64), 0);
  if (k < 0 || e.front.size() != static_cast<size_t>(count)) return;

  // Nodes of whole blocks and larger: every drawn node then lies in one block.
  const int64_t whole = k >= 6 ? lod_level_offset(k - 5) : 0;
  for (int64_t i = 0; i < whole; ++i) s.set(i);

  // The windows' cells, finest first, each grown by a node where its edge meets
  // the edge of the finer window inside it.
  for (int l = tex.lowest; l <= tex.highest; ++l) {
    const int i = k - l;
    if (i < 0) continue;
    const int side = 1 << i;
    int x0 = tex.ox[l], x1 = tex.ox[l] + 4, z0 = tex.oz[l], z1 = tex.oz[l] + 4;
    if (l > tex.lowest) {
      const int fx = tex.ox[l - 1], fz = tex.oz[l - 1];
      if (2 * x0 == fx) --x0;
      if (2 * x1 == fx + 4) ++x1;
      if (2 * z0 == fz) --z0;
      if (2 * z1 == fz + 4) ++z1;
    }
    x0 = std::max(x0, 0), z0 = std::max(z0, 0);
    x1 = std::min(x1, side), z1 = std::min(z1, side);
    for (int b = z0; b < z1; ++b)
      for (int a = x0; a < x1; ++a) set_with_ancestors(s, i, a, b);
  }

  Marker m{s, e, grid, cam_x, cam_z};
  m.mark(0, 0, 0);
}

// ---- fans

namespace {

// The perimeter of a node in half-node steps from its centre, in drawing order;
// even entries are edge midpoints, odd ones corners.
const int kRing[8][2] = {{0, -1}, {-1, -1}, {-1, 0}, {-1, 1}, {0, 1}, {1, 1}, {1, 0}, {1, -1}};
// The child quadrant (i + 2 j) each perimeter segment ring[s] .. ring[s + 1] bounds.
const int kSegmentChild[8] = {0, 0, 2, 2, 3, 3, 1, 1};
// The same-level neighbour across the edge of each midpoint (ring 0, 2, 4, 6).
const int kEdgeNeighbour[4][2] = {{0, -1}, {-1, 0}, {0, 1}, {1, 0}};
// The two children along the edge of each midpoint.
const int kEdgeChildren[4][2] = {{0, 1}, {0, 2}, {2, 3}, {1, 3}};

struct Emitter {
  LodMesh& out;
  const LodSplits& s;
  const LodGrid& g;
  const LodTexturing& tex;
  const LodCamera& cam;
  int k;
  float cam_col, cam_row;  // the camera in vertex units

  bool split(int d, int a, int b) const {
    const int side = 1 << d;
    if (a < 0 || b < 0 || a >= side || b >= side) return false;
    return s.test(lod_node_index(d, a, b));
  }
  bool outside(int d, int a, int b) const {
    const int side = 1 << d;
    return a < 0 || b < 0 || a >= side || b >= side;
  }

  bool culled(int d, int a, int b) const {
    if (cam.fx == 0 && cam.fy == 0 && cam.fz == 0) return false;
    const int n = 1 << (k + 1 - d);
    const float x0 = static_cast<float>(a * n) * g.spacing, x1 = static_cast<float>((a + 1) * n) * g.spacing;
    const float z0 = static_cast<float>(b * n) * g.spacing, z1 = static_cast<float>((b + 1) * n) * g.spacing;
    const float cx = cam.fx >= 0 ? x1 : x0;
    const float cy = cam.fy >= 0 ? g.max_height : g.min_height;
    const float cz = cam.fz >= 0 ? z1 : z0;
    return (cx - cam.x) * cam.fx + (cy - cam.y) * cam.fy + (cz - cam.z) * cam.fz < 0;
  }

  void fan(int cx, int cz, int h, const int* ring, int from, int count, bool close, const GroundTexRef& t) {
    LodFan f;
    f.first = static_cast<uint32_t>(out.verts.size() / 2);
    f.tex = t;
    auto put = [&](int col, int row) {
      out.verts.push_back(col);
      out.verts.push_back(row);
    };
    put(cx, cz);
    for (int i = 0; i < count; ++i) {
      const int r = ring[from + i];
      put(cx + kRing[r][0] * h, cz + kRing[r][1] * h);
    }
    if (close) {
      const int r = ring[from];
      put(cx + kRing[r][0] * h, cz + kRing[r][1] * h);
    }
    f.count = static_cast<uint32_t>(out.verts.size() / 2) - f.first;
    out.vertex_count += f.count;
    out.fans.push_back(f);
  }

  void draw(int d, int a, int b) {
    if (culled(d, a, b)) return;
    const int n = 1 << (k + 1 - d), h = n / 2;
    const int cx = a * n + h, cz = b * n + h;

    bool child[4] = {false, false, false, false};
    bool any = false;
    if (d < k)
      for (int q = 0; q < 4; ++q) any |= child[q] = split(d + 1, 2 * a + (q & 1), 2 * b + (q >> 1));

    // The perimeter: corners always; a midpoint where the neighbour across is
    // split or outside the field (or a child along that edge is split).
    int ring[8], m = 0;
    for (int r = 0; r < 8; ++r) {
      if (r & 1) {
        ring[m++] = r;
        continue;
      }
      const int e = r / 2;
      const int na = a + kEdgeNeighbour[e][0], nb = b + kEdgeNeighbour[e][1];
      if (outside(d, na, nb) || split(d, na, nb) || child[kEdgeChildren[e][0]] || child[kEdgeChildren[e][1]])
        ring[m++] = r;
    }
    const GroundTexRef t = lod_node_texture(tex, k, d, a, b);
    if (!any) {
      fan(cx, cz, h, ring, 0, m, true, t);
      return;
    }

    // Split children nearest the camera first.
    const int qx = cam_col >= static_cast<float>(cx) ? 1 : 0, qz = cam_row >= static_cast<float>(cz) ? 1 : 0;
    const int order[4][2] = {{qx, qz}, {1 - qx, qz}, {qx, 1 - qz}, {1 - qx, 1 - qz}};
    for (const auto& o : order)
      if (child[o[0] + 2 * o[1]]) draw(d + 1, 2 * a + o[0], 2 * b + o[1]);

    // The quadrants of the children left whole, as runs of triangles around
    // the centre that touch no split child.
    bool ok[8];
    for (int j = 0; j < m; ++j) {
      const int from = ring[j], to = ring[(j + 1) % m];
      ok[j] = true;
      for (int sgm = from; sgm != to; sgm = (sgm + 1) & 7) ok[j] = ok[j] && !child[kSegmentChild[sgm]];
    }
    int start = 0;
    while (start < m && ok[start]) ++start;
    if (start == m) return;  // cannot happen: some child is split
    int ring2[16];
    for (int j = 0; j < 2 * m; ++j) ring2[j] = ring[j % m];
    for (int j = start + 1; j <= start + m;) {
      if (!ok[j % m]) {
        ++j;
        continue;
      }
      int e = j;
      while (e < start + m && ok[e % m]) ++e;
      // Triangles j .. e - 1: the centre and the points j .. e.
      fan(cx, cz, h, ring2, j, e - j + 1, false, t);
      j = e;
    }
  }
};

}  // namespace

void lod_emit_fans(LodMesh& out, const LodSplits& s, const LodGrid& grid, const LodTexturing& tex,
                   const LodCamera& cam) {
  out.clear();
  const int k = grid.size_log2;
  if (k < 0 || s.bits.empty() || !s.test(0)) return;
  Emitter em{out, s, grid, tex, cam, k, cam.x / grid.spacing, cam.z / grid.spacing};
  em.draw(0, 0, 0);
}

}  // namespace rv
