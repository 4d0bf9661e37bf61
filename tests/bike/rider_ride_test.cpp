// Riding the simulated bike with the controls and aids in its step.
#include <gtest/gtest.h>

#include <cmath>

#include "bike/bike.h"
#include "bike/contact.h"
#include "bike/rider_controls.h"
#include "bike/setup.h"
#include "bike/support/physics_fixture.h"
#include "bike/suspension.h"
#include "files/settings.h"

namespace rv {
namespace {

using test::GroundShape;
using test::PhysicsFixture;

// The fixture with the rider work in the bike step and its ground for the aids.
struct RideFixture {
  explicit RideFixture(GroundShape shape = GroundShape::Flat) : f(shape) {
    settings_reset();
    rider_controls_reset();
    setup_module_reset();
    ground = Ground{&f.terrain, nullptr, 0};
    rider_controls_set_ground(&ground);
  }
  ~RideFixture() {
    settings_reset();
    rider_controls_reset();
    setup_module_reset();
  }
  PhysicsFixture f;
  Ground ground;
};

float forward_speed(const Rider& r) {
  return bike_speed_mph(r) / 0.681818f;
}

// Stand-in for the engine: rear-wheel torque towards a forward speed.
void drive_to(Rider& r, float target) {
  float err = target - forward_speed(r);
  float t = std::fmax(-150.0f, std::fmin(150.0f, 40 * err));
  dVector3 axle;
  dBodyVectorToWorld(r.bodies[kBodyRearWheel], 1, 0, 0, axle);
  // Rolling forward is a negative spin about the axle.
  dBodyAddTorque(r.bodies[kBodyRearWheel], -t * axle[0], -t * axle[1], -t * axle[2]);
  dBodyAddTorque(r.bodies[kBodySwingarm], t * axle[0], t * axle[1], t * axle[2]);
}

// The fixture ground is small: a bike leaving its middle is moved back by a
// whole number of bump periods, which the ground and the contacts cannot tell.
void treadmill(Rider& r) {
  Vec3 p = bike_frame_position(r);
  float dx = p.x < 28 ? 72.0f : p.x > 100 ? -72.0f : 0;
  float dz = p.z < 28 ? 72.0f : p.z > 100 ? -72.0f : 0;
  if (dx != 0 || dz != 0) bike_translate(r, dx, 0, dz);
}

void ride(Rider& r, float speed) {
  treadmill(r);
  drive_to(r, speed);
}

float heading(const Rider& r) {
  dVector3 f;
  dBodyVectorToWorld(r.bodies[kBodyFrame], 0, 0, -1, f);
  return std::atan2(float(f[0]), float(-f[2]));
}

TEST(RiderRide, UnsteeredBikeAtThirtyFeetPerSecondStaysUpright) {
  for (GroundShape shape : {GroundShape::Flat, GroundShape::Bumps}) {
    RideFixture rf(shape);
    Rider& r = rf.f.add_bike();
    float worst = 0;
    float h0 = heading(r);
    rf.f.run_tics(10 * 128, [&](PhysicsFixture&, Rider& rr) {
      ride(rr, 30);
      worst = std::fmax(worst, std::fabs(bike_roll_angle(rr.bodies[kBodyFrame])));
    });
    EXPECT_FALSE(bike_crashed(r)) << int(shape);
    EXPECT_EQ(r.crash_count, 0) << int(shape);
    EXPECT_LT(worst, 0.35f) << int(shape);
    EXPECT_NEAR(forward_speed(r), 30, 5) << int(shape);
    EXPECT_LT(std::fabs(heading(r) - h0), 0.5f) << int(shape);
  }
}

TEST(RiderRide, SteeringInputLeansAndTurns) {
  float lean[2], turned[2];
  for (int i = 0; i < 2; ++i) {
    float steer = i ? 1.0f : -1.0f;
    RideFixture rf;
    Rider& r = rf.f.add_bike();
    rf.f.run_tics(3 * 128, [](PhysicsFixture&, Rider& rr) { ride(rr, 30); });
    float h0 = heading(r);
    rf.f.run_tics(128, [&](PhysicsFixture&, Rider& rr) {
      ride(rr, 30);
      set_steer(rr, steer);
      lean[i] = bike_roll_angle(rr.bodies[kBodyFrame]);
    });
    turned[i] = heading(r) - h0;
    EXPECT_FALSE(bike_crashed(r));
    EXPECT_GT(std::fabs(lean[i]), 0.1f) << steer;
    EXPECT_GT(std::fabs(turned[i]), 0.2f) << steer;
    // A positive roll leans left, and a positive heading change turns right:
    // the bike turns the way it leans.
    EXPECT_NE(lean[i] > 0, turned[i] > 0) << steer;
  }
  EXPECT_NE(lean[0] > 0, lean[1] > 0);  // the two inputs lean opposite ways
}

TEST(RiderRide, StoppedBikeWithDabHoldsUpright) {
  RideFixture rf;
  Rider& r = rf.f.add_bike();
  set_auto_dab(r, 1);
  float worst = 0;
  rf.f.run_tics(5 * 128, [&](PhysicsFixture&, Rider& rr) {
    set_dab(rr, 1);
    worst = std::fmax(worst, std::fabs(bike_roll_angle(rr.bodies[kBodyFrame])));
  });
  EXPECT_FALSE(bike_crashed(r));
  EXPECT_LT(worst, 0.3f);
  EXPECT_LT(length(bike_frame_velocity(r)), 1.0f);
  // Raised to 1 by the sit/dab aid, eased off by one tic's 4 per second in the foot step.
  EXPECT_FLOAT_EQ(r.dab_pose, 1 - 4.0f / 128);
}

TEST(RiderRide, ControlsAndSetupOnTheRider) {
  RideFixture rf;
  Rider& r = rf.f.add_bike();
  EXPECT_FLOAT_EQ(r.roll_damping, 60);  // creation defaults through the hook
  EXPECT_TRUE(r.flags & setup_flag::kCreated);
  float total = r.total_mass;

  ControlValues c;
  c.steer = 0.5f;
  c.throttle = 1;
  settings().setup.reverse_steering.selected = 1;
  apply_controls(r, c);
  EXPECT_FLOAT_EQ(r.steer, -0.5f);
  EXPECT_FLOAT_EQ(r.throttle, 1);
  apply_controls(r, ControlValues{});

  // At rest the setup applies, marks what changed, and rebuilds the masses.
  rf.f.run_tics(256);
  EXPECT_LT(length(bike_frame_velocity(r)), 0.125f);
  settings().setup.rider_mass_distribution.value = 0.5;
  EXPECT_EQ(bike_setup_apply(r), 1);
  EXPECT_FLOAT_EQ(r.rider_mass_share, 0.5f);
  dMass m;
  dBodyGetMass(r.bodies[kBodyRider], &m);
  EXPECT_NEAR(m.mass, 0.5 * bike_model_row(r.model)->rider_mass, 1e-4);
  EXPECT_NEAR(r.total_mass, total, 1e-3);
  char letters[kSetupChangeCount + 1];
  setup_changes_letters(letters);
  EXPECT_STREQ(letters, "m");

  // Moving: refused, nothing changes.
  settings().setup.leveling.value = 99;
  dBodySetLinearVel(r.bodies[kBodyFrame], 0, 0, -1);
  EXPECT_EQ(bike_setup_apply(r), 0);
  EXPECT_FLOAT_EQ(r.leveling, 20);
}

}  // namespace
}  // namespace rv
