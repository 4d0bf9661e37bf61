// The rider's feet: on the pegs at rest, down beside the hips when dabbing,
// only the low side's foot when leaning, lifted and blended into their own
// loose simulation in a crash, stopped by the ground, kept within the leg's
// reach, walked back to a peg; and inside the bike step, every tic.
#include "bike/rider_feet.h"

#include <gtest/gtest.h>

#include <cmath>

#include "bike/bike.h"
#include "bike/rider_controls.h"
#include "bike/support/physics_fixture.h"

namespace rv {
namespace {

constexpr float kGround = 0.75f;

float flat(float, float) {
  return kGround;
}

const BikeModel& row() {
  return *bike_model_row(bike_model_find("cr125"));
}

// Every body at its build position, unturned, at rest.
RiderBodies build_pose() {
  const BikeModel& m = row();
  const Vec3 at[kBikeBodyCount] = {m.frame_pos,      m.front_wheel_pos, m.rear_wheel_pos, m.fork_upper_pos,
                                   m.fork_lower_pos, m.swingarm_pos,    m.rider_pos};
  RiderBodies b;
  for (int i = 0; i < kBikeBodyCount; ++i) b.body[i].position = at[i];
  return b;
}

// The whole bike leaned by turning every body about the frame's forward axis
// through the frame centre.
RiderBodies leaned(float angle) {
  RiderBodies b = build_pose();
  const float c = std::cos(angle), s = std::sin(angle);
  const float rot[9] = {c, -s, 0, s, c, 0, 0, 0, 1};  // about z
  const Vec3 centre = b.frame().position;
  for (BodyState& body : b.body) {
    const Vec3 d = body.position - centre;
    body.position = centre + Vec3{c * d.x - s * d.y, s * d.x + c * d.y, d.z};
    for (int i = 0; i < 9; ++i) body.rotation[i] = rot[i];
  }
  return b;
}

void expect_near(Vec3 a, Vec3 b, float tol, const char* what) {
  EXPECT_NEAR(a.x, b.x, tol) << what;
  EXPECT_NEAR(a.y, b.y, tol) << what;
  EXPECT_NEAR(a.z, b.z, tol) << what;
}

TEST(RiderFeet, OnThePegsAtRest) {
  const RiderBodies b = build_pose();
  const Foot none[2] = {};
  const FeetPose p = feet_pose(row(), b, 0, 0, none, flat);
  for (int i = 0; i < 2; ++i) {
    expect_near(p.foot[i], row().frame_pos + row().peg_points[i], 0, "peg");
    EXPECT_EQ(p.weight[i], 0);
  }
}

TEST(RiderFeet, DabbingUprightAtStandstillPutsBothFeetBesideTheHips) {
  const RiderBodies b = build_pose();
  const Foot none[2] = {};
  const FeetPose p = feet_pose(row(), b, 0, 1, none, flat);
  const Vec3 h0 = row().rider_pos + row().hip_points[0], h1 = row().rider_pos + row().hip_points[1];
  const Vec3 k = h1 - h0;
  expect_near(p.foot[0], Vec3{h0.x - 0.5f * k.x, kGround + 0.125f, h0.z}, 1e-5f, "left");
  expect_near(p.foot[1], Vec3{h1.x + 0.5f * k.x, kGround + 0.125f, h1.z}, 1e-5f, "right");
  EXPECT_EQ(p.weight[0], 1);
  EXPECT_EQ(p.weight[1], 1);
  // Half dabbed, half way down.
  const FeetPose half = feet_pose(row(), b, 0, 0.5f, none, flat);
  EXPECT_NEAR(half.weight[0], 0.5f, 1e-6f);
  expect_near(half.foot[0], (p.foot[0] + (row().frame_pos + row().peg_points[0])) * 0.5f, 1e-5f, "half");
}

TEST(RiderFeet, LeaningPutsDownOnlyTheLowSide) {
  const Foot none[2] = {};
  for (float lean : {0.3f, -0.3f}) {
    const RiderBodies b = leaned(lean);
    const float roll = body_roll_angle(b.frame());
    ASSERT_NEAR(std::fabs(roll), 0.3f, 1e-4f);
    const FeetPose p = feet_pose(row(), b, 0, 1, none, flat);
    const int down = roll > 0 ? 0 : 1;
    EXPECT_EQ(p.weight[down], 1) << roll;
    EXPECT_EQ(p.weight[1 - down], 0) << roll;
    EXPECT_NEAR(p.foot[down].y, kGround + 0.125f, 1e-5f) << roll;
    expect_near(p.foot[1 - down], b.frame().point(row().peg_points[1 - down]), 1e-5f, "peg");
  }
}

TEST(RiderFeet, CrashBlendsTheDrawnFeetIntoTheSimulatedOnes) {
  const RiderBodies b = build_pose();
  // At 100 tics the drawn feet are 72/128 of the way to wherever the simulated feet are.
  const Foot here[2] = {{{0, 0, 0}, {}}, {{0, 0, 0}, {}}};
  const Foot there[2] = {{{8, 0, 0}, {}}, {{0, 0, -16}, {}}};
  const FeetPose a = feet_pose(row(), b, 100, 0, here, flat), c = feet_pose(row(), b, 100, 0, there, flat);
  expect_near(c.foot[0] - a.foot[0], Vec3{8 * 72.0f / 128, 0, 0}, 1e-4f, "left");
  expect_near(c.foot[1] - a.foot[1], Vec3{0, 0, -16 * 72.0f / 128}, 1e-4f, "right");
  EXPECT_EQ(a.weight[0], 1);
  // From 128 on the drawn feet are the simulated ones; at 64 and below, the pose
  // (lifted 1.75 ft, moved back 1 ft and 0.5 ft apart at full crash).
  const FeetPose full = feet_pose(row(), b, 200, 0, there, flat);
  expect_near(full.foot[0], there[0].position, 0, "simulated");
  const FeetPose late = feet_pose(row(), b, 64, 0, there, flat);
  const FeetPose late_here = feet_pose(row(), b, 64, 0, here, flat);
  expect_near(late.foot[0] - late_here.foot[0], Vec3{8.0f / 128, 0, 0}, 1e-4f, "almost the pose");
}

TEST(RiderFeet, ACrashedFootStopsDeadOnTheGround) {
  const RiderBodies b = build_pose();
  const Vec3 hip = b.rider().point(row().hip_points[0]);
  Foot feet[2] = {{{hip.x, kGround + 0.3f, hip.z}, {0, -50, 0}}, {{hip.x + 0.5f, hip.y - 1.5f, hip.z}, {}}};
  float dab = 1;
  feet_step(row(), b, 300, &dab, feet, flat);
  EXPECT_FLOAT_EQ(feet[0].position.y, kGround + 0.25f);
  expect_near(feet[0].velocity, Vec3{}, 0, "stopped");
  EXPECT_FLOAT_EQ(dab, 1 - 4.0f / 128) << "the sit/dab pose eases off every tic";
  // Free fall otherwise: one tic of gravity, damped.
  EXPECT_NEAR(feet[1].velocity.y, -32.0f / 128 * 0.9375f, 1e-6f);
}

TEST(RiderFeet, ACrashedFootStaysWithinReachAndBelowTheHips) {
  const RiderBodies b = build_pose();
  const float reach = row().limb_lengths[2] + row().limb_lengths[3];
  const Vec3 hip0 = b.rider().point(row().hip_points[0]), hip1 = b.rider().point(row().hip_points[1]);
  // Left: far behind and below; right: above the hips.
  Foot feet[2] = {{{hip0.x, hip0.y - 10, hip0.z + 20}, {0, 0, 30}},
                  {{hip1.x, hip1.y + 1, hip1.z}, {0, 5, 0}}};
  float dab = 0;
  feet_step(row(), b, 300, &dab, feet, [](float, float) { return -100.0f; });
  EXPECT_NEAR(length(feet[0].position - hip0), reach, 1e-4f);
  EXPECT_NEAR(dot(feet[0].velocity, normalized(feet[0].position - hip0)), 0, 1e-4f)
      << "the radial speed is the body's (at rest)";
  EXPECT_NEAR(feet[1].position.y, hip1.y - 1, 1e-4f) << "pushed down onto the plane a foot under the hip";
  EXPECT_NEAR(feet[1].velocity.y, 0, 1e-4f);
}

TEST(RiderFeet, OneFootWalksBackToItsPeg) {
  for (float lean : {0.2f, -0.2f}) {
    const RiderBodies b = leaned(lean);
    const int side = body_roll_angle(b.frame()) >= 0 ? 1 : 0;
    Foot feet[2] = {{{100, 0, 0}, {}}, {{100, 0, 0}, {}}};
    foot_return(row(), b, feet);
    EXPECT_NEAR(length(feet[side].velocity), 4, 1e-4f);
    const Vec3 towards =
        normalized(b.frame().point(row().peg_points[side] + Vec3{0, 3, 1}) - feet[side].position);
    expect_near(feet[side].velocity * 0.25f, towards, 1e-5f, "towards");
    expect_near(feet[1 - side].velocity, Vec3{}, 0, "the other stays");
    // Within 1/32 ft it slows down.
    feet[side].position = b.frame().point(row().peg_points[side] + Vec3{0, 3, 1}) - Vec3{0, 0, 1.0f / 64};
    foot_return(row(), b, feet);
    EXPECT_NEAR(length(feet[side].velocity), 2, 1e-3f);
  }
}

// In the bike step: a bike at rest has its feet on the pegs after one tic, and a
// crash throws them from there with the rider body's speed.
TEST(RiderFeet, TheBikeStepCarriesTheFeet) {
  test::PhysicsFixture f(test::GroundShape::Flat);
  Ground ground{&f.terrain, nullptr, 0};
  rider_controls_set_ground(&ground);
  Rider& r = f.add_bike("cr125");
  f.run_tics(4);
  for (int i = 0; i < 2; ++i) {
    dVector3 peg;
    const Vec3 p = row().peg_points[i];
    dBodyGetRelPointPos(r.bodies[kBodyFrame], p.x, p.y, p.z, peg);
    expect_near(r.feet[i].position, Vec3{float(peg[0]), float(peg[1]), float(peg[2])}, 1e-4f, "peg");
  }
  dBodySetLinearVel(r.bodies[kBodyRider], 0, 10, -20);
  const Vec3 before = r.feet[0].position;
  bike_crash(r);
  EXPECT_GT(r.crash_timer, 0);
  expect_near(r.feet[0].position, before, 1e-4f, "from the pegs");
  EXPECT_NEAR(r.feet[0].velocity.z, -20, 1) << "with the rider body";
  f.run_tics(64);
  const float reach = row().limb_lengths[2] + row().limb_lengths[3];
  for (int i = 0; i < 2; ++i) {
    const Vec3 p = r.feet[i].position;
    ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
    dVector3 hip;
    const Vec3 h = row().hip_points[i];
    dBodyGetRelPointPos(r.bodies[kBodyRider], h.x, h.y, h.z, hip);
    EXPECT_LE(length(p - Vec3{float(hip[0]), float(hip[1]), float(hip[2])}), reach + 1e-3f) << i;
  }
  rider_controls_set_ground(nullptr);
}

}  // namespace
}  // namespace rv
