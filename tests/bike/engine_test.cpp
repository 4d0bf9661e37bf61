#include "bike/engine.h"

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

float rpm_to_speed(float rpm) {
  return rpm / kRadPerSecToRpm;
}

TEST(GearRule, FiveAndSixSpeedRows) {
  const float* cr = row_named("cr125").gear_ratios;  // five speeds, sixth ratio -1
  const float* kx = row_named("kx125").gear_ratios;  // six speeds
  const float holes[kGearCount] = {2.5f, 1.8f, 0, 1.2f, -1, -1};
  struct Case {
    const float* ratios;
    int gear, direction, expected;
  } cases[] = {
      {cr, 4, +1, 4}, {kx, 4, +1, 5}, {kx, 5, +1, 5},    {cr, 0, -1, 0},    {cr, 2, +1, 3},
      {cr, 2, -1, 1}, {cr, 3, 0, 3},  {holes, 1, +1, 1}, {holes, 3, +1, 3}, {holes, 3, -1, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(gear_select(c.gear, c.direction, c.ratios), c.expected) << c.gear << " " << c.direction;
  }
}

TEST(GearRule, ShiftReactsToChangesOfTheCommandOnly) {
  const float* kx = row_named("kx125").gear_ratios;
  int gear = 0;
  float last = 0;
  for (int i = 0; i < 50; ++i) shift_gear(gear, last, +1, false, kx);
  EXPECT_EQ(gear, 1) << "holding the control changes one gear";
  shift_gear(gear, last, 0, false, kx);
  shift_gear(gear, last, +1, false, kx);
  EXPECT_EQ(gear, 2) << "pressing again after release changes the next";
  // Straight from up to down is a change of command too.
  shift_gear(gear, last, -1, false, kx);
  EXPECT_EQ(gear, 1);
  // Crashed: no shift, and a control held through the crash does not fire
  // when the rider is back.
  shift_gear(gear, last, 0, true, kx);
  shift_gear(gear, last, +1, true, kx);
  EXPECT_EQ(gear, 1);
  shift_gear(gear, last, +1, false, kx);
  EXPECT_EQ(gear, 1);
  EXPECT_FLOAT_EQ(last, 1);
}

TEST(EngineTorque, InterpolatesAndClampsTheCurves) {
  float closed[kTorquePoints], open[kTorquePoints];
  for (int i = 0; i < kTorquePoints; ++i) {
    closed[i] = -float(i);
    open[i] = 100.0f + float(i * i);
  }
  // 7250 rpm is index 14.5: the mean of the 7000 and 7500 rpm points.
  EXPECT_FLOAT_EQ(engine_curve_torque(closed, open, 7250, 1), (open[14] + open[15]) / 2);
  EXPECT_FLOAT_EQ(engine_curve_torque(closed, open, 7250, 0), (closed[14] + closed[15]) / 2);
  // Throttle blends linearly between the two curves.
  float c = (closed[14] + closed[15]) / 2, o = (open[14] + open[15]) / 2;
  EXPECT_FLOAT_EQ(engine_curve_torque(closed, open, 7250, 0.25f), c + (o - c) * 0.25f);
  // Above 24500 rpm the last points hold.
  EXPECT_FLOAT_EQ(engine_curve_torque(closed, open, 24500, 1), open[49]);
  EXPECT_FLOAT_EQ(engine_curve_torque(closed, open, 40000, 1), open[49]);
  EXPECT_FLOAT_EQ(engine_curve_torque(closed, open, 40000, 0), closed[49]);
  // Below zero (engine turned backwards) and NaN use the first points.
  EXPECT_FLOAT_EQ(engine_curve_torque(closed, open, -3000, 1), open[0]);
  EXPECT_FLOAT_EQ(engine_curve_torque(closed, open, NAN, 1), open[0]);
}

TEST(EngineTorque, StopWheeliesCutsDriveOnlyWhileWheelying) {
  const BikeModel& cr = row_named("cr125");
  DrivetrainState s;
  s.engine_speed = rpm_to_speed(9000);
  DrivetrainInputs in;
  in.throttle = 1;
  in.brakes.flags = kDriveStopWheelies | kDriveNoFrontBrakeLifted;  // "Yes"
  in.brakes.front_touch = false;
  in.brakes.rear_touch = true;
  in.pitch_rate = 0;
  EXPECT_FLOAT_EQ(drivetrain_engine_torque(s, in, cr), 0);
  // The nose already falling: drive is back.
  in.pitch_rate = -0.1f;
  EXPECT_GT(drivetrain_engine_torque(s, in, cr), 0);
  in.pitch_rate = 0;
  // Both wheels down, or both in the air, or the mode "Front Only": drive stays.
  in.brakes.front_touch = true;
  EXPECT_GT(drivetrain_engine_torque(s, in, cr), 0);
  in.brakes.front_touch = false;
  in.brakes.rear_touch = false;
  EXPECT_GT(drivetrain_engine_torque(s, in, cr), 0);
  in.brakes.rear_touch = true;
  in.brakes.flags = kDriveNoFrontBrakeLifted;
  EXPECT_GT(drivetrain_engine_torque(s, in, cr), 0);
  // Engine braking is never cut.
  in.brakes.flags = kDriveStopWheelies;
  in.throttle = 0;
  EXPECT_LT(drivetrain_engine_torque(s, in, cr), 0);
}

TEST(Clutch, AutomaticEngagementPoints) {
  struct Case {
    float rpm, lever, expected;
  } cases[] = {
      {4000, 1, 0},
      {5000, 1, 0},
      {6000, 1, 0.5f},
      {7000, 1, 1},
      {9000, 1, 1},
      // The lever still limits it.
      {6000, 0.3f, 0.3f},
      {9000, 0.3f, 0.3f},
      {6500, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(clutch_engagement(c.rpm, c.lever, 5000), c.expected) << c.rpm << " " << c.lever;
  }
  // With the setting at 0 the automatic clutch only acts at a standstill.
  EXPECT_FLOAT_EQ(clutch_engagement(1000, 1, 0), 0.5f);
}

DrivelineParams test_params() {
  DrivelineParams p;
  p.reduction = 10;
  p.stiffness = 7500;
  p.damping = 0.75f;
  p.inertia = 0.005f;
  return p;
}

TEST(Driveline, EngineBrakingUsesTheLeverBelowAutoClutch) {
  DrivelineParams p = test_params();
  // 3000 rpm, the wheel turning faster than the gearing: the wheel drives the engine.
  float angle = -0.1f, speed = rpm_to_speed(3000);
  float tau_t = driveline_step(angle, speed, 0, rpm_to_speed(4000) / p.reduction, 0, 1, 5000, p);
  EXPECT_LT(tau_t, 0) << "engaged by the lever despite being below the automatic clutch";
  // Driving at the same rpm: the automatic clutch is open.
  angle = 0.1f;
  speed = rpm_to_speed(3000);
  tau_t = driveline_step(angle, speed, 0, 0, 0, 1, 5000, p);
  EXPECT_FLOAT_EQ(tau_t, 0);
  // No wind-up survives a disengaged clutch: the angle restarts from the wheel's.
  EXPECT_FLOAT_EQ(angle, speed / 128 / p.reduction);
}

TEST(Driveline, ClutchLimitsWindUp) {
  DrivelineParams p = test_params();
  for (float lever : {1.0f, 0.5f}) {
    float angle = 0, speed = rpm_to_speed(12000);
    // Wheel held still, engine pushing hard for a while.
    float tau_t = 0;
    for (int i = 0; i < 64; ++i) tau_t = driveline_step(angle, speed, 0, 0, 20, lever, 0, p);
    float limit = lever * float(M_PI) / 4;
    // After the clamp the angle moves on by one tic of engine speed at most.
    EXPECT_LE(angle, limit + speed / 128 / p.reduction + 1e-5f) << lever;
    // Transmitted torque scales with the square of the engagement.
    EXPECT_LE(tau_t, lever * lever * (p.stiffness * limit + 500) + 1e-2f) << lever;
    EXPECT_GT(tau_t, 0) << lever;
  }
}

TEST(Driveline, FreedEngineIdlesWhereClosedThrottleCrossesZero) {
  const BikeModel& cr = row_named("cr125");
  DrivetrainState s;
  s.final_ratio = cr.rear_sprocket / cr.front_sprocket;
  DrivetrainInputs in;
  in.throttle = 0;
  in.clutch = 0;  // lever pulled: the engine runs free
  for (float start_rpm : {200.0f, 6000.0f}) {
    s.engine_speed = rpm_to_speed(start_rpm);
    for (int i = 0; i < 128 * 20; ++i) {
      in.tic = i;
      drivetrain_update(s, in, cr);
    }
    EXPECT_NEAR(s.engine_speed * kRadPerSecToRpm, 1500, 5) << "from " << start_rpm;
  }
}

TEST(Driveline, DegenerateReductionLeavesTheEngineFree) {
  DrivelineParams p = test_params();
  p.reduction = 0;
  float angle = 0.3f, speed = 100;
  float tau_t = driveline_step(angle, speed, 0.1f, 5, 2, 1, 0, p);
  EXPECT_FLOAT_EQ(tau_t, 0);
  EXPECT_TRUE(std::isfinite(angle) && std::isfinite(speed));
}

TEST(Brakes, AntilockAndLiftedRear) {
  BrakeInputs base;
  base.front_brake = 1;
  base.rear_brake = 0.5f;
  base.front_brake_torque = 250;
  base.rear_brake_torque = 200;
  base.front_touch = base.rear_touch = true;
  struct Case {
    const char* what;
    int flags;
    bool front_touch, rear_touch;
    float front_slip, rear_slip;
    float front, rear;
  } cases[] = {
      {"plain", 0, true, true, 5, 5, 250, 100},
      {"front antilock, sliding", kDriveFrontAntilock, true, true, 2.5f, 5, 0, 100},
      {"front antilock, gripping", kDriveFrontAntilock, true, true, 2, 5, 250, 100},
      {"front antilock, airborne", kDriveFrontAntilock, false, true, 9, 5, 250, 100},
      {"rear antilock, sliding", kDriveRearAntilock, true, true, 0, 3, 250, 0},
      {"rear antilock, airborne", kDriveRearAntilock, true, false, 0, 3, 250, 100},
      {"rear lifted, front only", kDriveNoFrontBrakeLifted, true, false, 0, 0, 0, 100},
      {"rear lifted, stop wheelies off", 0, true, false, 0, 0, 250, 100},
      {"rear lifted, drive-only bit", kDriveStopWheelies, true, false, 0, 0, 250, 100},
      {"both down, front only", kDriveNoFrontBrakeLifted, true, true, 0, 0, 250, 100},
  };
  for (const Case& c : cases) {
    BrakeInputs in = base;
    in.flags = c.flags;
    in.front_touch = c.front_touch;
    in.rear_touch = c.rear_touch;
    in.front_slip = c.front_slip;
    in.rear_slip = c.rear_slip;
    BrakeTorques b = brake_torques(in);
    EXPECT_FLOAT_EQ(b.front, c.front) << c.what;
    EXPECT_FLOAT_EQ(b.rear, c.rear) << c.what;
  }
}

TEST(AutoShift, WhenItLooks) {
  struct Case {
    int flags;
    int64_t tic;
    float swingarm;
    bool rear_touch;
    float rear_slip;
    bool due;
  } cases[] = {
      {kDriveAutoShift, 64, -0.05f, true, 1, true},  {0, 64, -0.05f, true, 1, false},
      {kDriveAutoShift, 65, -0.05f, true, 1, false}, {kDriveAutoShift, 64, -0.005f, true, 1, false},
      {kDriveAutoShift, 64, -0.05f, true, 3, false}, {kDriveAutoShift, 64, -0.05f, false, 3, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(auto_shift_due(c.flags, c.tic, c.swingarm, c.rear_touch, c.rear_slip), c.due)
        << c.flags << " " << c.tic << " " << c.swingarm << " " << c.rear_touch << " " << c.rear_slip;
  }
}

TEST(AutoShift, ChangesAtTheRowThresholds) {
  const BikeModel& cr = row_named("cr125");
  DrivetrainState s;
  s.final_ratio = cr.rear_sprocket / cr.front_sprocket;
  s.gear = 2;
  DrivetrainInputs in;
  in.brakes.flags = kDriveAutoShift;
  in.swingarm_angle = -0.1f;
  in.brakes.rear_touch = true;
  auto wheel_rate_for = [&](float rpm) {
    return rpm / kRadPerSecToRpm / (cr.gear_ratios[s.gear] * cr.primary_ratio * s.final_ratio);
  };
  in.tic = 32;
  in.rear_axle_rate = wheel_rate_for(cr.upshift_rpm + 50);
  drivetrain_update(s, in, cr);
  EXPECT_EQ(s.gear, 3);
  in.tic = 64;
  in.rear_axle_rate = wheel_rate_for(cr.upshift_rpm - 50);
  drivetrain_update(s, in, cr);
  EXPECT_EQ(s.gear, 3);
  in.tic = 96;
  in.rear_axle_rate = wheel_rate_for(cr.downshift_rpm - 50);
  drivetrain_update(s, in, cr);
  EXPECT_EQ(s.gear, 2);
  // Off the 32-tic beat nothing happens.
  in.tic = 97;
  in.rear_axle_rate = wheel_rate_for(cr.downshift_rpm - 50);
  drivetrain_update(s, in, cr);
  EXPECT_EQ(s.gear, 2);
}

// ---- the ODE shells on small rigs: they pin down the joint signs the laws rely on ----

using DrivetrainRig = test::OdeRig;

TEST_F(DrivetrainRig, DriveTurnsTheWheelForwardAndTheEngineFollowsThroughTheGearing) {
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

// ---- a whole bike on flat ground, with the shared physics fixture ----

using test::DriveFixture;
using test::PhysicsFixture;

float rear_axle_rate(const Rider& r) {
  return float(dJointGetHingeAngleRate(r.joints[kJointRearAxle]));
}
float forward_speed(const Rider& r) {
  return bike_speed_mph(r) / 0.681818f;
}

// The fixture's ground is small: a bike riding off its -z end is carried back
// by a whole number of ground cells. The ground is flat, so nothing else changes.
void treadmill(Rider& r) {
  if (bike_frame_position(r).z < 24) bike_translate(r, 0, 0, 64);
}

TEST(DriveOnFlat, FreedEngineIdlesWhereTheClosedThrottleCurveCrossesZero) {
  DriveFixture f;
  Rider& r = f.bike();
  r.engine_speed = 6000 / kRadPerSecToRpm;
  f.run_tics(128 * 10, [](PhysicsFixture&, Rider& rr) {
    rr.clutch = 0;
    rr.throttle = 0;
    rr.rear_brake = 1;
  });
  EXPECT_NEAR(engine_rpm(r), 1500, 10);
}

TEST(DriveOnFlat, EngagedEngineFollowsTheRearWheelThroughTheGearing) {
  DriveFixture f;
  Rider& r = f.bike();
  r.flags |= kDriveStopWheelies;
  r.engine_speed = 3000 / kRadPerSecToRpm;
  int checked = 0;
  for (int i = 0; i < 128 * 4; ++i) {
    f.step([](PhysicsFixture&, Rider& rr) {
      rr.clutch = 1;
      rr.throttle = 0.6f;
      treadmill(rr);
    });
    float rho = drive_reduction(*bike_model_row(r.model), r.gear, r.final_ratio);
    if (engine_rpm(r) > 7500 && i % 8 == 0) {
      EXPECT_NEAR(r.engine_speed / (rho * rear_axle_rate(r)), 1, 0.03) << "tic " << i;
      ++checked;
    }
  }
  EXPECT_GT(checked, 3);
  EXPECT_GT(forward_speed(r), 10);
  EXPECT_EQ(r.crash_count, 0);
}

// Top speed with the throttle open in one gear: no drag here, so the engine
// runs up to where its open-throttle torque is spent.
float top_speed_in_gear(int gear) {
  DriveFixture f;
  Rider& r = f.bike();
  r.flags |= kDriveStopWheelies;
  r.gear = gear;
  r.engine_speed = 6000 / kRadPerSecToRpm;
  f.run_tics(128 * 10, [](PhysicsFixture&, Rider& rr) {
    rr.clutch = 1;
    rr.throttle = 1;
    treadmill(rr);
  });
  EXPECT_EQ(r.crash_count, 0) << gear;
  EXPECT_NEAR(engine_rpm(r), 13000, 300) << gear;
  return forward_speed(r);
}

TEST(DriveOnFlat, TopSpeedsInTwoGearsFollowTheGearRatios) {
  const BikeModel& row = *bike_model_row(bike_model_find("cr125"));
  float first = top_speed_in_gear(0);
  float third = top_speed_in_gear(2);
  EXPECT_GT(first, 30);
  EXPECT_NEAR(third / first, row.gear_ratios[0] / row.gear_ratios[2], 0.03);
}

TEST(DriveOnFlat, AutomaticShiftingChangesAtTheRowThresholds) {
  DriveFixture f;
  Rider& r = f.bike();
  r.flags |= kDriveStopWheelies | kDriveAutoShift;
  r.engine_speed = 6000 / kRadPerSecToRpm;
  const BikeModel& row = *bike_model_row(r.model);
  int upshifts = 0, downshifts = 0;
  float throttle = 1;
  for (int i = 0; i < 128 * 16; ++i) {
    if (i == 128 * 10) throttle = 0;  // roll off: engine braking slows the bike
    int before = r.gear;
    float wheel_rpm =
        row.gear_ratios[before] * row.primary_ratio * r.final_ratio * rear_axle_rate(r) * kRadPerSecToRpm;
    int tic = f.tic;
    f.step([throttle](PhysicsFixture&, Rider& rr) {
      rr.clutch = 1;
      rr.throttle = throttle;
      treadmill(rr);
    });
    if (r.gear == before) continue;
    EXPECT_EQ(tic % 32, 0);
    // The rate read before the step is the one the shift saw, within one tic.
    if (r.gear > before) {
      ++upshifts;
      EXPECT_GT(wheel_rpm, row.upshift_rpm - 150) << "tic " << tic;
    } else {
      ++downshifts;
      EXPECT_LT(wheel_rpm, row.downshift_rpm + 150) << "tic " << tic;
    }
  }
  EXPECT_GE(upshifts, 2);
  EXPECT_GE(downshifts, 1);
  EXPECT_EQ(r.crash_count, 0);
}

TEST(DriveOnFlat, FullBrakingFrom40FtPerSecondStopsWithoutACrash) {
  DriveFixture f;
  Rider& r = f.bike();
  f.run_tics(256);
  const BikeModel& row = *bike_model_row(r.model);
  for (int b = 0; b < kBikeBodyCount; ++b) dBodySetLinearVel(r.bodies[b], 0, 0, -40);
  dBodySetAngularVel(r.bodies[kBodyFrontWheel], -40 / (row.front_ring_radius + row.front_tube_radius), 0, 0);
  dBodySetAngularVel(r.bodies[kBodyRearWheel], -40 / (row.rear_ring_radius + row.rear_tube_radius), 0, 0);
  r.engine_speed =
      40 / (row.rear_ring_radius + row.rear_tube_radius) * drive_reduction(row, r.gear, r.final_ratio);
  f.run_tics(128 * 5, [](PhysicsFixture&, Rider& rr) {
    rr.throttle = 0;
    rr.clutch = 0;
    rr.front_brake = 1;
    rr.rear_brake = 1;
  });
  EXPECT_LT(std::fabs(forward_speed(r)), 0.5f);
  EXPECT_EQ(r.crash_count, 0);
  EXPECT_LE(r.crash_timer, 0);
}

}  // namespace
}  // namespace rv
