#include "preview_pose.h"

#include <algorithm>
#include <cmath>

namespace rv::datagen {
namespace {

Vec3 unit(Vec3 v) {
  return normalized(v);
}

}  // namespace

Vec3 two_bone_reach(Vec3 s, Vec3 e, double a, double b, Vec3 pole) {
  const Vec3 d = unit(e - s);
  const double f = std::min(double(length(e - s)), 0.95 * (a + b));
  const double g = (a * a + f * f - b * b) / (2 * f);
  const Vec3 hp = pole - s;
  const Vec3 q = unit(hp - d * dot(hp, d));
  const double h = std::sqrt(std::max(0.0, a * a - g * g));
  return s + d * float(g) + q * float(h);
}

RiderPose rider_build_pose(const BikeModel& m) {
  RiderPose p;
  const Vec3 frame = m.frame_pos, fork = m.fork_upper_pos, rider = m.rider_pos;
  const Vec3 S0 = m.shoulder_points[0], S1 = m.shoulder_points[1];
  const Vec3 H0 = m.hip_points[0], H1 = m.hip_points[1];
  const Vec3 G0 = m.grip_points[0];
  const double upper = m.limb_lengths[0], fore = m.limb_lengths[1];
  const double thigh = m.limb_lengths[2], shin = m.limb_lengths[3];

  // The drawn body leans back when the shoulders come close to the bars.
  Xform body;
  body.t = rider;
  const double dist = length((rider + v3(0, S0.y, S0.z)) - (fork + v3(0, G0.y, G0.z)));
  if (dist < 1.25) {
    const float w = float(std::clamp(1.25 - dist, 0.0, 1.0));
    const Vec3 y1 = unit(body.y + body.z * (0.375f * w));
    const Vec3 z1 = cross(body.x, y1);
    const Vec3 y2 = cross(z1, body.x);
    body.y = y2;
    body.z = z1;
    body.t = (rider + H0) - body.dir(H0);
  }
  p.body = body;
  auto world = [&](Vec3 local) { return body.point(local); };

  const Vec3 s0 = world(S0), s1 = world(S1);
  p.grips[0] = fork + m.grip_points[0];
  p.grips[1] = fork + m.grip_points[1];
  p.pegs[0] = frame + m.peg_points[0];
  p.pegs[1] = frame + m.peg_points[1];
  const Vec3 g0 = p.grips[0], g1 = p.grips[1];
  const Vec3 U = body.dir(v3(0, S0.y - H0.y, S0.z - H0.z));
  const Vec3 Ds = s1 - s0, Eg = g1 - g0;
  const Vec3 pole0 = world(v3(S0.x - 0.5, S0.y - 1 - 1.5 * std::max(Ds.y, 0.0f), S0.z + 2)) - Eg;
  const Vec3 pole1 = world(v3(S1.x + 0.5, S1.y - 0.9 - 1.5 * std::max(-Ds.y, 0.0f), S1.z + 2)) + Eg;
  const Vec3 e0 = two_bone_reach(s0, g0, upper, fore, pole0);
  const Vec3 e1 = two_bone_reach(s1, g1, upper, fore, pole1);

  auto set = [&](int i, Vec3 t, Vec3 a0, Vec3 a1, Vec3 a2) {
    p.bones[i] = {m.skeleton_points[i], t, {a0, a1, a2}};
  };
  {
    Vec3 a0 = unit(s0 - e0), a2 = unit(cross(a0, U));
    set(2, s0, a0, cross(a2, a0), a2);
    a0 = unit(e1 - s1);
    a2 = unit(cross(a0, U));
    set(3, s1, a0, cross(a2, a0), a2);
    a0 = unit(e0 - g0);
    Vec3 a1 = unit(cross(Eg * -1.0f, a0));
    set(0, e0, a0, a1, cross(a0, a1));
    a0 = unit(g1 - e1);
    a1 = unit(cross(Eg, a0));
    set(1, e1, a0, a1, cross(a0, a1));
  }

  const Vec3 h0 = world(H0), h1 = world(H1), Dh = h1 - h0;
  const Vec3 f0 = p.pegs[0], f1 = p.pegs[1];
  const Vec3 k0 = two_bone_reach(h0, f0, thigh, shin, world(v3(H0.x - 0.5, H0.y, H0.z - 2)));
  const Vec3 k1 = two_bone_reach(h1, f1, thigh, shin, world(v3(H1.x + 0.5, H1.y, H1.z - 2)));
  for (int side = 0; side < 2; ++side) {
    const Vec3 h = side ? h1 : h0, k = side ? k1 : k0, f = side ? f1 : f0;
    Vec3 a1 = unit(h - k), a2 = unit(cross(Dh, h - k));
    set(6 + side, h, cross(a1, a2), a1, a2);
    // Feet on the pegs: no dab weight, so the shin turns about the hip line.
    a1 = unit(k - f);
    a2 = unit(cross(Dh, k - f));
    set(4 + side, k, cross(a1, a2), a1, a2);
  }
  {
    const Vec3 c = world(v3(0, H0.y, H0.z)), mid = world(v3(0, S0.y, S0.z));
    const Vec3 a0 = body.x, a1 = unit(mid - c);
    set(8, c, a0, a1, cross(a0, a1));
  }

  // The head of a rider at rest: looking down ahead of the bike.
  {
    const Vec3 yb = body.y, zb = body.z;
    Vec3 d = zb;
    const double rho = std::hypot(d.x, d.z);
    const double lift = std::max(0.0, (60 - rho) * rho * 0.0058333334) + 0.25 * rho;
    const Vec3 L = unit(v3(d.x, lift, d.z));
    const Vec3 a = (yb * 1.5f - zb) * 0.5547002f, b = (yb * 1.5f + zb) * 0.5547002f;
    Vec3 up{0, 1, 0};
    if (length(up - a) > 0.5f) up = a + (up - a) * (0.5f / length(up - a));
    Vec3 W = L + a * (2 * dot(L, a));
    if (length(W - b) > 0.75f) W = b + (W - b) * (0.75f / length(W - b));
    W = W - a * (2.0f / 3.0f * dot(W, a));
    Xform h;
    h.x = unit(cross(up, W));
    h.y = unit(cross(W, cross(up, W)));
    h.z = unit(W);
    h.t = world(m.eye_point);
    p.head = h;
  }
  return p;
}

}  // namespace rv::datagen
