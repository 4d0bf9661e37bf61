#include "scenery_models.h"

#include <cmath>

#include "mesh_build.h"

namespace rv::datagen {
namespace {

constexpr JmMaterial kPaint{30, 1, 0.4f, 0.4f, 0.4f};
constexpr JmMaterial kDull{4, 1, 0.05f, 0.05f, 0.05f};

UvRect at128(int x0, int y0, int x1, int y1) {
  return px(128, x0, y0, x1, y1);
}

}  // namespace

JmModel startgate_model() {
  MeshBuilder b(kPaint);
  Xform plate;  // the plate's face towards the riders
  plate.t = v3(0, 0, 0);
  slab(b, plate, {{-1.7, 0.08}, {1.7, 0.08}, {1.7, 1.72}, {-1.7, 1.72}}, 0.06, at128(0, 0, 128, 64),
       at128(64, 64, 128, 96));
  tube(
      b, {v3(-1.72, 1.74, 0), v3(1.72, 1.74, 0)}, [](double) { return 0.06; }, 8, 1, at128(0, 64, 64, 96),
      true);
  for (double x : {-1.62, 1.62})
    tube(
        b, {v3(x, 0.06, 0), v3(x, 1.74, 0)}, [](double) { return 0.05; }, 6, 1, at128(0, 64, 64, 96), true);
  tube(
      b, {v3(-1.74, 0.06, 0), v3(1.74, 0.06, 0)}, [](double) { return 0.06; }, 8, 1, at128(0, 96, 64, 128),
      true);
  box(b, v3(0, 0.02, 0.05), v3(1.74, 0.02, 0.25), at128(64, 96, 128, 128));
  return model_of({&b});
}

JmModel haybale_model() {
  MeshBuilder b(kDull);
  sweep(
      b, {v3(-1.5, 0.7, 0), v3(1.5, 0.7, 0)}, {0, 1, 0},
      [](double) {
        return Section{0.62, 0.7, 6};
      },
      16, 1, {0, 0, 1, 1}, true);
  return model_of({&b});
}

JmModel tent_model() {
  MeshBuilder canopy(kDull), metal(kPaint);
  const UvRect cloth = at128(0, 0, 128, 96), legs = at128(0, 96, 128, 128);
  const double h = 6.8, apex = 9.0, half = 5;
  for (double x : {-half, half})
    for (double z : {-half, half})
      tube(
          metal, {v3(x * 0.98, 0, z * 0.98), v3(x * 0.98, h, z * 0.98)}, [](double) { return 0.1; }, 6, 1,
          legs, true);
  const Vec3 top = v3(0, apex, 0);
  const Vec3 c[4] = {v3(-half, h, -half), v3(half, h, -half), v3(half, h, half), v3(-half, h, half)};
  for (int k = 0; k < 4; ++k) {
    const Vec3 a = c[k], d = c[(k + 1) % 4];
    const Vec3 n = normalized(cross(d - a, top - a));
    const Vec3 up = n.y < 0 ? n * -1.0f : n;
    const int i0 = canopy.add(a, up, cloth.u0, cloth.v1), i1 = canopy.add(d, up, cloth.u1, cloth.v1);
    const int i2 = canopy.add(top, up, (cloth.u0 + cloth.u1) / 2, cloth.v0);
    if (dot(cross(d - a, top - a), up) > 0)
      canopy.tri(i0, i1, i2);
    else
      canopy.tri(i0, i2, i1);
    // The valance hanging round the edge, both sides.
    Xform f = frame_from_up((a + d) * 0.5f, {0, 1, 0}, normalized(((a + d) * 0.5f) * -1.0f));
    slab(canopy, f, {{-half, -0.7}, {half, -0.7}, {half, 0}, {-half, 0}}, 0.03, cloth, cloth);
  }
  return model_of({&canopy, &metal});
}

JmModel banner_model() {
  MeshBuilder cloth(kDull), posts(kPaint);
  Xform face;  // the printed side looks along -z
  face.x = {-1, 0, 0};
  face.z = {0, 0, -1};
  slab(cloth, face, {{-4.8, 1.2}, {4.8, 1.2}, {4.8, 3.6}, {-4.8, 3.6}}, 0.03, {0, 0, 1, 1},
       {0, 0, 0.05f, 0.05f});
  for (double x : {-5.0, 5.0})
    tube(
        posts, {v3(x, 0, 0), v3(x, 3.8, 0)}, [](double) { return 0.08; }, 6, 1, {0, 0.1f, 0.05f, 0.2f}, true);
  return model_of({&cloth, &posts});
}

JmModel tree_model() {
  MeshBuilder leaves(kDull), bark(kDull);
  const UvRect foliage = at128(0, 0, 128, 96), wood = at128(0, 96, 128, 128);
  tube(
      bark, {v3(0, -0.5, 0), v3(0.2, 5, 0.1), v3(0.1, 9, 0)}, [](double t) { return 0.55 - 0.3 * t; }, 8, 4,
      wood, true);
  // Three lumpy crowns.
  const double crowns[3][4] = {{0, 12, 0, 5.0}, {-2.2, 10.5, 1.5, 3.6}, {2.0, 10.0, -1.2, 3.4}};
  for (const auto& c : crowns) {
    const Vec3 centre = v3(c[0], c[1], c[2]);
    const double r = c[3];
    surface(
        leaves,
        [&](double s, double t) {
          const double phi = 2 * kPi * s, theta = kPi * t;
          const double lump =
              1 + 0.12 * std::sin(phi * 5 + c[0]) * std::sin(theta * 4) + 0.08 * std::cos(phi * 3);
          const double rr = r * lump;
          return centre + v3(rr * std::sin(theta) * std::cos(phi), rr * 0.85 * std::cos(theta),
                             rr * std::sin(theta) * std::sin(phi));
        },
        14, 9, foliage, true, false);
  }
  return model_of({&leaves, &bark});
}

}  // namespace rv::datagen
