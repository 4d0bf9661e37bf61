// The rider from lofted sections: a jersey over a chest protector, long
// sleeves, gloves closed round the grips, baggy pants with knee guards, tall
// buckled boots, a neck brace, and a helmet with its peak, chin bar and
// goggles.
//
// The body stands in the skeleton's rest pose: shoulders, elbows, hips and
// knees at the row's skeleton points, the hands one forearm beyond the elbows
// (where the grips will be) and the feet one shin below the knees (on the
// pegs). Weights blend smoothly across every joint.
#include "rider_models.h"

#include <algorithm>
#include <cmath>

#include "atlas.h"
#include "mesh_build.h"

namespace rv::datagen {
namespace {

constexpr JmMaterial kCloth{6, 1, 0.12f, 0.12f, 0.12f};
constexpr JmMaterial kGear{20, 1, 0.3f, 0.3f, 0.3f};   // boots, guards, brace
constexpr JmMaterial kShell{40, 1, 0.6f, 0.6f, 0.6f};  // helmet paint
constexpr JmMaterial kLensMat{80, 1, 0.9f, 0.9f, 0.9f};

UvRect body_uv(Rect r) {
  return uv_of(r, rider_atlas::kSize);
}
UvRect head_uv(Rect r) {
  return uv_of(r, head_atlas::kSize);
}

double ease(double t) {
  t = std::clamp(t, 0.0, 1.0);
  return t * t * (3 - 2 * t);
}

// Where the body's joints are, from the row.
struct Skeleton {
  double shoulder_x, shoulder_y, elbow_x, hand_x;
  double hip_x, hip_y, knee_y, foot_y, z;
};

Skeleton skeleton_of(const BikeModel& m) {
  Skeleton s;
  s.elbow_x = std::fabs(m.skeleton_points[1].x);
  s.shoulder_x = std::fabs(m.skeleton_points[3].x);
  s.shoulder_y = m.skeleton_points[3].y;
  s.hand_x = s.elbow_x + m.limb_lengths[1];
  s.hip_x = std::fabs(m.skeleton_points[7].x);
  s.hip_y = m.skeleton_points[7].y;
  s.knee_y = m.skeleton_points[5].y;
  s.foot_y = s.knee_y - m.limb_lengths[3];
  s.z = m.skeleton_points[8].z;
  return s;
}

Weights one(int bone) {
  Weights w;
  w.bones[0] = uint8_t(bone);
  w.w[0] = 1;
  return w;
}
Weights blend(int a, int b, double t) {
  Weights w;
  w.bones = {uint8_t(a), uint8_t(b), 0, 0};
  w.w = {float(1 - t), float(t), 0, 0};
  return w;
}

// Bone weights of a point of the rest pose.
Weights rider_weights(const Skeleton& k, Vec3 p) {
  const double ax = std::fabs(p.x);
  const int side = p.x < 0 ? 0 : 1;
  const int forearm = side, upper = 2 + side, shin = 4 + side, thigh = 6 + side, torso = 8;
  // Arms: out beyond the shoulder, above the armpit.
  if (ax > k.shoulder_x - 0.12 && p.y > k.shoulder_y - 0.45) {
    const double elbow = k.elbow_x;
    if (ax < elbow - 0.2) return blend(torso, upper, ease((ax - (k.shoulder_x - 0.12)) / 0.35));
    return blend(upper, forearm, ease((ax - (elbow - 0.2)) / 0.4));
  }
  // Legs: below the hips, each to its side.
  if (p.y < k.hip_y + 0.2) {
    const double into_leg = ease((k.hip_y + 0.2 - p.y) / 0.45) * ease((ax - 0.02) / 0.2);
    if (p.y > k.knee_y + 0.2) return blend(torso, thigh, into_leg);
    return blend(thigh, shin, ease((k.knee_y + 0.2 - p.y) / 0.4));
  }
  return one(torso);
}

// -------------------------------------------------------------- body parts

struct BodyBuilders {
  MeshBuilder cloth{kCloth}, gear{kGear};
};

void torso(BodyBuilders& b, const Skeleton& k, int d) {
  // Sections from the neck down to the crotch: (y, half width, half depth).
  const double rows[][3] = {
      {k.shoulder_y + 0.16, 0.2, 0.16}, {k.shoulder_y + 0.07, 0.46, 0.25}, {k.shoulder_y - 0.12, 0.53, 0.33},
      {k.shoulder_y - 0.45, 0.5, 0.37}, {k.shoulder_y - 0.8, 0.45, 0.33},  {k.hip_y + 0.6, 0.4, 0.28},
      {k.hip_y + 0.25, 0.43, 0.3},      {k.hip_y - 0.05, 0.45, 0.31},      {k.hip_y - 0.25, 0.3, 0.23}};
  const int n = int(std::size(rows));
  std::vector<Vec3> pts;
  for (const auto& r : rows) pts.push_back(v3(0, r[0], k.z));
  // The section's half sizes follow the rows along the curve's length.
  std::vector<double> along{0};
  for (int i = 1; i < n; ++i) along.push_back(along.back() + std::fabs(rows[i][0] - rows[i - 1][0]));
  auto size_at = [&](double t, int c) {
    const double at = t * along.back();
    for (int i = 1; i < n; ++i)
      if (at <= along[size_t(i)]) {
        const double f = (at - along[size_t(i - 1)]) / (along[size_t(i)] - along[size_t(i - 1)]);
        return rows[i - 1][c] + (rows[i][c] - rows[i - 1][c]) * ease(f);
      }
    return rows[n - 1][c];
  };
  sweep(
      b.cloth, pts, {-1, 0, 0},
      [&](double t) {
        return Section{size_at(t, 2), size_at(t, 1), 2.4};
      },
      5 * d, 4 * d, body_uv(rider_atlas::kTorso), true);
}

void arms(BodyBuilders& b, const Skeleton& k, int d, bool first_person) {
  for (double s : {-1.0, 1.0}) {
    const double y = k.shoulder_y;
    const double from = first_person ? k.elbow_x - 0.5 : k.shoulder_x - 0.15;
    std::vector<Vec3> pts;
    for (double x :
         {from, first_person ? k.elbow_x - 0.2 : k.shoulder_x + 0.1, (k.shoulder_x + k.elbow_x) / 2,
          k.elbow_x, (k.elbow_x + k.hand_x) / 2 - 0.1, k.hand_x - 0.2})
      pts.push_back(v3(s * x, y - (x < k.shoulder_x ? 0.02 : 0), k.z));
    const double span = k.hand_x - 0.2 - from;
    sweep(
        b.cloth, pts, {0, 1, 0},
        [&](double t) {
          const double x = from + t * span;
          double r = x < k.elbow_x ? 0.21 - 0.05 * (x - k.shoulder_x) / (k.elbow_x - k.shoulder_x) : 0.155;
          if (x > k.elbow_x) r = 0.155 - 0.04 * ease((x - k.elbow_x) / (k.hand_x - 0.2 - k.elbow_x));
          r += 0.02 * std::exp(-std::pow((x - k.elbow_x) / 0.12, 2));  // elbow guard under the sleeve
          return Section{r, r, 2};
        },
        4 + d, 3 * d, body_uv(rider_atlas::kSleeve), true);
    // Glove: a fist closed round the grip (the bar runs along z through it),
    // knuckles up, the thumb wrapped underneath.
    const double hand = k.hand_x;
    sweep(
        b.gear,
        {v3(s * (hand - 0.22), y, k.z), v3(s * (hand - 0.05), y + 0.01, k.z), v3(s * (hand + 0.14), y, k.z)},
        {0, 1, 0},
        [](double t) {
          return Section{0.15 - 0.02 * t, 0.115 + 0.01 * std::sin(t * kPi), 3.2};
        },
        4 + d, d, body_uv(rider_atlas::kGlove), true);
    if (d > 1)
      tube(
          b.gear, {v3(s * (hand - 0.1), y - 0.06, k.z - 0.08), v3(s * (hand + 0.02), y - 0.1, k.z - 0.13)},
          [](double) { return 0.04; }, 4, 1, body_uv(rider_atlas::kGlove), true);
  }
}

void legs(BodyBuilders& b, const Skeleton& k, int d, bool first_person) {
  for (double s : {-1.0, 1.0}) {
    const double x = s * k.hip_x;
    // Pants: thigh to just under the knee, tucked into the boot.
    std::vector<Vec3> pts = {v3(x, k.hip_y + (first_person ? -0.1 : 0.15), k.z), v3(x, k.hip_y - 0.1, k.z),
                             v3(x, (k.hip_y + k.knee_y) / 2, k.z - 0.01), v3(x, k.knee_y, k.z - 0.02),
                             v3(x, k.knee_y - 0.3, k.z)};
    sweep(
        b.cloth, pts, {-1, 0, 0},
        [](double t) {
          const double r = 0.28 - 0.08 * t;
          return Section{r, r, 2.2};
        },
        4 + d, 3 * d, body_uv(rider_atlas::kPants), true);
    // Knee guard in front of the knee.
    if (d > 1)
      sweep(
          b.gear, {v3(x, k.knee_y + 0.3, k.z - 0.18), v3(x, k.knee_y - 0.25, k.z - 0.19)}, {0, 0, -1},
          [](double t) {
            return Section{0.13, 0.07 + 0.02 * std::sin(t * kPi), 2.5};
          },
          4 + d, 1, body_uv(rider_atlas::kKneeGuard), true);
    // Boot: shaft from under the knee to the ankle, then the foot forwards,
    // its sole on the peg at the foot point.
    const double ankle = k.foot_y + 0.32;
    sweep(
        b.gear,
        {v3(x, k.knee_y - 0.12, k.z), v3(x, (k.knee_y + ankle) / 2, k.z + 0.03), v3(x, ankle, k.z + 0.09)},
        {-1, 0, 0},
        [](double t) {
          return Section{0.22 - 0.05 * t, 0.21 - 0.05 * t, 2.4};
        },
        4 + d, 2 * d, body_uv(rider_atlas::kBoot), true);
    sweep(
        b.gear,
        {v3(x, ankle + 0.06, k.z + 0.36), v3(x, k.foot_y + 0.17, k.z + 0.12),
         v3(x, k.foot_y + 0.14, k.z - 0.15), v3(x, k.foot_y + 0.1, k.z - 0.44)},
        {0, 1, 0},
        [](double t) {
          return Section{0.14 - 0.03 * t, 0.17 - 0.09 * t, 2.6};
        },
        4 + d, 2 * d, body_uv(rider_atlas::kBoot).sub(0, 0.7, 1, 1), true);
    if (d > 1)
      box(b.gear, v3(x, k.foot_y + 0.04, k.z - 0.06), v3(0.13, 0.025, 0.42), body_uv(rider_atlas::kSole));
  }
}

void neck(BodyBuilders& b, const Skeleton& k, int d) {
  tube(
      b.gear, {v3(0, k.shoulder_y + 0.05, k.z), v3(0, k.shoulder_y + 0.3, k.z)}, [](double) { return 0.14; },
      3 + d, 1, body_uv(rider_atlas::kBrace), true);
  // Neck brace resting on the shoulders.
  Xform up;
  up.t = v3(0, k.shoulder_y + 0.02, k.z + 0.02);
  if (d > 1)
    lathe(b.gear, up, {{0.16, 0.0}, {0.3, 0.02}, {0.37, 0.08}, {0.3, 0.15}, {0.18, 0.15}, {0.16, 0.0}}, 10,
          body_uv(rider_atlas::kBrace));
  else
    lathe(b.gear, up, {{0.16, 0.0}, {0.36, 0.06}, {0.18, 0.15}}, 6, body_uv(rider_atlas::kBrace));
}

JmModel skinned(const std::vector<const MeshBuilder*>& parts) {
  JmModel m = model_of(parts, kRiderBones);
  m.skeleton = "rider";
  return m;
}

JmModel body_model(const Skeleton& k, int d, bool first_person) {
  BodyBuilders b;
  for (MeshBuilder* m : {&b.cloth, &b.gear}) m->weigh = [k](Vec3 p) { return rider_weights(k, p); };
  if (!first_person) {
    torso(b, k, d);
    neck(b, k, d);
  }
  arms(b, k, d, first_person);
  legs(b, k, d, first_person);
  return skinned({&b.cloth, &b.gear});
}

// The number on the jersey's back, on the torso bone.
JmModel back_plate(const Skeleton& k) {
  MeshBuilder b(kCloth);
  b.weigh = [](Vec3) { return one(8); };
  Xform f;
  f.t = v3(0, k.shoulder_y - 0.5, k.z + 0.335);
  std::vector<std::array<double, 2>> outline;
  for (int c = 0; c < 4; ++c)
    for (int i = 0; i <= 2; ++i) {
      const double a = kPi / 2 * c + kPi / 2 * i / 2, r = 0.06;
      const double cx = (c == 0 || c == 3) ? 0.28 : -0.28, cy = c < 2 ? 0.28 : -0.26;
      outline.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
    }
  slab(b, f, outline, 0.02, {0, 0, 1, 1}, {0.02f, 0.02f, 0.06f, 0.06f});
  return skinned({&b});
}

// -------------------------------------------------------------- helmet

// The shell as an egg round the head: s round from the back, t from the
// crown down to the rim.
Vec3 shell_point(double s, double t, double grow) {
  const Vec3 c{0, 0.12f, 0.3f};
  const double theta = t * 2.36, phi = 2 * kPi * s;
  const double front = std::cos(phi) < 0 ? 0.55 : 0.5;
  const double ct = std::cos(theta), st = std::sin(theta);
  const double y = (ct < 0 ? 0.45 * 1.45 : 0.45) * ct;
  return c + v3((0.42 + grow) * st * std::sin(phi), y + grow * ct, (front + grow) * st * std::cos(phi));
}

JmModel helmet(bool hi) {
  MeshBuilder shell(kShell), gear(kGear), lens(kLensMat), dark(kCloth);
  surface(
      shell, [](double s, double t) { return shell_point(s, t, 0); }, hi ? 14 : 8, hi ? 8 : 5,
      head_uv(head_atlas::kShell), true, true);
  // Inside of the neck opening, seen from below.
  if (hi)
    surface(
        dark, [](double s, double t) { return shell_point(s, 1 - t * 0.15, -0.03); }, 12, 1,
        head_uv(head_atlas::kInside), true, true);
  // Goggles in the eye port: the lens and its frame, the strap round the back.
  // The eye port at eye height: latitudes 0.666 to 0.785 span y 0.12 to -0.06.
  auto lens_point = [](double s, double t, double grow) {
    return shell_point(0.5 + (s - 0.5) * 0.3, 0.725 + (t - 0.5) * 0.12, grow);
  };
  if (hi)
    surface(
        gear,
        [&](double s, double t) { return lens_point(0.5 + (s - 0.5) * 1.12, 0.5 + (t - 0.5) * 1.5, 0.035); },
        8, 2, head_uv(head_atlas::kGoggleFrame), false, true);
  surface(
      lens, [&](double s, double t) { return lens_point(s, t, 0.05); }, hi ? 8 : 3, hi ? 2 : 1,
      head_uv(head_atlas::kLens), false, true);
  if (hi)
    surface(
        gear, [&](double s, double t) { return shell_point(0.65 + s * 0.7, 0.7 + t * 0.06, 0.012); }, 16, 1,
        head_uv(head_atlas::kStrap), false, true);
  // Peak: a wide plate over the goggles, reaching forwards and a little up.
  sweep(
      shell, {v3(-0.36, 0.34, -0.32), v3(0, 0.36, -0.42), v3(0.36, 0.34, -0.32)}, {0, 1, 0},
      [](double t) {
        return Section{0.26 - 0.06 * std::fabs(t - 0.5), 0.022, 3};
      },
      hi ? 6 : 4, hi ? 3 : 1, head_uv(head_atlas::kPeak), true);
  // Chin bar: forwards and down from the cheeks.
  sweep(
      shell,
      {v3(-0.34, -0.22, -0.02), v3(-0.22, -0.3, -0.3), v3(0, -0.34, -0.44), v3(0.22, -0.3, -0.3),
       v3(0.34, -0.22, -0.02)},
      {0, 1, 0},
      [](double) {
        return Section{0.09, 0.13, 3};
      },
      hi ? 6 : 4, hi ? 5 : 2, head_uv(head_atlas::kChin), true);
  return model_of({&shell, &gear, &lens, &dark});
}

}  // namespace

RiderParts build_rider(const BikeModel& row) {
  const Skeleton k = skeleton_of(row);
  RiderParts p;
  p.body = body_model(k, 2, false);
  p.body_lod = body_model(k, 1, false);
  p.body_fp = body_model(k, 2, true);
  p.back_plate = back_plate(k);
  p.head = helmet(true);
  p.head_lod = helmet(false);
  return p;
}

}  // namespace rv::datagen
