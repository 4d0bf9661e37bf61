#include "render/core/ground_textures.h"

#include <algorithm>
#include <cmath>

namespace rv {
namespace {

// Whether rect touches the vertices of a tile square (its edges included: a
// change there alters the shading the texture interpolates).
bool touches(const VertexRect& r, int tx, int tz, int tiles) {
  const int c0 = 2 * tx, c1 = 2 * (tx + tiles), r0 = 2 * tz, r1 = 2 * (tz + tiles);
  return r.col0 <= c1 && c0 <= r.col1 && r.row0 <= r1 && r0 <= r.row1;
}

void stamp_if_clear(int64_t& stamp, int64_t now) {
  if (stamp == 0) stamp = now;
}

}  // namespace

void ground_tex_init(GroundTexState& s, int k, int skip, bool shading_textures) {
  s = GroundTexState{};
  s.k = k;
  s.verts = (1 << (k + 1)) + 1;
  // A window wider than the field would need a negative origin: such levels are
  // left out, and the blocks cover the rest.
  s.highest = ground_window_top_level(k);
  s.lowest = std::clamp(skip, 0, kGroundWindowLevels);
  s.blocks = k >= 6 ? 1 << (k - 6) : 1;
  s.block_stamp.assign(static_cast<size_t>(s.blocks) * s.blocks, -1);
  if (shading_textures) {
    s.shade_side = shading_tex_count(k);
    s.shade_dirty.assign(static_cast<size_t>(s.shade_side) * s.shade_side, 0);
  }
}

LodTexturing ground_tex_view(const GroundTexState& s) {
  LodTexturing t;
  t.lowest = s.lowest;
  t.highest = s.highest;
  for (int l = s.lowest; l <= s.highest; ++l) {
    t.ox[l] = s.window[l].ox;
    t.oz[l] = s.window[l].oz;
    t.rendered[l] = s.window[l].placed ? s.window[l].rendered : 0;
  }
  return t;
}

int ground_camera_cell(float x, float spacing) {
  const float c = std::floor(x / spacing);
  if (!(c >= -1048576.0f)) return -1048576;
  if (c > 1048576.0f) return 1048576;
  return static_cast<int>(c);
}

void ground_tex_follow(GroundTexState& s, int cam_col, int cam_row) {
  s.cam_col = cam_col;
  s.cam_row = cam_row;
  for (int l = s.highest; l >= s.lowest; --l) {
    GroundWindow& w = s.window[l];
    const int ox = ground_window_origin(cam_col, l, s.k), oz = ground_window_origin(cam_row, l, s.k);
    const bool all = !w.placed || s.replace_windows;
    if (!all && ox == w.ox && oz == w.oz) continue;
    for (int e = 0; e < 16; ++e) {
      const int i = e & 3, j = e >> 2;
      // The cell of this entry in the new window, and whether the old one held it.
      const int x = ox + ((i - ox) & 3), z = oz + ((j - oz) & 3);
      const bool kept = !all && x >= w.ox && x < w.ox + 4 && z >= w.oz && z < w.oz + 4;
      if (!kept) {
        w.rendered &= static_cast<uint16_t>(~(1u << e));
        w.stamp[e] = 0;
      }
    }
    w.ox = ox;
    w.oz = oz;
    w.placed = true;
  }
  s.replace_windows = false;
}

std::vector<GroundTexRef> ground_tex_jobs(GroundTexState& s) {
  std::vector<GroundTexRef> jobs;
  for (int z = 0; z < s.blocks; ++z)
    for (int x = 0; x < s.blocks; ++x) {
      int64_t& st = s.block_stamp[static_cast<size_t>(z) * s.blocks + x];
      if (st == -1) {
        jobs.push_back({-1, x, z});
        st = 0;
      }
    }
  for (int l = s.highest; l >= s.lowest; --l) {
    GroundWindow& w = s.window[l];
    if (!w.placed) continue;
    // Distances in half vertex cells: a level-l cell is 2^(l+1) vertex cells wide.
    const int64_t side = int64_t(2) << (l + 1);
    const int64_t cx = 2 * int64_t(s.cam_col) + 1, cz = 2 * int64_t(s.cam_row) + 1;
    int best_e = -1, best_x = 0, best_z = 0;
    int64_t best_d = 0;
    for (int j = 0; j < 4; ++j)
      for (int i = 0; i < 4; ++i) {
        const int x = w.ox + i, z = w.oz + j;
        const int e = (x & 3) + 4 * (z & 3);
        if ((w.rendered >> e) & 1) continue;
        const int64_t dx = x * side + side / 2 - cx, dz = z * side + side / 2 - cz;
        const int64_t d = dx * dx + dz * dz;
        if (best_e < 0 || d < best_d) {
          best_e = e, best_x = x, best_z = z;
          best_d = d;
        }
      }
    if (best_e >= 0) {
      jobs.push_back({l, best_x, best_z});
      w.rendered |= static_cast<uint16_t>(1u << best_e);
      w.stamp[best_e] = 0;
    }
  }
  // The oldest change.
  int64_t best = 0;
  GroundTexRef pick;
  int64_t* slot = nullptr;
  for (int l = s.highest; l >= s.lowest; --l) {
    GroundWindow& w = s.window[l];
    if (!w.placed) continue;
    for (int j = 0; j < 4; ++j)
      for (int i = 0; i < 4; ++i) {
        const int x = w.ox + i, z = w.oz + j;
        const int e = (x & 3) + 4 * (z & 3);
        if (w.stamp[e] > 0 && (best == 0 || w.stamp[e] < best)) {
          best = w.stamp[e];
          pick = {l, x, z};
          slot = &w.stamp[e];
        }
      }
  }
  for (int z = 0; z < s.blocks; ++z)
    for (int x = 0; x < s.blocks; ++x) {
      int64_t& st = s.block_stamp[static_cast<size_t>(z) * s.blocks + x];
      if (st > 0 && (best == 0 || st < best)) {
        best = st;
        pick = {-1, x, z};
        slot = &st;
      }
    }
  if (slot) {
    *slot = 0;
    jobs.push_back(pick);
  }
  return jobs;
}

int64_t ground_tex_age(const GroundTexState& s) {
  int64_t oldest = 0;
  auto consider = [&](int64_t st) {
    if (st > 0 && (oldest == 0 || st < oldest)) oldest = st;
  };
  for (int l = s.lowest; l <= s.highest; ++l)
    for (int64_t st : s.window[l].stamp) consider(st);
  for (int64_t st : s.block_stamp) consider(st);
  return oldest ? s.frame_stamp - oldest : 0;
}

void ground_tex_stamp(GroundTexState& s, const VertexRect& rect) {
  for (int z = 0; z < s.blocks; ++z)
    for (int x = 0; x < s.blocks; ++x)
      if (touches(rect, x * kGroundBlockTiles, z * kGroundBlockTiles, kGroundBlockTiles))
        stamp_if_clear(s.block_stamp[static_cast<size_t>(z) * s.blocks + x], s.frame_stamp);
  for (int l = s.lowest; l <= s.highest; ++l) {
    GroundWindow& w = s.window[l];
    if (!w.placed) continue;
    for (int j = 0; j < 4; ++j)
      for (int i = 0; i < 4; ++i) {
        const int x = w.ox + i, z = w.oz + j;
        const int e = (x & 3) + 4 * (z & 3);
        // A texture not rendered yet is composed afresh anyway.
        if (((w.rendered >> e) & 1) && touches(rect, x << l, z << l, 1 << l))
          stamp_if_clear(w.stamp[e], s.frame_stamp);
      }
  }
}

void ground_tex_mark_changed(GroundTexState& s, const VertexRect& rect) {
  const VertexRect wide{rect.col0 - 1, rect.row0 - 1, rect.col1 + 1, rect.row1 + 1};
  if (s.shade_side > 0)
    shading_tex_mark(s, wide);
  else
    ground_tex_stamp(s, wide);
}

int ground_tex_refresh_shading(GroundTexState& s) {
  if (s.shade_side <= 0) return -1;
  const int idx = shading_tex_next_dirty(s);
  if (idx >= 0) ground_tex_stamp(s, shading_tex_rect(s, idx));
  return idx;
}

// ---- shading textures

int shading_tex_count(int k) {
  return (((1 << (k + 1)) / 128) + 2) / 3;
}

int shading_tex_side(int k, int i) {
  const int need = (1 << (k + 1)) - kShadingArea * i + 2 * kShadingMargin;
  int side = 1;
  while (side < need && side < kShadingMaxSide) side *= 2;
  return side;
}

VertexRect shading_tex_rect(const GroundTexState& s, int index) {
  const int i = index % s.shade_side, j = index / s.shade_side;
  const int last = s.verts - 1;
  VertexRect r;
  r.col0 = std::clamp(shading_tex_first(i), 0, last);
  r.col1 = std::clamp(shading_tex_first(i) + shading_tex_side(s.k, i) - 1, 0, last);
  r.row0 = std::clamp(shading_tex_first(j), 0, last);
  r.row1 = std::clamp(shading_tex_first(j) + shading_tex_side(s.k, j) - 1, 0, last);
  return r;
}

void shading_tex_mark(GroundTexState& s, const VertexRect& rect) {
  for (int idx = 0; idx < s.shade_side * s.shade_side; ++idx) {
    const VertexRect r = shading_tex_rect(s, idx);
    if (rect.col0 <= r.col1 && r.col0 <= rect.col1 && rect.row0 <= r.row1 && r.row0 <= rect.row1)
      s.shade_dirty[static_cast<size_t>(idx)] = 1;
  }
}

int shading_tex_next_dirty(GroundTexState& s) {
  const int n = s.shade_side * s.shade_side;
  for (int step = 0; step < n; ++step) {
    const int idx = (s.shade_cursor + step) % n;
    if (s.shade_dirty[static_cast<size_t>(idx)]) {
      s.shade_dirty[static_cast<size_t>(idx)] = 0;
      s.shade_cursor = (idx + 1) % n;
      return idx;
    }
  }
  return -1;
}

int shading_tex_pending(const GroundTexState& s) {
  int n = 0;
  for (uint8_t b : s.shade_dirty) n += b ? 1 : 0;
  return n;
}

void ground_tex_square(const GroundTexRef& r, int* tx, int* tz, int* tiles) {
  *tiles = ground_tex_tiles(r);
  *tx = r.x * *tiles;
  *tz = r.z * *tiles;
}

int ground_tex_shading_index(const GroundTexState& s, const GroundTexRef& r) {
  int tx, tz, n;
  ground_tex_square(r, &tx, &tz, &n);
  const int i = std::min(2 * tx / kShadingArea, s.shade_side - 1);
  const int j = std::min(2 * tz / kShadingArea, s.shade_side - 1);
  return i + s.shade_side * j;
}

}  // namespace rv
