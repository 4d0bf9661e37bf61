/*
 * Tests contact handling in two layers. The first layer is pure helpers: sphere-pair overlap, push
 * force, rider collision modes, report-only part pairs, bump timers and presence. The second layer
 * uses the OdeContact fixture, a gravity-free ODE world whose contact joints go into a temporary
 * group that step() empties after each kTic step. In it, shape, terrain, wheel and rider
 * collisions are run in joint, force and report modes, and the test checks the resulting forces,
 * velocities and contact data. FlatGround supplies a flat terrain with one ground type.
 */
#include "bike/contact.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "bike/physics.h"

namespace rv {
namespace {

TEST(SphereSphere, DepthNormalAndSurface) {
  // Two spheres of kp 5000 overlapping by 1 ft: kp capped at 2500 / depth.
  SpherePair p = sphere_sphere({0, 0, 0}, 1.0, {0.5, 5000, 300}, {0, 0, 1}, 1.0, {0.8, 5000, 200});
  ASSERT_TRUE(p.touch && p.has_contact);
  EXPECT_EQ(p.depth, 1);
  EXPECT_EQ(p.surface.kp, 2500);
  // mu and kd come out as the smaller of the two spheres' values: 0.5 rather than 0.8, and 200
  // rather than 300.
  EXPECT_EQ(p.surface.mu, 0.5);
  EXPECT_EQ(p.surface.kd, 200);
  EXPECT_EQ(p.normal.z, 1);
  EXPECT_EQ(p.pos.z, 0.5);  // halfway through the overlap

  // Centres 2 apart with radii 1 and 1 only meet, so touch is false.
  EXPECT_FALSE(sphere_sphere({0, 0, 0}, 1, {}, {0, 0, 2}, 1, {}).touch);
  // Centres on top of each other: touching, no contact, never 0/0.
  struct Case {
    double dist, ra, rb;
  } coincident[] = {{0.01, 1, 1}, {0, 1, 1}, {0, 0, 1}, {0, 1e-6, 1e-6}, {1e-12, 0, 2}};
  for (const Case& c : coincident) {
    SpherePair q = sphere_sphere({1, 2, 3}, c.ra, {1, 1, 1}, {1 + c.dist, 2, 3}, c.rb, {1, 1, 1});
    EXPECT_TRUE(q.touch);
    EXPECT_FALSE(q.has_contact);
    EXPECT_TRUE(is_finite(q.normal) && is_finite(q.pos));
  }
  // 0.5 × 1000 gives 500. Depth 3 would give 3000 but is held at 1000. The first argument times kd
  // is added, so -2 × 100 lowers 500 to 300. -20 × 100 would make the force negative, so it is
  // clamped to 0.
  EXPECT_EQ(sphere_push_force(0, 0, 0.5, 1000, 100), 500);
  EXPECT_EQ(sphere_push_force(0, 0, 3, 1000, 100), 1000);
  EXPECT_EQ(sphere_push_force(-20, 0, 0.1, 1000, 100), 0)
      << "a pair moving apart is not pulled back together";
  EXPECT_EQ(sphere_push_force(-2, 0, 0.5, 1000, 100), 300);
}

TEST(RiderRules, ModesReportPairsAndBumpTimers) {
  // In these cases the mode is force whenever either of the first two values equals the third, and
  // joint otherwise.
  EXPECT_EQ(rider_collision_mode(5, 3, 7), kContactJoint);
  EXPECT_EQ(rider_collision_mode(7, 3, 7), kContactForce);
  EXPECT_EQ(rider_collision_mode(3, 7, 7), kContactForce);

  EXPECT_TRUE(rider_pair_report_only(kPartRider, kPartForkLower, true));
  EXPECT_TRUE(rider_pair_report_only(kPartRearWheel, kPartSwingarm, true));
  EXPECT_FALSE(rider_pair_report_only(kPartFrontWheel, kPartRider, true));
  EXPECT_FALSE(rider_pair_report_only(kPartRider, kPartFrame, true));
  EXPECT_FALSE(rider_pair_report_only(kPartRider, kPartRider, false));

  struct Case {
    const char* name;
    unsigned ta, tb;
    double va, vb;
    bool b_crashed;
    float want_a, want_b;
  } cases[] = {
      {"head on, both fast", part_bit(kPartFrontWheel), part_bit(kPartForkLower), 12, 10, false, 64, 64},
      {"head on, b slow", part_bit(kPartFrontWheel), part_bit(kPartFrontWheel), 12, 9, false, 64, 0},
      {"a rams b", part_bit(kPartFrontWheel), part_bit(kPartSwingarm), 12, 6, false, 128, 0},
      {"a rams a crashed b", part_bit(kPartForkLower), part_bit(kPartRider), 12, 6, true, 0, 0},
      {"a rams a stopped b", part_bit(kPartFrontWheel), part_bit(kPartRider), 12, 4, false, 0, 0},
      {"b rams a", part_bit(kPartRider), part_bit(kPartFrontWheel), 6, 12, false, 0, 128},
      {"side by side", part_bit(kPartFrame), part_bit(kPartFrame), 30, 30, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // BumpRider is built as {bump_timer, speed, crashed}. Only b's crashed flag varies between
    // cases.
    BumpRider a{0, c.va, false}, b{0, c.vb, c.b_crashed};
    rider_bump_timers(c.ta, c.tb, &a, &b);
    EXPECT_EQ(a.bump_timer, c.want_a);
    EXPECT_EQ(b.bump_timer, c.want_b);
  }
  // a's timer of 200 already exceeds what this head-on bump would set, and it stays at 200.
  BumpRider a{200, 20, false}, b{0, 20, false};
  rider_bump_timers(part_bit(kPartFrontWheel), part_bit(kPartFrontWheel), &a, &b);
  EXPECT_EQ(a.bump_timer, 200);  // never lowered

  EXPECT_EQ(presence_after_touch(0), 1);
  EXPECT_EQ(presence_after_touch(0.1f), 0.25f);
  EXPECT_EQ(presence_after_touch(0.5f), 0.5f);
}

// A small ODE world without gravity, created per test.
class OdeContact : public ::testing::Test {
 protected:
  // Gravity is zeroed so that only contacts and applied forces move bodies. The ContactSpace pairs
  // the world with the temporary joint group that step() empties.
  void SetUp() override {
    ASSERT_TRUE(physics_world_create(physics));
    world = physics.world;
    group = physics.temporary;
    dWorldSetGravity(world, 0, 0, 0);
    space = {world, group};
  }
  void TearDown() override { physics_world_destroy(physics); }
  // Gives each body the mass of a solid sphere of radius 0.5, with total mass 1 by default, placed
  // at p.
  dBodyID body_at(Vec3d p, double mass = 1) {
    dBodyID b = dBodyCreate(world);
    dMass m;
    dMassSetSphereTotal(&m, mass, 0.5);
    dBodySetMass(b, &m);
    dBodySetPosition(b, p.x, p.y, p.z);
    return b;
  }
  // Emptying the group after every step means each contact joint acts for exactly one step, so
  // every test has to collide again before the next step.
  void step() {
    dWorldStep(world, kTic);
    dJointGroupEmpty(group);
  }
  // One sphere at the body origin. world_centres is sized to one entry for the collider to fill,
  // and the bounding radius equals the sphere radius.
  static Shape one_sphere(double radius, double mu, double kp, double kd) {
    Shape s;
    s.spheres.push_back({Vec3{}, float(radius), float(mu), float(kp), float(kd)});
    s.world_centres.resize(1);
    s.bounding_radius = float(radius);
    return s;
  }
  static Vec3d vel(dBodyID b) {
    const dReal* v = dBodyGetLinearVel(b);
    return {v[0], v[1], v[2]};
  }
  static Vec3d force(dBodyID b) {
    const dReal* f = dBodyGetForce(b);
    return {f[0], f[1], f[2]};
  }

  PhysicsWorld physics;
  dWorldID world = nullptr;
  dJointGroupID group = nullptr;
  ContactSpace space;
};

// The two unit spheres overlap by 0.5. With equal masses, the joint gives them equal and opposite
// x velocities. The collide call also writes each sphere's world centre from its body pose.
TEST_F(OdeContact, JointModePushesShapesApart) {
  dBodyID a = body_at({0, 0, 0}), b = body_at({1.5, 0, 0});
  Shape sa = one_sphere(1, 0.5, 2500, 100), sb = one_sphere(1, 0.5, 2500, 100);
  ASSERT_TRUE(shape_shape_collide(sa, a, body_pose(a), sb, b, body_pose(b), kContactJoint, space));
  step();
  EXPECT_GT(vel(b).x, 0);
  EXPECT_LT(vel(a).x, 0);
  EXPECT_NEAR(vel(a).x, -vel(b).x, 1e-9);
  EXPECT_FLOAT_EQ(sa.world_centres[0].x, 0);
  EXPECT_FLOAT_EQ(sb.world_centres[0].x, 1.5f);
}

TEST_F(OdeContact, ForceAndReportModes) {
  dBodyID a = body_at({0, 0, 0}), b = body_at({1.5, 0, 0});
  Shape sa = one_sphere(1, 0.5, 1000, 100), sb = one_sphere(1, 0.5, 1000, 100);
  // Report: a touch, but neither a joint nor a force.
  ASSERT_TRUE(shape_shape_collide(sa, a, body_pose(a), sb, b, body_pose(b), kContactReport, space));
  // Report mode applies no force, and after a step b has not moved.
  EXPECT_EQ(force(a).x, 0);
  step();
  EXPECT_EQ(vel(b).x, 0);
  // Force: depth 0.5 · kp 1000 = 500 lbf, b pushed along +x and a back.
  ASSERT_TRUE(shape_shape_collide(sa, a, body_pose(a), sb, b, body_pose(b), kContactForce, space));
  EXPECT_NEAR(force(b).x, 500, 1e-9);
  EXPECT_NEAR(force(a).x, -500, 1e-9);
  // A disabled body takes no force.
  dBodySetForce(a, 0, 0, 0);
  dBodySetForce(b, 0, 0, 0);
  // With a disabled, only b receives the push.
  dBodyDisable(a);
  ASSERT_TRUE(shape_shape_collide(sa, a, body_pose(a), sb, b, body_pose(b), kContactForce, space));
  EXPECT_EQ(force(a).x, 0);
  EXPECT_GT(force(b).x, 0);
  // Bounding spheres apart: nothing tested.
  dBodySetPosition(b, 3, 0, 0);
  EXPECT_FALSE(shape_shape_collide(sa, a, body_pose(a), sb, b, body_pose(b), kContactForce, space));
}

// Coincident centres count as a touch, but no joint is made, so the velocity stays finite and
// zero.
TEST_F(OdeContact, CoincidentCentresMakeNoJoint) {
  dBodyID a = body_at({1, 1, 1}), b = body_at({1, 1, 1});
  Shape sa = one_sphere(1, 0.5, 1000, 100), sb = one_sphere(1, 0.5, 1000, 100);
  EXPECT_TRUE(shape_shape_collide(sa, a, body_pose(a), sb, b, body_pose(b), kContactJoint, space));
  step();
  EXPECT_TRUE(is_finite(vel(a)));
  EXPECT_EQ(vel(a).x, 0);
}

// A flat field (129 x 129 vertices, spacing 1/16: 8 ft across) with one ground type.
struct FlatGround {
  Terrain terrain;
  GroundFriction type;
  Ground ground;
  FlatGround() {
    // Every height is 0 and only type 0 sets a friction point, so every wheel or sphere meets the
    // same level, uniform ground.
    EXPECT_EQ(terrain_create(terrain, 6, 1.0f / 16, [](float, float) { return 0.0f; }), 1);
    type.friction_points[0][0] = 0.9f;
    ground = {&terrain, &type, 1};
  }
};

// The tile map is indexed row × 64 + column, with tiles 1/8 ft wide. Tile value 1 selects
// types[1]. Value 7 is past the two-entry table and does not yield types[1]'s slip_function 2. NaN
// or far-off coordinates fall back to types[0].
TEST(GroundFrictionLookup, TileMapPicksTheGroundType) {
  FlatGround fg;
  GroundFriction types[2];
  types[1].slip_function = 2;
  fg.ground = {&fg.terrain, types, 2};
  fg.terrain.tilemap[3 * 64 + 40] = 1;  // tile column 40, row 3 (tiles are 1/8 ft)
  fg.terrain.tilemap[5] = 7;            // beyond the table
  EXPECT_EQ(&ground_friction_at(fg.ground, 40 * 0.125 + 0.01, 3 * 0.125 + 0.01), &types[1]);
  EXPECT_EQ(&ground_friction_at(fg.ground, 0.01, 0.01), &types[0]);
  EXPECT_EQ(ground_friction_at(fg.ground, 5 * 0.125 + 0.01, 0.01).slip_function, 0);
  EXPECT_EQ(&ground_friction_at(fg.ground, NAN, -1e30), &types[0]);
}

TEST_F(OdeContact, WheelOnFlatGround) {
  FlatGround fg;
  const float R = 1.0f, r = 0.25f;
  WheelContact wheel;
  // The wheel centre sits R + r/2 above the ground, so the tyre's lowest point is at -r/2 and the
  // depth is r/2 = 0.125.
  wheel.body = body_at({4.5, R + r / 2, 4.5});
  wheel.ring_radius = R;
  wheel.tube_radius = r;
  dBodySetLinearVel(wheel.body, 0, 0, -5);
  ASSERT_TRUE(wheel_contact(fg.ground, wheel, 1.0, space));
  EXPECT_FLOAT_EQ(wheel.depth, r / 2);
  EXPECT_FLOAT_EQ(wheel.normal.y, 1);
  EXPECT_FLOAT_EQ(wheel.contact_pos.y, -r / 2);
  EXPECT_FLOAT_EQ(wheel.slip_velocity.z, -5);
  // Rolling resistance at half compression: 5 + 10·0.5 lbf against the motion.
  EXPECT_NEAR(force(wheel.body).z, 10, 1e-9);
  step();
  EXPECT_GT(wheel.feedback.f1[1], 0);  // the ground pushes the wheel up
  EXPECT_GT(vel(wheel.body).y, 0);
  EXPECT_GT(vel(wheel.body).z, -5);  // and friction slows the slide

  // Hovering: no contact, no joint.
  dBodySetPosition(wheel.body, 4.5, R + r + 0.01, 4.5);
  EXPECT_FALSE(wheel_contact(fg.ground, wheel, 1.0, space));
  EXPECT_EQ(wheel.depth, 0);

  // The copy still holds the hovering state. After the body is lowered again, the probe computes
  // the depth from the body's new position.
  WheelContact probe = wheel;
  dBodySetPosition(wheel.body, 4.5, R + r / 2, 4.5);
  ASSERT_TRUE(wheel_contact_probe(fg.ground, probe));
  EXPECT_FLOAT_EQ(probe.depth, r / 2);
}

TEST_F(OdeContact, WheelPastTheFieldEdgeStaysFinite) {
  FlatGround fg;
  WheelContact wheel;
  wheel.body = body_at({-0.4, 1.1, 8.2});
  wheel.ring_radius = 1;
  wheel.tube_radius = 0.25;
  // These positions include points on and beyond the 8 ft field's edges.
  for (double x : {-0.4, 0.0, 8.0, 9.5, -30.0}) {
    dBodySetPosition(wheel.body, x, 1.1, 8.2);
    dBodySetLinearVel(wheel.body, 0, 0, 0);
    wheel_contact(fg.ground, wheel, 1.0, space);
    EXPECT_TRUE(std::isfinite(wheel.depth) && std::isfinite(wheel.normal.x) && std::isfinite(wheel.normal.y));
    step();
    EXPECT_TRUE(is_finite(vel(wheel.body))) << x;
  }
}

TEST_F(OdeContact, SpheresRestOnTheGround) {
  FlatGround fg;
  dWorldSetGravity(world, 0, -32, 0);
  // Gravity of -32 on mass 1 gives 32 lbf of weight, and 256 steps let the sphere settle.
  dBodyID b = body_at({3.3, 0.49, 3.3});
  Shape s = one_sphere(0.5, 0.8, 5000, 500);
  for (int i = 0; i < 256; ++i) {
    EXPECT_TRUE(shape_terrain_collide(s, b, body_pose(b), fg.ground, space));
    step();
  }
  // Settled at the spring's sag, 32 lbf / 2500 lbf/ft.
  EXPECT_NEAR(dBodyGetPosition(b)[1], 0.5 - 32.0 / 2500, 2e-3);
}

TEST_F(OdeContact, TyreTouchingOnlyAShapeReportsAContact) {
  WheelContact wheel;
  wheel.body = body_at({0, 0, 0});
  wheel.ring_radius = 1;
  wheel.tube_radius = 0.25;
  // A sphere resting on top of the tyre.
  dBodyID s = body_at({0, 1.6, 0});
  Shape shape = one_sphere(0.5, 0.7, 25000, 2500);
  ASSERT_TRUE(shape_wheel_collide(shape, s, body_pose(s), wheel, kContactJoint, space));
  EXPECT_NEAR(wheel.depth, 0.15, 1e-6);
  EXPECT_FLOAT_EQ(wheel.normal.y, -1);  // out of the shape into the tyre
  step();
  EXPECT_LT(vel(wheel.body).y, 0);
  EXPECT_GT(vel(s).y, 0);
}

TEST_F(OdeContact, ShapePokingIntoAWheelsSideIsPushedOutSideways) {
  WheelContact wheel;
  wheel.body = body_at({0, 0, 0});
  wheel.ring_radius = 1;
  wheel.tube_radius = 0.25;
  // Another bike's sphere inside the ring, 0.3 ft beside the wheel plane: it
  // overlaps the wheel by 0.2 ft and goes out the way it came, along the axle.
  // Taken as touching the ring's nearest point it would be drawn to the hub.
  dBodyID s = body_at({0.3, 0.8, 0});
  Shape shape = one_sphere(0.25, 1, 25000, 2500);
  ASSERT_TRUE(shape_wheel_collide(shape, s, body_pose(s), wheel, kContactJoint, space));
  EXPECT_NEAR(wheel.depth, 0.2, 1e-6);
  EXPECT_NEAR(wheel.normal.x, -1, 1e-6);
  step();
  EXPECT_GT(vel(s).x, 0);
  EXPECT_LT(vel(wheel.body).x, 0);
  EXPECT_GE(vel(s).y, 0) << "nothing pulls it towards the hub";
}

// a's front sphere sits on b's front tyre at depth 0.15, and the two riders, 0.9 apart on z with
// radius 0.5 each, overlap by 0.1. Speeds of 15 and 12 match the "head on, both fast" case, so
// both timers become 64, and both riders record tic 7.
TEST_F(OdeContact, RiderAgainstRider) {
  // a's front wheel shape runs into b's front tyre.
  Shape a_front = one_sphere(0.5, 1, 25000, 2500);
  Shape a_rider = one_sphere(0.5, 1, 25000, 2500);
  Shape b_rider = one_sphere(0.5, 1, 25000, 2500);
  dBodyID a_front_body = body_at({0, 1.6, 0});
  dBodyID a_rider_body = body_at({20, 0, 20.9});
  dBodyID b_rider_body = body_at({20, 0, 20});
  WheelContact b_front;
  b_front.body = body_at({0, 0, 0});
  b_front.ring_radius = 1;
  b_front.tube_radius = 0.25;

  int tic_a = -1, tic_b = -1;
  float bump_a = 0, bump_b = 0;
  RiderCollider a, b;
  a.shapes[kPartFrontWheel] = &a_front;
  a.bodies[kPartFrontWheel] = a_front_body;
  a.shapes[kPartRider] = &a_rider;
  a.bodies[kPartRider] = a_rider_body;
  a.last_collision_tic = &tic_a;
  a.bump_timer = &bump_a;
  a.speed = 15;
  b.front = &b_front;
  b.shapes[kPartRider] = &b_rider;
  b.bodies[kPartRider] = b_rider_body;
  b.last_collision_tic = &tic_b;
  b.bump_timer = &bump_b;
  b.speed = 12;

  RiderTouch t = rider_rider_collide(a, b, false, 7, space);
  EXPECT_EQ(t.parts_a, part_bit(kPartFrontWheel) | part_bit(kPartRider));
  EXPECT_EQ(t.parts_b, part_bit(kPartFrontWheel) | part_bit(kPartRider));
  EXPECT_EQ(bump_a, 64);
  EXPECT_EQ(bump_b, 64);
  EXPECT_EQ(tic_a, 7);
  EXPECT_EQ(tic_b, 7);
  EXPECT_EQ(force(a_front_body).y, 0);  // joint mode: no direct force

  // Again in the same tic: force mode.
  rider_rider_collide(a, b, false, 7, space);
  EXPECT_GT(force(a_front_body).y, 0);
  EXPECT_GT(force(a_rider_body).z, 0);

  // Next tic with the report flag: rider against rider is only reported.
  step();
  dBodySetForce(a_rider_body, 0, 0, 0);
  dBodySetLinearVel(a_rider_body, 0, 0, 0);
  dBodySetPosition(a_rider_body, 20, 0, 20.9);
  // With the report flag set, the rider pair is only reported: no force is applied, and the
  // rider's z velocity stays 0 after the step.
  t = rider_rider_collide(a, b, true, 8, space);
  EXPECT_TRUE(t.parts_b & part_bit(kPartRider));
  EXPECT_EQ(force(a_rider_body).z, 0);
  step();
  EXPECT_EQ(vel(a_rider_body).z, 0);
}

}  // namespace
}  // namespace rv
