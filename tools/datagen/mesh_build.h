#pragma once
// Building models from primitives: parametric surfaces (tubes swept along
// curves, surfaces of revolution, lofted sections), boxes and flat polygons,
// each mapped into a rectangle of its texture atlas. A builder collects one
// mesh (one material); a model is a list of them.
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "common/vec.h"
#include "render/model/jm_writer.h"

namespace rv::datagen {

constexpr double kPi = 3.14159265358979323846;

inline Vec3 v3(double x, double y, double z) {
  return {float(x), float(y), float(z)};
}
inline Vec3 lerp(Vec3 a, Vec3 b, double t) {
  return a + (b - a) * float(t);
}

// A rotation (columns: images of x, y, z) and a translation.
struct Xform {
  Vec3 x{1, 0, 0}, y{0, 1, 0}, z{0, 0, 1};
  Vec3 t;
  Vec3 point(Vec3 p) const { return x * p.x + y * p.y + z * p.z + t; }
  Vec3 dir(Vec3 d) const { return x * d.x + y * d.y + z * d.z; }
};
// A frame whose y axis is along up and whose z axis is as close to back as up allows.
Xform frame_from_up(Vec3 origin, Vec3 up, Vec3 back);
// Turning about the x axis by angle a (y towards z).
Xform rotate_x(double a, Vec3 t = {});
Xform rotate_y(double a, Vec3 t = {});
Xform rotate_z(double a, Vec3 t = {});
Xform compose(const Xform& outer, const Xform& inner);

// A rectangle of the texture, in picture coordinates (v down from the top row).
struct UvRect {
  float u0 = 0, v0 = 0, u1 = 1, v1 = 1;
  UvRect sub(double a0, double b0, double a1, double b1) const;  // fractions of this rectangle
};
// A rectangle given in pixels of a square atlas of the given size.
UvRect px(int size, int x0, int y0, int x1, int y1);

// Bone weights of one vertex: up to four (bone, weight) pairs.
struct Weights {
  std::array<uint8_t, 4> bones{};
  std::array<float, 4> w{};
};

class MeshBuilder {
 public:
  explicit MeshBuilder(JmMaterial material = {}) { mesh_.material = material; }

  Xform xf;                            // applied to everything added
  std::function<Weights(Vec3)> weigh;  // skinned models: weights from the final position
  int add(Vec3 p, Vec3 n, float u, float v_picture);
  // A triangle, counter-clockwise seen from its front; triangles of no area
  // are left out.
  void tri(int a, int b, int c);
  void quad(int a, int b, int c, int d) {
    tri(a, b, c);
    tri(a, c, d);
  }
  const JmMesh& mesh() const { return mesh_; }
  int vertex_count() const { return int(mesh_.vertices.size()); }
  int triangle_count() const { return int(mesh_.triangles.size()); }

 private:
  JmMesh mesh_;
};

// A surface point for parameters s (around or across) and t (along), both 0..1.
using SurfaceFn = std::function<Vec3(double s, double t)>;

// A grid of ns x nt cells over f. With wrap_s the surface closes on itself in s.
// Normals come from the surface's derivatives (ds x dt, or the reverse with
// flip); smooth unless flat is set.
void surface(MeshBuilder& b, const SurfaceFn& f, int ns, int nt, UvRect uv, bool wrap_s, bool flip = false);

// A closed tube of varying radius swept along a smooth curve through the given
// points (the ends are capped with fans when caps is set). radius(t) for t 0..1
// along the curve. Its uv runs around (u) and along (v).
void tube(MeshBuilder& b, const std::vector<Vec3>& points, const std::function<double(double)>& radius,
          int sides, int steps, UvRect uv, bool caps);
// A beam swept along a smooth curve through the points: superelliptic sections
// (half width across, half height towards up_hint, exponent: 2 round, larger
// boxier) given per t along the curve.
struct Section {
  double hw, hh, n;
};
void sweep(MeshBuilder& b, const std::vector<Vec3>& points, Vec3 up_hint,
           const std::function<Section(double)>& section, int sides, int steps, UvRect uv, bool caps);
// A surface of revolution about the frame's y axis: profile points (radius,
// height) from one end to the other.
void lathe(MeshBuilder& b, const Xform& frame, const std::vector<std::array<double, 2>>& profile, int sides,
           UvRect uv, bool flip = false);
// A box with flat faces; every face shows the whole uv rectangle.
void box(MeshBuilder& b, Vec3 centre, Vec3 half, UvRect uv, bool bottom = true);
// A flat convex polygon (counter-clockwise seen along -normal... i.e. from the
// side the normal points to), uv from the projection onto the given axes.
void polygon(MeshBuilder& b, const std::vector<Vec3>& points, Vec3 normal, UvRect uv, Vec3 u_axis,
             Vec3 v_axis, Vec3 origin);
// A flat slab: the polygon given in the (u, v) plane of a frame, extruded
// +-thickness/2 along its z, with side walls.
void slab(MeshBuilder& b, const Xform& frame, const std::vector<std::array<double, 2>>& outline,
          double thickness, UvRect face, UvRect side);

// A thin curved panel: corners (front-top, rear-top, rear-bottom, front-bottom)
// of its outline in a plane, spread bilinearly; offset(u, v) moves each point
// of the outer face along the plane's normal (u from the first corner towards
// the second, v from the top edge down). The inner face lies thickness behind.
struct PanelPlane {
  Vec3 origin, u_axis, v_axis, normal;  // outline coordinates along u_axis, v_axis
};
void panel(MeshBuilder& b, const PanelPlane& plane, const std::array<std::array<double, 2>, 4>& corners,
           const std::function<double(double u, double v)>& offset, double thickness, int nu, int nv,
           UvRect uv, UvRect edge_uv);
// A thin arched shell (a fender) along a smooth curve through the points:
// across, its section is an arc half_width(t) to each side whose edges bend
// down by drop, thickness deep; up_at(point) is the shell's up there. u runs
// across the outer face (0..0.45, middle 0.225), round the edge and back under
// the inner face (0.5..0.95); v along the curve.
void arch(MeshBuilder& b, const std::vector<Vec3>& points, const std::function<Vec3(Vec3)>& up_at,
          const std::function<double(double)>& half_width, double drop, double thickness, int across,
          int steps, UvRect uv);
// Points along a Catmull-Rom curve through the control points.
std::vector<Vec3> smooth_curve(const std::vector<Vec3>& control, int steps);

// A superellipse section point: angle a, half sizes hw (x) and hh (y), exponent n
// (2 = ellipse, larger = boxier).
std::array<double, 2> superellipse(double a, double hw, double hh, double n);

// The model of a list of meshes: chrome meshes are moved behind the others (the
// ordinary pass stops at the first one).
JmModel model_of(const std::vector<const MeshBuilder*>& meshes, int bone_count = 0);
// The model's text (JM1, or JM2 when it has bones).
std::string model_text(const JmModel& m);

}  // namespace rv::datagen
