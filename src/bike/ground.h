#pragma once
// The ground as the contact code sees it: the grid triangles under a box, and
// the deepest contact of a tyre or a sphere among them.
//
// GroundGrid is a plain view of the height field (heights row-major, R x R
// vertices, spacing s); the cells are split by the height field's own
// triangulation (track/terrain_grid.h).
#include <cstdint>

#include "bike/torus.h"

namespace rv {

struct GroundGrid {
  const float* heights = nullptr;  // verts * verts, index = row * verts + col
  int verts = 0;                   // R
  double spacing = 0;              // s
};

// Cells (ix0..ix1) x (iz0..iz1), inclusive, under the square of half side
// `extent` about (x, z): ix from floor((x - extent)/s) to ceil((x + extent)/s) - 1.
// False when the position or the grid is unusable (nothing to test).
struct CellRange {
  int ix0 = 0, ix1 = -1, iz0 = 0, iz1 = -1;
};
bool ground_cell_range(const GroundGrid& g, double x, double z, double extent, CellRange* out);

// The two triangles of cell (ix, iz), grid indices clamped to the grid: with
// p = 1 when ix and iz have the same parity, (ix, iz), (ix, iz + 1), (ix + 1, iz + p)
// and (ix + 1, iz + 1), (ix + 1, iz), (ix, iz + 1 - p). Cells outside the grid
// carry the edge heights outwards (each vertex takes the height of the nearest
// field vertex), the surface the height query gives there.
void ground_cell_triangles(const GroundGrid& g, int ix, int iz, Triangle out[2]);

// The tyre against the ground: deepest positive contact over the cells under
// the tyre (ties keep the first), normal fixed when pointing down. False (and
// hit->depth = 0) when nothing touches.
bool wheel_ground_test(const GroundGrid& g, const Torus& torus, GroundHit* hit);

// The same walk with a sphere.
bool sphere_ground_test(const GroundGrid& g, Vec3d centre, double radius, GroundHit* hit);
// Whether a box lies above every vertex of the cells under it (with margin
// to spare): then no sphere inside it meets the ground, and sphere_ground_test
// would say so for each. False when unsure (values that are not numbers, a
// box over too many cells).
bool box_above_ground(const GroundGrid& g, Vec3d lo, Vec3d hi);

// The probe: the cell under the ring's lowest point first (the half under that
// point before the other), then the rest from the middle outward (rows, then
// columns within a row, in the order m, m + 1, m - 1, m + 2, ...); the first
// positive contact ends the search. A tyre above every vertex under it is
// answered at once.
bool wheel_ground_probe(const GroundGrid& g, const Torus& torus, GroundHit* hit);

// i-th index of the middle-out order over 0..count-1 (m = (count - 1) div 2).
int middle_out_index(int count, int i);

}  // namespace rv
