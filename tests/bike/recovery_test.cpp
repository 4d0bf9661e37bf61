// Riders never fall off the world or stay stuck: the ground beyond the field's
// edge, bikes lying on their side, riders wedged against each other.
#include <gtest/gtest.h>

#include <cmath>

#include "bike/bike.h"
#include "bike/rider_controls.h"
#include "bike/setup.h"
#include "files/settings.h"
#include "support/physics_fixture.h"
#include "track/terrain.h"

namespace rv {
namespace {

using test::GroundShape;
using test::PhysicsFixture;

constexpr double kPi = 3.14159265358979323846;

// Turns every body about the vertical through the frame by heading (a bike
// turned by it faces (-sin, -cos)), then sets it rolling at speed that way.
void turn_and_roll(Rider& r, double heading, double speed) {
  const dReal* c = dBodyGetPosition(r.bodies[kBodyFrame]);
  const double cx = c[0], cz = c[2];
  dMatrix3 turn;
  dRFromAxisAndAngle(turn, 0, 1, 0, heading);
  const double fx = -std::sin(heading), fz = -std::cos(heading);
  for (int i = 0; i < kBikeBodyCount; ++i) {
    dBodyID b = r.bodies[i];
    const dReal* p = dBodyGetPosition(b);
    const double dx = p[0] - cx, dz = p[2] - cz;
    dBodySetPosition(b, cx + turn[0] * dx + turn[2] * dz, p[1], cz + turn[8] * dx + turn[10] * dz);
    dMatrix3 rot;
    dMultiply0_333(rot, turn, dBodyGetRotation(b));
    dBodySetRotation(b, rot);
    dBodySetLinearVel(b, fx * speed, 0, fz * speed);
  }
  for (const WheelContact* w : {&r.front_contact, &r.rear_contact}) {
    // Rolling forward is a negative spin about the axle.
    const double spin = -speed / (w->ring_radius + w->tube_radius);
    dVector3 axle;
    dBodyVectorToWorld(w->body, 1, 0, 0, axle);
    dBodySetAngularVel(w->body, axle[0] * spin, axle[1] * spin, axle[2] * spin);
  }
}

// Lowest body centre relative to the ground under it (beyond the field too).
double lowest_above_ground(const Terrain& t, const Rider& r) {
  double low = INFINITY;
  for (dBodyID b : r.bodies) {
    const dReal* p = dBodyGetPosition(b);
    low = std::fmin(low, p[1] - terrain_height_at(t, float(p[0]), float(p[2])));
  }
  return low;
}

TEST(WorldEdge, BikesRiddenOffEveryEdgeStayOnTheGround) {
  // The field is 128 ft square; its edge rows are bumpy, so the ground beyond
  // carries the bumps on along x and stays level along z.
  struct Edge {
    const char* name;
    float x, z;
    double heading;
  } const edges[] = {
      {"-z", 64, 24, 0}, {"+z", 64, 104, kPi}, {"-x", 24, 64, kPi / 2}, {"+x", 104, 64, -kPi / 2}};
  for (const Edge& e : edges) {
    for (double speed : {30.0, 60.0}) {
      SCOPED_TRACE(testing::Message() << "edge " << e.name << " at " << speed << " ft/s");
      PhysicsFixture f(GroundShape::Bumps);
      Ground ground = f.ground_view();
      rider_controls_set_ground(&ground);
      Rider& r = f.add_bike("yz250f(2017)", 0, e.x, e.z);
      turn_and_roll(r, e.heading, speed);
      double lowest = INFINITY;
      for (int t = 0; t < 10 * 128; ++t) {
        f.step([&](PhysicsFixture&, Rider& rr) {
          ControlValues c{};
          c.throttle = std::clamp(float(speed) / 60 - bike_speed_mph(rr) / 0.681818f / 60, 0.0f, 1.0f);
          apply_controls(rr, c);
        });
        lowest = std::fmin(lowest, lowest_above_ground(f.terrain, r));
      }
      const Vec3 p = bike_frame_position(r);
      const float beyond = std::fmax(std::fmax(-p.x, p.x - 128), std::fmax(-p.z, p.z - 128));
      EXPECT_GT(beyond, 50) << "the bike left the field";
      EXPECT_GT(lowest, -0.1) << "no body sinks into the ground beyond the edge";
      EXPECT_LT(p.y - terrain_height_at(f.terrain, p.x, p.z), 4) << "and it is back on the ground at the end";
      rider_controls_set_ground(nullptr);
    }
  }
}

// Lays the bike on its side: every body turned by angle about the frame's
// forward axis through the frame, then lifted clear of the ground.
void lay_down(Rider& r, const Ground& ground, double angle) {
  const dReal* c = dBodyGetPosition(r.bodies[kBodyFrame]);
  const double cx = c[0], cy = c[1], cz = c[2];
  dVector3 axis;
  dBodyVectorToWorld(r.bodies[kBodyFrame], 0, 0, 1, axis);
  dMatrix3 turn;
  dRFromAxisAndAngle(turn, axis[0], axis[1], axis[2], angle);
  for (dBodyID b : r.bodies) {
    const dReal* p = dBodyGetPosition(b);
    const double dx = p[0] - cx, dy = p[1] - cy, dz = p[2] - cz;
    dBodySetPosition(b, cx + turn[0] * dx + turn[1] * dy + turn[2] * dz,
                     cy + turn[4] * dx + turn[5] * dy + turn[6] * dz,
                     cz + turn[8] * dx + turn[9] * dy + turn[10] * dz);
    dMatrix3 rot;
    dMultiply0_333(rot, turn, dBodyGetRotation(b));
    dBodySetRotation(b, rot);
  }
  bike_place_on_ground(r, ground);
}

TEST(LyingBike, GetsUpOrTheRiderCrashesAfterTwoSecondsAndReturns) {
  // On open ground a bike laid on its side gets up by itself (the upright push
  // and its own shape); one held down by a weight on its upper side cannot.
  for (bool pinned : {false, true}) {
    for (double angle : {1.5, -1.5}) {
      SCOPED_TRACE(testing::Message() << (pinned ? "pinned" : "free") << ", laid over by " << angle);
      PhysicsFixture f(GroundShape::Flat);
      settings_reset();
      Ground ground = f.ground_view();
      rider_controls_set_ground(&ground);
      Rider& r = f.add_bike("yz250f(2017)");
      choice_set_text(settings().setup.bike, "yz250f(2017)");
      ASSERT_EQ(bike_setup_apply(r), 1);
      lay_down(r, ground, angle);
      int crash_tic = -1, return_tic = -1, lying_since = -1;
      for (int t = 0; t < 10 * 128 && return_tic < 0; ++t) {
        f.step([&](PhysicsFixture&, Rider& rr) {
          if (pinned)
            dBodyAddForceAtRelPos(rr.bodies[kBodyFrame], 0, -600 * std::fmin(1, t / 128.0), 0, 0, 3, 0);
          apply_controls(rr, ControlValues{});
        });
        if (r.lying_tics == 1) lying_since = t;
        if (crash_tic < 0 && bike_crashed(r)) crash_tic = t;
        if (crash_tic >= 0 && r.crash_timer < 0) return_tic = t;
      }
      rider_controls_set_ground(nullptr);
      settings_reset();
      if (!pinned) {
        EXPECT_EQ(crash_tic, -1);
        EXPECT_LT(std::fabs(bike_roll_angle(r.bodies[kBodyFrame])), 0.1f) << "it stands upright again";
        continue;
      }
      // Once it lies still the rider gives up after 2 s, and is back on the
      // bike once it has lain still for the 4 s of a crash.
      EXPECT_GE(lying_since, 0);
      EXPECT_LT(lying_since, 64) << "it settles on its side at once";
      EXPECT_EQ(crash_tic, lying_since + kLyingCrashTics - 1);
      EXPECT_GT(return_tic, crash_tic + 511) << "the rider returns";
      EXPECT_EQ(r.crash_count, 1);
      EXPECT_EQ(dJointGetBody(r.joints[kJointRiderMount], 0), r.bodies[kBodyRider]);
    }
  }
}

// A rider thrown off a bike that lies on its side, then left alone for 20 s:
// the rider comes back once, on a bike stood up on its wheels, and it stays up.
TEST(CrashReturn, PutsTheBikeUprightOnceAndItStaysUp) {
  for (bool arcade : {true, false}) {
    for (double angle : {1.5, -1.5, 3.0}) {
      SCOPED_TRACE(testing::Message() << "the menus' defaults, " << (arcade ? "arcade" : "no arcade")
                                      << ", laid over by " << angle);
      PhysicsFixture f(GroundShape::Flat);
      settings_reset();
      Ground ground = f.ground_view();
      rider_controls_set_ground(&ground);
      Rider& r = f.add_bike("yz250f(2017)");
      choice_set_text(settings().setup.bike, "yz250f(2017)");
      choice_select(settings().setup.arcade, arcade ? 1 : 0);
      ASSERT_EQ(bike_setup_apply(r), 1);
      lay_down(r, ground, angle);
      bike_crash(r);
      int return_tic = -1;
      double lowest_up = 1;  // the frame's up axis, from a second after the return
      for (int t = 0; t < 20 * 128; ++t) {
        f.step([](PhysicsFixture&, Rider& rr) { apply_controls(rr, ControlValues{}); });
        if (return_tic < 0 && r.crash_timer < 0) {
          return_tic = t;
          dVector3 up;
          dBodyVectorToWorld(r.bodies[kBodyFrame], 0, 1, 0, up);
          EXPECT_GT(up[1], 0.99) << "it stands upright at once";
        }
        if (return_tic >= 0 && t > return_tic + 128) {
          dVector3 up;
          dBodyVectorToWorld(r.bodies[kBodyFrame], 0, 1, 0, up);
          lowest_up = std::fmin(lowest_up, up[1]);
        }
      }
      rider_controls_set_ground(nullptr);
      settings_reset();
      ASSERT_GE(return_tic, 512) << "the rider returns after the crash's 4 s";
      EXPECT_LT(return_tic, 8 * 128);
      EXPECT_EQ(r.crash_count, 1) << "and is not given up on again";
      EXPECT_GT(lowest_up, std::cos(kPi / 8)) << "the bike stays up";
      EXPECT_EQ(dJointGetBody(r.joints[kJointRiderMount], 0), r.bodies[kBodyRider]);
      EXPECT_LT(lowest_above_ground(f.terrain, r), 2.5) << "standing on the ground, not held above it";
      EXPECT_GT(lowest_above_ground(f.terrain, r), 0);
    }
  }
}

// Two riders driven into each other for a second and a half, then each trying
// to ride off its own way with a player's controls: steering away, and while
// stuck or tangled with the other, letting go of the throttle and backing up.
struct Meeting {
  const char* name;
  float ax, az, bx, bz;  // where the frames start
  double a_heading, b_heading;
  float a_speed, b_speed;  // approach, ft/s; 0 = standing with the brakes on
};

constexpr int kDriveInTics = 192;

RiderControls ride_into_then_away(const Rider& r, const Rider& other, float approach, int t, int* stuck,
                                  int* backing) {
  const Vec3 p = bike_frame_position(r), q = bike_frame_position(other);
  const dReal* rot = dBodyGetRotation(r.bodies[kBodyFrame]);
  const double fx = -rot[2], fz = -rot[10];
  const float side = fx * (q.z - p.z) - fz * (q.x - p.x) > 0 ? 1.0f : -1.0f;  // +: the other is to the right
  const float speed = bike_speed_mph(r) / 0.681818f;
  RiderControls c;
  if (t < kDriveInTics) {
    if (approach == 0) {
      c.front_brake = c.rear_brake = 1;
      c.dab = 1;
      return c;
    }
    c.steer = 0.3f * side;
    c.throttle = std::clamp((approach - speed) / 4, 0.0f, 1.0f);
    return c;
  }
  if (*backing > 0) {
    --*backing;
    c.back_up = 1;
    c.steer = 0.5f * side;
    return c;
  }
  // The fixture's tic counter is t: touching in the last tic means tangled.
  const bool tangled = r.rider_collision_tic >= t - 1;
  *stuck = std::fabs(speed) < 2 || tangled ? *stuck + 1 : 0;
  if (*stuck > 64) *stuck = 0, *backing = 192;
  c.steer = -0.5f * side;
  c.throttle = std::clamp((8 - speed) / 4, 0.0f, 1.0f);
  return c;
}

TEST(RidersDrivenIntoEachOther, SeparateWithinFiveSeconds) {
  const Meeting meetings[] = {
      {"head-on", 64, 70, 64, 58, 0, kPi, 8, 8},
      {"side by side, steering in", 62.6f, 64, 65.4f, 64, 0, 0, 10, 10},
      {"into the side of a rider on the move", 64, 70, 58, 61, 0, -kPi / 2, 12, 8},
      {"into the swingarm of a standing rider", 64, 70, 64, 61, 0, -kPi / 2, 12, 0},
  };
  for (const Meeting& m : meetings) {
    SCOPED_TRACE(m.name);
    PhysicsFixture f(GroundShape::Flat);
    f.riders_touch = true;
    settings_reset();
    Ground ground = f.ground_view();
    rider_controls_set_ground(&ground);
    Rider& a = f.add_bike("yz250f(2017)", 0, m.ax, m.az);
    Rider& b = f.add_bike("yz250f(2017)", 0, m.bx, m.bz);
    choice_set_text(settings().setup.bike, "yz250f(2017)");
    for (Rider* r : {&a, &b}) ASSERT_EQ(bike_setup_apply(*r), 1);
    turn_and_roll(a, m.a_heading, m.a_speed);
    turn_and_roll(b, m.b_heading, m.b_speed);
    int stuck[2] = {}, backing[2] = {};
    bool met = false;
    int free_tic = -1;
    for (int t = 0; t < kDriveInTics + 5 * 128 && free_tic < 0; ++t) {
      f.step([&](PhysicsFixture&, Rider& rr) {
        const int i = &rr == &a ? 0 : 1;
        apply_rider_controls(rr, ride_into_then_away(rr, i == 0 ? b : a, i == 0 ? m.a_speed : m.b_speed, t,
                                                     &stuck[i], &backing[i]));
      });
      met = met || a.rider_collision_tic == t;
      // Free: no touch for a whole second.
      if (t >= kDriveInTics && t - a.rider_collision_tic > 128) free_tic = t;
    }
    EXPECT_TRUE(met) << "they ran into each other";
    EXPECT_GE(free_tic, 0) << "and were free of each other within 5 s of turning away";
    EXPECT_EQ(a.crash_count + b.crash_count, 0);
    rider_controls_set_ground(nullptr);
    settings_reset();
  }
}

}  // namespace
}  // namespace rv
