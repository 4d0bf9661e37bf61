#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "bike/bike.h"
#include "bike/bike_model.h"
#include "bike/physics.h"
#include "bike/support/physics_fixture.h"

namespace rv {
namespace {

using test::GroundShape;
using test::PhysicsFixture;

double dist(const dReal* a, const dReal* b) {
  return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) +
                   (a[2] - b[2]) * (a[2] - b[2]));
}
double speed(dBodyID b) {
  const dReal* v = dBodyGetLinearVel(b);
  return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

TEST(BikeBody, MassesAddUpAndSitOnTheBodyOrigins) {
  PhysicsFixture f;
  dVector3 g;
  dWorldGetGravity(f.world.world, g);
  EXPECT_EQ(g[0], 0);
  EXPECT_EQ(g[1], -32);
  EXPECT_EQ(g[2], 0);

  for (const char* name : {"cr125", "crf450(2018)", "rs50cr"}) {
    SCOPED_TRACE(name);
    Rider& r = f.add_bike(name);
    const BikeModel& row = *bike_model_row(r.model);
    // The swingarm is two boxes of swingarm_mass each; the fork mass is given
    // to both fork bodies; the rider's mass is split between frame and rider.
    const double expected = row.frame_mass + row.rider_mass + 2.0 * row.fork_mass + 2.0 * row.swingarm_mass +
                            row.front_hub_mass + row.front_tire_mass + row.rear_hub_mass + row.rear_tire_mass;
    EXPECT_NEAR(r.total_mass, expected, 1e-4);

    dMass m;
    dBodyGetMass(r.bodies[kBodyRider], &m);
    EXPECT_NEAR(m.mass, row.rider_mass / 3.0, 1e-6);
    dBodyGetMass(r.bodies[kBodyFrame], &m);
    EXPECT_NEAR(m.mass, row.frame_mass + row.rider_mass * 2.0 / 3.0, 1e-5);
    for (dBodyID b : r.bodies) {
      dBodyGetMass(b, &m);
      EXPECT_EQ(m.c[0], 0);
      EXPECT_EQ(m.c[1], 0);
      EXPECT_EQ(m.c[2], 0);
    }
    // Wheels: inertia about the axle is the largest (a ring about x).
    dBodyGetMass(r.bodies[kBodyRearWheel], &m);
    EXPECT_GT(m.I[0], m.I[5]);
    EXPECT_NEAR(m.I[5], m.I[10], 1e-9);
  }
}

TEST(BikeBody, JointsJoinTheRightBodies) {
  PhysicsFixture f;
  Rider& r = f.add_bike();
  struct {
    int joint, b1, b2, type;
  } const cases[] = {
      {kJointFrontAxle, kBodyForkLower, kBodyFrontWheel, dJointTypeHinge},
      {kJointRearAxle, kBodySwingarm, kBodyRearWheel, dJointTypeHinge},
      {kJointSteering, kBodyForkUpper, kBodyFrame, dJointTypeHinge},
      {kJointForkSlider, kBodyForkUpper, kBodyForkLower, dJointTypeSlider},
      {kJointSwingarm, kBodySwingarm, kBodyFrame, dJointTypeHinge},
      {kJointRiderMount, kBodyRider, kBodyFrame, dJointTypeHinge2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.joint);
    dJointID j = r.joints[c.joint];
    EXPECT_EQ(dJointGetType(j), c.type);
    EXPECT_EQ(dJointGetBody(j, 0), r.bodies[c.b1]);
    EXPECT_EQ(dJointGetBody(j, 1), r.bodies[c.b2]);
    EXPECT_EQ(dJointGetFeedback(j), &r.joint_feedback[c.joint]);
  }
  EXPECT_NEAR(dJointGetHingeParam(r.joints[kJointSteering], dParamHiStop), M_PI / 4, 1e-12);
  EXPECT_NEAR(dJointGetSliderParam(r.joints[kJointForkSlider], dParamLoStop), -1.0, 1e-6);
  EXPECT_EQ(r.front_contact.body, r.bodies[kBodyFrontWheel]);
  EXPECT_FLOAT_EQ(r.rear_contact.ring_radius, 0.75f);
}

// The signs the suspension, engine and steering code rely on.
TEST(BikeBody, ConstructionSigns) {
  PhysicsFixture f;
  Rider& r = f.add_bike("cr125", 0.5f);
  EXPECT_EQ(dJointGetSliderPosition(r.joints[kJointForkSlider]), 0);
  EXPECT_EQ(dJointGetHingeAngle(r.joints[kJointSwingarm]), 0);

  // Landing pushes both wheels up: the fork slider and the swingarm angle go
  // negative as the bike sags on its springs.
  f.run_tics(256);
  EXPECT_LT(dJointGetSliderPosition(r.joints[kJointForkSlider]), -0.05);
  EXPECT_LT(dJointGetHingeAngle(r.joints[kJointSwingarm]), -0.05);

  // Pushed forward (towards -z), the bike rolls: both axle hinges turn at a
  // positive rate and the forward speed is positive.
  f.run_tics(128, [](PhysicsFixture&, Rider& rr) {
    body_push_horizontal(rr.bodies[kBodyFrame], 300, {0, 0, -10});
  });
  EXPECT_GT(bike_speed_mph(r), 3.0f);
  const double v = -dBodyGetLinearVel(r.bodies[kBodyFrame])[2];
  EXPECT_NEAR(dJointGetHingeAngleRate(r.joints[kJointFrontAxle]),
              v / (r.front_contact.ring_radius + r.front_contact.tube_radius), 0.15 * v);
  EXPECT_GT(dJointGetHingeAngleRate(r.joints[kJointRearAxle]), 0);
}

TEST(BikeBody, DroppedBikeSettlesOnBothTyresCarryingItsWeight) {
  PhysicsFixture f;
  Rider& r = f.add_bike("cr125", 0.5f);
  r.flags &= uint8_t(~kFlagDabWhenStopped);  // the tyres alone carry it, no foot down
  f.run_tics(1024);
  EXPECT_FALSE(bike_crashed(r));
  EXPECT_EQ(r.crash_count, 0);
  EXPECT_GT(r.front_contact.depth, 0);
  EXPECT_GT(r.rear_contact.depth, 0);
  EXPECT_LT(speed(r.bodies[kBodyFrame]), 0.05);
  EXPECT_NEAR(bike_roll_angle(r.bodies[kBodyFrame]), 0, 0.01);
  // The rider bobs a little on his springs: the tyres carry the weight on
  // average over a second.
  Vec3 load;
  for (int t = 0; t < 128; ++t) {
    f.step();
    load = load + f.wheel_load(r) * (1.0f / 128);
  }
  EXPECT_NEAR(load.y, r.total_mass * 32.0f, 0.01f * r.total_mass * 32.0f);
  // The aids keep it upright with the bars, which costs a little side force.
  EXPECT_NEAR(load.x, 0, 0.03 * load.y);
  EXPECT_NEAR(load.z, 0, 0.03 * load.y);
  // Both tyres carry a real share.
  EXPECT_GT(r.front_contact.feedback.f1[1], 0.2 * load.y);
  EXPECT_GT(r.rear_contact.feedback.f1[1], 0.2 * load.y);
  // Standing still more than 2 s after the start counts as down.
  EXPECT_EQ(r.rider_down, 1);
}

TEST(BikeBody, LandingBlendAndCrashTolerance) {
  // (now - landing) in tics -> blend: 1 up to 0.125 s, 0 from 0.25 s.
  struct {
    int since;
    float blend;
  } const blends[] = {{0, 1}, {16, 1}, {20, 0.75f}, {24, 0.5f}, {32, 0}, {400, 0}};
  for (const auto& c : blends) EXPECT_FLOAT_EQ(landing_blend(1000, 1000 + c.since), c.blend) << c.since;

  struct {
    int descent, landing, now;
    float k;
  } const cases[] = {
      {0, 0, 0, 1.5f},          // never fell
      {10, 5, 20, 1.5f},        // falling now
      {0, 71, 72, 1.5f},        // 0.555 s fall: no reduction
      {0, 88, 90, 1.0f},        // 0.6875 s fall, just landed: full reduction
      {0, 88, 88 + 24, 1.25f},  // halfway through the blend
      {0, 88, 88 + 40, 1.5f},   // 0.3125 s after landing
      {0, 80, 80, 1.5f - 0.5f * float((80 / 128.0 - 0.559) * 7.9365087)},
  };
  for (const auto& c : cases)
    EXPECT_NEAR(crash_tolerance(c.descent, c.landing, c.now), c.k, 1e-5) << c.descent << " " << c.landing;
}

// Drops the bike from `height` feet and returns at its first landing tic.
void drop_until_landing(PhysicsFixture& f, Rider& r) {
  for (int i = 0; i < 400 && !(r.landing_tic > r.descent_tic); ++i) f.step();
  ASSERT_GT(r.landing_tic, r.descent_tic);
}

// The rider body moving `jump` ft/s sideways relative to the frame, steady
// over the last four tics (so only the speed check can fire).
bool crash_with_jump(Rider& r, int now, double jump) {
  dBodyID rider = r.bodies[kBodyRider];
  const dReal* p = dBodyGetPosition(rider);
  dVector3 seat;
  dBodyGetPointVel(r.bodies[kBodyFrame], p[0], p[1], p[2], seat);
  dBodySetLinearVel(rider, seat[0] + jump, seat[1], seat[2]);
  r.rider_velocity_history[now & 3] = {float(seat[0] + jump), float(seat[1]), float(seat[2])};
  return bike_crash_due(r, now);
}

TEST(BikeBody, CrashToleranceDependsOnTheFall) {
  struct {
    float height;
    int after;  // tics after touchdown
    double tolerated, crashes;
  } const cases[] = {
      {8.0f, 8, 30.5, 31.5},   // long fall, just landed: 31 ft/s
      {8.0f, 40, 46.0, 47.0},  // long fall, 0.3 s later: back to 46.5
      {4.5f, 8, 46.0, 47.0},   // short fall: 46.5 ft/s
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.height);
    PhysicsFixture f;
    Rider& r = f.add_bike("cr125", c.height);
    drop_until_landing(f, r);
    const int now = r.landing_tic + c.after;
    EXPECT_FALSE(crash_with_jump(r, now, c.tolerated));
    EXPECT_TRUE(crash_with_jump(r, now, c.crashes));
  }
}

TEST(BikeBody, ArcadeAndCrashedRidersAreNotCrashedBySpeed) {
  PhysicsFixture f;
  Rider& r = f.add_bike();
  r.arcade = 1;
  f.step([](PhysicsFixture&, Rider& rr) { dBodySetLinearVel(rr.bodies[kBodyRider], 200, 0, 0); });
  EXPECT_EQ(r.crash_count, 0);
  r.arcade = 0;
  f.step([](PhysicsFixture&, Rider& rr) { dBodySetLinearVel(rr.bodies[kBodyRider], 200, 0, 0); });
  EXPECT_EQ(r.crash_count, 1);
  EXPECT_EQ(dJointGetBody(r.joints[kJointRiderMount], 0), nullptr);
  bike_crash(r);  // already crashed: ignored
  EXPECT_EQ(r.crash_count, 1);
}

// Crashes a settled bike and counts the tics in which the rider lay slower
// than 2 ft/s until the mount is attached again.
int tics_still_until_remount(PhysicsFixture& f, Rider& r) {
  int still = 0;
  bool remounted = false;
  bike_crash(r);
  for (int i = 0; i < 4000 && !remounted; ++i) {
    f.step([&](PhysicsFixture&, Rider& rr) {
      if (bike_crashed(rr) && speed(rr.bodies[kBodyRider]) < 2.0) ++still;
    });
    remounted = !bike_crashed(r);
  }
  EXPECT_TRUE(remounted);
  return still;
}

TEST(BikeBody, RiderReturnsAfterTheCrashTimeAndPenalty) {
  PhysicsFixture f;
  Rider& r = f.add_bike("cr125", 0.25f);
  f.run_tics(512);
  bike_clock().crash_penalty[1] = 100;

  EXPECT_EQ(tics_still_until_remount(f, r), 512);
  EXPECT_EQ(r.crash_count, 1);
  EXPECT_EQ(r.crash_timer, -1);
  EXPECT_EQ(dJointGetBody(r.joints[kJointRiderMount], 0), r.bodies[kBodyRider]);
  EXPECT_EQ(dJointGetBody(r.joints[kJointRiderMount], 1), r.bodies[kBodyFrame]);
  // Back on its rest spot with the frame's rotation.
  const BikeModel& row = *bike_model_row(r.model);
  const Vec3 rest = row.rider_pos - row.frame_pos;
  dVector3 spot;
  dBodyGetRelPointPos(r.bodies[kBodyFrame], rest.x, rest.y, rest.z, spot);
  EXPECT_LT(dist(dBodyGetPosition(r.bodies[kBodyRider]), spot), 0.05);

  // The riding time after it counts on below zero.
  f.run_tics(10);
  EXPECT_EQ(r.crash_timer, -11);

  // The second crash carries the server's penalty for crash number 1.
  EXPECT_EQ(tics_still_until_remount(f, r), 612);
  EXPECT_EQ(r.crash_count, 2);
}

TEST(BikeBody, AbsentBikesStandStillAndComeBack) {
  PhysicsFixture f;
  Rider& r = f.add_bike("cr125", 2.0f);
  dBodyAddForce(r.bodies[kBodyFrame], 100, 0, 0);
  for (float presence : {0.0f, 0.25f}) {
    bike_set_presence(r, presence);
    for (dBodyID b : r.bodies) {
      EXPECT_FALSE(dBodyIsEnabled(b));
      EXPECT_EQ(dBodyGetForce(b)[0], 0);
    }
    const double y = dBodyGetPosition(r.bodies[kBodyFrame])[1];
    const int tic_landing = r.landing_tic;
    f.run_tics(64);
    EXPECT_EQ(dBodyGetPosition(r.bodies[kBodyFrame])[1], y);
    EXPECT_EQ(r.landing_tic, tic_landing);
  }

  bike_set_presence(r, 1);
  for (dBodyID b : r.bodies) EXPECT_TRUE(dBodyIsEnabled(b));
  const double y = dBodyGetPosition(r.bodies[kBodyFrame])[1];
  f.run_tics(16);
  EXPECT_LT(dBodyGetPosition(r.bodies[kBodyFrame])[1], y - 0.1);
}

TEST(BikeBody, MomentumCorrectionCancelsJointForcesUnlessTheRiderIsOff) {
  PhysicsFixture f;
  Rider& r = f.add_bike();
  for (dJointFeedback& fb : r.joint_feedback) fb = dJointFeedback{};
  r.joint_feedback[kJointSwingarm].f1[1] = 10;  // on the swingarm
  r.joint_feedback[kJointSwingarm].t2[0] = 3;   // on the frame
  dBodyID frame = r.bodies[kBodyFrame];
  dBodySetForce(frame, 0, 0, 0);
  dBodySetTorque(frame, 0, 0, 0);
  bike_momentum_correction(r);
  const dReal* c = dBodyGetPosition(frame);
  const dReal* p = dBodyGetPosition(r.bodies[kBodySwingarm]);
  // torque = t2 + (p1 - c) x f1 with f1 = (0, 10, 0): x = -(p1.z - c.z)*10
  EXPECT_NEAR(dBodyGetForce(frame)[1], -10, 1e-12);
  EXPECT_NEAR(dBodyGetTorque(frame)[0], -(3 - (p[2] - c[2]) * 10), 1e-9);
  EXPECT_NEAR(dBodyGetTorque(frame)[2], -((p[0] - c[0]) * 10), 1e-9);

  dBodySetForce(frame, 0, 0, 0);
  dBodySetTorque(frame, 0, 0, 0);
  bike_crash(r);
  bike_momentum_correction(r);
  EXPECT_EQ(dBodyGetForce(frame)[1], 0);
  EXPECT_EQ(dBodyGetTorque(frame)[0], 0);
}

// A tether acts on its overstretch only: the same overstretch at different
// distances gives the same pull.
TEST(BikeBody, TetherPullsByOverstretchAlongTheUnitDirection) {
  std::vector<double> pulls;
  for (double distance : {3.0, 2.5, 6.0}) {
    PhysicsWorld w;
    ASSERT_TRUE(physics_world_create(w));
    dWorldSetGravity(w.world, 0, 0, 0);
    dMass m;
    dMassSetSphereTotal(&m, 1, 0.5);
    dBodyID a = dBodyCreate(w.world), b = dBodyCreate(w.world);
    dBodySetMass(a, &m);
    dBodySetMass(b, &m);
    dBodySetPosition(a, 0, 0, 0);
    dBodySetPosition(b, distance * 0.6, 0, distance * 0.8);
    bike_tether(w, a, {0, 0, 0}, b, {0, 0, 0}, float(distance - 2.0));
    bike_tether(w, a, {0, 0, 0}, b, {0, 0, 0}, float(distance));  // slack: no joint
    physics_world_step(w);
    const dReal* vb = dBodyGetLinearVel(b);
    const dReal* va = dBodyGetLinearVel(a);
    EXPECT_NEAR(vb[1], 0, 1e-12);
    EXPECT_NEAR(vb[0] * 0.8 - vb[2] * 0.6, 0, 1e-9);  // along the line
    EXPECT_LT(vb[0], 0);
    EXPECT_NEAR(va[0], -vb[0], 1e-9);
    pulls.push_back(std::hypot(vb[0], vb[2]));
    physics_world_destroy(w);
  }
  EXPECT_NEAR(pulls[0], pulls[1], 1e-9);
  EXPECT_NEAR(pulls[0], pulls[2], 1e-9);
}

TEST(BikeBody, PlacementLiftsOutOfTheGroundWithoutSideEffects) {
  PhysicsFixture f(GroundShape::Ramp);
  Rider& r = f.add_bike("cr125", 0, test::kFixtureCentre, 40);  // on the ramp
  EXPECT_FALSE(f.touches_ground(r));
  bike_translate(r, 0, -0.25f, 0);
  EXPECT_TRUE(f.touches_ground(r));
  bike_translate(r, 0, -3.0f, 0);
  const int steps = bike_place_on_ground(r, [&](const Rider& rr) { return f.touches_ground(rr); });
  EXPECT_EQ(steps, 13);
  EXPECT_FALSE(f.touches_ground(r));
  EXPECT_EQ(r.rider_down, 0);
  for (dBodyID b : r.bodies) EXPECT_EQ(dBodyGetForce(b)[1], 0);
  int none = bike_place_on_ground(r, [](const Rider&) { return false; });
  EXPECT_EQ(none, 0);
  int stuck = bike_place_on_ground(r, [](const Rider&) { return true; });
  EXPECT_EQ(stuck, kPlacementMaxSteps);
}

TEST(BikeBody, ResetRestoresTheBuildPose) {
  PhysicsFixture f;
  Rider& r = f.add_bike("cr125", 3.0f);
  f.run_tics(200, [](PhysicsFixture&, Rider& rr) {
    body_push_horizontal(rr.bodies[kBodyFrame], 400, {5, 0, -10});
  });
  bike_crash(r);
  r.throttle = r.steer = r.lean = 0.5f;
  r.gear = 3;
  bike_set_presence(r, 0);
  bike_reset(r);
  const BikeModel& row = *bike_model_row(r.model);
  const dReal* p = dBodyGetPosition(r.bodies[kBodyRider]);
  EXPECT_NEAR(p[1], row.rider_pos.y, 1e-6);
  EXPECT_NEAR(p[2], row.rider_pos.z, 1e-6);
  EXPECT_EQ(speed(r.bodies[kBodyFrame]), 0);
  EXPECT_EQ(r.crash_timer, 0);
  EXPECT_EQ(r.crash_count, 0);
  EXPECT_EQ(r.throttle, 0);
  EXPECT_EQ(r.gear, 0);
  EXPECT_EQ(r.presence, 1);
  EXPECT_TRUE(dBodyIsEnabled(r.bodies[kBodyFrame]));
  EXPECT_EQ(dJointGetBody(r.joints[kJointRiderMount], 0), r.bodies[kBodyRider]);
  // The joints agree with the build pose again.
  EXPECT_NEAR(dJointGetSliderPosition(r.joints[kJointForkSlider]), 0, 1e-9);
  EXPECT_NEAR(dJointGetHingeAngle(r.joints[kJointSwingarm]), 0, 1e-9);
}

TEST(BikeBody, ReadOuts) {
  PhysicsFixture f;
  Rider& r = f.add_bike();
  dBodyID frame = r.bodies[kBodyFrame];
  dBodySetLinearVel(frame, 3, 1, -10);
  EXPECT_NEAR(bike_speed_mph(r), 6.81818f, 1e-4);
  r.engine_speed = float(2 * M_PI * 1000 / 60);
  EXPECT_NEAR(engine_rpm(r), 1000, 1e-2);

  struct {
    double lean;  // rotation about the forward axis
  } const leans[] = {{0}, {0.3}, {-0.7}, {1.5}};
  for (const auto& c : leans) {
    dMatrix3 rot;
    dRFromAxisAndAngle(rot, 0, 0, -1, c.lean);
    dBodySetRotation(frame, rot);
    EXPECT_NEAR(std::fabs(bike_roll_angle(frame)), std::fabs(c.lean), 1e-5) << c.lean;
  }
  dMatrix3 up;
  dRFromAxisAndAngle(up, 1, 0, 0, M_PI / 2);  // nose straight up
  dBodySetRotation(frame, up);
  EXPECT_EQ(bike_roll_angle(frame), 0);

  // body_push_horizontal: nothing within 0.25 ft/s, full force from 1.5 ft/s.
  struct {
    double vx, fx;
  } const pushes[] = {{0.2, 0}, {0.75, -0.4 * 1000}, {1.5, -1000}, {-4, 1000}};
  for (const auto& c : pushes) {
    dBodySetForce(frame, 0, 0, 0);
    dBodySetLinearVel(frame, c.vx, 7, 0);
    body_push_horizontal(frame, 1000, {0, 100, 0});
    EXPECT_NEAR(dBodyGetForce(frame)[0], c.fx, 1e-6) << c.vx;
    EXPECT_EQ(dBodyGetForce(frame)[1], 0);
  }
}

// Everything the next tic depends on, as bytes.
std::vector<unsigned char> state_bytes(const Rider& r) {
  std::vector<unsigned char> out;
  auto put = [&](const void* p, size_t n) {
    const unsigned char* c = static_cast<const unsigned char*>(p);
    out.insert(out.end(), c, c + n);
  };
  for (dBodyID b : r.bodies) {
    put(dBodyGetPosition(b), 3 * sizeof(dReal));
    put(dBodyGetQuaternion(b), 4 * sizeof(dReal));
    put(dBodyGetLinearVel(b), 3 * sizeof(dReal));
    put(dBodyGetAngularVel(b), 3 * sizeof(dReal));
  }
  put(&r.crash_timer, sizeof r.crash_timer);
  put(&r.descent_tic, sizeof r.descent_tic);
  put(&r.landing_tic, sizeof r.landing_tic);
  put(r.rider_velocity_history, sizeof r.rider_velocity_history);
  put(r.joint_feedback, sizeof r.joint_feedback);
  return out;
}

TEST(BikeBody, TwoWorldsRunTheSameScriptIdentically) {
  PhysicsFixture a(GroundShape::Bumps), b(GroundShape::Bumps);
  Rider& ra = a.add_bike("crf450(2018)", 1.0f);
  Rider& rb = b.add_bike("crf450(2018)", 1.0f);
  auto script = [](PhysicsFixture& f, Rider& r) {
    if (f.tic < 700) body_push_horizontal(r.bodies[kBodyFrame], 350, {0.5f, 0, -20});
    if (f.tic == 900) bike_crash(r);
    r.steering_damping = f.tic < 1500 ? 2.0f : 0.0f;
  };
  for (int i = 0; i < 2000; ++i) {
    a.step(script);
    b.step(script);
    if (i % 500 == 499) {
      ASSERT_EQ(state_bytes(ra), state_bytes(rb)) << "tic " << i;
    }
  }
  EXPECT_EQ(ra.crash_count, 1);
  // The script did move the bike across the bumps.
  EXPECT_LT(bike_frame_position(ra).z, test::kFixtureCentre - 30);
}

}  // namespace
}  // namespace rv

namespace rv {
namespace {

TEST(BikeCreate, BuildsTheSlotsBikeInTheProgramsWorld) {
  bike_module_reset();
  ASSERT_TRUE(physics_init());
  EXPECT_EQ(bike_create("cr125", 160, 1), nullptr);
  EXPECT_EQ(bike_create("cr125", -1, 1), nullptr);

  Rider* r = bike_create("ktm", 3, 3);
  ASSERT_EQ(r, rider_of(3));
  EXPECT_EQ(r->model, bike_model_find("kx250f(2007)"));
  EXPECT_EQ(r->slot, 3);
  EXPECT_TRUE(r->simulated);
  EXPECT_EQ(r->flags & kFlagCreated, kFlagCreated);
  EXPECT_EQ(dBodyGetWorld(r->bodies[kBodyFrame]), physics_world().world);
  const BikeModel& row = *bike_model_row(r->model);
  EXPECT_FLOAT_EQ(r->final_ratio, row.rear_sprocket / row.front_sprocket);

  // A new model replaces the old bike in the slot.
  r->crash_count = 4;
  Rider* again = bike_create("yz125", 3, 0);
  EXPECT_EQ(again, r);
  EXPECT_EQ(r->model, bike_model_find("yz125"));
  EXPECT_FALSE(r->simulated);
  EXPECT_EQ(r->crash_count, 0);

  bike_destroy(*r);
  EXPECT_EQ(r->bodies[kBodyFrame], nullptr);
  physics_shutdown();
}

}  // namespace
}  // namespace rv
