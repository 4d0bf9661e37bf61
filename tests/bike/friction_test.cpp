#include "bike/friction.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>

namespace rv {
namespace {

GroundFriction two_point_ground(int slip_function) {
  GroundFriction g;
  g.slip_function = slip_function;
  g.friction_points[0][0] = 1.2f;
  g.friction_points[0][1] = 2;
  g.friction_points[1][0] = 0.8f;
  g.friction_points[1][1] = 10;
  return g;
}

TEST(Friction, CurveBySlipLaw) {
  struct Case {
    int law;
    double u, mu;
  } cases[] = {
      // Law 0 interpolates in squared speed: √52 is halfway from 4 to 100.
      {0, 1, 1.2},
      {0, 2, 1.2},
      {0, std::sqrt(52.0), 1.0},
      {0, 10, 0.8},
      {0, 11, 0.8},
      {0, 1e9, 0.8},
      // Law 1 is linear: 6 is halfway from 2 to 10.
      {1, 1, 1.2},
      {1, 6, 1.0},
      {1, 11, 0.8},
      // A negative ground speed (law 2 against the slip) stays on the first point.
      {2, -3, 1.2},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(friction_mu(two_point_ground(c.law), c.u), c.mu, 1e-6) << c.law << " " << c.u;
  }
  // The default ground grips with 1 at every slip.
  GroundFriction def;
  for (double u : {0.0, 0.5, 1.0, 30.0}) EXPECT_EQ(friction_mu(def, u), 1.0);
  // A full curve of eight points ends on the last coefficient.
  GroundFriction full;
  for (int j = 0; j < 8; ++j) {
    full.friction_points[j][0] = 1.0f - 0.1f * j;
    full.friction_points[j][1] = float(j + 1);
  }
  EXPECT_NEAR(friction_mu(full, 100), 0.3, 1e-6);
  EXPECT_NEAR(friction_mu(full, 1.5), 1.0 - 0.1 * (1.25 / 3), 1e-6);  // squared speeds
}

TEST(Friction, SlipMeasureIgnoresWheelSpinForLawTwo) {
  WheelMotion wheel;
  wheel.position = {0, 1, 0};
  wheel.linear_velocity = {3, 0, 0};
  wheel.axle = {1, 0, 0};
  wheel.angular_velocity = {50, 0, 0};  // pure spin
  Vec3d contact{0, 0, 0};
  Vec3d slip{10, 0, 0};
  EXPECT_EQ(slip_measure(0, slip, wheel, contact), 10);
  EXPECT_EQ(slip_measure(1, slip, wheel, contact), 10);
  EXPECT_NEAR(slip_measure(2, slip, wheel, contact), 3, 1e-12);
  // Yaw (perpendicular to the axle) counts: w = (0, 2, 0) at r = (0, -1, 0) adds nothing
  // along x; w = (0, 0, 2) adds w x r = (2, 0, 0).
  wheel.angular_velocity = {50, 0, 2};
  EXPECT_NEAR(slip_measure(2, slip, wheel, contact), 5, 1e-12);
  // Clamped to the slip speed, and the plain speed below 1/16.
  wheel.linear_velocity = {30, 0, 0};
  EXPECT_NEAR(slip_measure(2, slip, wheel, contact), 10, 1e-12);
  EXPECT_EQ(slip_measure(2, {0.05, 0, 0}, wheel, contact), 0.05);
}

TEST(Friction, ArcadeGripFallsWithLean) {
  constexpr double pi = std::numbers::pi;
  EXPECT_EQ(arcade_friction_scale(0), 1.0);
  EXPECT_NEAR(arcade_friction_scale(pi / 6), 0.75, 1e-12);
  EXPECT_NEAR(arcade_friction_scale(-pi / 6), 0.75, 1e-12);
  EXPECT_NEAR(arcade_friction_scale(pi / 4), 0.625, 1e-12);
  EXPECT_NEAR(arcade_friction_scale(pi / 2), 0.625, 1e-12);
}

TEST(Friction, TyreStiffnessFromDepth) {
  const double r = 0.3;
  struct Case {
    double depth, kp, kd;
  } cases[] = {{r / 2, 4000, 487.5}, {r, 25000, 2500}, {2 * r, 25000, 2500}, {0, 1000, 200}};
  for (const Case& c : cases) {
    Stiffness s = tire_stiffness(c.depth, r);
    EXPECT_NEAR(s.kp, c.kp, 1e-9);
    EXPECT_NEAR(s.kd, c.kd, 1e-9);
  }
  SoftContact soft = soft_contact(4000, 487.5);
  double d = 4000.0 / 128 + 487.5;
  EXPECT_DOUBLE_EQ(soft.erp, (4000.0 / 128) / d);
  EXPECT_DOUBLE_EQ(soft.cfm, 1 / d);
}

TEST(Friction, FrictionDirectionFallsBackToTheAxle) {
  Vec3d dir;
  ASSERT_TRUE(wheel_friction_dir({0, 1, 0}, {0, 0, -5}, {1, 0, 0}, &dir));
  EXPECT_NEAR(dir.x, -1, 1e-12);
  // Slip straight along the normal: normal x axle.
  ASSERT_TRUE(wheel_friction_dir({0, 1, 0}, {0, -5, 0}, {1, 0, 0}, &dir));
  EXPECT_NEAR(dir.z, -1, 1e-12);
  EXPECT_FALSE(wheel_friction_dir({1, 0, 0}, {0, 0, 0}, {1, 0, 0}, &dir));
}

TEST(Friction, RollingResistance) {
  GroundFriction g;  // one point: low 5, high 15 from speed 1
  Vec3d up{0, 1, 0};
  // Slow: the force shrinks with speed; the normal part of the velocity is ignored.
  Vec3d f = rolling_resistance_force(g, {0.5, -3, 0}, up, 0.5);
  EXPECT_NEAR(f.x, -0.5 * 10, 1e-12);
  EXPECT_NEAR(f.y, 0, 1e-12);
  // Fast: full force against the motion.
  f = rolling_resistance_force(g, {0, 0, 8}, up, 1.0);
  EXPECT_NEAR(f.z, -15, 1e-12);
  // Two points: interpolated linearly in speed.
  g.roll_resist_points[0][0] = 4;
  g.roll_resist_points[0][1] = 8;
  g.roll_resist_points[0][2] = 2;
  g.roll_resist_points[1][0] = 8;
  g.roll_resist_points[1][1] = 16;
  g.roll_resist_points[1][2] = 6;
  f = rolling_resistance_force(g, {4, 0, 0}, up, 0);
  EXPECT_NEAR(f.x, -6, 1e-12);
  f = rolling_resistance_force(g, {10, 0, 0}, up, 1);
  EXPECT_NEAR(f.x, -16, 1e-12);
}

TEST(Roost, BudgetDrawsEveryCall) {
  EXPECT_EQ(roost_budget(250, 49), 3);
  EXPECT_EQ(roost_budget(250, 50), 2);
  EXPECT_EQ(roost_budget(250, 4049), 3);
  EXPECT_EQ(roost_budget(100, 0), 1);
  EXPECT_EQ(roost_budget(0, 0), 0);
  EXPECT_EQ(roost_budget(-5, 0), 0);
  std::mt19937 a(5489), b(5489);
  EXPECT_EQ(roost_budget_draw(0, a), 0);
  b.discard(1);
  EXPECT_EQ(a(), b());
}

TEST(TireDebug, TextAndCut) {
  TireDebug front{12.5f, 0.25f, 1, -2, 0, 3.5f};
  TireDebug rear{};
  char buf[256];
  tire_debug_text(buf, sizeof buf, front, rear);
  EXPECT_STREQ(buf,
               "front:\nspeed=12.50\nslip=0.25\nfx=-1.00\nfz=2.00\npfx=0.00\npfz=-3.50\n"
               "rear:\nspeed=0.00\nslip=0.00\nfx=0.00\nfz=0.00\npfx=0.00\npfz=0.00\n");
  char small[10];
  tire_debug_text(small, sizeof small, front, rear);
  EXPECT_STREQ(small, "front:\nsp");
}

}  // namespace
}  // namespace rv
