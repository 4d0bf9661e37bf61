// The ODE shells of the suspension and drivetrain on small rigs: a mass on a
// fork slider, and a wheel on an axle hinge. They pin down the joint sign
// conventions the laws rely on.
#include <gtest/gtest.h>
#include <ode/ode.h>

#include <cmath>

#include "bike/engine.h"
#include "bike/suspension.h"

namespace rv {
namespace {

constexpr double kTic = 1.0 / 128;

class OdeRig : public ::testing::Test {
 protected:
  void SetUp() override {
    dInitODE2(0);
    world = dWorldCreate();
    dWorldSetGravity(world, 0, -32, 0);
  }
  void TearDown() override {
    dWorldDestroy(world);
    dCloseODE();
  }
  dBodyID sphere(double mass, double x, double y, double z, double radius = 0.5) {
    dBodyID b = dBodyCreate(world);
    dMass m;
    dMassSetSphereTotal(&m, mass, radius);
    dBodySetMass(b, &m);
    dBodySetPosition(b, x, y, z);
    return b;
  }
  dWorldID world = nullptr;
};

// A load hanging on the fork: the lower leg is fixed, the upper part carries
// the mass. Returns the settled slider position.
double settle_fork(dWorldID world, dBodyID upper, dJointID slider, const ForkSettings& s, float travel) {
  for (int i = 0; i < 128 * 6; ++i) {
    fork_apply(slider, s, travel);
    dWorldStep(world, kTic);
  }
  return dJointGetSliderPosition(slider);
}

TEST_F(OdeRig, ForkCarriesItsLoadAndSagsLessWhenStiffer) {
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
    double x = settle_fork(world, upper, slider, s, travel);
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

struct WheelRig {
  dBodyID frame, wheel;
  dJointID front_axle, rear_axle, swingarm;
};

TEST_F(OdeRig, DriveTurnsTheWheelForwardAndTheEngineFollowsThroughTheGearing) {
  dWorldSetGravity(world, 0, 0, 0);
  const BikeModel& row = *bike_model_row(bike_model_find("cr125"));
  // A frame held in place; the swingarm is the frame itself here (a hinge to a
  // static body reads the same), the wheel turns on the axle hinge.
  dBodyID frame = sphere(5, 0, 1, 0);
  dJointID hold = dJointCreateFixed(world, nullptr);
  dJointAttach(hold, frame, nullptr);
  dJointSetFixed(hold);
  // About the spin inertia of a rear wheel (0.3 slug·ft²).
  dBodyID wheel = sphere(0.56, 0, 1, 6, 1.16);
  dJointID rear_axle = dJointCreateHinge(world, nullptr);
  dJointAttach(rear_axle, frame, wheel);
  dJointSetHingeAnchor(rear_axle, 0, 1, 6);
  dJointSetHingeAxis(rear_axle, 1, 0, 0);
  // Unused by this rig but read by the shell: a second hinge standing in for
  // the front axle and the swingarm pivot.
  dBodyID other = sphere(0.5, 0, 1, -2);
  dJointID pivot = dJointCreateHinge(world, nullptr);
  dJointAttach(pivot, frame, other);
  dJointSetHingeAnchor(pivot, 0, 1, -2);
  dJointSetHingeAxis(pivot, 1, 0, 0);
  DrivetrainBodies b{frame, wheel, pivot, rear_axle, pivot};

  DrivetrainState s;
  s.final_ratio = row.rear_sprocket / row.front_sprocket;
  s.gear = 1;
  s.engine_speed = 8000 / kRadPerSecToRpm;
  DrivetrainInputs in;
  in.throttle = 0.3f;
  in.clutch = 1;
  for (int i = 0; i < 128 * 2; ++i) {
    in.tic = i;
    drivetrain_apply(b, s, in, row);
    dWorldStep(world, kTic);
  }
  float rate = float(dJointGetHingeAngleRate(rear_axle));
  EXPECT_GT(rate, 1) << "drive torque rolls the wheel forward";
  // Through the driveline spring the engine turns at the wheel speed times the
  // reduction.
  float rho = drive_reduction(row, s.gear, s.final_ratio);
  EXPECT_NEAR(s.engine_speed / (rho * rate), 1, 0.02);

  // Full rear brake, engine free: the wheel stops.
  in.throttle = 0;
  in.clutch = 0;
  in.brakes.rear_brake = 1;
  in.brakes.rear_brake_torque = 250;
  for (int i = 0; i < 128; ++i) {
    drivetrain_apply(b, s, in, row);
    dWorldStep(world, kTic);
  }
  EXPECT_NEAR(dJointGetHingeAngleRate(rear_axle), 0, 0.05);
}

}  // namespace
}  // namespace rv
