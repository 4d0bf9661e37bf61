#pragma once
// The driving law of a robot rider: how it turns a racing line (points with
// speeds, a quarter of a second apart) into the controls a player would give.
//
// Steering is pure pursuit: the robot aims at a point of the line a moment
// ahead, takes the radius of the arc tangent to its heading through it, and
// leans as far as that radius needs at its speed, within the grip of the
// ground ahead. Speed follows the line's recorded speeds, braking early for
// slower points ahead. A rider in a box ahead slows the robot and shifts its
// aim. Plain functions over plain values: the shell in robot.cpp reads the
// bike and applies the controls.
#include <cstdint>
#include <vector>

#include "bike/rider_model.h"
#include "common/vec.h"

namespace rv {

// One point of a racing line: the frame's position, its speed (ft/s; stored
// negative when neither wheel touched the ground) and its heading.
struct LinePoint {
  float x = 0, y = 0, z = 0;
  float speed = 0;
  float angle = 0;
};

// What the robot reads from its bike in one tic.
struct DriveSense {
  Vec3 position;  // frame
  Vec3 velocity;
  Vec3 forward;         // the frame's forward axis (its -z) in world coordinates
  Vec3 right;           // the frame's +x in world coordinates
  float roll = 0;       // 0 upright, positive leaning left
  float roll_rate = 0;  // about the frame's z axis
  float rpm = 0;
  float rear_slip = 0;  // ft/s the rear tyre slides over the ground
  int gear = 0;         // 0 = first
  bool front_touch = false, rear_touch = false;
  bool crashed = false;
  bool arcade = false;
  bool auto_shift = false;
  float downshift_rpm = 0, upshift_rpm = 0;
};

// The robot's memory of the law between tics.
struct DriveMemory {
  float throttle = 0;
  int cut_tic = -1000000;  // tic the target speed was last cut by the grip limit
  float steer = 0;
  float shift = 0;  // the last shift command (a change shifts)
};

// Something else on the course: another rider's frame and velocity.
struct Obstacle {
  Vec3 position;
  Vec3 velocity;
};

struct DriveTarget {
  Vec3 aim;                    // where the robot steers to
  float speed = 0;             // ft/s it wants
  bool airborne_line = false;  // the line was in the air here
};

constexpr float kLeanGravity = 32.0f;
constexpr float kMaxLean = 1.1780972f;  // 3π/8
// The share of the ground's grip a turn is planned with: the tyres give less
// once they slip.
constexpr float kGripUse = 0.8f;
// The arcade lean motor holds at most π/4; a little less leaves room to correct.
constexpr float kArcadeLean = 0.72f;

// The lean a turn may take on ground of this grip.
float lean_limit(float grip, bool arcade);

// Pure pursuit: the signed curvature (1/ft, positive turning right) of the arc
// tangent to the robot's heading through the aim point.
float pursuit_curvature(const DriveSense& s, Vec3 aim);

// The lean (radians, positive to the right) a turn of curvature k needs at
// speed v.
inline float lean_for(float v, float k) {
  return std::atan(v * v * k / kLeanGravity);
}
// The speed at which curvature k can be held at lean `lean`.
float speed_for_lean(float k, float lean);

// The throttle the speed law asks for: full below target - 1, none above it.
float throttle_for(float speed, float target);
// Both brakes.
inline float brake_for(float speed, float target) {
  return rider_clamp(speed - target, 0, 1);
}
// The clutch engagement: slipped in first gear from downshift - 1000 rpm up to
// downshift rpm, engaged in any other gear.
float clutch_for(int gear, float rpm, float downshift_rpm);
// The throttle moves by at most 1/32 a tic: it falls slowly and rises at once,
// except just after a grip cut (within 0.125 s), when it rises slowly and falls
// at once.
float throttle_rate_limit(float previous, float wanted, bool just_cut);

// Where to aim and how fast to go along a line from fractional index progress.
// mu_ahead: the grip of the ground at the next points (may be empty).
struct LineLook {
  Vec3 aim;
  float speed = 0;              // the recorded speed target with braking for what comes
  bool airborne = false;        // the line is in the air at the robot's progress
  bool takeoff_ahead = false;   // a jump's take-off within the next 8 points
  float takeoff_distance = -1;  // ft along the line to the next take-off (within 8 points), -1 for none
};
// The curvature of the line at point k (1/ft, from its neighbours).
float point_curvature(const std::vector<LinePoint>& line, int k);
LineLook look_along(const std::vector<LinePoint>& line, float progress, float speed, float braking,
                    float lean_limit);

// Advances the fractional progress of a rider at (x, z) along the line from
// the last value: past every segment whose end it has passed.
float line_progress(const std::vector<LinePoint>& line, float progress, Vec3 position);

// The nearest point of the line to the rider within [from, to).
int nearest_point(const std::vector<LinePoint>& line, int from, int to, Vec3 position);

// Lowers the target speed and moves the aim sideways when a rider is in the
// box ahead: up to `length` ahead along the heading and `half_width` either
// side.
struct BoxResult {
  bool blocked = false;
  float speed = 0;
  Vec3 aim;
};
BoxResult watch_box(const DriveSense& s, Vec3 aim, float target_speed, const Obstacle* others, int count);
// No rider further than this (horizontally) from s takes part in watch_box:
// the others may be sifted by it first.
float watch_box_reach(const DriveSense& s);

// What the line says about the next moments besides aim and speed.
struct DriveHints {
  // ft to a jump's take-off, -1 for none near: the robot drives hard for it and
  // leaves the lip upright.
  float takeoff_distance = -1;
};

// The controls of one tic towards a target; `grip` is the lowest first
// friction coefficient of the ground at the next points.
ControlValues drive_controls(const DriveSense& s, Vec3 aim, float target_speed, float grip, int tic,
                             DriveMemory& m, const DriveHints& hints = {});

// Recovery: towards a point of the line at walking pace, foot down when slow,
// lean limited so the bike does not fall over while it turns.
ControlValues recovery_controls(const DriveSense& s, Vec3 aim, int tic, DriveMemory& m);

// How a robot waits at the gate with the clutch in: a stab of throttle now and
// then at moments of its own (some riders nervier than others), and over the
// last moment before the drop the engine held near the revs it launches at.
// Every robot draws its habit from its own seed, so a row of them never blips
// in step.
struct GateHabit {
  uint64_t draws = 0;  // its own generator's state
  int next_blip = 0;   // tic of the next stab
  int blip_until = 0;  // the stab under way ends here
  float blip = 0;      // its throttle
  int hold_from = 0;   // from this tic on it holds its launch revs
  float hold_rpm = 0;
};
GateHabit gate_habit(uint64_t seed, int gate_drop_tic);
// The throttle at tic with the engine at rpm; never past max_rpm.
float gate_throttle(GateHabit& h, int tic, float rpm, float max_rpm);

}  // namespace rv
