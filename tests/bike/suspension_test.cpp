#include "bike/suspension.h"

#include <gtest/gtest.h>
#include <ode/ode.h>

#include <cmath>

#include "bike/bike.h"
#include "bike/engine.h"
#include "bike/support/drive_fixture.h"
#include "bike/support/ode_rig.h"
#include "bike/suspension.h"
#include "common/tic.h"

namespace rv {
namespace {

const BikeModel& row_named(const char* name) {
  int i = bike_model_find(name);
  EXPECT_GE(i, 0) << name;
  return *bike_model_row(i);
}

TEST(Damper, BandAroundTheHighSpeedForce) {
  struct Case {
    float v;
    DamperSettings d;
    float expected;
  } cases[] = {
      // The offset would give 1060, but the band stops at 8 x 60.
      {-1, {60, 0, 1000, 0}, 480},
      // -60 + 30 lies inside -480 .. -7.5.
      {2, {0, 30, 0, -30}, -30},
      // A large rebound offset is held at 8 x the high-speed force...
      {2, {0, 30, 0, 1000}, -480},
      // ...and a negative one at one eighth of it.
      {2, {0, 30, 0, -1000}, -7.5f},
      // A negative compression offset is held at one eighth.
      {-1, {60, 0, -1000, 0}, 7.5f},
      {-0.5f, {60, 0, 10, 0}, 40},
      // At rest there is no damping whatever the offsets.
      {0, {60, 30, 1000, -1000}, 0},
      {0, {60, 30, -1000, 1000}, 0},
  };
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(damper_force(c.v, c.d), c.expected)
        << "v=" << c.v << " ls_comp=" << c.d.ls_comp << " ls_reb=" << c.d.ls_reb;
  }
}

TEST(Damper, InvertedBandFromNegativeCoefficientStaysFinite) {
  // A negative coefficient inverts the band; the result must still be a number.
  EXPECT_TRUE(std::isfinite(damper_force(-1, {-60, 0, 1000, 0})));
  EXPECT_TRUE(std::isfinite(damper_force(1, {0, -60, 0, 1000})));
}

TEST(ForkAirSpring, AdiabaticColumnExample) {
  const BikeModel& cr = row_named("cr125");
  ASSERT_FLOAT_EQ(cr.fork_travel, 1.0f);
  float expected = 82.4616928100586f * (std::pow(1.3333f / 0.8333f, 1.4f) - 1);
  EXPECT_NEAR(fork_air_force(-0.5f, cr.fork_travel, 0.3333f), expected, 1e-3);
  EXPECT_NEAR(fork_air_force(-0.5f, cr.fork_travel, 0.3333f), 76.8f, 0.05f);
  // Nothing at full extension, and extension beyond the stop adds nothing.
  EXPECT_FLOAT_EQ(fork_air_force(0, 1, 0.3333f), 0);
  EXPECT_FLOAT_EQ(fork_air_force(0.1f, 1, 0.3333f), 0);
  // Compression past the stop counts as the full travel.
  EXPECT_FLOAT_EQ(fork_air_force(-1.5f, 1, 0.3333f), fork_air_force(-1, 1, 0.3333f));
  // A shorter column (higher oil) is stiffer.
  EXPECT_GT(fork_air_force(-0.5f, 1, 0.25f), fork_air_force(-0.5f, 1, 0.41666f));
  // Without any air column the force stays finite at full compression.
  EXPECT_TRUE(std::isfinite(fork_air_force(-1, 1, 0)));
}

TEST(ForkForce, TopOutRampAndSprings) {
  ForkSettings s;
  s.spring = 600;
  s.preload = 0.1f;
  s.air_gap = 0.3333f;
  s.damper = {60, 30, 0, 0};
  // Full extension: no force at all, whatever the preload or motion.
  EXPECT_FLOAT_EQ(fork_force(0, 0, s, 1), 0);
  EXPECT_FLOAT_EQ(fork_force(0, -3, s, 1), 0);
  EXPECT_FLOAT_EQ(fork_force(0.01f, 0, s, 1), 0);
  // Past 1/32 of the travel: springs plus air, unscaled.
  float x = -0.25f;
  float full = fork_air_force(x, 1, s.air_gap) + (s.preload - x) * s.spring;
  EXPECT_FLOAT_EQ(fork_force(x, 0, s, 1), full);
  // Halfway up the ramp: half the force.
  x = -1.0f / 64;
  full = fork_air_force(x, 1, s.air_gap) + (s.preload - x) * s.spring;
  EXPECT_NEAR(fork_force(x, 0, s, 1), full * 0.5f, 1e-3);
  // Damping adds to the springs.
  EXPECT_FLOAT_EQ(fork_force(-0.25f, -1, s, 1) - fork_force(-0.25f, 0, s, 1), 60);
}

TEST(SuspensionMotor, HoldsRatherThanPullsIn) {
  MotorCommand push = suspension_motor(250);
  EXPECT_FLOAT_EQ(push.vel, 100);
  EXPECT_FLOAT_EQ(push.fmax, 250);
  MotorCommand zero = suspension_motor(0);
  EXPECT_FLOAT_EQ(zero.vel, 100);
  EXPECT_FLOAT_EQ(zero.fmax, 0);
  // Rebound damping larger than the springs: the target speed becomes 0.
  ForkSettings s;
  s.spring = 100;
  s.air_gap = 0.3333f;
  s.damper = {60, 3000, 0, 0};
  float F = fork_force(-0.5f, 1, s, 1);
  ASSERT_LT(F, 0);
  MotorCommand hold = suspension_motor(F);
  EXPECT_FLOAT_EQ(hold.vel, 0);
  EXPECT_FLOAT_EQ(hold.fmax, -F);
  // A NaN force never reaches the motor.
  MotorCommand bad = suspension_motor(NAN);
  EXPECT_FLOAT_EQ(bad.fmax, 0);
}

TEST(Linkage, ShippedRowStrokeAndLeverage) {
  LinkageCurve c = linkage_curve_of(row_named("cr125"));
  LinkagePoint start = linkage_eval(c, 0);
  LinkagePoint knot = linkage_eval(c, 0.75f);
  LinkagePoint end = linkage_eval(c, 1);
  EXPECT_FLOAT_EQ(start.stroke, 0);
  EXPECT_NEAR(knot.stroke, 0.283652f, 1e-5);
  EXPECT_NEAR(end.stroke, 0.413386f, 1e-5);
  EXPECT_NEAR(start.leverage, 0.315f, 1e-3);
  EXPECT_NEAR(end.leverage, 0.607f, 1e-3);
  // The stroke rises throughout.
  float prev = -1;
  for (int i = 0; i <= 100; ++i) {
    float y = linkage_eval(c, i / 100.0f).stroke;
    EXPECT_GT(y, prev) << i;
    prev = y;
  }
}

TEST(Linkage, PiecesMeetAtTheKnot) {
  LinkageCurve c{0.6f, 0.2f, 0.5f, 0.25f, 0.4f, 0.9f};
  LinkagePoint at = linkage_eval(c, c.knot);
  EXPECT_FLOAT_EQ(at.stroke, c.knot_value);
  EXPECT_NEAR(at.leverage, c.slope_knot, 1e-5);
  // Just past the knot the second piece starts from the same value and slope.
  LinkagePoint after = linkage_eval(c, std::nextafter(c.knot, 1.0f));
  EXPECT_NEAR(after.stroke, c.knot_value, 1e-5);
  EXPECT_NEAR(after.leverage, c.slope_knot, 1e-4);
  EXPECT_FLOAT_EQ(linkage_eval(c, 1).stroke, c.end_value);
  EXPECT_NEAR(linkage_eval(c, 1).leverage, c.slope_end, 1e-5);
  // A knot at either end leaves a single piece, still finite.
  for (float k : {0.0f, 1.0f}) {
    LinkageCurve d = c;
    d.knot = k;
    for (float S : {0.0f, 0.5f, 1.0f}) {
      LinkagePoint p = linkage_eval(d, S);
      EXPECT_TRUE(std::isfinite(p.stroke) && std::isfinite(p.leverage)) << k << " " << S;
    }
  }
}

TEST(ShockTorque, SpringThroughLeverageWithTopOut) {
  const BikeModel& cr = row_named("cr125");
  LinkageCurve c = linkage_curve_of(cr);
  float Ts = cr.swingarm_travel;
  ShockSettings s;
  s.spring = 3000;
  s.preload = 0.05f;
  s.damper = {100, 100, 0, 0};
  EXPECT_FLOAT_EQ(shock_torque(0, -2, s, c, Ts), 0);
  EXPECT_FLOAT_EQ(shock_torque(0.05f, 0, s, c, Ts), 0);
  float theta = -0.5f * Ts;
  LinkagePoint p = linkage_eval(c, 0.5f);
  EXPECT_NEAR(shock_torque(theta, 0, s, c, Ts), (p.stroke + s.preload) * s.spring * p.leverage, 1e-3);
  // Compressing: the shaft speed is the hinge rate through the leverage, and
  // the damping is felt through the leverage again.
  float omega = -1;
  float D = damper_force(omega * p.leverage, s.damper);
  EXPECT_NEAR(shock_torque(theta, omega, s, c, Ts) - shock_torque(theta, 0, s, c, Ts), D * p.leverage, 1e-3);
  // Beyond full compression the curve's end holds.
  EXPECT_FLOAT_EQ(shock_torque(-2 * Ts, 0, s, c, Ts), shock_torque(-Ts, 0, s, c, Ts));
  // A softer spring or less preload gives less torque at the same angle.
  ShockSettings soft = s;
  soft.spring = 2000;
  EXPECT_LT(shock_torque(theta, 0, soft, c, Ts), shock_torque(theta, 0, s, c, Ts));
}

TEST(SuspensionReadout, FractionsSpeedsAndShares) {
  const BikeModel& cr = row_named("cr125");
  SuspensionReadout r = suspension_readout(cr, -0.25f * cr.fork_travel, 1.5f, -0.5f * cr.swingarm_travel, -2);
  EXPECT_FLOAT_EQ(r.fork_travel, 0.25f);
  EXPECT_FLOAT_EQ(r.fork_velocity, 1.5f);
  EXPECT_FLOAT_EQ(r.shock_travel, 0.5f);
  EXPECT_FLOAT_EQ(r.shock_speed, -2 * linkage_eval(linkage_curve_of(cr), 0.5f).leverage);
  EXPECT_FLOAT_EQ(r.fork_damping_share,
                  cr.fork_ls_rebound / (1.5f * cr.fork_hs_rebound + cr.fork_ls_rebound));
  // Shares from the formula directly, including the undefined rest case.
  EXPECT_FLOAT_EQ(damping_share(-2, 60, 30, 40, 10), 40.0f / (40 + 120));
  EXPECT_FLOAT_EQ(damping_share(1, 60, 30, 40, 10), 10.0f / 40);
  EXPECT_FLOAT_EQ(damping_share(0, 60, 30, 40, 10), 1);
  EXPECT_FLOAT_EQ(damping_share(0, 60, 30, 40, 0), 0);
}

// ---- the ODE shells on small rigs: they pin down the joint signs the laws rely on ----

using SuspensionRig = test::OdeRig;

// A load hanging on the fork: the lower leg is fixed, the upper part carries
// the mass. Returns the settled slider position.
double settle_fork(dWorldID world, dJointID slider, const ForkSettings& s, float travel) {
  for (int i = 0; i < 128 * 6; ++i) {
    fork_apply(slider, s, travel);
    dWorldStep(world, kTic);
  }
  return dJointGetSliderPosition(slider);
}

TEST_F(SuspensionRig, ForkCarriesItsLoadAndSagsLessWhenStiffer) {
  const float travel = 1;
  auto sag_with = [&](float spring, float preload) {
    dBodyID lower = sphere(1, 0, 0, 0);
    dBodyID upper = sphere(10, 0, 2, 0);  // 320 lbf
    dJointID fix = dJointCreateFixed(world, nullptr);
    dJointAttach(fix, lower, nullptr);
    dJointSetFixed(fix);
    dJointID slider = dJointCreateSlider(world, nullptr);
    dJointAttach(slider, upper, lower);
    dJointSetSliderAxis(slider, 0, 1, 0);
    dJointSetSliderParam(slider, dParamLoStop, -travel);
    dJointSetSliderParam(slider, dParamHiStop, 0);
    dJointSetSliderParam(slider, dParamBounce, 0);
    ForkSettings s;
    s.spring = spring;
    s.preload = preload;
    s.air_gap = 0.3333f;
    s.damper = {60, 30, 0, 0};
    double x = settle_fork(world, slider, s, travel);
    // At rest the fork force holds the weight.
    EXPECT_NEAR(fork_force(float(x), 0, s, travel), 320, 8) << spring << " " << preload;
    EXPECT_NEAR(dBodyGetLinearVel(upper)[1], 0, 0.05);
    dJointDestroy(slider);
    dJointDestroy(fix);
    dBodyDestroy(upper);
    dBodyDestroy(lower);
    return -x;
  };
  double soft = sag_with(400, 0.1f);
  double stiff = sag_with(800, 0.1f);
  double preloaded = sag_with(400, 0.3f);
  EXPECT_GT(soft, 0.05);
  EXPECT_LT(stiff, soft);
  EXPECT_LT(preloaded, soft);
}

// ---- a whole bike on flat ground, with the shared physics fixture ----

using test::DriveFixture;
using test::PhysicsFixture;

float fork_sag(const Rider& r) {
  return float(-dJointGetSliderPosition(r.joints[kJointForkSlider]));
}
float shock_sag(const Rider& r) {
  return float(-dJointGetHingeAngle(r.joints[kJointSwingarm]));
}

TEST(DriveOnFlat, StaticSagFallsAsSpringRateOrPreloadRise) {
  struct Sag {
    float fork, shock;
  };
  auto settle = [](float spring_t, float preload_t) {
    DriveFixture f;
    Rider& r = f.bike(spring_t, preload_t);
    f.run_tics(1024);
    EXPECT_EQ(r.crash_count, 0);
    return Sag{fork_sag(r), shock_sag(r)};
  };
  Sag base = settle(0.2f, 0.2f);
  Sag stiff = settle(0.8f, 0.2f);
  Sag preloaded = settle(0.2f, 0.8f);
  const BikeModel& row = *bike_model_row(bike_model_find("cr125"));
  // Sagging, but far from the bump stops even on the softest setting here.
  EXPECT_GT(base.fork, 0.05f * row.fork_travel);
  EXPECT_LT(base.fork, 0.8f * row.fork_travel);
  EXPECT_GT(base.shock, 0.05f * row.swingarm_travel);
  EXPECT_LT(base.shock, 0.8f * row.swingarm_travel);
  EXPECT_LT(stiff.fork, base.fork);
  EXPECT_LT(stiff.shock, base.shock);
  EXPECT_LT(preloaded.fork, base.fork);
  EXPECT_LT(preloaded.shock, base.shock);
}

}  // namespace
}  // namespace rv
