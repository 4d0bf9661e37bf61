// A modern motocross bike from primitives: perimeter frame, engine, radiators
// under wide shrouds, a long flat seat, high fenders, upside-down fork with
// chrome inner tubes, tall bars with a pad, box-section swingarm with chain,
// exhaust (four-stroke header and silencer, or two-stroke expansion chamber),
// knobbly tyres on spoked wheels.
//
// Everything is laid out in the build pose's world coordinates first (bike
// facing -z, x to its right, ground at y = 0) and then moved into the frame of
// the body that carries it.
#include "bike_models.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "atlas.h"
#include "mesh_build.h"

namespace rv::datagen {
namespace {

// Materials: the material colour is the specular colour of lit meshes.
constexpr JmMaterial kPlastic{24, 1, 0.32f, 0.32f, 0.32f};
constexpr JmMaterial kMetal{40, 1, 0.55f, 0.55f, 0.55f};
constexpr JmMaterial kMatte{6, 1, 0.06f, 0.06f, 0.06f};
constexpr JmMaterial kChrome{-1, 1, 0.62f, 0.62f, 0.62f};
constexpr JmMaterial kChromeWarm{-1, 1, 0.5f, 0.45f, 0.4f};

UvRect bike(Rect r) {
  return uv_of(r, bike_atlas::kSize);
}
UvRect wheel(Rect r) {
  return uv_of(r, wheel_atlas::kSize);
}

// The bike's layout, taken from the row.
struct Geo {
  Vec3 front_axle, rear_axle, frame, upper, lower, swingarm, pivot;
  Vec3 axis;       // up along the steering axis
  Vec3 fwd;        // at right angles to it, forwards: towards the front axle
  double offset;   // the fork legs' distance in front of the axis
  double spacing;  // between the fork legs
  double front_r, rear_r;
  double fork_top, fork_bottom;  // along the axis from the upper fork body

  Vec3 steer(double s, double off = 0, double x = 0) const {
    return upper + axis * float(s) + fwd * float(off) + Vec3{float(x), 0, 0};
  }
};

Geo geo_of(const BikeModel& m) {
  Geo g;
  g.front_axle = m.front_wheel_pos;
  g.rear_axle = m.rear_wheel_pos;
  g.frame = m.frame_pos;
  g.upper = m.fork_upper_pos;
  g.lower = m.fork_lower_pos;
  g.swingarm = m.swingarm_pos;
  g.pivot = m.swingarm_pivot;
  g.axis = normalized(m.fork_upper_pos - m.fork_lower_pos);
  const Vec3 to_axle = m.front_wheel_pos - m.fork_upper_pos;
  const Vec3 across = to_axle - g.axis * dot(to_axle, g.axis);
  g.offset = length(across);
  g.fwd = g.offset > 1e-6 ? normalized(across) : Vec3{0, 0, -1};
  g.spacing = m.fork_spacing;
  g.front_r = m.front_ring_radius + m.front_tube_radius;
  g.rear_r = m.rear_ring_radius + m.rear_tube_radius;
  g.fork_bottom = dot(to_axle, g.axis);  // the axle, below the upper body
  g.fork_top = 0.62;
  return g;
}

// Builders for one model carried by a body at origin.
struct Part {
  explicit Part(Vec3 origin) {
    for (MeshBuilder* b : {&plastic, &metal, &matte, &chrome}) b->xf.t = origin * -1.0f;
  }
  MeshBuilder plastic{kPlastic}, metal{kMetal}, matte{kMatte}, chrome{kChrome};
  JmModel model() const { return model_of({&plastic, &metal, &matte, &chrome}); }
};

// A chrome surface is its base surface again, drawn a second time by the
// reflective pass: build the geometry into both.
template <typename F>
void with_chrome(MeshBuilder& base, MeshBuilder& chrome, F&& build) {
  build(base);
  build(chrome);
}

std::vector<Vec3> mirror_x(std::vector<Vec3> pts) {
  for (Vec3& p : pts) p.x = -p.x;
  return pts;
}

// Both sides: f(sign) with sign -1 for the left, +1 for the right.
template <typename F>
void both_sides(F&& f) {
  f(-1.0);
  f(1.0);
}

// --------------------------------------------------------------- frame body
//
// d is the detail: 2 for the full models, 1 for the simple ones used from a
// distance, which keep the outline and drop what is too small to see.

void frame_structure(const Geo& g, Part& p, int d) {
  const bool hi = d > 1;
  const UvRect frame = bike(bike_atlas::kFrame);
  // Head tube round the steering axis.
  tube(
      p.metal, {g.steer(-0.30), g.steer(0.44)}, [](double) { return 0.105; }, hi ? 6 : 4, 1, frame, hi);
  // Twin spars from the head tube over the engine to the swingarm pivot.
  both_sides([&](double s) {
    const std::vector<Vec3> spar = {v3(0.09 * s, 3.00, 2.22), v3(0.24 * s, 2.95, 2.55),
                                    v3(0.30 * s, 2.72, 3.15), v3(0.29 * s, 2.25, 3.75),
                                    v3(0.26 * s, 1.82, 4.02), v3(0.25 * s, 1.42, 4.10)};
    sweep(
        p.metal, spar, {0, 1, 0},
        [](double t) {
          return Section{0.05, 0.15 - 0.05 * t, 4};
        },
        hi ? 6 : 4, hi ? 6 : 3, frame, hi);
    // Rear frame under the seat.
    tube(
        p.metal, {v3(0.24 * s, 2.62, 3.86), v3(0.20 * s, 2.92, 4.7), v3(0.16 * s, 3.05, 5.55)},
        [](double) { return 0.045; }, 3, hi ? 2 : 1, frame, hi);
    if (!hi) return;
    box(p.metal, v3(0.265 * s, 1.60, 4.08), v3(0.05, 0.2, 0.15), frame);
    tube(
        p.metal, {v3(0.24 * s, 1.95, 4.2), v3(0.19 * s, 2.5, 4.75), v3(0.16 * s, 2.95, 5.35)},
        [](double) { return 0.04; }, 3, 2, frame, true);
  });
  // Down tube splitting into the cradle under the engine.
  tube(
      p.metal, {v3(0, 2.70, 2.10), v3(0, 2.30, 2.32), v3(0, 1.75, 2.58), v3(0, 1.40, 2.70)},
      [](double) { return 0.075; }, hi ? 6 : 4, hi ? 5 : 2, frame, hi);
  both_sides([&](double s) {
    tube(
        p.metal,
        {v3(0.02 * s, 1.45, 2.69), v3(0.15 * s, 1.12, 2.80), v3(0.17 * s, 0.90, 3.05),
         v3(0.17 * s, 0.87, 3.6), v3(0.19 * s, 0.95, 3.95), v3(0.23 * s, 1.28, 4.08), v3(0.25 * s, 1.5, 4.1)},
        [](double) { return 0.052; }, hi ? 4 : 3, hi ? 6 : 3, frame, hi);
  });
  if (hi)
    tube(
        p.metal, {v3(-0.37, 1.6, 4.08), v3(0.37, 1.6, 4.08)}, [](double) { return 0.045; }, 5, 1,
        bike(bike_atlas::kSteel), true);
  // Skid plate.
  sweep(
      p.matte, {v3(0, 0.98, 2.74), v3(0, 0.84, 3.0), v3(0, 0.82, 3.6), v3(0, 0.88, 3.95)}, {0, 1, 0},
      [](double) {
        return Section{0.25, 0.03, 4};
      },
      4, 2, bike(bike_atlas::kBlack), hi);
}

void engine(const Geo&, const BikeLook& look, Part& p, int d) {
  const bool hi = d > 1;
  const UvRect eng = bike(bike_atlas::kEngine);
  // Crankcase seen from the side, as thick as the engine is wide.
  Xform side;
  side.x = {0, 0, 1};
  side.y = {0, 1, 0};
  side.z = {-1, 0, 0};
  const double w = look.two_stroke ? 0.42 : 0.46;
  std::vector<std::array<double, 2>> cases = {{2.78, 1.55}, {2.86, 1.15}, {3.05, 0.93},
                                              {3.6, 0.9},   {3.95, 1.0},  {4.0, 1.3},
                                              {3.88, 1.6},  {3.5, 1.76},  {3.1, 1.8}};
  slab(p.metal, side, cases, w, eng.sub(0, 0.5, 1, 1), eng.sub(0, 0.5, 0.2, 1));
  // Clutch cover on the right, ignition cover on the left.
  Xform right;
  right.x = {0, 1, 0};
  right.y = {1, 0, 0};
  right.z = {0, 0, -1};
  right.t = v3(w / 2 - 0.01, 1.25, 3.5);
  lathe(p.metal, right, {{0, 0.0}, {0.29, 0.0}, {0.31, 0.03}, {0.27, 0.08}, {0, 0.1}}, hi ? 10 : 6,
        eng.sub(0.5, 0, 1, 0.5));
  if (hi) {
    Xform left = right;
    left.y = {-1, 0, 0};
    left.z = {0, 0, 1};
    left.t = v3(-(w / 2 - 0.01), 1.32, 3.05);
    lathe(p.metal, left, {{0, 0.0}, {0.23, 0.0}, {0.25, 0.03}, {0.2, 0.08}, {0, 0.09}}, 8,
          eng.sub(0.5, 0, 1, 0.5));
  }
  const UvRect top = eng.sub(0, 0, 0.5, 0.5);
  if (look.two_stroke) {
    // Finned cylinder and head, leaning forward.
    sweep(
        p.metal, {v3(0, 1.74, 3.18), v3(0, 2.05, 3.1), v3(0, 2.42, 3.0)}, {0, 0, -1},
        [hi](double t) {
          const double fin = hi && std::fmod(t * 7, 1.0) < 0.45 ? 0.045 : 0;
          return Section{0.19 + fin, 0.21 + fin, 3};
        },
        hi ? 6 : 4, hi ? 10 : 1, top, true);
    if (hi)
      tube(
          p.metal, {v3(0, 2.42, 3.0), v3(0, 2.5, 2.98)}, [](double) { return 0.1; }, 6, 1, top, true);
  } else {
    sweep(
        p.metal, {v3(0, 1.74, 3.15), v3(0, 2.3, 3.02)}, {0, 0, -1},
        [](double) {
          return Section{0.19, 0.24, 4};
        },
        hi ? 8 : 4, 1, top, false);
    sweep(
        p.metal, {v3(0, 2.28, 3.03), v3(0, 2.58, 2.97)}, {0, 0, -1},
        [](double) {
          return Section{0.22, 0.27, 4};
        },
        hi ? 8 : 4, 1, top, true);
    if (hi)
      sweep(
          p.matte, {v3(0, 2.56, 2.98), v3(0, 2.68, 2.96)}, {0, 0, -1},
          [](double) {
            return Section{0.16, 0.21, 3};
          },
          6, 1, bike(bike_atlas::kBlack), true);
  }
  if (hi) {
    // Carburettor or throttle body, and the boot to the airbox.
    tube(
        p.metal, {v3(0, 2.12, 3.3), v3(0, 2.2, 3.62)}, [](double) { return 0.08; }, 5, 1,
        bike(bike_atlas::kSteel), true);
    tube(
        p.matte, {v3(0, 2.2, 3.6), v3(0, 2.36, 3.85), v3(0, 2.5, 4.1)}, [](double) { return 0.11; }, 5, 2,
        bike(bike_atlas::kBlack), false);
  }
  // Airbox behind the side plates.
  box(p.matte, v3(0, 2.72, 4.75), v3(0.29, 0.34, 0.45), bike(bike_atlas::kBlack));
}

void radiators(Part& p) {
  both_sides([&](double s) {
    Xform side;
    side.x = {0, 0, 1};
    side.y = {0, 1, 0};
    side.z = {-1, 0, 0};
    side.t = v3(0.3 * s, 0, 0);
    slab(p.metal, side, {{2.40, 1.88}, {2.86, 1.86}, {3.08, 2.70}, {2.62, 2.74}}, 0.1,
         bike(bike_atlas::kRadiator), bike(bike_atlas::kRadiator).sub(0, 0, 0.1, 1));
  });
}

void bodywork(const Geo&, Part& p, int d) {
  const bool hi = d > 1;
  // Tank between the spars, mostly under the shrouds and the seat.
  if (hi)
    sweep(
        p.plastic, {v3(0, 2.96, 2.42), v3(0, 3.04, 2.8), v3(0, 3.02, 3.3), v3(0, 2.9, 3.75)}, {0, 1, 0},
        [](double t) {
          return Section{0.22 + 0.14 * std::sin(t * kPi), 0.19, 2.5};
        },
        6, 3, bike(bike_atlas::kTank), true);
  // Radiator shrouds: wide at the front over the radiators, meeting the tank.
  both_sides([&](double s) {
    PanelPlane plane{{0, 0, 0}, {0, 0, 1}, {0, 1, 0}, {float(s), 0, 0}};
    panel(
        p.plastic, plane, {{{2.30, 3.20}, {3.48, 3.17}, {3.30, 2.40}, {2.62, 2.0}}},
        [](double u, double v) {
          return 0.33 + 0.19 * std::pow(1 - u, 0.8) * (0.35 + 0.65 * v) - 0.05 * v * v * u;
        },
        0.03, hi ? 4 : 2, hi ? 2 : 1, bike(bike_atlas::kShroud), bike(bike_atlas::kBlack));
  });
  // Seat: long, flat and narrow, running up onto the tank.
  sweep(
      p.matte, {v3(0, 3.14, 3.12), v3(0, 3.24, 3.5), v3(0, 3.27, 4.3), v3(0, 3.27, 5.1), v3(0, 3.24, 5.78)},
      {0, 1, 0},
      [](double t) {
        const double hw = 0.15 + 0.11 * std::min(1.0, t * 4) - 0.05 * std::max(0.0, t - 0.75) * 4;
        return Section{hw, 0.1 + 0.07 * std::min(1.0, t * 3), 3};
      },
      hi ? 6 : 4, hi ? 6 : 3, bike(bike_atlas::kSeat), true);
  // Rear fender, rising to a point behind the seat, its sides bent down.
  arch(
      p.plastic, {v3(0, 3.2, 4.95), v3(0, 3.26, 5.6), v3(0, 3.38, 6.3), v3(0, 3.5, 6.98)},
      [](Vec3) {
        return Vec3{0, 1, 0};
      },
      [](double t) { return 0.3 - 0.12 * t * t; }, 0.09, 0.03, hi ? 4 : 2, hi ? 4 : 2,
      bike(bike_atlas::kRearFender));
}

void exhaust(const BikeLook& look, Part& p, int d) {
  const bool hi = d > 1;
  const UvRect header = bike(bike_atlas::kHeader);
  if (look.two_stroke) {
    // Expansion chamber: out of the cylinder's front, a fat belly on the right,
    // tapering into the stinger under the side plate.
    const std::vector<Vec3> pipe = {v3(0, 1.98, 2.86),    v3(0.08, 1.88, 2.58), v3(0.26, 1.8, 2.5),
                                    v3(0.38, 1.92, 2.85), v3(0.40, 2.15, 3.45), v3(0.39, 2.38, 4.1),
                                    v3(0.37, 2.44, 4.55)};
    auto radius = [](double t) {
      auto ease = [](double x) { return x * x * (3 - 2 * x); };
      if (t < 0.1) return 0.07;
      if (t < 0.35) return 0.07 + 0.13 * ease((t - 0.1) / 0.25);
      if (t < 0.5) return 0.2;
      if (t < 0.82) return 0.2 - 0.15 * ease((t - 0.5) / 0.32);
      return 0.05;
    };
    with_chrome(p.metal, p.chrome,
                [&](MeshBuilder& b) { tube(b, pipe, radius, hi ? 6 : 4, hi ? 10 : 4, header, hi); });
  } else {
    // Four-stroke header: out of the head's front, round the right of the
    // cylinder and back to the silencer.
    const std::vector<Vec3> pipe = {v3(0.03, 2.5, 2.85),  v3(0.16, 2.44, 2.66), v3(0.33, 2.26, 2.76),
                                    v3(0.40, 2.05, 3.15), v3(0.42, 2.08, 3.8),  v3(0.40, 2.32, 4.45),
                                    v3(0.38, 2.44, 4.7)};
    with_chrome(p.metal, p.chrome, [&](MeshBuilder& b) {
      tube(
          b, pipe, [](double t) { return 0.062 + 0.02 * t; }, hi ? 5 : 3, hi ? 8 : 3, header, hi);
    });
  }
  // Silencer under the rear fender.
  sweep(
      p.metal, {v3(0.38, 2.40, 4.6), v3(0.35, 2.66, 5.5), v3(0.32, 2.92, 6.35)}, {0, 1, 0},
      [&](double t) {
        const double r = look.two_stroke ? 0.15 : 0.18, bulge = 0.8 + 0.2 * std::sin(t * kPi);
        return Section{r * bulge, r * 1.15 * bulge, 2.4};
      },
      hi ? 6 : 4, 2, bike(bike_atlas::kSilencer), true);
  if (hi)
    tube(
        p.matte, {v3(0.32, 2.92, 6.3), v3(0.31, 2.96, 6.45)}, [](double) { return 0.05; }, 5, 1,
        bike(bike_atlas::kBlack), true);
}

void chassis_details(const BikeModel& m, const BikeLook& look, Part& p, int d) {
  const bool hi = d > 1;
  const UvRect steel = bike(bike_atlas::kSteel);
  // Shock between the frame and the linkage, the spring in the maker's colour.
  tube(
      p.metal, {v3(0, 2.56, 4.34), v3(0, 1.66, 4.47)}, [](double) { return 0.135; }, hi ? 8 : 4, 1,
      bike(bike_atlas::kSpring), !hi);
  // Foot pegs where the row has them.
  both_sides([&](double s) {
    const Vec3 peg = m.frame_pos + m.peg_points[s < 0 ? 0 : 1];
    box(p.metal, v3(peg.x - s * 0.07, peg.y, peg.z), v3(0.19, 0.035, 0.08), steel);
    if (hi)
      box(p.metal, v3(0.3 * s, peg.y + 0.05, peg.z + 0.02), v3(0.05, 0.12, 0.11), bike(bike_atlas::kFrame));
  });
  if (!hi) return;
  tube(
      p.metal, {v3(0, 2.8, 4.3), v3(0, 1.36, 4.52)}, [](double) { return 0.055; }, 5, 1,
      bike(bike_atlas::kShockBody), true);
  tube(
      p.metal, {v3(0.13, 2.76, 4.38), v3(0.13, 2.34, 4.42)}, [](double) { return 0.07; }, 5, 1,
      bike(bike_atlas::kShockBody), true);
  // Brake pedal on the right, gear lever on the left.
  tube(
      p.metal, {v3(0.38, 1.48, 4.05), v3(0.43, 1.34, 3.72), v3(0.46, 1.32, 3.45)},
      [](double) { return 0.028; }, 3, 2, steel, true);
  tube(
      p.metal, {v3(-0.33, 1.62, 3.82), v3(-0.43, 1.56, 3.55), v3(-0.47, 1.56, 3.42)},
      [](double) { return 0.026; }, 3, 2, steel, true);
  if (look.two_stroke)
    tube(
        p.metal, {v3(0.34, 1.5, 3.9), v3(0.38, 1.78, 4.22)}, [](double) { return 0.03; }, 4, 1, steel, true);
  // Countershaft sprocket.
  Xform left;
  left.x = {0, 1, 0};
  left.y = {-1, 0, 0};
  left.z = {0, 0, 1};
  left.t = v3(-0.2, 1.55, 3.84);
  lathe(p.metal, left, {{0, 0}, {0.11, 0}, {0.11, 0.04}, {0, 0.04}}, 6, steel);
}

// --------------------------------------------------------------- fork

void upper_fork(const Geo& g, Part& p, int d) {
  const bool hi = d > 1;
  both_sides([&](double s) {
    const double x = s * g.spacing / 2;
    tube(
        p.metal, {g.steer(g.fork_top, g.offset, x), g.steer(-0.85, g.offset, x)},
        [](double) { return 0.125; }, hi ? 8 : 4, 1, bike(bike_atlas::kForkOuter), true);
    if (hi)
      tube(
          p.metal, {g.steer(g.fork_top, g.offset, x), g.steer(g.fork_top + 0.05, g.offset, x)},
          [](double) { return 0.1; }, 6, 1, bike(bike_atlas::kSteel), true);
  });
  // Triple clamps across the legs and the steering stem.
  Xform clamp;
  clamp.x = {1, 0, 0};
  clamp.y = g.fwd;
  clamp.z = g.axis;
  std::vector<std::array<double, 2>> outline;
  const double half = g.spacing / 2, r = 0.17, mid = g.offset * 0.7;
  const int k_max = hi ? 4 : 2;
  for (int k = 0; k <= k_max; ++k) {
    const double a = -kPi / 2 + kPi * k / k_max;
    outline.push_back({half + r * std::cos(a), mid + r * std::sin(a)});
  }
  for (int k = 0; k <= k_max; ++k) {
    const double a = kPi / 2 + kPi * k / k_max;
    outline.push_back({-half + r * std::cos(a), mid + r * std::sin(a)});
  }
  for (double s : {-0.35, 0.5}) {
    clamp.t = g.steer(s);
    slab(p.metal, clamp, outline, 0.1, bike(bike_atlas::kClamp), bike(bike_atlas::kClamp));
  }
  if (hi)
    tube(
        p.metal, {g.steer(0.5), g.steer(0.6)}, [](double) { return 0.07; }, 5, 1, bike(bike_atlas::kSteel),
        true);
}

void handlebar(const Geo& g, const BikeModel& m, Part& p, int d) {
  const bool hi = d > 1;
  const Vec3 grip = g.upper + m.grip_points[1];
  const float gx = grip.x, gy = grip.y, gz = grip.z;
  const Vec3 top = g.steer(0.55);
  // Clamps on risers.
  if (hi)
    both_sides([&](double s) {
      box(p.metal, v3(0.17 * s, top.y + 0.1, top.z + 0.02), v3(0.05, 0.09, 0.07), bike(bike_atlas::kClamp));
    });
  const float cy = top.y + 0.2f, cz = top.z + 0.04f;
  std::vector<Vec3> bar = {v3(gx + 0.23, gy, gz),
                           v3(gx, gy, gz),
                           v3(gx - 0.24, gy - 0.005, gz - 0.01),
                           v3(0.62, gy - 0.15, gz - 0.16),
                           v3(0.4, cy + 0.07, cz + 0.07),
                           v3(0.2, cy + 0.005, cz + 0.005),
                           v3(0, cy, cz)};
  std::vector<Vec3> whole = mirror_x(bar);
  for (size_t k = bar.size() - 1; k-- > 0;) whole.push_back(bar[k]);
  tube(
      p.metal, whole, [](double) { return 0.047; }, hi ? 5 : 3, hi ? 10 : 5, bike(bike_atlas::kBar), hi);
  // Crossbar with its pad.
  sweep(
      p.matte, {v3(-0.36, cy + 0.17, cz + 0.17), v3(0.36, cy + 0.17, cz + 0.17)}, {0, 1, 0},
      [](double) {
        return Section{0.075, 0.075, 2.6};
      },
      hi ? 6 : 4, 1, bike(bike_atlas::kAccent), true);
  // Grips, levers, the front brake's master cylinder.
  both_sides([&](double s) {
    tube(
        p.matte, {v3(s * (gx - 0.25), gy, gz), v3(s * (gx + 0.21), gy, gz)}, [](double) { return 0.066; },
        hi ? 6 : 4, 1, bike(bike_atlas::kGrip), true);
    if (hi)
      tube(
          p.metal,
          {v3(s * (gx - 0.3), gy + 0.02, gz - 0.04), v3(s * (gx - 0.05), gy + 0.02, gz - 0.15),
           v3(s * (gx + 0.18), gy - 0.02, gz - 0.15)},
          [](double) { return 0.022; }, 3, 2, bike(bike_atlas::kSteel), true);
  });
  if (hi) box(p.matte, v3(gx - 0.38, gy + 0.07, gz), v3(0.07, 0.05, 0.05), bike(bike_atlas::kBlack));
}

void front_fender(const Geo& g, Part& p, int d) {
  const bool hi = d > 1;
  // An arc above the extended wheel, under the bottom clamp, with a beak forwards.
  const Vec3 c = g.front_axle;
  const double clamp_y = g.steer(-0.4).y;
  const double r0 = std::min(g.front_r + 0.22, clamp_y - c.y - 0.04);
  std::vector<Vec3> arc;
  for (double a : {1.3, 0.95, 0.5, 0.0, -0.45, -0.85}) {
    const double r = r0 + (a > 0.9 ? (a - 0.9) * 0.55 : 0);
    arc.push_back(v3(0, c.y + r * std::cos(a), c.z - r * std::sin(a)));
  }
  arch(
      p.plastic, arc, [c](Vec3 at) { return normalized(at - c); },
      [](double t) { return 0.2 + 0.08 * std::sin(t * kPi); }, 0.1, 0.025, hi ? 4 : 2, hi ? 6 : 3,
      bike(bike_atlas::kFrontFender));
}

void lower_fork(const Geo& g, Part& p, int d) {
  const bool hi = d > 1;
  const double axle = g.fork_bottom;
  both_sides([&](double s) {
    const double x = s * g.spacing / 2;
    with_chrome(p.metal, p.chrome, [&](MeshBuilder& b) {
      tube(
          b, {g.steer(-0.8, g.offset, x), g.steer(axle + 0.2, g.offset, x)}, [](double) { return 0.085; },
          hi ? 8 : 4, 1, bike(bike_atlas::kForkInner), false);
    });
    // Axle lug round the axle, and the guard in front of the tube.
    sweep(
        p.metal, {g.steer(axle + 0.26, g.offset, x), g.steer(axle - 0.1, g.offset, x)}, g.fwd,
        [](double) {
          return Section{0.1, 0.13, 3};
        },
        hi ? 6 : 4, 1, bike(bike_atlas::kFrame), true);
    sweep(
        p.plastic, {g.steer(-1.2, g.offset + 0.085, x), g.steer(axle + 0.2, g.offset + 0.085, x)}, g.fwd,
        [](double) {
          return Section{0.115, 0.055, 2.5};
        },
        hi ? 6 : 4, 1, bike(bike_atlas::kBlack), hi);
  });
  if (!hi) return;
  tube(
      p.metal, {g.front_axle + v3(-0.5, 0, 0), g.front_axle + v3(0.5, 0, 0)}, [](double) { return 0.045; }, 5,
      1, bike(bike_atlas::kSteel), true);
  // Brake calliper behind the left leg, at the rotor's edge.
  box(p.matte, g.front_axle + v3(-0.23, 0.33, 0.26), v3(0.06, 0.11, 0.1), bike(bike_atlas::kBlack));
}

// --------------------------------------------------------------- swingarm

void swingarm(const Geo& g, Part& p, int d) {
  const bool hi = d > 1;
  const UvRect arm = bike(bike_atlas::kSwingarm);
  const Vec3 pv = g.pivot, ax = g.rear_axle;
  both_sides([&](double s) {
    const std::vector<Vec3> pts = {v3(0.36 * s, pv.y + 0.02, pv.z + 0.02),
                                   lerp(pv, ax, 0.3) + v3(0.35 * s, 0.02, 0),
                                   lerp(pv, ax, 0.75) + v3(0.335 * s, 0, 0), ax + v3(0.33 * s, 0, 0.14)};
    sweep(
        p.metal, pts, {0, 1, 0},
        [](double t) {
          return Section{0.055, 0.15 - 0.075 * t, 4};
        },
        hi ? 6 : 4, hi ? 4 : 2, arm, true);
    if (hi) box(p.metal, ax + v3(0.345 * s, 0, 0), v3(0.045, 0.075, 0.09), bike(bike_atlas::kSteel));
  });
  box(p.metal, lerp(pv, ax, 0.14) + v3(0, -0.02, 0), v3(0.35, 0.09, 0.11), arm);
  tube(
      p.metal, {pv + v3(-0.4, 0, 0), pv + v3(0.4, 0, 0)}, [](double) { return 0.07; }, hi ? 6 : 4, 1, arm,
      true);
  // Chain on the left: from the countershaft sprocket round the rear sprocket.
  const double cx = -0.2, front_r = 0.12, rear_r = 0.37;
  const Vec3 cs = v3(cx, 1.55, 3.84), rs = v3(cx, ax.y, ax.z);
  const Vec3 along = normalized(rs - cs);
  const Vec3 up = normalized(cross(along, Vec3{1, 0, 0})) * -1.0f;
  auto chain = [&](std::vector<Vec3> pts) {
    sweep(
        p.metal, pts, {1, 0, 0},
        [](double) {
          return Section{0.024, 0.035, 2};
        },
        4, pts.size() > 2 ? 4 : 1, bike(bike_atlas::kChain), false);
  };
  chain({cs + up * float(front_r), rs + up * float(rear_r)});
  if (!hi) return;
  chain({cs - up * float(front_r), rs - up * float(rear_r)});
  std::vector<Vec3> wrap;
  for (int k = 0; k <= 4; ++k) {
    const double a = kPi * k / 4;
    wrap.push_back(rs + up * float(rear_r * std::cos(a)) + along * float(rear_r * std::sin(a)));
  }
  chain(wrap);
  tube(
      p.metal, {ax + v3(-0.42, 0, 0), ax + v3(0.42, 0, 0)}, [](double) { return 0.045; }, 5, 1,
      bike(bike_atlas::kSteel), true);
  // Linkage under the pivot, the chain guide and the rear calliper.
  box(p.metal, pv + v3(0, -0.3, 0.42), v3(0.1, 0.07, 0.2), bike(bike_atlas::kSteel));
  box(p.matte, lerp(pv, ax, 0.72) + v3(-0.22, -0.3, 0), v3(0.05, 0.1, 0.2), bike(bike_atlas::kBlack));
  box(p.matte, ax + v3(0.22, -0.2, -0.26), v3(0.04, 0.11, 0.12), bike(bike_atlas::kBlack));
}

// --------------------------------------------------------------- number plates

// The number texture fills each plate, read the right way from outside.
constexpr UvRect kWholePicture{0.0f, 0.0f, 1.0f, 1.0f};
constexpr UvRect kPlateEdge{0.02f, 0.02f, 0.06f, 0.06f};

JmModel side_plates(const BikeModel& m) {
  MeshBuilder b(kPlastic);
  b.xf.t = m.frame_pos * -1.0f;
  both_sides([&](double s) {
    Xform f;
    // u runs forwards on the right side and backwards on the left: seen from
    // either side the number reads left to right.
    f.x = {0, 0, float(-s)};
    f.y = {0, 1, 0};
    f.z = {float(s), 0, 0};
    f.t = v3(0.4 * s, 0, 0);
    std::vector<std::array<double, 2>> outline;
    // Rounded outline in (z, y), turned into the frame's u = -s*z.
    const double z0 = 4.25, z1 = 5.42, y0 = 2.4, y1 = 3.14, r = 0.12;
    const double corners[4][2] = {{z1 - r, y1 - r}, {z0 + r, y1 - r}, {z0 + r, y0 + r}, {z1 - r, y0 + r}};
    for (int c = 0; c < 4; ++c)
      for (int k = 0; k <= 3; ++k) {
        const double a = kPi / 2 * c + kPi / 2 * k / 3;
        // The front lower corner is cut back along the rider's leg.
        const double lean = (c == 2) ? 0.12 : 0.0;
        const double z = corners[c][0] + r * std::cos(a) + lean, y = corners[c][1] + r * std::sin(a);
        outline.push_back({-s * z, y});
      }
    slab(b, f, outline, 0.03, kWholePicture, kPlateEdge);
  });
  return model_of({&b});
}

JmModel front_plate(const Geo& g) {
  MeshBuilder b(kPlastic);
  b.xf.t = g.upper * -1.0f;
  Xform f;
  f.x = {-1, 0, 0};
  f.y = g.axis;
  f.z = g.fwd;
  f.t = g.steer(0.1, g.offset + 0.28);
  std::vector<std::array<double, 2>> outline;
  // A shield: wide and square at the top, narrowing and rounded below.
  for (int k = 0; k <= 10; ++k) {
    const double a = kPi * k / 10;
    outline.push_back({0.3 * std::cos(a + kPi), -0.22 - 0.24 * std::sin(a)});
  }
  outline.push_back({0.4, 0.3});
  outline.push_back({0.33, 0.44});
  outline.push_back({-0.33, 0.44});
  outline.push_back({-0.4, 0.3});
  slab(b, f, outline, 0.03, kWholePicture, kPlateEdge);
  return model_of({&b});
}

// --------------------------------------------------------------- wheels

struct WheelSpec {
  double outer, width, rim_r, knob_h;
  int rows;
  double disc_r, disc_x, sprocket_r, sprocket_x;  // r = 0: none
};

JmModel wheel_model(const WheelSpec& w, bool detailed) {
  MeshBuilder rubber(kMatte), metal(kMetal);
  // Lathes turn about the axle (x).
  Xform ax;
  ax.x = {0, 1, 0};
  ax.y = {1, 0, 0};
  ax.z = {0, 0, -1};
  const int around = detailed ? 16 : 10;
  const double rc = w.outer - (detailed ? w.knob_h : 0.02), hw = w.width / 2, rim = w.rim_r;
  // Carcass: beads at the rim, sidewalls, tread.
  if (detailed) {
    lathe(rubber, ax, {{rim - 0.01, -hw * 0.72}, {rc - 0.12, -hw}, {rc - 0.035, -hw * 0.85}}, around,
          wheel(wheel_atlas::kSidewall));
    lathe(rubber, ax, {{rc - 0.035, -hw * 0.85}, {rc, -hw * 0.4}, {rc, hw * 0.4}, {rc - 0.035, hw * 0.85}},
          around, wheel(wheel_atlas::kTread));
    lathe(rubber, ax, {{rc - 0.035, hw * 0.85}, {rc - 0.12, hw}, {rim - 0.01, hw * 0.72}}, around,
          wheel(wheel_atlas::kSidewall));
  } else {
    lathe(rubber, ax,
          {{rim - 0.01, -hw * 0.72},
           {rc - 0.12, -hw},
           {rc, -hw * 0.4},
           {rc, hw * 0.4},
           {rc - 0.12, hw},
           {rim - 0.01, hw * 0.72}},
          around, wheel(wheel_atlas::kTread));
  }
  if (detailed) {
    // Knobs: rows of shoulder pairs alternating with single centre knobs.
    const UvRect knob = wheel(wheel_atlas::kKnob);
    for (int i = 0; i < w.rows; ++i) {
      const double a = 2 * kPi * i / w.rows;
      rubber.xf = rotate_x(a);
      const bool three = i % 2 == 0;
      const double kh = w.knob_h;
      auto knob_at = [&](double x, double half_x, double half_t, double sink) {
        box(rubber, v3(x, rc + kh / 2 - sink / 2, 0), v3(half_x, kh / 2 + sink / 2, half_t), knob);
      };
      if (three) {
        knob_at(-hw * 0.7, hw * 0.24, 0.05, 0.04);
        knob_at(hw * 0.7, hw * 0.24, 0.05, 0.04);
      } else {
        knob_at(0, hw * 0.3, 0.05, 0.01);
      }
    }
    rubber.xf = Xform{};
  }
  // Rim (wide enough to close the tyre's beads), hub, spokes.
  const double rim_w = hw * 0.72 + 0.005;
  lathe(metal, ax,
        {{rim - 0.07, -rim_w}, {rim, -rim_w}, {rim, rim_w}, {rim - 0.07, rim_w}, {rim - 0.07, -rim_w}},
        around, wheel(wheel_atlas::kRim));
  if (detailed)
    lathe(metal, ax,
          {{0.05, -0.24},
           {0.16, -0.14},
           {0.16, -0.11},
           {0.085, -0.09},
           {0.085, 0.09},
           {0.16, 0.11},
           {0.16, 0.14},
           {0.05, 0.24}},
          8, wheel(wheel_atlas::kHub));
  else
    lathe(metal, ax, {{0.05, -0.24}, {0.16, -0.12}, {0.16, 0.12}, {0.05, 0.24}}, 6, wheel(wheel_atlas::kHub));
  if (detailed) {
    const int spokes = 16;
    for (int k = 0; k < spokes; ++k) {
      const double a = 2 * kPi * k / spokes, side = k % 2 ? 1 : -1;
      const double b = a + (k % 4 < 2 ? 0.3 : -0.3);
      const Vec3 hub = v3(side * 0.125, 0.155 * std::cos(b), 0.155 * std::sin(b));
      const Vec3 rimp = v3(side * 0.02, (rim - 0.065) * std::cos(a), (rim - 0.065) * std::sin(a));
      tube(
          metal, {hub, rimp}, [](double) { return 0.013; }, 3, 1, wheel(wheel_atlas::kSpoke), false);
    }
  }
  // Brake rotor and sprocket: thin discs, their pictures laid out around.
  auto disc = [&](double r_out, double x, UvRect uv) {
    lathe(metal, ax,
          {{0.15, x - 0.012}, {r_out, x - 0.012}, {r_out, x + 0.012}, {0.15, x + 0.012}, {0.15, x - 0.012}},
          around, uv);
  };
  if (w.disc_r > 0) disc(w.disc_r, w.disc_x, wheel(wheel_atlas::kDisc));
  if (w.sprocket_r > 0 && detailed) disc(w.sprocket_r, w.sprocket_x, wheel(wheel_atlas::kSprocket));
  return model_of({&rubber, &metal});
}

}  // namespace

BikeLook bike_look(const BikeModel& row) {
  BikeLook l;
  const char* c = row.engine_class;
  l.two_stroke = std::strcmp(c, "125") == 0 || std::strcmp(c, "250") == 0 || std::strcmp(c, "50") == 0;
  l.mini = std::strcmp(c, "50") == 0;
  return l;
}

double front_tyre_radius(const BikeModel& row) {
  return row.front_ring_radius + row.front_tube_radius;
}
double rear_tyre_radius(const BikeModel& row) {
  return row.rear_ring_radius + row.rear_tube_radius;
}

BikeParts build_bike(const BikeModel& m, const BikeLook& look) {
  const Geo g = geo_of(m);
  BikeParts out;
  for (int detail : {2, 1}) {
    Part frame(g.frame);
    frame_structure(g, frame, detail);
    engine(g, look, frame, detail);
    radiators(frame);
    bodywork(g, frame, detail);
    exhaust(look, frame, detail);
    chassis_details(m, look, frame, detail);
    (detail == 2 ? out.frame : out.frame_lod) = frame.model();
  }
  for (int detail : {2, 1}) {
    Part upper(g.upper);
    upper_fork(g, upper, detail);
    handlebar(g, m, upper, detail);
    front_fender(g, upper, detail);
    (detail == 2 ? out.fork_upper : out.fork_upper_lod) = upper.model();
    Part lower(g.lower);
    lower_fork(g, lower, detail);
    (detail == 2 ? out.fork_lower : out.fork_lower_lod) = lower.model();
    Part arm(g.swingarm);
    swingarm(g, arm, detail);
    (detail == 2 ? out.swingarm : out.swingarm_lod) = arm.model();
  }
  out.side_plates = side_plates(m);
  out.front_plate = front_plate(g);
  return out;
}

WheelParts build_wheels(const BikeModel& m) {
  const WheelSpec front{
      front_tyre_radius(m), 0.28, front_tyre_radius(m) - 0.27, 0.055, 18, 0.44, -0.17, 0, 0};
  const WheelSpec rear{
      rear_tyre_radius(m), 0.36, rear_tyre_radius(m) - 0.31, 0.065, 18, 0.38, 0.17, 0.36, -0.2};
  return {wheel_model(front, true), wheel_model(rear, true), wheel_model(front, false),
          wheel_model(rear, false)};
}

}  // namespace rv::datagen
