#include "mesh_build.h"

#include <algorithm>
#include <cmath>

namespace rv::datagen {
namespace {

Vec3 unit(Vec3 v) {
  return normalized(v);
}

// Any unit vector at right angles to d.
Vec3 perpendicular(Vec3 d) {
  Vec3 a = std::fabs(d.x) < 0.9f ? Vec3{1, 0, 0} : Vec3{0, 1, 0};
  return unit(cross(d, a));
}

}  // namespace

Xform frame_from_up(Vec3 origin, Vec3 up, Vec3 back) {
  Xform f;
  f.y = unit(up);
  f.x = unit(cross(f.y, back));
  f.z = cross(f.x, f.y);
  f.t = origin;
  return f;
}

Xform rotate_x(double a, Vec3 t) {
  Xform f;
  const float c = float(std::cos(a)), s = float(std::sin(a));
  f.y = {0, c, s};
  f.z = {0, -s, c};
  f.t = t;
  return f;
}

Xform rotate_y(double a, Vec3 t) {
  Xform f;
  const float c = float(std::cos(a)), s = float(std::sin(a));
  f.x = {c, 0, -s};
  f.z = {s, 0, c};
  f.t = t;
  return f;
}

Xform rotate_z(double a, Vec3 t) {
  Xform f;
  const float c = float(std::cos(a)), s = float(std::sin(a));
  f.x = {c, s, 0};
  f.y = {-s, c, 0};
  f.t = t;
  return f;
}

Xform compose(const Xform& o, const Xform& i) {
  Xform f;
  f.x = o.dir(i.x);
  f.y = o.dir(i.y);
  f.z = o.dir(i.z);
  f.t = o.point(i.t);
  return f;
}

UvRect UvRect::sub(double a0, double b0, double a1, double b1) const {
  const double w = u1 - u0, h = v1 - v0;
  return {float(u0 + w * a0), float(v0 + h * b0), float(u0 + w * a1), float(v0 + h * b1)};
}

UvRect px(int size, int x0, int y0, int x1, int y1) {
  const float s = float(size);
  // Half a texel in from the edges, so that filtering stays inside the rectangle.
  return {(float(x0) + 0.5f) / s, (float(y0) + 0.5f) / s, (float(x1) - 0.5f) / s, (float(y1) - 0.5f) / s};
}

int MeshBuilder::add(Vec3 p, Vec3 n, float u, float v_picture) {
  JmVertex v;
  v.position = xf.point(p);
  v.normal = unit(xf.dir(n));
  if (length(v.normal) == 0) v.normal = {0, 1, 0};
  v.u = u;
  v.v = 1 - v_picture;
  if (weigh) {
    Weights w = weigh(v.position);
    v.bones = w.bones;
    v.weights = w.w;
  }
  mesh_.vertices.push_back(v);
  return int(mesh_.vertices.size()) - 1;
}

void MeshBuilder::tri(int a, int b, int c) {
  const Vec3 pa = mesh_.vertices[size_t(a)].position;
  const Vec3 n = cross(mesh_.vertices[size_t(b)].position - pa, mesh_.vertices[size_t(c)].position - pa);
  if (dot(n, n) < 1e-10f) return;
  mesh_.triangles.push_back({a, b, c});
}

void surface(MeshBuilder& b, const SurfaceFn& f, int ns, int nt, UvRect uv, bool wrap_s, bool flip) {
  const double h = 1e-4;
  auto normal_at = [&](double s, double t) {
    auto ds = [&](double tt) {
      double s0 = s - h, s1 = s + h;
      if (!wrap_s) s0 = std::max(0.0, s0), s1 = std::min(1.0, s1);
      return f(s1, tt) - f(s0, tt);
    };
    auto dt = [&](double ss, double tt) {
      double t0 = std::max(0.0, tt - h), t1 = std::min(1.0, tt + h);
      return f(ss, t1) - f(ss, t0);
    };
    Vec3 n = cross(ds(t), dt(s, t));
    if (dot(n, n) < 1e-18f) {
      // A pole: take the direction just inside it.
      const double tt = t < 0.5 ? t + 0.01 : t - 0.01;
      n = cross(ds(tt), dt(s, tt));
    }
    return flip ? n * -1.0f : n;
  };
  const int first = b.vertex_count();
  for (int j = 0; j <= nt; ++j)
    for (int i = 0; i <= ns; ++i) {
      const double s = double(i) / ns, t = double(j) / nt;
      b.add(f(wrap_s && i == ns ? 0.0 : s, t), normal_at(s, t), float(uv.u0 + (uv.u1 - uv.u0) * s),
            float(uv.v0 + (uv.v1 - uv.v0) * t));
    }
  auto at = [&](int i, int j) { return first + j * (ns + 1) + i; };
  for (int j = 0; j < nt; ++j)
    for (int i = 0; i < ns; ++i) {
      if (flip)
        b.quad(at(i, j), at(i, j + 1), at(i + 1, j + 1), at(i + 1, j));
      else
        b.quad(at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j + 1));
    }
}

std::vector<Vec3> smooth_curve(const std::vector<Vec3>& c, int steps) {
  if (c.size() < 3) {
    std::vector<Vec3> out;
    for (int i = 0; i <= steps; ++i) out.push_back(lerp(c.front(), c.back(), double(i) / steps));
    return out;
  }
  // Segment lengths decide how many steps each span gets.
  std::vector<double> len(c.size() - 1);
  double total = 0;
  for (size_t i = 0; i + 1 < c.size(); ++i) total += len[i] = length(c[i + 1] - c[i]);
  std::vector<Vec3> out{c.front()};
  for (size_t i = 0; i + 1 < c.size(); ++i) {
    const Vec3 p0 = i > 0 ? c[i - 1] : c[i] * 2.0f - c[i + 1];
    const Vec3 p1 = c[i], p2 = c[i + 1];
    const Vec3 p3 = i + 2 < c.size() ? c[i + 2] : c[i + 1] * 2.0f - c[i];
    const int n = std::max(1, int(std::lround(steps * len[i] / total)));
    for (int k = 1; k <= n; ++k) {
      const float t = float(k) / float(n), t2 = t * t, t3 = t2 * t;
      out.push_back((p1 * 2.0f + (p2 - p0) * t + (p0 * 2.0f - p1 * 5.0f + p2 * 4.0f - p3) * t2 +
                     (p1 * 3.0f - p0 - p2 * 3.0f + p3) * t3) *
                    0.5f);
    }
  }
  return out;
}

void tube(MeshBuilder& b, const std::vector<Vec3>& points, const std::function<double(double)>& radius,
          int sides, int steps, UvRect uv, bool caps) {
  const std::vector<Vec3> c =
      points.size() == 2 ? std::vector<Vec3>{points[0], points[1]} : smooth_curve(points, steps);
  const size_t n = c.size();
  std::vector<Vec3> tangent(n), normal(n);
  for (size_t i = 0; i < n; ++i) tangent[i] = unit(c[std::min(i + 1, n - 1)] - c[i > 0 ? i - 1 : 0]);
  normal[0] = perpendicular(tangent[0]);
  for (size_t i = 1; i < n; ++i) {
    const Vec3 p = normal[i - 1] - tangent[i] * dot(normal[i - 1], tangent[i]);
    normal[i] = length(p) > 1e-6f ? unit(p) : perpendicular(tangent[i]);
  }
  std::vector<double> along(n, 0);
  for (size_t i = 1; i < n; ++i) along[i] = along[i - 1] + length(c[i] - c[i - 1]);
  const double total = std::max(along.back(), 1e-9);
  const int first = b.vertex_count();
  for (size_t i = 0; i < n; ++i) {
    const double t = along[i] / total, r = radius(t);
    const Vec3 bn = cross(tangent[i], normal[i]);
    for (int k = 0; k <= sides; ++k) {
      const double a = 2 * kPi * k / sides;
      const Vec3 d = normal[i] * float(std::cos(a)) + bn * float(std::sin(a));
      b.add(c[i] + d * float(r), d, float(uv.u0 + (uv.u1 - uv.u0) * k / sides),
            float(uv.v0 + (uv.v1 - uv.v0) * t));
    }
  }
  auto at = [&](size_t i, int k) { return first + int(i) * (sides + 1) + k; };
  for (size_t i = 0; i + 1 < n; ++i)
    for (int k = 0; k < sides; ++k) b.quad(at(i, k), at(i, k + 1), at(i + 1, k + 1), at(i + 1, k));
  if (!caps) return;
  for (int end = 0; end < 2; ++end) {
    const size_t i = end ? n - 1 : 0;
    const Vec3 out = end ? tangent[i] : tangent[i] * -1.0f;
    const float uc = (uv.u0 + uv.u1) / 2, vc = end ? uv.v1 : uv.v0;
    const int centre = b.add(c[i], out, uc, vc);
    const Vec3 bn = cross(tangent[i], normal[i]);
    std::vector<int> ring;
    for (int k = 0; k <= sides; ++k) {
      const double a = 2 * kPi * k / sides;
      const Vec3 d = normal[i] * float(std::cos(a)) + bn * float(std::sin(a));
      ring.push_back(b.add(c[i] + d * float(radius(end ? 1.0 : 0.0)), out, uc, vc));
    }
    for (int k = 0; k < sides; ++k) {
      if (end)
        b.tri(centre, ring[size_t(k)], ring[size_t(k + 1)]);
      else
        b.tri(centre, ring[size_t(k + 1)], ring[size_t(k)]);
    }
  }
}

void sweep(MeshBuilder& b, const std::vector<Vec3>& points, Vec3 up_hint,
           const std::function<Section(double)>& section, int sides, int steps, UvRect uv, bool caps) {
  const std::vector<Vec3> c = smooth_curve(points, steps);
  const size_t n = c.size();
  std::vector<double> along(n, 0);
  for (size_t i = 1; i < n; ++i) along[i] = along[i - 1] + length(c[i] - c[i - 1]);
  const double total = std::max(along.back(), 1e-9);
  struct Ring {
    Vec3 x, y, t;
  };
  std::vector<Ring> frames(n);
  for (size_t i = 0; i < n; ++i) {
    const Vec3 t = unit(c[std::min(i + 1, n - 1)] - c[i > 0 ? i - 1 : 0]);
    Vec3 x = cross(up_hint, t);
    x = length(x) > 1e-6f ? unit(x) : perpendicular(t);
    frames[i] = {x, cross(t, x), t};
  }
  const int first = b.vertex_count();
  auto point = [&](size_t i, double a, Vec3* normal) {
    const Section sec = section(along[i] / total);
    const auto p = superellipse(a, sec.hw, sec.hh, sec.n);
    // The superellipse's gradient gives its normal.
    const double gx = (p[0] < 0 ? -1 : 1) * std::pow(std::fabs(p[0]) / sec.hw, sec.n - 1) / sec.hw;
    const double gy = (p[1] < 0 ? -1 : 1) * std::pow(std::fabs(p[1]) / sec.hh, sec.n - 1) / sec.hh;
    *normal = unit(frames[i].x * float(gx) + frames[i].y * float(gy));
    if (length(*normal) == 0)
      *normal = unit(frames[i].x * float(std::cos(a)) + frames[i].y * float(std::sin(a)));
    return c[i] + frames[i].x * float(p[0]) + frames[i].y * float(p[1]);
  };
  for (size_t i = 0; i < n; ++i)
    for (int k = 0; k <= sides; ++k) {
      Vec3 nrm;
      const Vec3 p = point(i, 2 * kPi * k / sides, &nrm);
      b.add(p, nrm, float(uv.u0 + (uv.u1 - uv.u0) * k / sides),
            float(uv.v0 + (uv.v1 - uv.v0) * along[i] / total));
    }
  auto at = [&](size_t i, int k) { return first + int(i) * (sides + 1) + k; };
  for (size_t i = 0; i + 1 < n; ++i)
    for (int k = 0; k < sides; ++k) b.quad(at(i, k), at(i, k + 1), at(i + 1, k + 1), at(i + 1, k));
  if (!caps) return;
  for (int end = 0; end < 2; ++end) {
    const size_t i = end ? n - 1 : 0;
    const Vec3 out = end ? frames[i].t : frames[i].t * -1.0f;
    const float uc = (uv.u0 + uv.u1) / 2, vc = end ? uv.v1 : uv.v0;
    const int centre = b.add(c[i], out, uc, vc);
    std::vector<int> ring;
    for (int k = 0; k <= sides; ++k) {
      Vec3 unused;
      ring.push_back(b.add(point(i, 2 * kPi * k / sides, &unused), out, uc, vc));
    }
    for (int k = 0; k < sides; ++k) {
      if (end)
        b.tri(centre, ring[size_t(k)], ring[size_t(k + 1)]);
      else
        b.tri(centre, ring[size_t(k + 1)], ring[size_t(k)]);
    }
  }
}

void lathe(MeshBuilder& b, const Xform& frame, const std::vector<std::array<double, 2>>& profile, int sides,
           UvRect uv, bool flip) {
  const size_t n = profile.size();
  // Per profile point: the normal in the (radial, up) plane, averaged over
  // the segments beside it that have a length (a repeated point makes a crease).
  std::vector<std::array<double, 2>> pn(n);
  std::vector<double> along(n, 0);
  for (size_t k = 1; k < n; ++k)
    along[k] =
        along[k - 1] + std::hypot(profile[k][0] - profile[k - 1][0], profile[k][1] - profile[k - 1][1]);
  for (size_t k = 0; k < n; ++k) {
    double nr = 0, nh = 0;
    for (int side = 0; side < 2; ++side) {
      if ((side == 0 && k == 0) || (side == 1 && k + 1 == n)) continue;
      const size_t a = side == 0 ? k - 1 : k, c = a + 1;
      const double dr = profile[c][0] - profile[a][0], dh = profile[c][1] - profile[a][1];
      const double l = std::hypot(dr, dh);
      if (l < 1e-9) continue;
      nr += dh / l;
      nh += -dr / l;
    }
    const double l = std::hypot(nr, nh);
    pn[k] = l > 0 ? std::array<double, 2>{nr / l, nh / l} : std::array<double, 2>{1, 0};
    if (flip) pn[k] = {-pn[k][0], -pn[k][1]};
  }
  const double total = std::max(along.back(), 1e-9);
  const int first = b.vertex_count();
  Xform saved = b.xf;
  b.xf = compose(saved, frame);
  for (size_t k = 0; k < n; ++k)
    for (int i = 0; i <= sides; ++i) {
      const double a = 2 * kPi * i / sides, c = std::cos(a), s = std::sin(a);
      b.add(v3(profile[k][0] * c, profile[k][1], profile[k][0] * s), v3(pn[k][0] * c, pn[k][1], pn[k][0] * s),
            float(uv.u0 + (uv.u1 - uv.u0) * i / sides), float(uv.v0 + (uv.v1 - uv.v0) * along[k] / total));
    }
  b.xf = saved;
  auto at = [&](size_t k, int i) { return first + int(k) * (sides + 1) + i; };
  for (size_t k = 0; k + 1 < n; ++k)
    for (int i = 0; i < sides; ++i) {
      if (flip)
        b.quad(at(k, i), at(k, i + 1), at(k + 1, i + 1), at(k + 1, i));
      else
        b.quad(at(k, i), at(k + 1, i), at(k + 1, i + 1), at(k, i + 1));
    }
}

void box(MeshBuilder& b, Vec3 c, Vec3 h, UvRect uv, bool bottom) {
  const Vec3 axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  for (int a = 0; a < 3; ++a)
    for (int sgn = -1; sgn <= 1; sgn += 2) {
      if (a == 1 && sgn < 0 && !bottom) continue;
      const Vec3 n = axes[a] * float(sgn);
      const Vec3 u = axes[(a + 1) % 3], v = axes[(a + 2) % 3];
      const float hn = a == 0 ? h.x : a == 1 ? h.y : h.z;
      const float hu = (a + 1) % 3 == 0 ? h.x : (a + 1) % 3 == 1 ? h.y : h.z;
      const float hv = (a + 2) % 3 == 0 ? h.x : (a + 2) % 3 == 1 ? h.y : h.z;
      const Vec3 o = c + n * hn;
      int q[4];
      const float su[4] = {-1, 1, 1, -1}, sv[4] = {-1, -1, 1, 1};
      for (int k = 0; k < 4; ++k)
        q[k] = b.add(o + u * (su[k] * hu) + v * (sv[k] * hv), n, su[k] < 0 ? uv.u0 : uv.u1,
                     sv[k] < 0 ? uv.v1 : uv.v0);
      if (sgn > 0)
        b.quad(q[0], q[1], q[2], q[3]);
      else
        b.quad(q[0], q[3], q[2], q[1]);
    }
}

void polygon(MeshBuilder& b, const std::vector<Vec3>& pts, Vec3 normal, UvRect uv, Vec3 u_axis, Vec3 v_axis,
             Vec3 origin) {
  if (pts.size() < 3) return;
  std::vector<int> idx;
  for (const Vec3& p : pts) {
    const double u = dot(p - origin, u_axis), v = dot(p - origin, v_axis);
    idx.push_back(b.add(p, normal, float(uv.u0 + (uv.u1 - uv.u0) * u), float(uv.v0 + (uv.v1 - uv.v0) * v)));
  }
  const bool reverse = dot(cross(pts[1] - pts[0], pts[2] - pts[0]), normal) < 0;
  for (size_t k = 1; k + 1 < idx.size(); ++k) {
    if (reverse)
      b.tri(idx[0], idx[k + 1], idx[k]);
    else
      b.tri(idx[0], idx[k], idx[k + 1]);
  }
}

void slab(MeshBuilder& b, const Xform& frame, const std::vector<std::array<double, 2>>& given,
          double thickness, UvRect face, UvRect side) {
  // Counter-clockwise seen from +z, whichever way it was given.
  std::vector<std::array<double, 2>> outline = given;
  double area = 0;
  for (size_t k = 0; k < outline.size(); ++k) {
    const auto& p = outline[k];
    const auto& q = outline[(k + 1) % outline.size()];
    area += p[0] * q[1] - q[0] * p[1];
  }
  if (area < 0) std::reverse(outline.begin(), outline.end());
  const size_t n = outline.size();
  double lo[2] = {1e9, 1e9}, hi[2] = {-1e9, -1e9}, cu = 0, cv = 0;
  for (const auto& p : outline) {
    for (int k = 0; k < 2; ++k) lo[k] = std::min(lo[k], p[size_t(k)]), hi[k] = std::max(hi[k], p[size_t(k)]);
    cu += p[0] / double(n);
    cv += p[1] / double(n);
  }
  auto uvf = [&](double u, double v, int faceside) {
    // The front shows the picture the right way round, the back mirrored.
    double fu = (u - lo[0]) / std::max(hi[0] - lo[0], 1e-9), fv = (hi[1] - v) / std::max(hi[1] - lo[1], 1e-9);
    if (faceside < 0) fu = 1 - fu;
    return std::array<float, 2>{float(face.u0 + (face.u1 - face.u0) * fu),
                                float(face.v0 + (face.v1 - face.v0) * fv)};
  };
  Xform saved = b.xf;
  b.xf = compose(saved, frame);
  const float hz = float(thickness / 2);
  for (int sgn = 1; sgn >= -1; sgn -= 2) {
    const Vec3 nz{0, 0, float(sgn)};
    const auto cuv = uvf(cu, cv, sgn);
    const int centre = b.add(v3(cu, cv, sgn * hz), nz, cuv[0], cuv[1]);
    std::vector<int> ring;
    for (const auto& p : outline) {
      const auto t = uvf(p[0], p[1], sgn);
      ring.push_back(b.add(v3(p[0], p[1], sgn * hz), nz, t[0], t[1]));
    }
    for (size_t k = 0; k < n; ++k) {
      const int a = ring[k], c = ring[(k + 1) % n];
      if (sgn > 0)
        b.tri(centre, a, c);
      else
        b.tri(centre, c, a);
    }
  }
  // Side walls (the outline runs counter-clockwise seen from +z).
  double perimeter = 0;
  for (size_t k = 0; k < n; ++k)
    perimeter += std::hypot(outline[(k + 1) % n][0] - outline[k][0], outline[(k + 1) % n][1] - outline[k][1]);
  double run = 0;
  for (size_t k = 0; k < n; ++k) {
    const auto& p = outline[k];
    const auto& q = outline[(k + 1) % n];
    const double len = std::hypot(q[0] - p[0], q[1] - p[1]);
    const Vec3 out = normalized(v3(q[1] - p[1], -(q[0] - p[0]), 0));
    const float u0 = float(side.u0 + (side.u1 - side.u0) * run / perimeter);
    run += len;
    const float u1 = float(side.u0 + (side.u1 - side.u0) * run / perimeter);
    const int a = b.add(v3(p[0], p[1], hz), out, u0, side.v0),
              c = b.add(v3(q[0], q[1], hz), out, u1, side.v0);
    const int d = b.add(v3(q[0], q[1], -hz), out, u1, side.v1),
              e = b.add(v3(p[0], p[1], -hz), out, u0, side.v1);
    b.quad(a, e, d, c);
  }
  b.xf = saved;
}

void panel(MeshBuilder& b, const PanelPlane& pl, const std::array<std::array<double, 2>, 4>& c,
           const std::function<double(double u, double v)>& offset, double thickness, int nu, int nv,
           UvRect uv, UvRect edge_uv) {
  auto at = [&](double u, double v, double inset) {
    const double a = (c[0][0] * (1 - u) + c[1][0] * u) * (1 - v) + (c[3][0] * (1 - u) + c[2][0] * u) * v;
    const double d = (c[0][1] * (1 - u) + c[1][1] * u) * (1 - v) + (c[3][1] * (1 - u) + c[2][1] * u) * v;
    return pl.origin + pl.u_axis * float(a) + pl.v_axis * float(d) + pl.normal * float(offset(u, v) - inset);
  };
  // Each face is oriented by its normal's agreement with the plane normal.
  auto oriented = [&](const SurfaceFn& f, int ns, int nt, UvRect r, Vec3 want) {
    const Vec3 n = cross(f(0.51, 0.5) - f(0.49, 0.5), f(0.5, 0.51) - f(0.5, 0.49));
    surface(b, f, ns, nt, r, false, dot(n, want) < 0);
  };
  oriented([&](double s, double t) { return at(s, t, 0); }, nu, nv, uv, pl.normal);
  oriented([&](double s, double t) { return at(s, t, thickness); }, nu, nv, uv, pl.normal * -1.0f);
  // Edges: top, rear, bottom, front, each facing away from the panel's middle.
  const Vec3 mid = at(0.5, 0.5, thickness / 2);
  for (int e = 0; e < 4; ++e) {
    auto edge = [&](double s, double t) {
      const double u = e == 0 ? s : e == 1 ? 1 : e == 2 ? 1 - s : 0;
      const double v = e == 0 ? 0 : e == 1 ? s : e == 2 ? 1 : 1 - s;
      return at(u, v, t * thickness);
    };
    const Vec3 out = edge(0.5, 0.5) - mid;
    oriented(edge, e % 2 ? nv : nu, 1, edge_uv, out);
  }
}

void arch(MeshBuilder& b, const std::vector<Vec3>& points, const std::function<Vec3(Vec3)>& up_at,
          const std::function<double(double)>& half_width, double drop, double thickness, int across,
          int steps, UvRect uv) {
  const std::vector<Vec3> c = smooth_curve(points, steps);
  const size_t n = c.size();
  std::vector<double> along(n, 0);
  for (size_t i = 1; i < n; ++i) along[i] = along[i - 1] + length(c[i] - c[i - 1]);
  // Position along the curve, interpolated between its samples.
  auto at = [&](double t, Vec3* tangent, Vec3* up) {
    const double want = t * along.back();
    size_t i = 0;
    while (i + 2 < n && along[i + 1] < want) ++i;
    const double f = std::clamp((want - along[i]) / std::max(along[i + 1] - along[i], 1e-9), 0.0, 1.0);
    const Vec3 p = lerp(c[i], c[i + 1], f);
    *tangent = unit(c[i + 1] - c[i]);
    const Vec3 u = up_at(p);
    *up = unit(u - *tangent * dot(u, *tangent));
    return p;
  };
  const int ns = 2 * across + 2;
  auto f = [&](double s, double t) {
    Vec3 tangent, up;
    const Vec3 p = at(t, &tangent, &up);
    const Vec3 side = unit(cross(tangent, up));
    const double k = s * ns, hw = half_width(t);
    double beta, depth;
    if (k <= across) {  // outer face, left to right
      beta = -kPi / 2 + kPi * k / across, depth = 0;
    } else if (k <= across + 1) {  // right edge, down
      beta = kPi / 2, depth = (k - across) * thickness;
    } else if (k <= 2 * across + 1) {  // inner face, right to left
      beta = kPi / 2 - kPi * (k - across - 1) / across, depth = thickness;
    } else {  // left edge, back up
      beta = -kPi / 2, depth = (ns - k) * thickness;
    }
    const double lateral = hw * std::sin(beta), vertical = -drop * (1 - std::cos(beta)) - depth;
    return p + side * float(lateral) + up * float(vertical);
  };
  Vec3 tangent, up;
  at(0.5, &tangent, &up);
  const Vec3 n_mid = cross(f(0.21, 0.5) - f(0.19, 0.5), f(0.2, 0.51) - f(0.2, 0.49));
  const bool flip = dot(n_mid, up) < 0;
  surface(b, f, ns, int(n) - 1, uv, true, flip);
  // Close both ends: strips between the outer face and the inner one.
  for (int end = 0; end < 2; ++end) {
    const double t = end;
    Vec3 tangent_end, up_end;
    at(t, &tangent_end, &up_end);
    const Vec3 out = end ? tangent_end : tangent_end * -1.0f;
    for (int k = 0; k < across; ++k) {
      const double s0 = double(k) / ns, s1 = double(k + 1) / ns;
      const double i0 = double(2 * across + 1 - k) / ns, i1 = double(2 * across - k) / ns;
      const float u = uv.u0, v = end ? uv.v1 : uv.v0;
      const int a0 = b.add(f(s0, t), out, u, v), a1 = b.add(f(s1, t), out, u, v);
      const int c0 = b.add(f(i0, t), out, u, v), c1 = b.add(f(i1, t), out, u, v);
      const Vec3 pa = f(s0, t), pb = f(s1, t), pc = f(i1, t);
      if (dot(cross(pb - pa, pc - pa), out) > 0)
        b.quad(a0, a1, c1, c0);
      else
        b.quad(a0, c0, c1, a1);
    }
  }
}

std::array<double, 2> superellipse(double a, double hw, double hh, double n) {
  const double c = std::cos(a), s = std::sin(a);
  const double e = 2.0 / n;
  return {hw * (c < 0 ? -1 : 1) * std::pow(std::fabs(c), e),
          hh * (s < 0 ? -1 : 1) * std::pow(std::fabs(s), e)};
}

JmModel model_of(const std::vector<const MeshBuilder*>& meshes, int bone_count) {
  JmModel m;
  m.bone_count = bone_count;
  for (int pass = 0; pass < 2; ++pass)
    for (const MeshBuilder* b : meshes) {
      const bool chrome = b->mesh().material.shininess == -1;
      if (chrome != (pass == 1) || b->mesh().triangles.empty()) continue;
      m.meshes.push_back(b->mesh());
    }
  return m;
}

std::string model_text(const JmModel& m) {
  std::string out;
  jm_write(m, m.bone_count > 0 ? JmVersion::Skinned : JmVersion::Rigid, &out);
  return out;
}

}  // namespace rv::datagen
