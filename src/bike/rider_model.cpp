#include "bike/rider_model.h"

#include <algorithm>
#include <cmath>

namespace rv {

namespace {
constexpr float kPi = 3.14159265f;
constexpr float kTwoPi = 6.28318531f;

float sign_of(float v) {
  return v < 0 ? -1.0f : 1.0f;
}
}  // namespace

float clutch_from_lever(float current, float lever) {
  float target = rider_clamp(1 - lever * 8.0f / 7.0f, 0, 1);
  return current < target ? current + 4 * kRiderTic : target;
}

int shift_command(float shift) {
  return shift > 0.5f ? 1 : shift < -0.5f ? -1 : 0;
}

RiderSprings rider_spring_law(float dy, float dz, float dab, float lean, const RiderSpringSettings& s,
                              float rider_mass) {
  RiderSprings out;
  float m = rider_mass / 4.6875f;

  float tz = rider_clamp((0.5f + 0.5f * dab) * dy - lean, -0.75f, 0.75f);
  float ez = dz - tz;
  RiderSpring& z = out.z;
  z.sign = sign_of(ez);
  z.depth = std::fabs(ez);
  if (dz < -0.75f || dz > 0.75f) {
    z.kp = z.kd = 2500;  // out of its range: hard stop
  } else {
    z.kp = 100 * std::fabs(ez) + 600 * s.zspring;
    z.kd = 0;
  }
  z.kp *= m;
  z.kd *= m;
  z.made = z.kp > 0;

  float ey = dy + 0.125f - 0.5f * dab;  // the sit pose lowers the rider half a foot
  RiderSpring& y = out.y;
  y.sign = sign_of(ey);
  y.depth = std::fabs(ey);
  if (dy > 0.5f || dy < -0.75f) {
    y.kp = y.kd = 2500;
  } else {
    y.kp = 400 * s.yspring;
    y.kd = 100 * s.ydamping;
  }
  y.kp *= m;
  y.kd *= m;
  y.made = y.kp + y.kd > 0;

  float mount = (30 * s.zdamping + 5) * m;
  out.mount_cfm = mount > 0 ? 1 / mount : 1;
  return out;
}

float back_up_weight(int64_t tic, int64_t race_start_tic) {
  int64_t q = race_start_tic >= 0 ? race_start_tic / 128 : -((-race_start_tic + 127) / 128);
  int64_t first = (q + 1) * 128;  // the first multiple of 128 after the start
  if (tic < first && (tic & 511) >= 128) return 0;
  float phase = float(tic & 127) * kTwoPi / 127;
  return (1 - std::cos(phase)) / 2;
}

StandStillAction stand_still_law(const StandStillState& s) {
  StandStillAction a;
  a.dab = s.dab;
  if (s.back_up > 0 && s.speed < 5) {
    a.backing_up = true;
    a.dab = s.crashed ? 0 : 1;
    return a;
  }
  if (!s.dab_when_stopped || s.speed > s.max_dab_speed) return a;
  float r = std::fabs(s.roll);
  if (s.speed > 15 && r < rider_clamp((s.speed - 15) / 15, 0, 1) * kPi / 4) return a;
  if (s.throttle == 0 || s.clutch == 0 || s.speed < 5 || r > kPi / 16) {
    a.dab = s.crashed ? 0 : rider_clamp(std::max(s.dab, 1 - s.speed / s.max_dab_speed), 0, 1);
    if (s.speed < 5 && (s.throttle == 0 || s.clutch == 0) && s.front_touch && s.rear_touch) a.hold = true;
  }
  return a;
}

SitDabStage sit_dab_stage(const SitDabState& s) {
  if (!s.front_touch && !s.ground_in_reach) return SitDabStage::None;
  if (s.speed > s.max_dab_speed) return SitDabStage::None;
  if (s.speed > 15 && !(s.front_touch && s.rear_touch && std::fabs(s.roll) >= 0.5890486f))
    return SitDabStage::None;
  if (s.arcade) return SitDabStage::Pose;
  if (s.speed >= 5 && s.bump_timer > 0) return SitDabStage::Pose;
  return SitDabStage::Aids;
}

bool realign_wanted(const SitDabState& s, bool realign_flag) {
  float r = std::fabs(s.roll);
  return realign_flag && s.speed < 5 && r > 0.392699082f && r < 1.09955743f && s.back_up <= 0.125f;
}

RealignAction realign_law(Vec3 frame_pos, Vec3 back, Vec3 target, float total_mass) {
  RealignAction a;
  Vec3 h{back.x, 0, back.z};
  float len2 = dot(h, h);
  if (len2 <= 1.0f / 1024) return a;
  h = h * (1 / std::sqrt(len2));
  Vec3 p = target - frame_pos;
  float ahead_back = p.x * h.x + p.z * h.z;  // R: >= 0 behind the bike
  // Sideways component, positive when turning about +y brings the nose round to it.
  Vec3 f = h * -1.0f;
  float side = f.z * p.x - f.x * p.z;
  a.act = true;
  a.velocity = side >= 0 ? kPi / 2 : -kPi / 2;
  float dist = std::fabs(ahead_back);
  if (ahead_back >= 0 || std::fabs(side) > dist / 4) {
    a.max_torque = 320 * total_mass;
    a.lift_and_stop = true;
  } else {
    a.max_torque = 320 * total_mass * std::fabs(side) / (dist / 4);
  }
  return a;
}

float upright_push_base(float roll, float roll_rate) {
  float r = std::fabs(roll);
  float target = roll >= 0 ? -kPi / 8 : kPi / 8;
  if (r < kPi / 16) target *= r * 16 / kPi;
  float push = 0;
  if (target > 0 && target > roll_rate)
    push = -400;
  else if (target < 0 && target < roll_rate)
    push = 400;
  if (r < kPi / 32) push *= r * 32 / kPi;
  return push;
}

float upright_push(const SitDabState& s) {
  float push = upright_push_base(s.roll, s.roll_rate);
  float r = std::fabs(s.roll);
  float v = std::fabs(s.speed);
  if (s.back_up < 0.125f || v > 5) {
    float m = s.max_dab_speed;
    float lim;
    if (v >= m)
      lim = kTwoPi;
    else if (v <= 15)
      lim = (1 - std::pow(1 - std::min(1.0f, v * v / (m * m)), 32.0f)) * s.roll_limit_angle;
    else  // 15 < v < m, so m² > 225
      lim = s.roll_limit_angle +
            (kTwoPi - s.roll_limit_angle) * rider_clamp((v * v - 225) / (m * m - 225), 0, 1);
    lim *= 1.25f;
    float c = rider_clamp((r - lim) / 0.25f, 0, 1);
    // The target roll rate is >= 0 leaning left of upright and exactly upright.
    bool target_nonnegative = s.roll <= 0;
    float steer = target_nonnegative ? -s.steer : s.steer;
    float p = rider_clamp(2 * (steer - 0.5f), 0, 1);  // steering into the lean pushes too
    push *= c + (1 - c) * p;
  }
  if (v > 5) push *= s.front_slide;
  return push;
}

}  // namespace rv
