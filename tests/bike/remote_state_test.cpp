// Riders driven from outside: the rotation between two orientations as an
// angular velocity, the pull of a touched rider back to its states, and the
// presence of a remote rider after a touch.
#include "bike/remote_state.h"

#include <gtest/gtest.h>

#include <cmath>

#include "bike/support/physics_fixture.h"
#include "common/tic.h"

namespace rv {
namespace {

Rot3 rotation(Vec3d axis, double angle) {
  dMatrix3 m;
  dRFromAxisAndAngle(m, axis.x, axis.y, axis.z, angle);
  Rot3 r;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) r.m[3 * i + j] = m[4 * i + j];
  return r;
}

Rot3 times(const Rot3& a, const Rot3& b) {
  Rot3 r;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      double v = 0;
      for (int k = 0; k < 3; ++k) v += a.m[3 * i + k] * b.m[3 * k + j];
      r.m[3 * i + j] = v;
    }
  return r;
}

TEST(OrientationStep, GivesTheTurnBetweenTwoOrientationsOverOneTic) {
  const Rot3 a = rotation({0.3, -1, 0.2}, 0.8);
  EXPECT_EQ(length(orientation_step(a, a)), 0.0);  // exactly zero
  struct Case {
    Vec3d axis;
    double angle;
    double tolerance;  // of the angle
  } cases[] = {
      {{1, 2, 3}, 1.0, 1e-12},
      {{0, 1, 0}, 1e-9, 1e-15},                       // a tiny turn keeps its axis
      {{-1, 0.5, 0}, 3.14159265358979 - 1e-7, 1e-9},  // near pi
      {{0, 0, 1}, 3.14159265358979323846, 1e-9},      // a half turn
  };
  for (const Case& c : cases) {
    const Vec3d axis = normalized(c.axis);
    const Rot3 b = times(rotation(axis, c.angle), a);
    const Vec3d w = orientation_step(a, b) * kTic;
    EXPECT_NEAR(length(w), c.angle, c.tolerance) << c.angle;
    // Along the axis (either way round at exactly pi).
    const double along = dot(normalized(w), axis);
    EXPECT_NEAR(std::fabs(along), 1, 1e-6) << c.angle;
    if (c.angle < 3.14) {
      EXPECT_GT(along, 0) << c.angle;
    }
  }
}

TEST(RemotePull, GainsStiffenAsPresenceFadesAndTheForceIsCapped) {
  struct Case {
    float presence;
    double kp, kd;
  } cases[] = {{1.0f, 0, 0},       {0.8f, 0, 0},        {0.625f, 2500, -250},
               {0.5f, 5000, -500}, {0.3f, 23000, -500}, {0.25f, 27500, -500}};
  for (const Case& c : cases) {
    const RemotePull g = remote_pull_gains(c.presence);
    EXPECT_NEAR(g.kp, c.kp, 0.01) << c.presence;
    EXPECT_NEAR(g.kd, c.kd, 0.01) << c.presence;
  }
  // 10 ft from its target at presence 0.3: pulled with the capped 2500 lbf.
  const Vec3d f = remote_pull_capped(Vec3d{0, 0, 10} * remote_pull_gains(0.3f).kp);
  EXPECT_NEAR(length(f), 2500, 1e-9);
  EXPECT_NEAR(f.z, 2500, 1e-9);
  EXPECT_EQ(length(remote_pull_capped({NAN, 0, 0})), 0);
}

TEST(RemotePresence, TouchFreesTheRiderWhichFadesBackToPlaced) {
  test::PhysicsFixture f;
  Rider& r = f.add_bike();
  bike_set_presence(r, 0);
  dBodyAddForce(r.bodies[kBodyFrame], 0, 100, 0);
  remote_rider_touched(r);
  EXPECT_EQ(r.presence, 1.0f);
  EXPECT_TRUE(dBodyIsEnabled(r.bodies[kBodyFrame]));
  EXPECT_EQ(dBodyGetForce(r.bodies[kBodyFrame])[1], 0);  // cleared at the touch
  // Touched again while free: nothing changes.
  remote_presence_fade(r);
  remote_rider_touched(r);
  EXPECT_FLOAT_EQ(r.presence, 1.0f - float(kTic));
  // Free for 0.25 s, pulled for 0.5 s, placed again after 0.75 s, at rest after 1 s.
  for (int tic = 2; tic <= 128; ++tic) {
    remote_presence_fade(r);
    if (tic == 32) {
      EXPECT_NEAR(r.presence, 0.75f, 1e-5);
    }
    if (tic == 95) {
      EXPECT_TRUE(dBodyIsEnabled(r.bodies[kBodyFrame]));
    }
    if (tic == 96) {
      EXPECT_NEAR(r.presence, 0.25f, 1e-5);
      EXPECT_FALSE(dBodyIsEnabled(r.bodies[kBodyFrame]));
    }
  }
  EXPECT_EQ(r.presence, 0.0f);
  // A touch while still placed but not at rest only goes back to 0.25.
  bike_set_presence(r, 0.1f);
  remote_rider_touched(r);
  EXPECT_EQ(r.presence, 0.25f);
  EXPECT_FALSE(dBodyIsEnabled(r.bodies[kBodyFrame]));
}

}  // namespace
}  // namespace rv
