#include "bike/torus.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "bike/ground.h"

namespace rv {
namespace {

constexpr double kPi = std::numbers::pi;

void expect_vec(Vec3d got, Vec3d want, double tol = 1e-12) {
  EXPECT_NEAR(got.x, want.x, tol);
  EXPECT_NEAR(got.y, want.y, tol);
  EXPECT_NEAR(got.z, want.z, tol);
}

// A flat height field of 9 x 9 vertices, spacing 1, at height h.
struct FlatField {
  std::vector<float> heights;
  GroundGrid grid;
  explicit FlatField(float h = 0, int verts = 9, double spacing = 1) : heights(size_t(verts) * verts, h) {
    grid = {heights.data(), verts, spacing};
  }
};

Torus upright_wheel(Vec3d centre, double R = 1.0, double r = 0.25) {
  return {centre, {1, 0, 0}, R, r};
}

TEST(WheelGround, FlatGroundDepthAndNormal) {
  FlatField field;
  const double R = 1.0, r = 0.25;
  struct Case {
    const char* name;
    double centre_y;
    bool touches;
    double depth;
    TorusCase kind;
  } cases[] = {
      {"hovering 0.01 ft", R + r + 0.01, false, 0, TorusCase::none},
      {"pressed half the tube", R + r / 2, true, r / 2, TorusCase::face_above},
      {"rim below the ground", R - 0.1, true, r + 0.1, TorusCase::face_cut},
      {"whole ring under", -R - 0.5, true, 2 * R, TorusCase::sunk},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GroundHit hit;
    bool touch = wheel_ground_test(field.grid, upright_wheel({4.3, c.centre_y, 4.6}, R, r), &hit);
    ASSERT_EQ(touch, c.touches);
    if (!touch) {
      EXPECT_EQ(hit.depth, 0);
      continue;
    }
    EXPECT_NEAR(hit.depth, c.depth, 1e-12);
    EXPECT_EQ(hit.kind, c.kind);
    expect_vec(hit.normal, {0, 1, 0});
    if (c.kind != TorusCase::sunk) expect_vec(hit.pos, {4.3, -c.depth, 4.6});
  }
}

TEST(WheelGround, LeanedWheelPressesWithItsLowestRingPoint) {
  FlatField field;
  const double R = 1.0, r = 0.25, lean = kPi / 6;
  // Axle tilted 30 degrees: the lowest ring point sits R·cos(30°) below the centre.
  Torus t{{4.5, 0, 4.5}, {std::cos(lean), std::sin(lean), 0}, R, r};
  t.centre.y = R * std::cos(lean) + r - 0.05;
  GroundHit hit;
  ASSERT_TRUE(wheel_ground_test(field.grid, t, &hit));
  EXPECT_NEAR(hit.depth, 0.05, 1e-12);
  expect_vec(hit.normal, {0, 1, 0});
  EXPECT_NEAR(hit.pos.y, -0.05, 1e-12);
  EXPECT_NEAR(hit.pos.x, 4.5 + R * std::sin(lean), 1e-12);
}

TEST(WheelGround, AWheelLyingFlatUnderTheGroundIsPushedUp) {
  // A bike on its side sunk under the ground: every triangle over the wheel
  // lies beyond the tube across the wheel's plane, and only the sunk ring
  // reaches it, so the one over the centre may not be skipped. Lying flat
  // above the ground instead, nothing touches.
  FlatField field;
  const double R = 1.0, r = 0.25;
  const Vec3d up{0, 1, 0};
  Triangle tri[2];
  ground_cell_triangles(field.grid, 4, 4, tri);
  struct Case {
    const char* name;
    Vec3d centre;
    bool touches;
  } cases[] = {
      {"sunk under the cell", {4.4, -2 * r, 4.6}, true},
      {"sunk deep under the cell", {4.4, -5, 4.6}, true},
      {"above the cell", {4.4, 2 * r, 4.6}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Torus t{c.centre, up, R, r};
    GroundHit hit;
    ASSERT_EQ(wheel_ground_test(field.grid, t, &hit), c.touches);
    if (!c.touches) continue;
    EXPECT_FALSE(torus_misses_triangle(t, tri[0]) && torus_misses_triangle(t, tri[1]));
    EXPECT_EQ(hit.kind, TorusCase::sunk);
    EXPECT_NEAR(hit.depth, 2 * R, 1e-12);
    expect_vec(hit.normal, up);
  }
}

TEST(TorusTriangle, TiltedTriangleFaceAndSunkRing) {
  // Plane rising along x at 30 degrees through the origin.
  const double slope = std::tan(kPi / 6);
  Triangle tri{{{-10, -10 * slope, -10}, {-10, -10 * slope, 10}, {10, 10 * slope, 0}}};
  Vec3d n;
  ASSERT_TRUE(triangle_normal(tri, &n));
  expect_vec(n, {-std::sin(kPi / 6), std::cos(kPi / 6), 0});

  // Wheel rolling along x (axle z), centre 1.1 ft from the plane along n.
  const double R = 1.0, r = 0.25;
  Torus t{n * (R + 0.1), {0, 0, 1}, R, r};
  GroundHit hit;
  ASSERT_TRUE(torus_triangle(t, tri, &hit));
  EXPECT_EQ(hit.kind, TorusCase::face_above);
  EXPECT_NEAR(hit.depth, r - 0.1, 1e-12);
  expect_vec(hit.normal, n);
  expect_vec(hit.pos, n * (-(r - 0.1)), 1e-12);

  // Entirely below the tilted triangle: straight up, depth 2R.
  t.centre = n * -(R + r + 1);
  ASSERT_TRUE(torus_triangle(t, tri, &hit));
  EXPECT_EQ(hit.kind, TorusCase::sunk);
  EXPECT_EQ(hit.depth, 2 * R);
  expect_vec(hit.normal, {0, 1, 0});
}

TEST(TorusTriangle, RingThroughAnEdgeOutsideTheFace) {
  // The ring (in the yz plane) cuts y = 0 at the origin, outside the triangle,
  // while the triangle's first edge passes through the ring's disc.
  Torus t{{0, 0.5, 0}, {1, 0, 0}, 1.0, 0.25};
  Triangle tri{{{-1, 0, 0.5}, {1, 0, 0.5}, {0, 0, 2}}};
  GroundHit hit;
  ASSERT_TRUE(torus_triangle(t, tri, &hit));
  EXPECT_EQ(hit.kind, TorusCase::ring_edge);
  EXPECT_EQ(hit.depth, 0.25 - 1.0 / 1048576);
  expect_vec(hit.normal, {0, std::sqrt(0.5), -std::sqrt(0.5)});
  EXPECT_GT(hit.normal.y, 0);
}

TEST(TorusTriangle, DegenerateTriangleGivesNothing) {
  Torus t = upright_wheel({0, 0, 0});
  Triangle flat{{{0, 0, 0}, {0, 1, 1}, {0, 1, 1}}};
  Triangle line{{{0, 0, 0}, {1, 1, 1}, {2, 2, 2}}};
  GroundHit hit;
  EXPECT_FALSE(torus_triangle(t, flat, &hit));
  EXPECT_FALSE(torus_triangle(t, line, &hit));
  EXPECT_FALSE(sphere_triangle({0, 0, 0}, 1, line, &hit));
}

TEST(TorusTriangle, DownwardNormalIsFixed) {
  struct Case {
    Vec3d in, out;
  } cases[] = {
      {{0, -1, 0}, {0, 1, 0}},
      {{0.01, -1, 0}, {0, 1, 0}},  // horizontal part below 1/32: straight up
      {{std::sqrt(0.5), -std::sqrt(0.5), 0}, {1, 0, 0}},
      {{0, 2, 0}, {0, 1, 0}},
      {{0, 0, 0}, {0, 1, 0}},
  };
  for (const Case& c : cases) expect_vec(fix_down_normal(c.in), c.out);
}

// Ring points, and the torus surface, sampled densely.
Vec3d ring_sample(const Torus& t, Vec3d u, Vec3d v, double th) {
  return t.centre + (u * std::cos(th) + v * std::sin(th)) * t.ring_radius;
}

double segment_distance(Vec3d p, Vec3d a, Vec3d b) {
  Vec3d e = b - a;
  double ee = dot(e, e);
  double s = ee > 0 ? std::clamp(dot(p - a, e) / ee, 0.0, 1.0) : 0;
  return length(p - (a + e * s));
}

// Distance from the ring to a set of segments by sampling 20000 ring points,
// then narrowing around the best sample (the sampled minimum alone is off by
// up to half a step where the edge passes close to the ring).
double sampled_ring_distance(const Torus& t, Vec3d u, Vec3d v, const Vec3d (*segs)[2], int nsegs) {
  auto dist = [&](double th) {
    double d = INFINITY;
    for (int k = 0; k < nsegs; ++k)
      d = std::min(d, segment_distance(ring_sample(t, u, v, th), segs[k][0], segs[k][1]));
    return d;
  };
  const int N = 20000;
  double best = INFINITY, best_th = 0;
  for (int i = 0; i < N; ++i) {
    double th = 2 * kPi * i / N, d = dist(th);
    if (d < best) {
      best = d;
      best_th = th;
    }
  }
  double lo = best_th - 2 * kPi / N, hi = best_th + 2 * kPi / N;
  for (int k = 0; k < 100; ++k) {
    double m1 = lo + (hi - lo) / 3, m2 = hi - (hi - lo) / 3;
    if (dist(m1) < dist(m2))
      hi = m2;
    else
      lo = m1;
  }
  return std::min(best, dist(0.5 * (lo + hi)));
}

TEST(TorusTriangle, AgreesWithDenseSamplingOfTheTorus) {
  std::mt19937 rng(20240611);
  std::uniform_real_distribution<double> U(-1, 1);
  auto rand_unit = [&] {
    for (;;) {
      Vec3d v{U(rng), U(rng), U(rng)};
      double l = length(v);
      if (l > 0.1 && l <= 1) return v * (1 / l);
    }
  };
  int counts[6] = {};
  for (int iter = 0; iter < 400; ++iter) {
    Torus t;
    t.centre = {U(rng), U(rng), U(rng)};
    t.axle = rand_unit();
    t.ring_radius = 0.75 + 0.5 * (U(rng) + 1) / 2;
    t.tube_radius = 0.1 + 0.3 * (U(rng) + 1) / 2;
    Triangle tri;
    for (Vec3d& k : tri.k) k = {2.2 * U(rng), 2.2 * U(rng), 2.2 * U(rng)};
    Vec3d n;
    if (!triangle_normal(tri, &n)) continue;
    GroundHit hit;
    bool ok = torus_triangle(t, tri, &hit);
    ASSERT_TRUE(ok);
    counts[int(hit.kind)]++;
    SCOPED_TRACE(iter);

    Vec3d u = normalized(cross(t.axle, std::fabs(t.axle.x) < 0.6 ? Vec3d{1, 0, 0} : Vec3d{0, 1, 0}));
    Vec3d v = cross(t.axle, u);
    switch (hit.kind) {
      case TorusCase::face_cut:
      case TorusCase::face_above: {
        // Deepest torus surface point below the plane.
        double deepest = -INFINITY;
        const int NT = 2048, NP = 128;
        for (int i = 0; i < NT; ++i) {
          double th = 2 * kPi * i / NT;
          Vec3d radial = u * std::cos(th) + v * std::sin(th);
          for (int j = 0; j < NP; ++j) {
            double ph = 2 * kPi * j / NP;
            Vec3d p = t.centre + radial * (t.ring_radius + t.tube_radius * std::cos(ph)) +
                      t.axle * (t.tube_radius * std::sin(ph));
            deepest = std::max(deepest, -dot(p - tri.k[0], n));
          }
        }
        EXPECT_NEAR(hit.depth, deepest, 2e-3);
        EXPECT_GE(hit.depth, deepest - 1e-12);
        EXPECT_NEAR(dot(hit.normal, n), 1, 1e-12);
        break;
      }
      case TorusCase::edge: {
        const Vec3d segs[3][2] = {{tri.k[0], tri.k[1]}, {tri.k[1], tri.k[2]}, {tri.k[2], tri.k[0]}};
        double nearest = sampled_ring_distance(t, u, v, segs, 3);
        EXPECT_NEAR(hit.depth, t.tube_radius - nearest, 1e-9);
        EXPECT_NEAR(length(hit.normal), 1, 1e-9);
        break;
      }
      case TorusCase::sunk: {
        for (int i = 0; i < 360; ++i)
          EXPECT_LE(dot(ring_sample(t, u, v, 2 * kPi * i / 360) - tri.k[0], n), 1e-9);
        EXPECT_EQ(hit.depth, 2 * t.ring_radius);
        break;
      }
      case TorusCase::ring_edge:
        EXPECT_EQ(hit.depth, t.tube_radius - 1.0 / 1048576);
        break;
      case TorusCase::none:
        ADD_FAILURE() << "no rule applied";
    }
  }
  // The random poses reach the main rules.
  EXPECT_GT(counts[int(TorusCase::face_cut)], 10);
  EXPECT_GT(counts[int(TorusCase::face_above)], 10);
  EXPECT_GT(counts[int(TorusCase::edge)], 50);
  EXPECT_GT(counts[int(TorusCase::ring_edge)], 5);
}

TEST(TorusTriangle, RingSegmentNearestMatchesSampling) {
  // Long and short segments in every orientation, including through the axle.
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> U(-1, 1);
  for (int iter = 0; iter < 600; ++iter) {
    Vec3d a{U(rng), U(rng), U(rng)};
    if (length(a) < 0.1) continue;
    Torus t{{0, 0, 0}, normalized(a), 1.0, 0.2};
    double scale = iter % 2 ? 0.3 : 3.0;
    Vec3d p0{scale * U(rng), scale * U(rng), scale * U(rng)},
        p1{scale * U(rng), scale * U(rng), scale * U(rng)};
    if (iter % 7 == 0) p0 = t.axle * 0.5;  // one end on the axle
    RingSegmentNearest got = ring_segment_nearest(t, p0, p1);
    Vec3d u = normalized(cross(t.axle, std::fabs(t.axle.x) < 0.6 ? Vec3d{1, 0, 0} : Vec3d{0, 1, 0}));
    Vec3d v = cross(t.axle, u);
    const Vec3d seg[1][2] = {{p0, p1}};
    ASSERT_NEAR(got.distance, sampled_ring_distance(t, u, v, seg, 1), 1e-9) << iter;
  }
}

TEST(WheelGround, FieldEdgeNeverGivesNaN) {
  FlatField field(0.0f, 9, 1.0);
  const double R = 1.0, r = 0.25, world = 8.0;
  const double spots[][2] = {{0, 4},         {world, 4},          {4, 0},    {4, world},
                             {0, 0},         {world, world},      {-0.5, 4}, {-3, -3},
                             {world + 3, 4}, {-1.3, world + 1.3}, {1e12, 4}};
  for (auto& s : spots) {
    for (double axle_angle : {0.0, kPi / 2, kPi / 4}) {
      Torus t{{s[0], R + r / 2, s[1]}, {std::cos(axle_angle), 0, std::sin(axle_angle)}, R, r};
      GroundHit hit;
      bool touch = wheel_ground_test(field.grid, t, &hit);
      EXPECT_TRUE(std::isfinite(hit.depth) && is_finite(hit.normal) && is_finite(hit.pos))
          << s[0] << "," << s[1];
      if (touch) {
        EXPECT_NEAR(length(hit.normal), 1, 1e-12);
        EXPECT_GT(hit.depth, 0);
      }
      bool inside = s[0] >= 0 && s[0] <= world && s[1] >= 0 && s[1] <= world;
      if (inside) {
        EXPECT_TRUE(touch) << s[0] << "," << s[1];
      }
      GroundHit probe;
      wheel_ground_probe(field.grid, t, &probe);
      EXPECT_TRUE(std::isfinite(probe.depth) && is_finite(probe.normal));
      GroundHit sphere;
      sphere_ground_test(field.grid, t.centre, 1.5, &sphere);
      EXPECT_TRUE(std::isfinite(sphere.depth) && is_finite(sphere.normal));
    }
  }
  // Unusable positions and grids touch nothing.
  GroundHit hit;
  EXPECT_FALSE(wheel_ground_test(field.grid, upright_wheel({NAN, 0, 4}), &hit));
  EXPECT_FALSE(wheel_ground_test(GroundGrid{}, upright_wheel({4, 0, 4}), &hit));
}

TEST(WheelGround, CellTrianglesFollowTheCheckerboard) {
  // Heights = col + 10·row; the diagonal of each cell shows in its vertices.
  std::vector<float> h(9 * 9);
  for (int row = 0; row < 9; ++row)
    for (int col = 0; col < 9; ++col) h[row * 9 + col] = float(col + 10 * row);
  GroundGrid g{h.data(), 9, 2.0};
  Triangle tri[2];
  ground_cell_triangles(g, 2, 4, tri);  // even: diagonal (2,4)-(3,5)
  expect_vec(tri[0].k[2], {6, 53, 10});
  expect_vec(tri[1].k[2], {4, 42, 8});
  ground_cell_triangles(g, 3, 4, tri);  // odd: diagonal (4,4)-(3,5)
  expect_vec(tri[0].k[2], {8, 44, 8});
  expect_vec(tri[1].k[2], {6, 53, 10});
  // Off the grid the edge column's heights carry on outwards: the cell left of
  // column 0 rises 10 per row like the column itself, and is flat across.
  ground_cell_triangles(g, -1, 4, tri);
  for (const Triangle& t : tri) {
    Vec3d n;
    ASSERT_TRUE(triangle_normal(t, &n));
    expect_vec(n, normalized(Vec3d{0, 1, -5}));
  }
  expect_vec(tri[0].k[0], {-2, 40, 8});
}

TEST(WheelGround, ProbeVisitsCellsMiddleOut) {
  const int order4[] = {1, 2, 0, 3}, order5[] = {2, 3, 1, 4, 0};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(middle_out_index(4, i), order4[i]);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(middle_out_index(5, i), order5[i]);
  EXPECT_EQ(middle_out_index(1, 0), 0);

  // On flat ground the first contact found is under the wheel, as deep as the
  // full test's.
  FlatField field;
  Torus t = upright_wheel({4.5, 1.1, 4.5});
  GroundHit probe, full;
  ASSERT_TRUE(wheel_ground_probe(field.grid, t, &probe));
  ASSERT_TRUE(wheel_ground_test(field.grid, t, &full));
  EXPECT_NEAR(probe.depth, full.depth, 1e-12);
  expect_vec(probe.normal, {0, 1, 0});
  t.centre.y = 1.3;
  EXPECT_FALSE(wheel_ground_probe(field.grid, t, &probe));
}

TEST(SphereGround, FaceEdgeAndSunkCentre) {
  FlatField field;
  GroundHit hit;
  ASSERT_TRUE(sphere_ground_test(field.grid, {3.3, 0.5, 2.2}, 1.0, &hit));
  EXPECT_NEAR(hit.depth, 0.5, 1e-12);
  expect_vec(hit.normal, {0, 1, 0});
  // A centre under the surface still pushes up, by radius + distance.
  ASSERT_TRUE(sphere_ground_test(field.grid, {3.3, -0.2, 2.2}, 1.0, &hit));
  EXPECT_NEAR(hit.depth, 1.2, 1e-12);
  expect_vec(hit.normal, {0, 1, 0});
  EXPECT_FALSE(sphere_ground_test(field.grid, {3.3, 1.01, 2.2}, 1.0, &hit));

  // Beside a single triangle: the nearest edge point.
  Triangle tri{{{0, 0, 0}, {0, 0, 1}, {1, 0, 0}}};
  ASSERT_TRUE(sphere_triangle({-0.3, 0.4, 0.5}, 1.0, tri, &hit));
  EXPECT_NEAR(hit.depth, 0.5, 1e-12);
  expect_vec(hit.normal, {-0.6, 0.8, 0});
}

}  // namespace
}  // namespace rv

namespace rv {
namespace {

TEST(SphereGround, ABoxAboveTheGroundAnswersForEverySphereInIt) {
  // Rough ground; boxes over it and past its edge. Where the box is said to
  // be above the ground, no sphere inside it meets the ground.
  std::vector<float> h(17 * 17);
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> U(0, 1);
  for (float& v : h) v = float(1.5 * U(rng) * U(rng));
  GroundGrid g{h.data(), 17, 0.75};
  int above = 0, spheres = 0;
  for (int iter = 0; iter < 1000; ++iter) {
    const Vec3d lo{-3 + 16 * U(rng), 0.3 + 1.2 * U(rng), -3 + 16 * U(rng)};
    const Vec3d hi = lo + Vec3d{0.2 + 3 * U(rng), 0.2 + U(rng), 0.2 + 3 * U(rng)};
    if (!box_above_ground(g, lo, hi)) continue;
    ++above;
    for (int k = 0; k < 20; ++k) {
      const double r = 0.05 + 0.1 * U(rng);
      if (2 * r > hi.x - lo.x || 2 * r > hi.y - lo.y || 2 * r > hi.z - lo.z) continue;
      // Low in the box, where the ground is nearest.
      const Vec3d c{lo.x + r + (hi.x - lo.x - 2 * r) * U(rng), lo.y + r + 0.01 * U(rng),
                    lo.z + r + (hi.z - lo.z - 2 * r) * U(rng)};
      GroundHit hit;
      ASSERT_FALSE(sphere_ground_test(g, c, r, &hit)) << iter;
      ++spheres;
    }
  }
  EXPECT_GT(above, 100);
  EXPECT_GT(spheres, 1000);
  // Sunk, not a number, or over more cells than a walk takes: no answer.
  EXPECT_FALSE(box_above_ground(g, {2, -1, 2}, {3, 2, 3}));
  EXPECT_FALSE(box_above_ground(g, {NAN, 5, 2}, {3, 6, 3}));
  EXPECT_FALSE(box_above_ground(g, {-1e7, 5, -1e7}, {1e7, 6, 1e7}));
  EXPECT_TRUE(box_above_ground(g, {2, 5, 2}, {3, 6, 3}));
}

TEST(WheelGround, WalkFindsTheDeepestTriangleOnRoughGround) {
  // The walk skips edges that cannot beat its best so far; it must still
  // agree with testing every triangle of the range in full.
  std::vector<float> h(17 * 17);
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> U(0, 1);
  for (float& v : h) v = float(0.6 * U(rng));
  GroundGrid g{h.data(), 17, 0.75};
  int touches = 0;
  for (int iter = 0; iter < 500; ++iter) {
    double lean = (U(rng) - 0.5) * 1.2, yaw = U(rng) * 6.3;
    Torus t{{1 + 10 * U(rng), 0.9 + 0.8 * U(rng), 1 + 10 * U(rng)},
            {std::cos(lean) * std::cos(yaw), std::sin(lean), std::cos(lean) * std::sin(yaw)},
            1.0,
            0.3};
    GroundHit walk;
    bool touch = wheel_ground_test(g, t, &walk);
    CellRange cr;
    ASSERT_TRUE(ground_cell_range(g, t.centre.x, t.centre.z, 1.3, &cr));
    GroundHit best;
    for (int iz = cr.iz0; iz <= cr.iz1; ++iz)
      for (int ix = cr.ix0; ix <= cr.ix1; ++ix) {
        Triangle tri[2];
        ground_cell_triangles(g, ix, iz, tri);
        for (const Triangle& tr : tri) {
          GroundHit c;
          if (torus_triangle(t, tr, &c) && c.depth > 0 && c.depth > best.depth) best = c;
        }
      }
    ASSERT_EQ(touch, best.depth > 0) << iter;
    if (!touch) continue;
    ++touches;
    EXPECT_EQ(walk.depth, best.depth);
    expect_vec(walk.pos, best.pos, 0);
    expect_vec(walk.normal, fix_down_normal(best.normal), 0);
  }
  EXPECT_GT(touches, 100);
}

}  // namespace
}  // namespace rv
