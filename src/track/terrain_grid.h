#pragma once
// The height grid's triangulation: which grid triangle holds a ground point, its
// three vertices and the point's weights in it. The height query, the face
// normal and the wheel contact all locate points through this one function so
// that they agree on every diagonal.
//
// Vertex (col, row) lies at x = col*s, z = row*s. Cell (c, r) spans vertices
// (c, r)..(c + 1, r + 1); when c + r is even it is split along (c, r)-(c + 1, r + 1),
// when odd along (c + 1, r)-(c, r + 1). Half 0 of a cell is the triangle holding
// its left edge (column c), half 1 the one holding its right edge (column c + 1).
// Triangle index = r*(2R - 2) + 2c + half.
#include <cmath>

namespace rv {

// A located point: the triangle A, B, C (vertex coordinates, not clamped) and
// the weights, so that the surface value there is
//   V(A) + a*(V(B) - V(A)) + b*(V(C) - V(A)).
struct GridTriangle {
  int col, row;  // the cell
  int half;      // 0 or 1
  int a_col, a_row, b_col, b_row, c_col, c_row;
  float a, b;
};

inline int grid_clamp(int v, int lo, int hi) {
  return v < lo ? lo : (v > hi ? hi : v);
}

// Locates world point (x, z) on a grid of `verts` vertices per side with spacing
// s. Points outside the field keep a cell next to the border so that no
// coordinate overflows an int (NaN lands at the low corner); once the caller
// clamps vertex indices to 0..verts-1 such a cell gives the same edge-continued
// surface as the point's own cell would.
inline GridTriangle grid_locate(float x, float z, float s, int verts) {
  float u = x / s, v = z / s;
  const float hi = static_cast<float>(verts);
  if (!(u >= -1.0f)) u = -1.0f;
  if (!(u <= hi)) u = hi;
  if (!(v >= -1.0f)) v = -1.0f;
  if (!(v <= hi)) v = hi;
  float cf = std::floor(u), rf = std::floor(v);
  int c = static_cast<int>(cf), r = static_cast<int>(rf);
  float fx = u - cf, fz = v - rf;
  GridTriangle t;
  t.col = c;
  t.row = r;
  if (((c + r) & 1) == 0) {
    // Diagonal (c, r)-(c + 1, r + 1); a point on it belongs to the first triangle.
    if ((1.0f - fx) + fz <= 1.0f) {
      // Based at (c, r) so that a vertex (fx = fz = 0) reads back its own height exactly.
      t.half = 1;
      t.a_col = c, t.a_row = r, t.b_col = c + 1, t.b_row = r, t.c_col = c + 1, t.c_row = r + 1;
      t.a = fx - fz, t.b = fz;
    } else {
      t.half = 0;
      t.a_col = c, t.a_row = r + 1, t.b_col = c + 1, t.b_row = r + 1, t.c_col = c, t.c_row = r;
      t.a = fx, t.b = 1.0f - fz;
    }
  } else {
    // Diagonal (c + 1, r)-(c, r + 1).
    if (fx + fz <= 1.0f) {
      t.half = 0;
      t.a_col = c, t.a_row = r, t.b_col = c + 1, t.b_row = r, t.c_col = c, t.c_row = r + 1;
      t.a = fx, t.b = fz;
    } else {
      t.half = 1;
      t.a_col = c + 1, t.a_row = r + 1, t.b_col = c, t.b_row = r + 1, t.c_col = c + 1, t.c_row = r;
      t.a = 1.0f - fx, t.b = 1.0f - fz;
    }
  }
  return t;
}

// Index of triangle `half` of cell (c, r); the cell must lie inside the grid.
inline int grid_triangle_index(int c, int r, int half, int verts) {
  return r * (2 * verts - 2) + 2 * c + half;
}

// The triangle index of a located point, or -1 when its cell lies outside the grid.
inline int grid_triangle_index(const GridTriangle& t, int verts) {
  if (t.col < 0 || t.row < 0 || t.col > verts - 2 || t.row > verts - 2) return -1;
  return grid_triangle_index(t.col, t.row, t.half, verts);
}

// Vertices of a triangle in the order whose (P1 - P0) x (P2 - P0) points up:
// P0, P1 on the cell edge the triangle holds, P2 the opposite corner.
struct GridTriangleVerts {
  int c0, r0, c1, r1, c2, r2;
};
// Of triangle `half` of cell (c, r).
inline GridTriangleVerts grid_cell_triangle_verts(int c, int r, int half) {
  int u = c + half, u2 = c + 1 - half;
  int d = (((c + r) & 1) == 0) ? 1 : 0;
  if (half == 1) d = 1 - d;
  if (half == 0) return {u, r, u, r + 1, u2, r + d};
  // Half 1 swaps P1 and P2 so that the same cross product points up.
  return {u, r, u2, r + d, u, r + 1};
}
// Of triangle index t.
inline GridTriangleVerts grid_triangle_verts(int t, int verts) {
  const int stride = 2 * verts - 2;
  return grid_cell_triangle_verts((t % stride) >> 1, t / stride, t & 1);
}

}  // namespace rv
