#pragma once
// The rider as the controls and the aids see it, in plain values: the input
// setters with their rules for a crashed rider, the mapping of the nine control
// values of a tic onto them (reversed steering, sticky sit/dab, clutch lever,
// shift thresholds), the rider body's springs, and the laws of the stand-still
// aids (backing up, dab when stopped) and of sit/dab (pose, realign, upright
// push). The bodies and joints are read and pushed by rider_controls.
#include <cstdint>

#include "common/vec.h"

namespace rv {

constexpr float kRiderTic = 1.0f / 128.0f;

inline float rider_clamp(float v, float lo, float hi) {
  if (!(v >= lo)) return lo;  // also NaN
  return v > hi ? hi : v;
}

// ---- input setters ----
// Templates over any record with the input fields and crash_timer (the Rider,
// or a plain record in tests). A crashed rider (crash_timer > 0) keeps its
// throttle, dab, back-up and lean at 0; steering, brakes and clutch still store.

template <class R>
bool rider_input_crashed(const R& r) {
  return r.crash_timer > 0;
}
template <class R>
void set_throttle(R& r, float v) {
  r.throttle = rider_input_crashed(r) ? 0 : rider_clamp(v, 0, 1);
}
template <class R>
void set_clutch(R& r, float v) {
  r.clutch = rider_clamp(v, 0, 1);
}
template <class R>
void set_front_brake(R& r, float v) {
  r.front_brake = rider_clamp(v, 0, 1);
}
template <class R>
void set_rear_brake(R& r, float v) {
  r.rear_brake = rider_clamp(v, 0, 1);
}
template <class R>
void set_steer(R& r, float v) {
  r.steer = rider_clamp(v, -1, 1);
}
template <class R>
void set_dab(R& r, float v) {
  r.dab = rider_input_crashed(r) ? 0 : rider_clamp(v, 0, 1);
}
template <class R>
void set_back_up(R& r, float v) {
  r.back_up = rider_input_crashed(r) ? 0 : rider_clamp(v, 0, 1);
}
template <class R>
void set_lean(R& r, float v) {
  r.lean = rider_input_crashed(r) ? 0 : rider_clamp(v, -1, 1);
}

// ---- the control values of a tic ----

struct ControlValues {
  float steer = 0, throttle = 0, front_brake = 0, rear_brake = 0, shift = 0, clutch = 0, dab = 0, back_up = 0,
        lean = 0;
};

// The steer a held steering key gives (an axis still reaches 1). A key is all
// or nothing, and full steer asks the arcade bike for its whole lean (45
// degrees, which takes 0.8 s to unwind) and a front wheel slid past its grip:
// every tap on a key became the hardest turn the bike has, which a player on a
// keyboard could only catch late, and landed jumps leaned over.
constexpr float kKeySteer = 0.7f;

struct ControlOptions {
  bool reverse_steering = false;
  bool sticky_dab = false;
};

// The sticky sit/dab latch of the local rider.
struct StickyDab {
  float previous = 0;
  bool latched = false;
};

// Clutch engagement towards a lever value: a lever past 7/8 disengages fully;
// engagement rises by 4 per second and drops at once.
float clutch_from_lever(float current, float lever);
// Shift command of the shift value: +1 above 0.5, -1 below -0.5, else 0.
int shift_command(float shift);

// What a rider's controller decides for one tic: the rider model's inputs and a
// shift command. Clutch here is the engagement (1 = engaged). Robots, the
// headless race driver and later demo, ghost and remote riders decide these
// directly; the local player's devices give control values that player_controls
// turns into them.
struct RiderControls {
  float throttle = 0, clutch = 1, front_brake = 0, rear_brake = 0, steer = 0, dab = 0, back_up = 0, lean = 0;
  int shift = 0;  // -1 down, 0 none, +1 up
};

// The local player's decision from the nine control values: reversed steering,
// sticky sit/dab, the clutch lever and the shift thresholds. r gives the clutch
// engagement the lever moves from.
template <class R>
RiderControls player_controls(const R& r, const ControlValues& c, const ControlOptions& o,
                              StickyDab& sticky) {
  RiderControls out;
  out.steer = o.reverse_steering ? -c.steer : c.steer;
  out.front_brake = c.front_brake;
  out.rear_brake = c.rear_brake;
  out.throttle = c.throttle;
  if (o.sticky_dab) {
    if (c.dab >= 0.5f && sticky.previous < 0.5f) sticky.latched = !sticky.latched;
    out.dab = sticky.latched ? 1 : 0;
  } else {
    out.dab = c.dab;
  }
  sticky.previous = c.dab;
  out.back_up = c.back_up;
  out.lean = c.lean;
  out.clutch = clutch_from_lever(r.clutch, c.clutch);
  out.shift = shift_command(c.shift);
  return out;
}

// Hands a decision's inputs to the setters (the shift is the gearbox's).
template <class R>
void rider_set_inputs(R& r, const RiderControls& c) {
  set_steer(r, c.steer);
  set_front_brake(r, c.front_brake);
  set_rear_brake(r, c.rear_brake);
  set_throttle(r, c.throttle);
  set_dab(r, c.dab);
  set_back_up(r, c.back_up);
  set_lean(r, c.lean);
  set_clutch(r, c.clutch);
}

// ---- rider body springs ----

// One spring as a one-step contact between the rider body and the frame along
// an axis of the frame: sign picks the direction, depth its length.
struct RiderSpring {
  bool made = false;
  float sign = 1;
  float depth = 0;
  float kp = 0, kd = 0;
};
struct RiderSprings {
  RiderSpring z, y;
  float mount_cfm = 0;  // rider mount suspension softness (a damper along its slide)
};
struct RiderSpringSettings {
  float yspring = 0.5f, ydamping = 0.75f, zspring = 0.5f, zdamping = 0.75f;
};
// dy, dz: the rest spot minus the rider body along the frame's y and z axes;
// rider_mass in slugs (the springs are tuned for 4.6875).
RiderSprings rider_spring_law(float dy, float dz, float dab, float lean, const RiderSpringSettings& s,
                              float rider_mass);

// ---- stand-still aids ----

// One-second push cycle of walking the bike back; held at 0 in the first
// second of a race start.
float back_up_weight(int64_t tic, int64_t race_start_tic);

struct StandStillState {
  float speed = 0;  // |frame velocity|
  float roll = 0;
  float throttle = 0, clutch = 0, dab = 0, back_up = 0;
  float max_dab_speed = 30;
  bool crashed = false;
  bool dab_when_stopped = false;
  bool front_touch = false, rear_touch = false;
};
struct StandStillAction {
  bool backing_up = false;  // push backwards at 4·weight, turn with the steer input
  bool hold = false;        // brakes on and the frame held still
  float dab = 0;            // the dab value to store
};
StandStillAction stand_still_law(const StandStillState& s);

// ---- sit/dab ----

struct SitDabState {
  float speed = 0, roll = 0, roll_rate = 0, steer = 0, back_up = 0;
  float max_dab_speed = 30, roll_limit_angle = 0.785398163f, front_slide = 0, bump_timer = 0;
  bool front_touch = false, rear_touch = false;
  bool ground_in_reach = false;  // rider-body sphere test, asked only when the front is in the air
  bool arcade = false;
};
enum class SitDabStage {
  None,  // no pose, no push
  Pose,  // the pose rises, nothing else
  Aids,  // pose, then realign and the upright push
};
// How far the sit/dab work goes this tic (dab > 0, not crashed).
SitDabStage sit_dab_stage(const SitDabState& s);

// Whether the realign aid may turn the bike (besides the race conditions).
bool realign_wanted(const SitDabState& s, bool realign_flag);

struct RealignAction {
  bool act = false;    // false: the frame's direction is undefined
  float velocity = 0;  // about world y, rad/s
  float max_torque = 0;
  bool lift_and_stop = false;  // lift the touching wheels and skip the upright push
};
// back = the frame's z axis (backwards), total_mass in slugs.
RealignAction realign_law(Vec3 frame_pos, Vec3 back, Vec3 target, float total_mass);

// The upright push (frame x force 4 ft above its centre), before the reduction.
float upright_push_base(float roll, float roll_rate);
// The upright push after the reduction near upright and by the front slide.
float upright_push(const SitDabState& s);

}  // namespace rv
