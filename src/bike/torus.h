#pragma once
// Contact geometry of the tyre (a torus) and of collision spheres against ground
// triangles, in double precision. Plain functions over plain data: no ODE here.
#include <cmath>

#include "common/vec.h"

namespace rv {

struct Triangle {
  Vec3d k[3];
};

// The tyre: ring centre c, unit axle a, ring radius R, tube radius r.
struct Torus {
  Vec3d centre;
  Vec3d axle;
  double ring_radius = 0;
  double tube_radius = 0;
};

// Which rule produced a torus-triangle contact (tests check the rules apart).
enum class TorusCase {
  none,
  face_cut,    // the ring cuts the plane inside the triangle
  ring_edge,   // the ring cuts the plane outside, passing through an edge
  sunk,        // the whole ring is under the plane, centre above the triangle
  face_above,  // the ring is above the plane, its lowest point over the triangle
  edge,        // nearest edge point to the ring
};

// One contact found against the ground: point, unit normal out of the ground,
// penetration depth (> 0 means touching).
struct GroundHit {
  Vec3d pos;
  Vec3d normal;
  double depth = 0;
  TorusCase kind = TorusCase::none;
};

// Unit normal of the triangle, turned upwards (y >= 0). False for a triangle
// of (near) zero area, which has no normal: callers skip it.
bool triangle_normal(const Triangle& tri, Vec3d* n);

// The torus against one triangle. Returns the signed depth in hit->depth
// (positive = penetrating) and true when a rule applied; false when no rule
// gives a contact (or the triangle is degenerate). A triangle too far from
// the wheel's centre to give a depth above min_depth, and edges that cannot
// reach one, are skipped (the ground walk passes its best so far).
bool torus_triangle(const Torus& torus, const Triangle& tri, GroundHit* hit, double min_depth = -INFINITY);

// A cheap rejection: the triangle lies wholly beyond the tube on one side of
// the wheel plane, away from under the centre, so torus_triangle can give it
// no positive depth.
bool torus_misses_triangle(const Torus& torus, const Triangle& tri);

// p projected straight down (along y) lies inside the triangle's xz shadow
// (edges included, either winding); a vertical triangle has none.
bool inside_vertical(const Triangle& tri, Vec3d p);

// Nearest point of the segment p0..p1 to the ring (circle of radius R about c
// in the plane normal to a). Gives the segment parameter, the segment point,
// the ring point and their distance.
struct RingSegmentNearest {
  double t = 0;
  Vec3d seg_point;
  Vec3d ring_point;
  double distance = 0;
};
RingSegmentNearest ring_segment_nearest(const Torus& torus, Vec3d p0, Vec3d p1);

// Point of the ring nearest to p (for p on the axle any ring point).
Vec3d ring_point_nearest(const Torus& torus, Vec3d p);

// Point of the wheel's core nearest to p: the ring and the disc it bounds
// (rim, spokes and hub). Outside the ring it is the ring point; over the disc
// it is p's foot on the wheel plane, so what pokes into a wheel's side is
// pushed out sideways rather than pulled through to the hub.
Vec3d wheel_core_point_nearest(const Torus& torus, Vec3d p);

// Sphere against one triangle: deepest point, depth = radius - distance (signed
// through the face when the centre lies over the triangle).
bool sphere_triangle(Vec3d centre, double radius, const Triangle& tri, GroundHit* hit);

// A contact normal that points down (a wheel under an overhang) is made
// horizontal, or straight up when nearly vertical; the result is unit.
Vec3d fix_down_normal(Vec3d n);

}  // namespace rv
