// The whole bike on the real contacts: tyre sinking and sliding, shapes that
// put the rider down, rider against rider, remote contact refresh, the field edge.
#include "bike/bike_contact.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "bike/bike.h"
#include "bike/bike_model.h"
#include "bike/support/physics_fixture.h"

namespace rv {
namespace {

using test::GroundShape;
using test::PhysicsFixture;

// Tyre depth at which the stiffness law's spring carries `load`:
// (1000 + 24000 k^3) d = load with k = min(1, d / tube).
double depth_for_load(double load, double tube) {
  double lo = 0, hi = 10 * tube;
  for (int i = 0; i < 200; ++i) {
    const double d = (lo + hi) / 2, k = std::fmin(1.0, d / tube);
    ((1000 + 24000 * k * k * k) * d < load ? lo : hi) = d;
  }
  return (lo + hi) / 2;
}

double normal_load(const WheelContact& c) {
  return c.feedback.f1[0] * c.normal.x + c.feedback.f1[1] * c.normal.y + c.feedback.f1[2] * c.normal.z;
}

TEST(BikeContact, TyresAtRestSinkAsTheStiffnessLawPredictsForTheirLoad) {
  PhysicsFixture f;
  Rider& r = f.add_bike("cr125", 0.5f);
  r.flags &= uint8_t(~kFlagDabWhenStopped);  // the tyres alone carry it, no foot down
  f.run_tics(1024);
  // Sagging on the springs, not on the stops, and only the tyres touch.
  const BikeModel& row = *bike_model_row(r.model);
  EXPECT_GT(dJointGetSliderPosition(r.joints[kJointForkSlider]), -0.9 * row.fork_travel);
  EXPECT_LT(dJointGetSliderPosition(r.joints[kJointForkSlider]), -0.05);
  EXPECT_EQ(r.rider_down, 1);  // by standing still, not by a shape
  // The rider bobs a little on his springs: loads and depths averaged over a second.
  double load[2] = {}, depth[2] = {};
  for (int t = 0; t < 128; ++t) {
    f.step();
    for (int w = 0; w < 2; ++w) {
      const WheelContact& c = w ? r.rear_contact : r.front_contact;
      load[w] += normal_load(c) / 128;
      depth[w] += c.depth / 128;
    }
  }
  for (int w = 0; w < 2; ++w) {
    ASSERT_GT(load[w], 50);
    const double want = depth_for_load(load[w], (w ? r.rear_contact : r.front_contact).tube_radius);
    EXPECT_NEAR(depth[w], want, 0.01 * want) << "load " << load[w];
  }
  EXPECT_NEAR(load[0] + load[1], r.total_mass * 32.0, 0.01 * r.total_mass * 32.0);
}

TEST(BikeContact, SlidingSidewaysDeceleratesAtMuTimesG) {
  for (double mu : {0.4, 0.8}) {
    SCOPED_TRACE(mu);
    PhysicsFixture f;
    GroundFriction g;
    for (auto& p : g.friction_points) p[0] = float(mu);
    for (auto& p : g.roll_resist_points) p[0] = p[1] = p[2] = 0;  // friction only
    f.types = {g};
    Rider& r = f.add_bike("cr125", 0.25f);
    f.run_tics(512);

    auto momentum_x = [&] {
      double p = 0;
      for (dBodyID b : r.bodies) {
        dMass m;
        dBodyGetMass(b, &m);
        p += m.mass * dBodyGetLinearVel(b)[0];
      }
      return p;
    };
    for (dBodyID b : r.bodies) {
      const dReal* v = dBodyGetLinearVel(b);
      dBodySetLinearVel(b, v[0] + 10, v[1], v[2]);
    }
    const double p0 = momentum_x();
    // Measured before the bike starts to tip over and steer into the slide.
    const int tics = 4;
    f.run_tics(tics);
    const double decel = (p0 - momentum_x()) / (r.total_mass * tics * kTic);
    EXPECT_NEAR(decel, mu * 32.0, 0.02 * mu * 32.0);
  }
}

TEST(BikeContact, RiderShapesPutTheRiderDownAndCrashItUpsideDown) {
  struct Case {
    const char* name;
    double roll;   // rotation of the rider body about the forward axis
    double speed;  // ft/s
    int crashes;
  } const cases[] = {
      {"upside down, fast", M_PI, 6, 1},
      {"upside down, slow", M_PI, 4, 0},
      {"upright, fast", 0, 6, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PhysicsFixture f;
    Rider& r = f.add_bike();
    f.step();
    EXPECT_EQ(r.rider_down, 0);
    dBodyID rider = r.bodies[kBodyRider];
    dMatrix3 rot;
    dRFromAxisAndAngle(rot, 0, 0, -1, c.roll);
    dBodySetRotation(rider, rot);
    const dReal* p = dBodyGetPosition(rider);
    dBodySetPosition(rider, p[0], 0.5, p[2]);  // in the ground
    dBodySetLinearVel(rider, c.speed, 0, 0);
    EXPECT_TRUE(bike_terrain_collide(r, f.ground_view()));
    EXPECT_EQ(r.rider_down, 1);
    EXPECT_EQ(r.crash_count, c.crashes);
    physics_discard_temporary(f.world);
  }
}

TEST(BikeContact, RidersCollideByJointsThenByForceWithinOneTic) {
  PhysicsFixture f;
  Rider& a = f.add_bike("cr125", 0, test::kFixtureCentre, test::kFixtureCentre);
  Rider& b = f.add_bike("cr125", 0, test::kFixtureCentre + 1.0f, test::kFixtureCentre);
  bike_clock().tic = 40;
  const int joints_before = dBodyGetNumJoints(b.bodies[kBodyFrame]);
  RiderTouch t = riders_collide(a, b, false);
  EXPECT_TRUE(t.parts_a & part_bit(kPartFrame));
  EXPECT_TRUE(t.parts_b & part_bit(kPartFrame));
  EXPECT_EQ(a.rider_collision_tic, 40);
  EXPECT_EQ(b.rider_collision_tic, 40);
  const int joints_after = dBodyGetNumJoints(b.bodies[kBodyFrame]);
  EXPECT_GT(joints_after, joints_before);

  // A second collision in the same tic pushes instead of adding joints.
  for (dBodyID body : b.bodies) dBodySetForce(body, 0, 0, 0);
  riders_collide(b, a, false);
  EXPECT_EQ(dBodyGetNumJoints(b.bodies[kBodyFrame]), joints_after);
  EXPECT_GT(dBodyGetForce(b.bodies[kBodyFrame])[0], 0);  // b sits at +x: pushed away, towards +x
  physics_discard_temporary(f.world);

  // Absent riders do not collide; the watched rider's touch brings a rider
  // driven from outside into the world.
  bike_clock().tic = 41;
  bike_set_presence(b, 0);
  EXPECT_EQ(riders_collide(a, b, false).parts_b, 0u);
  t = riders_collide(a, b, true);
  EXPECT_NE(t.parts_b, 0u);
  EXPECT_EQ(b.presence, 1);
  EXPECT_TRUE(dBodyIsEnabled(b.bodies[kBodyFrame]));
  bike_set_presence(b, 0.1f);
  bike_clock().tic = 42;
  riders_collide(a, b, true);
  EXPECT_EQ(b.presence, 0.25f);
  EXPECT_FALSE(dBodyIsEnabled(b.bodies[kBodyFrame]));
  physics_discard_temporary(f.world);
}

TEST(BikeContact, CrashedRiderCollidesWithItsOwnFrame) {
  PhysicsFixture f;
  Rider& r = f.add_bike();
  bike_crash(r);
  dBodyID rider = r.bodies[kBodyRider];
  const dReal* p = dBodyGetPosition(rider);
  dBodySetPosition(rider, p[0], p[1] - 0.6, p[2]);  // hips into the seat
  const int before = dBodyGetNumJoints(rider);
  bike_crash_collide(r);
  ASSERT_GT(dBodyGetNumJoints(rider), before);
  dJointID j = dBodyGetJoint(rider, 0);
  EXPECT_EQ(dJointGetType(j), dJointTypeContact);
  EXPECT_TRUE(dJointGetBody(j, 0) == r.bodies[kBodyFrame] || dJointGetBody(j, 1) == r.bodies[kBodyFrame]);
  physics_discard_temporary(f.world);
}

TEST(BikeContact, RemoteRidersProbeTheirWheelsOncePerTicWithoutJoints) {
  PhysicsFixture f;
  Rider& r = f.add_bike();
  r.simulated = false;
  bike_translate(r, 0, -0.1f, 0);  // tyres just in the ground
  dBodySetLinearVel(r.front_contact.body, 0, 0, -3);
  const int joints = dBodyGetNumJoints(r.front_contact.body);
  EXPECT_TRUE(bike_refresh_remote_contacts(r, f.ground_view(), 7));
  EXPECT_GT(r.front_contact.depth, 0);
  EXPECT_GT(r.rear_contact.depth, 0);
  EXPECT_FLOAT_EQ(r.front_contact.slip_velocity.z, -3);
  EXPECT_EQ(dBodyGetNumJoints(r.front_contact.body), joints);
  EXPECT_EQ(dBodyGetForce(r.front_contact.body)[2], 0);

  bike_translate(r, 0, 5, 0);
  EXPECT_FALSE(bike_refresh_remote_contacts(r, f.ground_view(), 7));  // already this tic
  EXPECT_GT(r.front_contact.depth, 0);
  EXPECT_TRUE(bike_refresh_remote_contacts(r, f.ground_view(), 8));
  EXPECT_EQ(r.front_contact.depth, 0);

  r.simulated = true;  // simulated riders keep their collision records
  EXPECT_FALSE(bike_refresh_remote_contacts(r, f.ground_view(), 9));

  // Roost draws exactly one number per call, even with roost off.
  std::mt19937 rng(5), expect(5);
  EXPECT_EQ(bike_emit_roost(r, rng, 0, f.ground_view()), 0);
  expect();
  EXPECT_EQ(rng, expect);
}

// A bike ridden off the edge of the height field keeps finite numbers.
TEST(BikeContact, FieldEdgeGivesNoNaN) {
  struct Case {
    float x, z;
    Vec3 push;
  } const cases[] = {
      {1.0f, test::kFixtureCentre, {-15, 0, 0}},  // rolls off sideways at x = 0
      {test::kFixtureCentre, 3.0f, {0, 0, -15}},  // front wheel first off z = 0
      {126.0f, 126.0f, {10, 0, 10}},              // over the far corner
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    PhysicsFixture f(GroundShape::Bumps);
    Rider& r = f.add_bike("cr125", 0, c.x, c.z);
    f.run_tics(512,
               [&](PhysicsFixture&, Rider& rr) { body_push_horizontal(rr.bodies[kBodyFrame], 400, c.push); });
    for (dBodyID b : r.bodies) {
      const dReal* p = dBodyGetPosition(b);
      const dReal* v = dBodyGetLinearVel(b);
      for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(std::isfinite(p[i]) && std::isfinite(v[i]));
      }
    }
    for (const WheelContact* w : {&r.front_contact, &r.rear_contact}) {
      EXPECT_TRUE(std::isfinite(w->depth) && std::isfinite(w->normal.y) && std::isfinite(w->contact_pos.x));
    }
    // It did leave the field.
    const Vec3 p = bike_frame_position(r);
    EXPECT_TRUE(p.x < 0 || p.z < 0 || p.x > 128 || p.z > 128) << p.x << " " << p.z;
  }
}

}  // namespace
}  // namespace rv
