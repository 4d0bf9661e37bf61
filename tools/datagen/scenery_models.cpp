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
  // "startgate.ppm": its top half is the plate's face, a painted band across
  // galvanised steel; the bottom half plain steel for the stiffeners and hinge.
  const UvRect face = px(256, 0, 0, 256, 128), steel = px(256, 0, 128, 256, 256);
  MeshBuilder b(kPaint);
  // The plate on the ground, its top face up, the band across the lane.
  Xform plate;
  plate.x = {-1, 0, 0};
  plate.y = {0, 0, 1};
  plate.z = {0, 1, 0};
  plate.t = v3(0, 0.03, 0);
  slab(b, plate, {{-1.68, 0.05}, {1.68, 0.05}, {1.68, 2.5}, {-1.68, 2.5}}, 0.05, face, steel);
  // Stiffeners across it and the hinge at the front edge.
  for (double z : {0.9, 1.7, 2.45})
    tube(
        b, {v3(-1.68, 0.08, z), v3(1.68, 0.08, z)}, [](double) { return 0.05; }, 6, 1, steel, true);
  tube(
      b, {v3(-1.74, 0.06, 0), v3(1.74, 0.06, 0)}, [](double) { return 0.07; }, 8, 1, steel, true);
  return model_of({&b});
}

JmModel haybale_model() {
  MeshBuilder b(kDull);
  sweep(
      b, {v3(-2, 1, 0), v3(2, 1, 0)}, {0, 1, 0},
      [](double) {
        return Section{1.0, 1.0, 6};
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
  Xform face;  // the printed side looks along +z
  slab(cloth, face, {{-4.8, 1.2}, {4.8, 1.2}, {4.8, 3.6}, {-4.8, 3.6}}, 0.03, {0, 0, 1, 1},
       {0, 0, 0.05f, 0.05f});
  for (double x : {-5.0, 5.0})
    tube(
        posts, {v3(x, 0, 0), v3(x, 3.8, 0)}, [](double) { return 0.08; }, 6, 1, {0, 0.1f, 0.05f, 0.2f}, true);
  return model_of({&cloth, &posts});
}

JmModel flagger_model() {
  // Picture regions of "flagger.png".
  const UvRect skin = at128(0, 0, 32, 32), vest = at128(32, 0, 96, 64), shirt = at128(96, 0, 128, 32);
  const UvRect jeans = at128(0, 64, 64, 128), shoes = at128(64, 64, 96, 96), cap = at128(96, 32, 128, 64);
  MeshBuilder b(kDull);
  for (double s : {-1.0, 1.0}) {
    tube(
        b, {v3(0.3 * s, 3.05, 0), v3(0.3 * s, 1.6, 0.02), v3(0.3 * s, 0.32, 0)},
        [](double t) { return 0.23 - 0.07 * t; }, 6, 2, jeans, true);
    box(b, v3(0.3 * s, 0.15, 0.12), v3(0.16, 0.15, 0.33), shoes);
    // Arms hanging, the hands a little forward.
    tube(
        b, {v3(0.68 * s, 4.55, 0), v3(0.78 * s, 3.7, 0.05), v3(0.8 * s, 2.95, 0.2)},
        [](double t) { return 0.17 - 0.05 * t; }, 6, 2, shirt, true);
    tube(
        b, {v3(0.8 * s, 2.95, 0.2), v3(0.8 * s, 2.7, 0.25)}, [](double) { return 0.1; }, 6, 1, skin, true);
  }
  sweep(
      b, {v3(0, 2.85, 0), v3(0, 3.8, 0.02), v3(0, 4.75, 0)}, {-1, 0, 0},
      [](double t) {
        return Section{0.3 + 0.04 * std::sin(t * kPi), 0.5 + 0.08 * t, 2.4};
      },
      10, 4, vest, true);
  tube(
      b, {v3(0, 4.7, 0), v3(0, 5.0, 0.02)}, [](double) { return 0.15; }, 6, 1, skin, false);
  // Head facing +z, and a cap with its peak forwards.
  Xform head;
  head.t = v3(0, 5.3, 0.03);
  lathe(b, head, {{0, -0.4}, {0.3, -0.3}, {0.37, 0.0}, {0.3, 0.25}, {0, 0.38}}, 10, skin);
  Xform crown;
  crown.t = v3(0, 5.42, 0.02);
  lathe(b, crown, {{0.39, 0.0}, {0.34, 0.16}, {0, 0.3}}, 10, cap);
  sweep(
      b, {v3(-0.28, 5.43, 0.42), v3(0.28, 5.43, 0.42)}, {0, 1, 0},
      [](double) {
        return Section{0.2, 0.02, 3};
      },
      6, 1, cap, true);
  return model_of({&b});
}

}  // namespace rv::datagen
