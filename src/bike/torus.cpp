#include "bike/torus.h"

#include <algorithm>

namespace rv {

namespace {

// Cheap rejections leave this much room, far beyond any rounding of the
// exact tests, so that they never change a result.
constexpr double kPruneMargin = 1.0 / 65536;

// Ring-through-edge contacts report a depth just under the tube radius.
constexpr double kRingEdgeDepthBias = 1.0 / 1048576.0;  // 2^-20

// Any unit vector perpendicular to the unit vector a.
Vec3d any_perpendicular(Vec3d a) {
  Vec3d t = std::fabs(a.x) < 0.6 ? Vec3d{1, 0, 0} : Vec3d{0, 1, 0};
  return normalized(cross(a, t));
}

// p (on the triangle's plane) inside the triangle; nn is the unnormalised
// winding normal (k1 - k0) x (k2 - k0). Points on an edge count as inside.
bool inside(const Triangle& tri, Vec3d nn, Vec3d p) {
  for (int i = 0; i < 3; ++i) {
    Vec3d a = tri.k[i], b = tri.k[(i + 1) % 3];
    if (dot(cross(b - a, p - a), nn) < 0) return false;
  }
  return true;
}

// p lies higher than every corner of the triangle: then the triangle's plane
// is below p wherever p is over the triangle.
bool above_corners(Vec3d p, const Triangle& tri) {
  return p.y > std::max({tri.k[0].y, tri.k[1].y, tri.k[2].y});
}

// The point of the triangle nearest p (by the regions of its vertices, edges
// and face); a degenerate triangle may give NaN.
Vec3d triangle_point_nearest(const Triangle& tri, Vec3d p) {
  const Vec3d a = tri.k[0], b = tri.k[1], c = tri.k[2];
  const Vec3d ab = b - a, ac = c - a, ap = p - a;
  const double d1 = dot(ab, ap), d2 = dot(ac, ap);
  if (d1 <= 0 && d2 <= 0) return a;
  const Vec3d bp = p - b;
  const double d3 = dot(ab, bp), d4 = dot(ac, bp);
  if (d3 >= 0 && d4 <= d3) return b;
  const double vc = d1 * d4 - d3 * d2;
  if (vc <= 0 && d1 >= 0 && d3 <= 0) return a + ab * (d1 / (d1 - d3));
  const Vec3d cp = p - c;
  const double d5 = dot(ab, cp), d6 = dot(ac, cp);
  if (d6 >= 0 && d5 <= d6) return c;
  const double vb = d5 * d2 - d1 * d6;
  if (vb <= 0 && d2 >= 0 && d6 <= 0) return a + ac * (d2 / (d2 - d6));
  const double va = d3 * d6 - d5 * d4;
  if (va <= 0 && d4 - d3 >= 0 && d5 - d6 >= 0) return b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)));
  const double scale = 1 / (va + vb + vc);
  return a + ab * (vb * scale) + ac * (vc * scale);
}

// Whether no rule can give the triangle a depth above min_depth, from its
// distance to the wheel's centre alone. Every ring point lies R from the
// centre, so a triangle whose nearest point is d >= R away keeps at least
// d - R from the ring, and no rule but the sunk ring's gives more than the tube
// less that (the ring's cut and its edges need a point within R). The sunk
// ring needs the centre under the triangle's plane and over the triangle,
// where that plane lies no higher than its highest corner.
bool triangle_out_of_reach(const Torus& t, const Triangle& tri, double min_depth) {
  if (!above_corners(t.centre, tri)) return false;
  const double reach = t.ring_radius + std::max(0.0, t.tube_radius - min_depth) + kPruneMargin;
  const Vec3d d = triangle_point_nearest(tri, t.centre) - t.centre;
  return dot(d, d) >= reach * reach;
}

// A cheap lower bound of the distance from the segment to the ring: the ring
// lies on the sphere of radius R about c and in the plane h = 0.
double ring_segment_lower_bound(const Torus& t, Vec3d p0, Vec3d p1) {
  Vec3d e = p1 - p0, w = p0 - t.centre;
  double ee = dot(e, e);
  double s = ee > 0 ? std::clamp(-dot(w, e) / ee, 0.0, 1.0) : 0.0;
  double dmin = length(w + e * s);
  double dmax = std::max(length(w), length(p1 - t.centre));
  double lb = 0;
  if (dmin > t.ring_radius) lb = dmin - t.ring_radius;
  if (dmax < t.ring_radius) lb = t.ring_radius - dmax;
  double h0 = dot(w, t.axle), h1 = dot(p1 - t.centre, t.axle);
  if ((h0 > 0) == (h1 > 0) && h0 != 0 && h1 != 0) lb = std::max(lb, std::min(std::fabs(h0), std::fabs(h1)));
  return lb;
}

// The edge rule: nearest of the three edges to the ring. Edges that cannot
// give a depth above min_depth are not searched; when none can, no contact.
bool edge_test(const Torus& t, const Triangle& tri, Vec3d n, double min_depth, GroundHit* hit) {
  RingSegmentNearest best;
  bool have = false;
  for (int i = 0; i < 3; ++i) {
    Vec3d p0 = tri.k[i], p1 = tri.k[(i + 1) % 3];
    if (t.tube_radius - ring_segment_lower_bound(t, p0, p1) <= min_depth) continue;
    RingSegmentNearest e = ring_segment_nearest(t, p0, p1);
    if (!have || e.distance < best.distance) {
      best = e;
      have = true;
    }
  }
  if (!have) return false;
  Vec3d towards = best.ring_point - best.seg_point;
  Vec3d normal = best.distance > 0 ? towards * (1.0 / best.distance) : n;
  hit->normal = normal;
  hit->depth = t.tube_radius - best.distance;
  hit->pos = best.ring_point - normal * t.tube_radius;
  hit->kind = TorusCase::edge;
  return true;
}

// Real roots in [lo, hi] of the polynomial sum c[i]·t^i of degree <= 4:
// quadratics in closed form; above that the derivative's roots split the
// interval into monotone pieces, and each piece whose ends differ in sign
// holds one root, found by Newton steps kept inside the shrinking bracket.
// Returns the number of roots written, in increasing order.
double poly_eval(const double* c, int deg, double x) {
  double v = 0;
  for (int i = deg; i >= 0; --i) v = v * x + c[i];
  return v;
}

// The polynomial and its derivative at x.
void poly_eval_d(const double* c, int deg, double x, double* f, double* df) {
  double v = c[deg], d = 0;
  for (int i = deg - 1; i >= 0; --i) {
    d = d * x + v;
    v = v * x + c[i];
  }
  *f = v;
  *df = d;
}

// Newton's steps are taken only while they stay inside the bracket and
// shrink it quickly; otherwise the bracket is halved. The parameter runs over
// an edge of a few feet, so 2^-40 of it is far below a float's resolution.
constexpr double kRootTolerance = 0x1p-40;

// The root of a polynomial that is monotone on [x0, x1] with f0 = f(x0) and
// f1 = f(x1) of opposite signs.
double bracketed_root(const double* c, int deg, double x0, double x1, double f0, double f1) {
  double neg = f0 < 0 ? x0 : x1, pos = f0 < 0 ? x1 : x0;
  // Start where the chord crosses zero: a good guess on a monotone piece.
  double x = x0 - f0 * (x1 - x0) / (f1 - f0);
  if (!(x > std::min(x0, x1) && x < std::max(x0, x1))) x = 0.5 * (x0 + x1);
  double step_before = std::fabs(x1 - x0), step = step_before;
  double f, df;
  poly_eval_d(c, deg, x, &f, &df);
  for (int k = 0; k < 100 && f != 0; ++k) {
    const bool newton_leaves = ((x - pos) * df - f) * ((x - neg) * df - f) > 0;
    if (newton_leaves || std::fabs(2 * f) > std::fabs(step_before * df)) {
      step_before = step;
      step = 0.5 * (pos - neg);
      x = neg + step;
      if (x == neg) break;
    } else {
      step_before = step;
      step = f / df;
      const double was = x;
      x -= step;
      if (x == was) break;
    }
    if (std::fabs(step) < kRootTolerance) break;
    poly_eval_d(c, deg, x, &f, &df);
    if (f < 0)
      neg = x;
    else
      pos = x;
  }
  return x;
}

int quadratic_roots(const double* c, int deg, double lo, double hi, double* out) {
  if (deg == 1) {
    const double r = -c[0] / c[1];
    if (!(r >= lo && r <= hi)) return 0;
    out[0] = r;
    return 1;
  }
  const double a = c[2], b = c[1], k = c[0];
  const double disc = b * b - 4 * a * k;
  if (disc < 0) return 0;
  // The form that loses no digits to cancellation.
  const double q = -0.5 * (b + std::copysign(std::sqrt(disc), b));
  double r[2] = {q / a, q != 0 ? k / q : q / a};
  if (r[0] > r[1]) std::swap(r[0], r[1]);
  int n = 0;
  for (double x : r)
    if (x >= lo && x <= hi && (n == 0 || out[n - 1] != x)) out[n++] = x;
  return n;
}

int poly_real_roots(const double* c, int deg, double lo, double hi, double* out) {
  while (deg > 0 && c[deg] == 0) --deg;
  if (deg == 0) return 0;
  if (deg <= 2) return quadratic_roots(c, deg, lo, hi, out);
  double d[4];
  for (int i = 0; i < deg; ++i) d[i] = (i + 1) * c[i + 1];
  double cuts[6];
  int nc = 0;
  cuts[nc++] = lo;
  double crit[4];
  int ncrit = poly_real_roots(d, deg - 1, lo, hi, crit);
  for (int i = 0; i < ncrit; ++i) cuts[nc++] = crit[i];
  cuts[nc++] = hi;
  int n = 0;
  for (int i = 0; i + 1 < nc; ++i) {
    const double x0 = cuts[i], x1 = cuts[i + 1];
    const double f0 = poly_eval(c, deg, x0), f1 = poly_eval(c, deg, x1);
    if (f0 == 0) {
      if (n == 0 || out[n - 1] != x0) out[n++] = x0;
      continue;
    }
    if (f1 == 0) {
      if (i + 2 == nc && n < deg) out[n++] = x1;  // inner cuts are taken as the next piece's start
      continue;
    }
    if ((f0 < 0) == (f1 < 0)) continue;
    if (n < deg) out[n++] = bracketed_root(c, deg, x0, x1, f0, f1);
  }
  return n;
}

}  // namespace

bool inside_vertical(const Triangle& tri, Vec3d p) {
  double s[3];
  for (int i = 0; i < 3; ++i) {
    Vec3d a = tri.k[i], b = tri.k[(i + 1) % 3];
    // y of (b - a) x (p - a): the xz winding.
    s[i] = (b.z - a.z) * (p.x - a.x) - (b.x - a.x) * (p.z - a.z);
  }
  bool all_pos = s[0] >= 0 && s[1] >= 0 && s[2] >= 0;
  bool all_neg = s[0] <= 0 && s[1] <= 0 && s[2] <= 0;
  // A vertical triangle has no shadow area: the point cannot be over it.
  Vec3d e1 = tri.k[1] - tri.k[0], e2 = tri.k[2] - tri.k[0];
  double area_y = e1.z * e2.x - e1.x * e2.z;
  if (area_y == 0) return false;
  return all_pos || all_neg;
}

bool triangle_normal(const Triangle& tri, Vec3d* n) {
  Vec3d e1 = tri.k[1] - tri.k[0], e2 = tri.k[2] - tri.k[0];
  Vec3d nn = cross(e1, e2);
  double len = length(nn);
  // Clamping at the field's edge collapses cells into zero-area triangles;
  // they have no normal and must not produce 0/0.
  if (!(len > 1e-12 * length(e1) * length(e2)) || !std::isfinite(len)) return false;
  *n = nn * (1.0 / len);
  if (n->y < 0) *n = -*n;
  return true;
}

Vec3d ring_point_nearest(const Torus& t, Vec3d p) {
  Vec3d v = p - t.centre;
  Vec3d q = v - t.axle * dot(v, t.axle);
  double len = length(q);
  // On (or within rounding of) the axle every ring point is equally near;
  // the rounding residue of q is no direction at all.
  if (!(len > 1e-12 * (length(v) + t.ring_radius)))
    return t.centre + any_perpendicular(t.axle) * t.ring_radius;
  Vec3d dir = q * (1.0 / len);
  return t.centre + dir * t.ring_radius;
}

Vec3d wheel_core_point_nearest(const Torus& t, Vec3d p) {
  const Vec3d v = p - t.centre;
  const Vec3d q = v - t.axle * dot(v, t.axle);
  if (dot(q, q) < t.ring_radius * t.ring_radius) return t.centre + q;
  return ring_point_nearest(t, p);
}

RingSegmentNearest ring_segment_nearest(const Torus& t, Vec3d p0, Vec3d p1) {
  const Vec3d a = t.axle;
  const double R = t.ring_radius;
  const Vec3d e = p1 - p0;
  const Vec3d w = p0 - t.centre;
  const double ee = dot(e, e);

  RingSegmentNearest best;
  best.distance = INFINITY;
  auto consider = [&](double s) {
    RingSegmentNearest r;
    r.t = std::clamp(s, 0.0, 1.0);
    r.seg_point = p0 + e * r.t;
    r.ring_point = ring_point_nearest(t, r.seg_point);
    r.distance = length(r.seg_point - r.ring_point);
    if (r.distance < best.distance) best = r;
  };
  consider(0);
  if (!(ee > 0)) return best;
  consider(1);
  // The line's point nearest the centre: the answer when the edge runs along
  // the axle itself (then every t is stationary and the quartic vanishes).
  const double l0 = dot(w, e), l1 = ee;
  consider(-l0 / l1);

  // Stationary points of the distance satisfy L(t)·rho(t) = R·M(t) with
  // L = (X - c)·e, rho² = |in-plane part of X - c|² = A t² + B t + C and
  // M = A t + B/2; squared, the quartic P(t) = L² rho² - R² M². Its real roots
  // in 0..1 (the squaring adds the far-side points, which lose the
  // comparison) are isolated exactly rather than chased by Newton steps from
  // guessed starts, which can settle on the wrong root.
  const Vec3d ep = e - a * dot(e, a);
  const Vec3d wp = w - a * dot(w, a);
  const double A = dot(ep, ep), B = 2 * dot(wp, ep), C = dot(wp, wp);
  const double R2 = R * R;
  double c[5];
  c[4] = l1 * l1 * A;
  c[3] = l1 * l1 * B + 2 * l0 * l1 * A;
  c[2] = l1 * l1 * C + 2 * l0 * l1 * B + l0 * l0 * A - R2 * A * A;
  c[1] = 2 * l0 * l1 * C + l0 * l0 * B - R2 * A * B;
  c[0] = l0 * l0 * C - R2 * B * B / 4;
  double roots[4];
  int n = poly_real_roots(c, 4, 0.0, 1.0, roots);
  for (int i = 0; i < n; ++i) consider(roots[i]);
  return best;
}

bool torus_misses_triangle(const Torus& t, const Triangle& tri) {
  // Only the sunk-ring rule reaches beyond the tube, and only with the centre
  // over the triangle and under its plane (so no higher than its highest
  // corner). The margin keeps rounding from ever deciding.
  const double reach = t.tube_radius + kPruneMargin;
  const double h0 = dot(tri.k[0] - t.centre, t.axle), h1 = dot(tri.k[1] - t.centre, t.axle),
               h2 = dot(tri.k[2] - t.centre, t.axle);
  const bool beyond = (h0 > reach && h1 > reach && h2 > reach) || (h0 < -reach && h1 < -reach && h2 < -reach);
  return beyond && (above_corners(t.centre, tri) || !inside_vertical(tri, t.centre));
}

bool torus_triangle(const Torus& t, const Triangle& tri, GroundHit* hit, double min_depth) {
  *hit = GroundHit{};
  if (triangle_out_of_reach(t, tri, min_depth)) return false;
  Vec3d n;
  if (!triangle_normal(tri, &n)) return false;
  const Vec3d nn = cross(tri.k[1] - tri.k[0], tri.k[2] - tri.k[0]);
  const Vec3d c = t.centre, a = t.axle;
  const double R = t.ring_radius, r = t.tube_radius;

  // d: the in-ring-plane direction nearest to -n (the way into the ground).
  Vec3d d = normalized(cross(cross(n, a), a));
  if (dot(d, d) == 0) d = any_perpendicular(a);  // ring lying flat on the plane
  if (dot(d, n) > 0) d = -d;
  const Vec3d p1 = c + d * R;  // lowest ring point
  const Vec3d p2 = c - d * R;  // highest ring point
  const double s1 = dot(p1 - tri.k[0], n);
  const double s2 = dot(p2 - tri.k[0], n);

  if (s1 <= 0) {
    if (s2 > 0) {
      // The ring cuts the plane.
      Vec3d x = p1 + (p2 - p1) * (-s1 / (s2 - s1));
      if (inside(tri, nn, x)) {
        hit->normal = n;
        hit->depth = r - s1;
        hit->pos = p1 - n * r;
        hit->kind = TorusCase::face_cut;
        return true;
      }
      for (int i = 0; i < 3; ++i) {
        Vec3d k0 = tri.k[i], k1 = tri.k[(i + 1) % 3];
        double h0 = dot(k0 - c, a), h1 = dot(k1 - c, a);
        if ((h0 <= 0) == (h1 <= 0)) continue;
        Vec3d y = k0 + (k1 - k0) * (h0 / (h0 - h1));
        if (length(y - c) > R) continue;
        Vec3d normal = normalized(cross(k1 - k0, cross(y - c, a)));
        if (dot(normal, normal) == 0) normal = n;
        if (dot(normal, n) < 0) normal = -normal;
        hit->normal = normal;
        hit->depth = r - kRingEdgeDepthBias;
        hit->pos = ring_point_nearest(t, y) - normal * r;
        hit->kind = TorusCase::ring_edge;
        return true;
      }
      // The ring's disc misses the triangle, but the tube may still rest on
      // an edge or corner.
      return edge_test(t, tri, n, min_depth, hit);
    }
    // The whole ring lies under the plane.
    if (inside_vertical(tri, c)) {
      hit->normal = {0, 1, 0};
      hit->depth = 2 * R;
      hit->pos = p1;
      hit->kind = TorusCase::sunk;
      return true;
    }
    return edge_test(t, tri, n, min_depth, hit);
  }

  Vec3d foot = p1 - n * s1;
  if (inside(tri, nn, foot)) {
    hit->normal = n;
    hit->depth = r - s1;
    hit->pos = ring_point_nearest(t, foot) - n * r;
    hit->kind = TorusCase::face_above;
    return true;
  }
  return edge_test(t, tri, n, min_depth, hit);
}

bool sphere_triangle(Vec3d centre, double radius, const Triangle& tri, GroundHit* hit) {
  *hit = GroundHit{};
  Vec3d n;
  if (!triangle_normal(tri, &n)) return false;
  const Vec3d nn = cross(tri.k[1] - tri.k[0], tri.k[2] - tri.k[0]);
  double s = dot(centre - tri.k[0], n);
  Vec3d foot = centre - n * s;
  if (inside(tri, nn, foot)) {
    // Over the face: signed, so a centre sunk under the face still pushes up.
    hit->normal = n;
    hit->depth = radius - s;
    hit->pos = foot;
    return true;
  }
  // Nearest point on the edges.
  double best = INFINITY;
  Vec3d best_p;
  for (int i = 0; i < 3; ++i) {
    Vec3d a = tri.k[i], e = tri.k[(i + 1) % 3] - a;
    double ee = dot(e, e);
    double u = ee > 0 ? std::clamp(dot(centre - a, e) / ee, 0.0, 1.0) : 0.0;
    Vec3d p = a + e * u;
    double d = length(centre - p);
    if (d < best) {
      best = d;
      best_p = p;
    }
  }
  hit->normal = best > 0 ? (centre - best_p) * (1.0 / best) : n;
  hit->depth = radius - best;
  hit->pos = best_p;
  return true;
}

Vec3d fix_down_normal(Vec3d n) {
  if (n.y < 0) {
    if (n.x * n.x + n.z * n.z >= 1.0 / 1024) {
      n.y = 0;
    } else {
      n = {0, 1, 0};
    }
  }
  Vec3d u = normalized(n);
  return dot(u, u) > 0 ? u : Vec3d{0, 1, 0};
}

}  // namespace rv
