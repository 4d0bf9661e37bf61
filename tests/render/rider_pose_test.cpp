// The drawn rider's pose without GL: the two-bone reach (lengths kept, bent
// towards the pole, finite in the degenerate cases), the tilt back near the
// bars, hands that land on the grips and feet on the pegs through the skinning,
// and a head that looks ahead and keeps its frame when the look degenerates.
#include "render/rider_pose.h"

#include <gtest/gtest.h>

#include <cmath>

namespace rv {
namespace {

const BikeModel& row() {
  return *bike_model_row(bike_model_find("cr125"));
}

RiderBodies build_pose() {
  const BikeModel& m = row();
  const Vec3 at[kBikeBodyCount] = {m.frame_pos,      m.front_wheel_pos, m.rear_wheel_pos, m.fork_upper_pos,
                                   m.fork_lower_pos, m.swingarm_pos,    m.rider_pos};
  RiderBodies b;
  for (int i = 0; i < kBikeBodyCount; ++i) b.body[i].position = at[i];
  return b;
}

bool finite(Vec3 v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Where the skinning puts a rest point bound wholly to bone b.
Vec3 skin(const Bone& b, Vec3 rest) {
  const Vec3 d = rest - b.centre;
  return b.axes[0] * d.x + b.axes[1] * d.y + b.axes[2] * d.z + b.translation;
}

void expect_orthonormal(const Vec3 a[3], const char* what) {
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(length(a[i]), 1, 1e-4f) << what << " axis " << i;
    for (int j = i + 1; j < 3; ++j) EXPECT_NEAR(dot(a[i], a[j]), 0, 1e-4f) << what << " " << i << j;
  }
  EXPECT_NEAR(dot(cross(a[0], a[1]), a[2]), 1, 1e-4f) << what << " right-handed";
}

TEST(TwoBoneIk, KeepsTheLengthsAndBendsTowardsThePole) {
  struct Case {
    Vec3 start, end, pole;
    float a, b;
  };
  const Case cases[] = {
      {{0, 0, 0}, {1.5f, 0, 0}, {0.5f, 1, 0}, 0.9f, 1.15f},
      {{1, 2, 3}, {1, 0.5f, 3.2f}, {1, 1, 5}, 1.328f, 1.701f},
      {{0, 0, 0}, {0, 0, -1}, {3, -2, 0}, 1, 1},
  };
  for (const Case& c : cases) {
    const Vec3 j = two_bone_ik(c.start, c.end, c.a, c.b, c.pole);
    EXPECT_NEAR(length(j - c.start), c.a, 1e-4f);
    EXPECT_NEAR(length(c.end - j), c.b, 1e-4f);
    // On the pole's side of the start-end line.
    const Vec3 d = normalized(c.end - c.start);
    const Vec3 off = (j - c.start) - d * dot(j - c.start, d);
    const Vec3 pole_off = (c.pole - c.start) - d * dot(c.pole - c.start, d);
    EXPECT_GT(dot(off, pole_off), 0);
  }
}

TEST(TwoBoneIk, ATargetOutOfReachLeavesTheHandShort) {
  const Vec3 s{0, 0, 0}, grip{3, 0, 0};
  const Vec3 j = two_bone_ik(s, grip, 0.9f, 1.15f, {1, 1, 0});
  EXPECT_NEAR(length(j - s), 0.9f, 1e-4f);
  // The elbow is placed for a reach of 95 %: the forearm ends short of the grip.
  EXPECT_NEAR(length(Vec3{0.95f * 2.05f, 0, 0} - j), 1.15f, 1e-4f);
  EXPECT_GT(length(grip - j), 1.15f + 0.5f);
}

TEST(TwoBoneIk, DegenerateLimbsStayFinite) {
  struct Case {
    const char* what;
    Vec3 end, pole;
    float a, b;
  };
  const Case cases[] = {
      {"target at the start", {0, 0, 0}, {0, 1, 0}, 1, 1},
      {"target and pole at the start", {0, 0, 0}, {0, 0, 0}, 1, 1.5f},
      {"closer than the difference", {0.1f, 0, 0}, {0, 1, 0}, 1, 1.5f},
      {"pole on the line", {1, 0, 0}, {3, 0, 0}, 1, 1},
      {"pole at the start", {1, 0, 0}, {0, 0, 0}, 1, 1},
      {"zero lengths", {1, 0, 0}, {0, 1, 0}, 0, 0},
  };
  for (const Case& c : cases) {
    const Vec3 j = two_bone_ik({0, 0, 0}, c.end, c.a, c.b, c.pole);
    EXPECT_TRUE(finite(j)) << c.what;
    EXPECT_NEAR(length(j), c.a, 1e-3f) << c.what << ": the first bone keeps its length";
  }
  // Folded: the joint lies along the target direction, back past it by the difference.
  const Vec3 folded = two_bone_ik({0, 0, 0}, {0.1f, 0, 0}, 1.5f, 1, {0, 1, 0});
  EXPECT_NEAR(folded.x, 1.5f, 1e-3f);
  EXPECT_NEAR(folded.y, 0, 1e-3f);
}

TEST(DrawnRiderBody, TiltsBackWithinAFootAndAQuarterOfTheBars) {
  const BikeModel& m = row();
  const RiderBodies b = build_pose();
  const Vec3 S0 = m.shoulder_points[0], G0 = m.grip_points[0], H0 = m.hip_points[0];
  const Vec3 shoulders = b.rider().point({0, S0.y, S0.z});
  // Moves the rider along z so that the midpoints are `gap` apart.
  auto at_gap = [&](float gap) {
    BodyState rider = b.rider();
    const Vec3 grips = b.fork().point({0, G0.y, G0.z});
    const Vec3 d = shoulders - grips;
    const float along = std::sqrt(std::max(0.0f, gap * gap - d.x * d.x - d.y * d.y));
    rider.position.z += grips.z + along - shoulders.z;
    return rider;
  };
  for (float gap : {1.3f, 1.2501f}) {
    const BodyState rider = at_gap(gap);
    const BodyState drawn = drawn_rider_body(m, rider, b.fork());
    for (int i = 0; i < 9; ++i) EXPECT_EQ(drawn.rotation[i], rider.rotation[i]) << gap;
  }
  for (float gap : {1.2499f, 1.1f}) {
    const BodyState rider = at_gap(gap);
    const float distance = length(rider.point({0, S0.y, S0.z}) - b.fork().point({0, G0.y, G0.z}));
    ASSERT_NEAR(distance, gap, 1e-4f);
    const BodyState drawn = drawn_rider_body(m, rider, b.fork());
    const Vec3 axes[3] = {drawn.axis(0), drawn.axis(1), drawn.axis(2)};
    expect_orthonormal(axes, "tilted");
    // Tilted back (up leans towards +z, the rear) by atan(0.375 w), about the hip.
    EXPECT_NEAR(std::atan2(drawn.axis(1).z, drawn.axis(1).y), std::atan(0.375f * (1.25f - distance)), 1e-4f);
    EXPECT_GT(drawn.axis(1).z, 0) << gap;
    const Vec3 hip = rider.point(H0), drawn_hip = drawn.point(H0);
    EXPECT_NEAR(length(hip - drawn_hip), 0, 1e-5f);
  }
}

TEST(RiderPose, HandsOnTheGripsFeetOnThePegs) {
  const BikeModel& m = row();
  const RiderBodies b = build_pose();
  FeetPose feet;
  for (int i = 0; i < 2; ++i) feet.foot[i] = b.frame().point(m.peg_points[i]);
  RiderPose pose;
  rider_pose(m, b, 0, feet, &pose);
  for (const Bone& bone : pose.bones) expect_orthonormal(bone.axes, "bone");
  // The model's hands lie a forearm beyond the elbows along x, its feet a shin
  // below the knees.
  const float fore = m.limb_lengths[1], shin = m.limb_lengths[3];
  for (int side = 0; side < 2; ++side) {
    const float out = side ? 1.0f : -1.0f;
    const Vec3 hand =
        skin(pose.bones[kBoneLeftForearm + side], m.skeleton_points[side] + Vec3{out * fore, 0, 0});
    const Vec3 grip = b.fork().point(m.grip_points[side]);
    EXPECT_LT(length(hand - grip), 0.01f) << side;
    const Vec3 foot = skin(pose.bones[kBoneLeftShin + side], m.skeleton_points[4 + side] - Vec3{0, shin, 0});
    EXPECT_LT(length(foot - feet.foot[side]), 0.01f) << side;
    // Shoulders and hips stay on the body; elbows and knees are where both bones meet.
    EXPECT_LT(length(skin(pose.bones[kBoneLeftUpperArm + side], m.skeleton_points[2 + side]) -
                     pose.body.point(m.shoulder_points[side])),
              1e-4f);
    EXPECT_LT(length(skin(pose.bones[kBoneLeftUpperArm + side], m.skeleton_points[side]) -
                     pose.bones[kBoneLeftForearm + side].translation),
              1e-3f);
    EXPECT_LT(length(skin(pose.bones[kBoneLeftThigh + side], m.skeleton_points[4 + side]) -
                     pose.bones[kBoneLeftShin + side].translation),
              1e-3f);
    // Elbows out and down, knees forward.
    const Vec3 elbow = pose.bones[kBoneLeftForearm + side].translation;
    EXPECT_GT(out * (elbow.x - grip.x), 0) << side;
    EXPECT_LT(pose.bones[kBoneLeftShin + side].translation.z,
              pose.bones[kBoneLeftThigh + side].translation.z);
  }
  // The torso runs from the hips up and forward to the shoulders.
  const Vec3 torso = pose.bones[kBonePelvis].axes[1];
  EXPECT_GT(torso.y, 0.5f);
  EXPECT_LT(torso.z, 0);
}

TEST(RiderPose, TheHeadLooksAheadAndKeepsItsFrameWhenTheLookDegenerates) {
  const BikeModel& m = row();
  const RiderBodies b = build_pose();
  HeadPose head;
  ASSERT_TRUE(rider_head_pose(m, b.rider(), &head));
  BodyState h;
  for (int i = 0; i < 9; ++i) h.rotation[i] = head.rotation[i];
  const Vec3 axes[3] = {h.axis(0), h.axis(1), h.axis(2)};
  expect_orthonormal(axes, "head");
  // Its back (+z) points backwards and up: the face looks ahead and down.
  EXPECT_GT(h.axis(2).z, 0.3f);
  EXPECT_GT(h.axis(2).y, 0.1f);
  EXPECT_LT(length(head.position - b.rider().point(m.eye_point)), 1e-5f);

  // Riding fast the look follows the motion (to the right, the back turns left).
  BodyState fast = b.rider();
  fast.velocity = {20, 0, -40};
  HeadPose turned = head;
  ASSERT_TRUE(rider_head_pose(m, fast, &turned));
  EXPECT_LT(turned.rotation[2], -0.05f) << "the back axis swings to -x";

  // A body that cannot be read keeps the last frame.
  BodyState odd = b.rider();
  odd.rotation[4] = NAN;
  HeadPose kept = head;
  EXPECT_FALSE(rider_head_pose(m, odd, &kept));
  for (int i = 0; i < 9; ++i) EXPECT_EQ(kept.rotation[i], head.rotation[i]);

  // However the body lies and moves, the head frame stays a rotation.
  uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return float(seed >> 8) / float(1 << 24) * 2 - 1;
  };
  for (int n = 0; n < 2000; ++n) {
    const Vec3 x = normalized(Vec3{next(), next(), next()});
    const Vec3 y = normalized(cross(Vec3{next(), next(), next()}, x));
    if (length(x) < 0.5f || length(y) < 0.5f) continue;
    const Vec3 z = cross(x, y);
    BodyState body = b.rider();
    const Vec3 c[3] = {x, y, z};
    for (int col = 0; col < 3; ++col) {
      body.rotation[col] = c[col].x;
      body.rotation[3 + col] = c[col].y;
      body.rotation[6 + col] = c[col].z;
    }
    body.velocity = Vec3{next(), next(), next()} * (n % 3 == 0 ? 0.0f : 60.0f);
    HeadPose p = head;
    rider_head_pose(m, body, &p);
    BodyState r;
    for (int i = 0; i < 9; ++i) r.rotation[i] = p.rotation[i];
    const Vec3 axes[3] = {r.axis(0), r.axis(1), r.axis(2)};
    for (const Vec3& a : axes) ASSERT_TRUE(finite(a)) << n;
    EXPECT_NEAR(dot(cross(axes[0], axes[1]), axes[2]), 1, 1e-3f) << n;
  }
}

}  // namespace
}  // namespace rv
