/*
 * Works out the drawn rider's pose from the bike's bodies: first the possibly tilted torso, then
 * the nine skin bones, then the head. rider_pose computes drawn_rider_body first, and the arm, leg
 * and pelvis bones and the head all read that body rather than the simulated one. The arms also
 * read the fork body for the grips, and the legs read the feet pose. Each bone stores its row
 * skeleton point as its centre, the world point it moves to, and three world axes.
 */
#include "render/rider_pose.h"

#include <algorithm>
#include <cmath>

namespace rv {
namespace {

bool finite(Vec3 v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

Vec3 unit(Vec3 v) {
  return normalized(v);
}

// Some unit vector at right angles to the unit vector d.
Vec3 perpendicular(Vec3 d) {
  // Crossing with world up fails when d is nearly vertical (squared length under 1e-6); the x axis
  // is then used instead.
  Vec3 p = cross(d, Vec3{0, 1, 0});
  if (dot(p, p) < 1e-6f) p = cross(d, Vec3{1, 0, 0});
  return unit(p);
}

void set_bone(const BikeModel& row, Bone bones[], int i, Vec3 t, Vec3 a0, Vec3 a1, Vec3 a2) {
  bones[i].centre = row.skeleton_points[i];
  bones[i].translation = t;
  bones[i].axes[0] = a0;
  bones[i].axes[1] = a1;
  bones[i].axes[2] = a2;
}

// The matrix is row-major, so column col lands at r[col], r[3+col] and r[6+col].
void set_columns(float r[9], Vec3 x, Vec3 y, Vec3 z) {
  const Vec3 c[3] = {x, y, z};
  for (int col = 0; col < 3; ++col) {
    r[col] = c[col].x;
    r[3 + col] = c[col].y;
    r[6 + col] = c[col].z;
  }
}

}  // namespace

Vec3 two_bone_ik(Vec3 s, Vec3 e, float a, float b, Vec3 pole) {
  a = std::fabs(a);
  b = std::fabs(b);
  const Vec3 se = e - s;
  const float len = length(se);
  Vec3 d;
  if (len > 1e-6f) {
    d = se * (1 / len);
  } else {
    // The target sits on the start joint: reach towards the pole instead.
    d = unit(pole - s);
    if (dot(d, d) == 0) d = {0, -1, 0};
  }
  // Within what the limb can span: short of full stretch, no closer than folded.
  const float reach = std::max(a + b, 1e-6f);
  // The law of cosines on a clamped distance f. With a=b=1 and len=3, f=1.9, g=(1+3.61-1)/3.8=0.95
  // and h=sqrt(1-0.9025)≈0.31. The knee or elbow then sits 0.95 along d and 0.31 towards the pole.
  const float f = std::clamp(len, std::max(std::fabs(a - b), 1e-4f * reach), 0.95f * reach);
  const float g = (a * a + f * f - b * b) / (2 * f);
  const Vec3 hp = pole - s;
  // This is the pole's direction with its part along the limb removed. When it vanishes,
  // perpendicular supplies a fixed bend.
  Vec3 q = hp - d * dot(hp, d);
  q = dot(q, q) > 1e-12f ? unit(q) : perpendicular(d);
  const float h = std::sqrt(std::max(0.0f, a * a - g * g));
  const Vec3 joint = s + d * g + q * h;
  // Non-finite input can still give a NaN here; the start joint is returned instead.
  return finite(joint) ? joint : s;
}

BodyState drawn_rider_body(const BikeModel& row, const BodyState& rider, const BodyState& fork) {
  const Vec3 S0 = row.shoulder_points[0], G0 = row.grip_points[0], H0 = row.hip_points[0];
  const Vec3 shoulders = rider.point({0, S0.y, S0.z});
  const Vec3 grips = fork.point({0, G0.y, G0.z});
  const float distance = length(shoulders - grips);
  // Written as a negated comparison so that a NaN distance also returns the simulated body.
  if (!(distance < 1.25f)) return rider;
  // Example: a distance of 0.85 gives w=0.4, which leans y by 0.15 of z before the axes are made
  // orthonormal again about the unchanged x.
  const float w = std::clamp(1.25f - distance, 0.0f, 1.0f);
  const Vec3 x = rider.axis(0), y = rider.axis(1), z = rider.axis(2);
  const Vec3 y1 = unit(y + z * (0.375f * w));
  const Vec3 z1 = cross(x, y1);
  const Vec3 y2 = cross(z1, x);
  BodyState out = rider;
  set_columns(out.rotation, x, y2, z1);
  // This keeps H0 in place: the new origin is the old world H0 minus the rotated H0 offset.
  out.position = rider.point(H0) - out.vector(H0);
  return out;
}

void rider_arm_pose(const BikeModel& row, const BodyState& body, const BodyState& fork, float throttle,
                    Bone bones[kRiderBoneCount]) {
  const Vec3 S0 = row.shoulder_points[0], S1 = row.shoulder_points[1], H0 = row.hip_points[0];
  const float upper = row.limb_lengths[0], fore = row.limb_lengths[1];
  const Vec3 s0 = body.point(S0), s1 = body.point(S1);
  const Vec3 g0 = fork.point(row.grip_points[0]), g1 = fork.point(row.grip_points[1]);
  const Vec3 U = body.vector({0, S0.y - H0.y, S0.z - H0.z});
  const Vec3 Ds = s1 - s0, Eg = g1 - g0;
  // Elbows out, down and back; the lower shoulder's elbow lower still.
  const Vec3 pole0 = body.point({S0.x - 0.5f, S0.y - 1 - 1.5f * std::max(Ds.y, 0.0f), S0.z + 2}) - Eg;
  const Vec3 pole1 =
      body.point({S1.x + 0.5f, S1.y - 0.9f - 0.125f * throttle - 1.5f * std::max(-Ds.y, 0.0f), S1.z + 2}) +
      Eg;
  const Vec3 e0 = two_bone_ik(s0, g0, upper, fore, pole0);
  const Vec3 e1 = two_bone_ik(s1, g1, upper, fore, pole1);

  // The left upper arm's axis 0 runs from elbow to shoulder, while the right one (178) runs from
  // shoulder to elbow.
  Vec3 a0 = unit(s0 - e0), a2 = unit(cross(a0, U));
  set_bone(row, bones, kBoneLeftUpperArm, s0, a0, cross(a2, a0), a2);
  a0 = unit(e1 - s1);
  a2 = unit(cross(a0, U));
  set_bone(row, bones, kBoneRightUpperArm, s1, a0, cross(a2, a0), a2);
  a0 = unit(e0 - g0);
  Vec3 a1 = unit(cross(Eg * -1.0f, a0));
  set_bone(row, bones, kBoneLeftForearm, e0, a0, a1, cross(a0, a1));
  a0 = unit(g1 - e1);
  a1 = unit(cross(Eg, a0));
  set_bone(row, bones, kBoneRightForearm, e1, a0, a1, cross(a0, a1));
}

void rider_leg_pose(const BikeModel& row, const BodyState& body, const FeetPose& feet,
                    Bone bones[kRiderBoneCount]) {
  const Vec3 H[2] = {row.hip_points[0], row.hip_points[1]};
  const float thigh = row.limb_lengths[2], shin = row.limb_lengths[3];
  const Vec3 h[2] = {body.point(H[0]), body.point(H[1])};
  const Vec3 Dh = h[1] - h[0];
  for (int side = 0; side < 2; ++side) {
    // Knees forward and outward.
    const float out = side ? 0.5f : -0.5f;
    const Vec3 pole = body.point({H[side].x + out, H[side].y, H[side].z - 2});
    const Vec3 F = feet.foot[side];
    const Vec3 k = two_bone_ik(h[side], F, thigh, shin, pole);
    const Vec3 up = h[side] - k;
    Vec3 a1 = unit(up), a2 = unit(cross(Dh, up));
    // kBoneLeftThigh + side depends on each right bone following its left one in RiderBone.
    set_bone(row, bones, kBoneLeftThigh + side, h[side], cross(a1, a2), a1, a2);
    const Vec3 N = cross(up, F - k);
    // The shin's side axis is blended from the hip line towards the leg-plane normal by the foot's
    // weight. When the foot lies on the thigh's line, N is nearly zero and the hip line is used
    // alone.
    const Vec3 V = dot(N, N) >= 0.001f ? Dh + (N - Dh) * feet.weight[side] : Dh;
    const Vec3 shin_up = k - F;
    a1 = unit(shin_up);
    a2 = unit(cross(V, shin_up));
    set_bone(row, bones, kBoneLeftShin + side, k, cross(a1, a2), a1, a2);
  }
}

void rider_pelvis_pose(const BikeModel& row, const BodyState& body, Bone bones[kRiderBoneCount]) {
  const Vec3 H0 = row.hip_points[0], S0 = row.shoulder_points[0];
  const Vec3 c = body.point({0, H0.y, H0.z}), m = body.point({0, S0.y, S0.z});
  const Vec3 a0 = body.axis(0), a1 = unit(m - c);
  set_bone(row, bones, kBonePelvis, c, a0, a1, cross(a0, a1));
}

bool rider_head_pose(const BikeModel& row, const BodyState& body, HeadPose* head) {
  const Vec3 eye = body.point(row.eye_point);
  if (finite(eye)) head->position = eye;
  const Vec3 yb = body.axis(1), zb = body.axis(2);
  Vec3 v = body.velocity;
  // Backing up, the head does not turn round.
  if (dot(v, zb) >= 0) v = v - zb * dot(v, zb);
  Vec3 d = zb - v;
  // Slowly, the look eases towards straight ahead of the body.
  if (dot(d, d) < 1024) {
    const float s = length(d) / 32;
    d.x = zb.x + (d.x - zb.x) * s;
    d.z = zb.z + (d.z - zb.z) * s;
  }
  const float rho = std::sqrt(d.x * d.x + d.z * d.z);
  // Example: rho=30 gives (30·30·0.0058333334)+7.5 ≈ 12.75.
  const float lift = std::max(0.0f, (60 - rho) * rho * 0.0058333334f) + 0.25f * rho;
  const Vec3 L = unit({d.x, lift, d.z});
  // Scaling by 0.5547002 makes a and b unit vectors when yb and zb are orthonormal
  // (|(1.5,±1)|≈1.803).
  const Vec3 a = (yb * 1.5f - zb) * 0.5547002f, b = (yb * 1.5f + zb) * 0.5547002f;
  Vec3 up{0, 1, 0};
  // Up is kept within 0.5 of a, and W within 0.75 of b (241).
  if (length(up - a) > 0.5f) up = a + (up - a) * (0.5f / length(up - a));
  Vec3 W = L + a * (2 * dot(L, a));
  if (length(W - b) > 0.75f) W = b + (W - b) * (0.75f / length(W - b));
  W = W - a * (2.0f / 3.0f * dot(W, a));
  const Vec3 side = cross(up, W);
  // Up along the look (or a body that cannot be read): keep the last frame.
  if (!finite(side) || !finite(W) || !(dot(side, side) > 1e-12f) || !(dot(W, W) > 1e-12f)) return false;
  const Vec3 x = unit(side), y = unit(cross(W, side)), z = unit(W);
  set_columns(head->rotation, x, y, z);
  return true;
}

void rider_pose(const BikeModel& row, const RiderBodies& b, float throttle, const FeetPose& feet,
                RiderPose* pose) {
  // The drawn body must be set before the bone and head poses, which read pose->body.
  pose->body = drawn_rider_body(row, b.rider(), b.fork());
  rider_arm_pose(row, pose->body, b.fork(), throttle, pose->bones);
  rider_leg_pose(row, pose->body, feet, pose->bones);
  rider_pelvis_pose(row, pose->body, pose->bones);
  rider_head_pose(row, pose->body, &pose->head);
}

}  // namespace rv
