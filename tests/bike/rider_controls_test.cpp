#include <gtest/gtest.h>

#include <cmath>

#include "bike/rider_model.h"
#include "bike/steering.h"

namespace rv {
namespace {

constexpr float kPi = 3.14159265f;

// The input fields of a Rider, without a bike.
struct Inputs {
  float throttle = 0, clutch = 0, front_brake = 0, rear_brake = 0, steer = 0, dab = 0, back_up = 0, lean = 0;
  int crash_timer = 0;
};

TEST(RiderInputs, SetterMatrixRidingAndCrashed) {
  struct Case {
    const char* name;
    void (*set)(Inputs&, float);
    float Inputs::*field;
    float in, riding, crashed;
  } cases[] = {
      {"throttle", set_throttle<Inputs>, &Inputs::throttle, 0.7f, 0.7f, 0},
      {"throttle clamp", set_throttle<Inputs>, &Inputs::throttle, 3, 1, 0},
      {"clutch", set_clutch<Inputs>, &Inputs::clutch, 0.4f, 0.4f, 0.4f},
      {"clutch clamp", set_clutch<Inputs>, &Inputs::clutch, -1, 0, 0},
      {"front brake", set_front_brake<Inputs>, &Inputs::front_brake, 2, 1, 1},
      {"rear brake", set_rear_brake<Inputs>, &Inputs::rear_brake, 0.5f, 0.5f, 0.5f},
      {"steer", set_steer<Inputs>, &Inputs::steer, -3, -1, -1},
      {"dab", set_dab<Inputs>, &Inputs::dab, 0.6f, 0.6f, 0},
      {"back up", set_back_up<Inputs>, &Inputs::back_up, 1, 1, 0},
      {"lean", set_lean<Inputs>, &Inputs::lean, -0.5f, -0.5f, 0},
      {"lean clamp", set_lean<Inputs>, &Inputs::lean, -9, -1, 0},
      {"NaN stores the low end", set_steer<Inputs>, &Inputs::steer, NAN, -1, -1},
  };
  for (const Case& c : cases) {
    Inputs riding, crashed;
    crashed.crash_timer = 300;
    riding.crash_timer = -5;  // recovered: counts since the last recovery
    c.set(riding, c.in);
    c.set(crashed, c.in);
    EXPECT_FLOAT_EQ(riding.*c.field, c.riding) << c.name;
    EXPECT_FLOAT_EQ(crashed.*c.field, c.crashed) << c.name;
  }
}

TEST(RiderInputs, ApplyControlsMapsTheNineValues) {
  Inputs r;
  StickyDab sticky;
  ControlValues c;
  c.steer = 0.5f;
  c.throttle = 0.8f;
  c.front_brake = 0.25f;
  c.rear_brake = 0.75f;
  c.back_up = 1;
  c.lean = -0.25f;
  c.dab = 0.3f;
  c.shift = 0.6f;
  r.clutch = 1;
  auto apply = [&](const ControlOptions& o) {
    RiderControls d = player_controls(r, c, o, sticky);
    rider_set_inputs(r, d);
    return d.shift;
  };
  EXPECT_EQ(apply({true, false}), 1);
  EXPECT_FLOAT_EQ(r.steer, -0.5f);  // reversed steering
  EXPECT_FLOAT_EQ(r.throttle, 0.8f);
  EXPECT_FLOAT_EQ(r.front_brake, 0.25f);
  EXPECT_FLOAT_EQ(r.rear_brake, 0.75f);
  EXPECT_FLOAT_EQ(r.back_up, 1);
  EXPECT_FLOAT_EQ(r.lean, -0.25f);
  EXPECT_FLOAT_EQ(r.dab, 0.3f);
  EXPECT_FLOAT_EQ(r.clutch, 1);
  apply({false, false});
  EXPECT_FLOAT_EQ(r.steer, 0.5f);

  for (auto [shift, want] : {std::pair{0.6f, 1}, {0.5f, 0}, {-0.5f, 0}, {-0.51f, -1}, {0.0f, 0}}) {
    c.shift = shift;
    EXPECT_EQ(apply({}), want) << shift;
  }
}

TEST(RiderInputs, StickyDabTogglesOncePerPress) {
  Inputs r;
  StickyDab sticky;
  ControlValues c;
  ControlOptions o{false, true};
  float presses[] = {0, 1, 1, 1, 1, 0.2f, 0, 0.7f, 0.7f, 0};
  float want[] = {0, 1, 1, 1, 1, 1, 1, 0, 0, 0};
  for (int i = 0; i < 10; ++i) {
    c.dab = presses[i];
    c.clutch = 0;
    rider_set_inputs(r, player_controls(r, c, o, sticky));
    EXPECT_FLOAT_EQ(r.dab, want[i]) << "tic " << i;
  }
}

TEST(RiderInputs, ClutchLeverDisengagesPastSevenEighthsAndReengagesOverAQuarterSecond) {
  EXPECT_FLOAT_EQ(clutch_from_lever(1, 0.875f), 0);
  EXPECT_FLOAT_EQ(clutch_from_lever(1, 1), 0);
  EXPECT_FLOAT_EQ(clutch_from_lever(1, 0.4375f), 0.5f);  // drops to the target at once
  float c = 0;
  int tics = 0;
  while (c < 1 && tics < 100) {
    c = rider_clamp(clutch_from_lever(c, 0), 0, 1);
    ++tics;
  }
  EXPECT_EQ(tics, 32);
}

SteeringState upright_still() {
  SteeringState st;
  st.front_touch = true;
  return st;
}

TEST(Steering, DirectSteerTorqueIsOneAndAHalfStrengthUpToTheLimit) {
  SteeringSettings s;
  SteeringState st = upright_still();
  st.steer = -1;
  float land = 1;
  EXPECT_FLOAT_EQ(steering_torque_law(s, st, land).torque, -1.5f * 75);
  s.max_steering_force = 100;
  EXPECT_FLOAT_EQ(steering_torque_law(s, st, land).torque, -100);
}

TEST(Steering, LockAngle) {
  SteeringSettings s;
  s.restricted_lock = 7.5f * kPi / 180;
  const float deg = kPi / 180;
  EXPECT_NEAR(steering_lock_angle(s, 80, 0.5f), 15 * deg, 1e-5);  // less grip, more lock
  EXPECT_NEAR(steering_lock_angle(s, 80, 1), 7.5f * deg, 1e-5);
  EXPECT_NEAR(steering_lock_angle(s, 5, 1), kPi / 4, 1e-6);       // below full lock speed
  EXPECT_NEAR(steering_lock_angle(s, 80, 0.01f), kPi / 4, 1e-6);  // grip floor 0.125, lock at most π/4
  float mid = steering_lock_angle(s, 20, 1);
  EXPECT_GT(mid, 7.5f * deg);
  EXPECT_LT(mid, kPi / 4);
}

TEST(Steering, TorqueLimitsRefuseSteeringPastTheLock) {
  SteeringSettings s;  // max force 400
  float lock = 0.2f;
  TorqueLimits free = steering_torque_limits(s, lock, 20, 0, 0);
  EXPECT_FLOAT_EQ(free.lo, -400);
  EXPECT_FLOAT_EQ(free.hi, 400);
  TorqueLimits past = steering_torque_limits(s, lock, 20, 0, 0.5f);  // far beyond: a small push back
  EXPECT_FLOAT_EQ(past.lo, 100);
  EXPECT_FLOAT_EQ(past.hi, 400);
  TorqueLimits other = steering_torque_limits(s, lock, 20, 0, -0.5f);
  EXPECT_FLOAT_EQ(other.hi, -100);
  // Airborne (wheel 0.5 ft up) or slow: no limit.
  EXPECT_FLOAT_EQ(steering_torque_limits(s, lock, 20, 0.5f, 0.5f).lo, -400);
  EXPECT_FLOAT_EQ(steering_torque_limits(s, lock, 1, 0, 0.5f).lo, -400);
}

TEST(Steering, StabilityTorqueAndLandingDamping) {
  SteeringSettings s;  // roll damping 60, leveling 20, factor 2, falloff 0.25 s
  SteeringState st;
  st.steer_angle = 0.1f;
  float land = 1;
  EXPECT_FLOAT_EQ(stability_torque(s, st, land), -5);  // airborne: bars centre
  EXPECT_FLOAT_EQ(land, 2);

  st = upright_still();
  st.wheel_rate = 10;
  st.roll_rate = 0.5f;
  EXPECT_FLOAT_EQ(stability_torque(s, st, land), 0.5f * 60 * 2);
  int tics = 1;
  while (land > 1 && tics < 100) {
    stability_torque(s, st, land);
    ++tics;
  }
  EXPECT_EQ(tics, 32);  // back to 1 within the falloff
  EXPECT_FLOAT_EQ(stability_torque(s, st, land), 30);

  // Leveling, the slow-speed factor and the roll limit.
  st.roll_rate = 0;
  st.roll = 0.5f;
  EXPECT_FLOAT_EQ(stability_torque(s, st, land), 10);
  s.slow_damping_speed = 40;
  s.slow_damping_factor = 3;
  st.speed = 20;
  EXPECT_FLOAT_EQ(stability_torque(s, st, land), 20);  // k = 2 at half the speed
  s.slow_damping_speed = 0;
  st.roll = 1;  // beyond the π/4 limit, rolling further over
  st.roll_rate = 0.5f;
  float want = 0.5f * 60 * (1 + (1 - kPi / 4) * 10) + 20;
  EXPECT_NEAR(stability_torque(s, st, land), want, 1e-4);
  st.roll_rate = -0.5f;  // coming back up: plain damping
  EXPECT_NEAR(stability_torque(s, st, land), -30 + 20, 1e-4);

  s.land_damping_falloff = 0;
  land = 3;
  stability_torque(s, st, land);
  EXPECT_FLOAT_EQ(land, 1);
}

TEST(Steering, LeanSteeringAndBumpClamp) {
  SteeringSettings s;
  s.direct_steering = 0;
  // Asking for a left lean (steer -1) while upright and still: full strength.
  EXPECT_FLOAT_EQ(lean_steer_torque(s, -1, 0, 0), -75);
  EXPECT_FLOAT_EQ(lean_steer_torque(s, 0, 0, 0), 0);
  EXPECT_FLOAT_EQ(lean_steer_torque(s, 1, 0, 0), 75);
  // Already rolling at the requested rate: nothing more.
  float e = 2.5f * (-kPi / 4);
  EXPECT_NEAR(lean_steer_torque(s, 1, 0, e), 0, 1e-4);

  EXPECT_FLOAT_EQ(bump_clamp(500, 0), 500);
  EXPECT_FLOAT_EQ(bump_clamp(500, 64), 0);
  EXPECT_FLOAT_EQ(bump_clamp(-500, 32), -100);
  EXPECT_FLOAT_EQ(bump_clamp(50, 32), 50);
}

TEST(Steering, FrontSlideStaysFiniteWithNoLock) {
  // Restricted lock 0 at speed gives a lock of exactly 0.
  SteeringSettings s;
  s.restricted_lock = 0;
  EXPECT_EQ(steering_lock_angle(s, 80, 1), 0);
  for (float alignment : {-0.3f, 0.0f, 0.3f})
    for (float roll : {-0.2f, 0.0f, 0.2f}) {
      float f = front_slide_measure(0, 30, alignment, 0, roll);
      EXPECT_TRUE(std::isfinite(f));
      EXPECT_GE(f, 0);
      EXPECT_LE(f, 1);
    }
  EXPECT_EQ(front_slide_measure(0, 30, -0.3f, 0, 0.2f), 1);  // sliding towards the lean
  EXPECT_EQ(front_slide_measure(0, 30, 0.3f, 0, 0.2f), 0);
  SteeringState st = upright_still();
  st.wheel_speed = 80;
  st.wheel_rate = 80;
  st.alignment = -0.1f;
  st.roll = 0.1f;
  float land = 1;
  SteeringOutput out = steering_torque_law(s, st, land);
  EXPECT_TRUE(std::isfinite(out.torque));
  EXPECT_EQ(out.front_slide, 1);
}

TEST(Steering, FrontSlideRampsAndBars) {
  float lock = 0.4f;  // at 15 ft/s and above: lo = 0.1, hi = 0.3
  EXPECT_FLOAT_EQ(front_slide_measure(lock, 15, -0.2f, 0, 0.1f), 0.5f);
  EXPECT_FLOAT_EQ(front_slide_measure(lock, 15, 0.2f, 0, -0.1f), 0.5f);
  EXPECT_FLOAT_EQ(front_slide_measure(lock, 15, 0, kPi / 12 + kPi / 24, 0.1f), 0.5f);  // bars past 15 degrees
  EXPECT_FLOAT_EQ(front_slide_measure(lock, 15, 0, -kPi / 8, -0.1f), 0.5f);
  EXPECT_FLOAT_EQ(front_slide_measure(lock, 15, 0, 0, 0.1f), 0);
}

TEST(Steering, AlignmentAngle) {
  Vec3 axis = normalized(Vec3{0, 0.9f, 0.4f});
  EXPECT_FLOAT_EQ(front_alignment_angle(axis, {0, 0, -20}), 0);       // straight ahead
  EXPECT_FLOAT_EQ(front_alignment_angle(axis, {0.5f, 0, -0.5f}), 0);  // too slow to tell
  float ahead = 20 * axis.y;  // the wheel's speed across the steering axis when moving forward
  EXPECT_NEAR(front_alignment_angle(axis, {ahead, 0, -20}), -kPi / 4, 1e-5);
  EXPECT_NEAR(front_alignment_angle(axis, {-ahead, 0, -20}), kPi / 4, 1e-5);
}

TEST(Steering, ArcadeHelpers) {
  EXPECT_FLOAT_EQ(steer_pd(0.01f, 0, 0), 0);     // inside the 1/32 dead band
  EXPECT_FLOAT_EQ(steer_pd(1, 0, 0), 2.0f / 3);  // clamped
  EXPECT_NEAR(steer_pd(0.1f, 0, 0), 0.5f * (8 * (0.1f - 1.0f / 32) - 1.0f / 2400), 1e-6);
  EXPECT_NEAR(steer_pd(0, 0, 0.3f), -0.5f * (0.3f - 1.0f / 2400), 1e-6);
  // Upright, steer right (+1): the bike rolls towards -π/4 at full rate.
  EXPECT_FLOAT_EQ(arcade_lean_rate(40, 1, 0), -1.5f);
  EXPECT_FLOAT_EQ(arcade_lean_rate(80, -1, 0), 1.0f);
  EXPECT_NEAR(arcade_lean_rate(40, 0, 0.01f), -1.5f * 16 * 0.01f, 1e-6);
}

TEST(RiderSprings, LawAtRestOutOfRangeAndMass) {
  RiderSpringSettings s;  // 0.5 / 0.75 / 0.5 / 0.75
  RiderSprings at_rest = rider_spring_law(0, 0, 0, 0, s, 4.6875f);
  EXPECT_TRUE(at_rest.z.made);
  EXPECT_FLOAT_EQ(at_rest.z.kp, 300);
  EXPECT_FLOAT_EQ(at_rest.z.kd, 0);
  EXPECT_FLOAT_EQ(at_rest.y.depth, 0.125f);  // the rider sits an eighth of a foot below its rest spot
  EXPECT_FLOAT_EQ(at_rest.y.sign, 1);
  EXPECT_FLOAT_EQ(at_rest.y.kp, 200);
  EXPECT_FLOAT_EQ(at_rest.y.kd, 75);
  EXPECT_FLOAT_EQ(at_rest.mount_cfm, 1 / 27.5f);

  // Leaning forward moves the target: the rider is pushed back towards -lean.
  RiderSprings lean = rider_spring_law(0, 0, 0, 0.5f, s, 4.6875f);
  EXPECT_FLOAT_EQ(lean.z.sign, 1);
  EXPECT_FLOAT_EQ(lean.z.depth, 0.5f);
  EXPECT_FLOAT_EQ(lean.z.kp, 350);
  // Sitting lowers the vertical target by half a foot.
  EXPECT_FLOAT_EQ(rider_spring_law(0, 0, 1, 0, s, 4.6875f).y.sign, -1);
  // Out of range: hard stops, scaled by the rider's mass.
  RiderSprings far = rider_spring_law(-1, 1, 0, 0, s, 9.375f);
  EXPECT_FLOAT_EQ(far.z.kp, 5000);
  EXPECT_FLOAT_EQ(far.z.kd, 5000);
  EXPECT_FLOAT_EQ(far.y.kp, 5000);
  // No spring at all: nothing made.
  RiderSpringSettings none{0, 0, 0, 0};
  RiderSprings off = rider_spring_law(0, 0, 0, 0, none, 4.6875f);
  EXPECT_FALSE(off.y.made);
  EXPECT_FALSE(off.z.made);  // ez = 0 and no spring
  EXPECT_TRUE(std::isfinite(rider_spring_law(0, 0, 0, 0, none, 0).mount_cfm));
}

TEST(StandStill, BackUpCycleAndDabWhenStopped) {
  EXPECT_FLOAT_EQ(back_up_weight(1000 * 128, 0), 0);
  EXPECT_NEAR(back_up_weight(1000 * 128 + 63, 0), 1, 0.001);
  EXPECT_EQ(back_up_weight(200, 150), 0);   // before the first whole second, inside the quiet part
  EXPECT_GT(back_up_weight(64, 0), 0.99f);  // (tic mod 512) < 128 pushes from the start
  EXPECT_GT(back_up_weight(256 + 64, 150), 0.99f);

  StandStillState s;
  s.back_up = 1;
  s.speed = 2;
  StandStillAction a = stand_still_law(s);
  EXPECT_TRUE(a.backing_up);
  EXPECT_EQ(a.dab, 1);
  s.crashed = true;
  EXPECT_EQ(stand_still_law(s).dab, 0);

  s = StandStillState{};
  s.dab_when_stopped = true;
  s.speed = 3;
  s.throttle = 0.5f;
  s.clutch = 1;
  s.front_touch = s.rear_touch = true;
  a = stand_still_law(s);
  EXPECT_NEAR(a.dab, 0.9f, 1e-6);
  EXPECT_FALSE(a.hold);  // throttle and clutch both on
  s.throttle = 0;
  EXPECT_TRUE(stand_still_law(s).hold);
  s.speed = 20;  // above 15: only when leaning at least a third of π/4
  s.roll = 0.2f;
  EXPECT_EQ(stand_still_law(s).dab, 0);
  s.roll = 0.3f;
  EXPECT_NEAR(stand_still_law(s).dab, 1 - 20.0f / 30, 1e-6);
  s.speed = 31;  // above max dab speed: nothing
  s.roll = 1;
  EXPECT_EQ(stand_still_law(s).dab, 0);
  s.dab_when_stopped = false;
  s.speed = 1;
  EXPECT_EQ(stand_still_law(s).dab, 0);
}

TEST(SitDab, StagesAndUprightPush) {
  SitDabState s;
  s.front_touch = s.rear_touch = true;
  s.speed = 2;
  s.roll = 0.3f;
  EXPECT_EQ(sit_dab_stage(s), SitDabStage::Aids);
  s.front_touch = false;
  EXPECT_EQ(sit_dab_stage(s), SitDabStage::None);  // no ground in reach
  s.ground_in_reach = true;
  EXPECT_EQ(sit_dab_stage(s), SitDabStage::Aids);
  s.front_touch = true;
  s.arcade = true;
  EXPECT_EQ(sit_dab_stage(s), SitDabStage::Pose);
  s.arcade = false;
  s.speed = 10;
  s.bump_timer = 3;
  EXPECT_EQ(sit_dab_stage(s), SitDabStage::Pose);
  s.bump_timer = 0;
  s.speed = 20;
  EXPECT_EQ(sit_dab_stage(s), SitDabStage::None);  // above 15 needs a deep lean
  s.roll = 0.6f;
  EXPECT_EQ(sit_dab_stage(s), SitDabStage::Aids);
  s.speed = 31;
  EXPECT_EQ(sit_dab_stage(s), SitDabStage::None);  // above max dab speed

  EXPECT_FLOAT_EQ(upright_push_base(0.5f, 0), 400);  // leaning right, not yet rolling back
  EXPECT_FLOAT_EQ(upright_push_base(0.5f, -1), 0);   // already rolling back fast enough
  EXPECT_FLOAT_EQ(upright_push_base(-0.5f, 0), -400);
  EXPECT_NEAR(upright_push_base(kPi / 64, 0), 200, 1e-3);  // scaled near upright

  SitDabState st;
  st.roll = 0.5f;
  st.speed = 0;
  EXPECT_FLOAT_EQ(upright_push(st), 400);  // at standstill no reduction
  st.speed = 10;
  st.front_slide = 0.5f;
  // At 10 ft/s the limit is far beyond 0.5 rad: the push comes only from steering into the lean.
  EXPECT_FLOAT_EQ(upright_push(st), 0);
  st.steer = 1;
  EXPECT_FLOAT_EQ(upright_push(st), 200);
  st.back_up = 1;
  st.speed = 3;
  st.steer = 0;
  EXPECT_FLOAT_EQ(upright_push(st), 400);  // walking the bike back: no reduction
}

TEST(SitDab, Realign) {
  SitDabState s;
  s.speed = 1;
  s.roll = 0.6f;
  EXPECT_TRUE(realign_wanted(s, true));
  EXPECT_FALSE(realign_wanted(s, false));
  s.roll = 1.2f;
  EXPECT_FALSE(realign_wanted(s, true));
  s.roll = 0.6f;
  s.back_up = 0.5f;
  EXPECT_FALSE(realign_wanted(s, true));

  Vec3 back{0, 0, 1};  // facing -z
  // Target straight ahead and a little to the right (+x): gentle turn, go on.
  RealignAction a = realign_law({0, 0, 0}, back, {1, 0, -20}, 10);
  EXPECT_TRUE(a.act);
  EXPECT_FALSE(a.lift_and_stop);
  EXPECT_NEAR(a.max_torque, 3200 * 1 / 5.0f, 1e-3);
  // Turning about +y swings the nose (-z) towards -x, so +x needs a negative rate.
  EXPECT_LT(a.velocity, 0);
  a = realign_law({0, 0, 0}, back, {-1, 0, -20}, 10);
  EXPECT_GT(a.velocity, 0);
  // Behind: full torque, lift, stop.
  a = realign_law({0, 0, 0}, back, {0, 0, 20}, 10);
  EXPECT_TRUE(a.lift_and_stop);
  EXPECT_FLOAT_EQ(a.max_torque, 3200);
  // Frame pointing straight up: no direction.
  EXPECT_FALSE(realign_law({0, 0, 0}, {0, 1, 0}, {0, 0, -20}, 10).act);
}

}  // namespace
}  // namespace rv
