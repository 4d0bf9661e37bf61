#include "race/robot_drive.h"

#include <algorithm>
#include <cmath>

#include "common/tic.h"

namespace rv {
namespace {

constexpr float kQuarterPi = 0.785398163f;
// A rider ahead slower than this is passed rather than followed (ft/s).
constexpr float kPassingSpeed = 12;
// Two riders below passing speed closer than this (ft) crawl on together: the
// one behind steers this far aside. The other counts as crawling above
// kCrawlMoving (ft/s); one slower is down or stopped and passed as such.
constexpr float kCrawlGap = 6;
constexpr float kCrawlMoving = 1.5f;
// Rear tyre slip (ft/s) beyond which the throttle eases off.
constexpr float kSpinSlip = 10;
// How far ahead the pursuit aims, in seconds of travel.
constexpr float kLookAheadSeconds = 0.75f;

struct Heading {
  Vec3 fwd, right;  // horizontal, unit
};

Heading heading_of(const DriveSense& s) {
  Vec3 f{s.forward.x, 0, s.forward.z};
  float len = std::sqrt(f.x * f.x + f.z * f.z);
  if (!(len > 1e-4f)) {
    // Pointing straight up or down: fall back on the motion.
    f = {s.velocity.x, 0, s.velocity.z};
    len = std::sqrt(f.x * f.x + f.z * f.z);
    if (!(len > 1e-4f)) f = {0, 0, -1}, len = 1;
  }
  f = f * (1.0f / len);
  return {f, {-f.z, 0, f.x}};
}

float horizontal_distance(Vec3 a, Vec3 b) {
  return std::hypot(a.x - b.x, a.z - b.z);
}

// The horizontal direction of a velocity, or nothing when barely moving.
Vec3 motion_direction(Vec3 v) {
  const float len = std::hypot(v.x, v.z);
  return len >= 0.5f ? Vec3{v.x / len, 0, v.z / len} : Vec3{};
}

// Two riders crawling side by side or nose to tail (out of a trough, up a
// face): the one behind, measured along both riders' motions together, moves
// aside. The measure is the same from either side with the sign turned, so
// exactly one of two crawling riders gives way; braking instead would stall
// it on the climb.
bool crawling_behind(const DriveSense& s, float v, const Obstacle& o) {
  if (v > kPassingSpeed) return false;
  const Vec3 d = o.position - s.position;
  if (std::fabs(d.y) > 6 || d.x * d.x + d.z * d.z > kCrawlGap * kCrawlGap) return false;
  const float theirs = std::hypot(o.velocity.x, o.velocity.z);
  if (theirs <= kCrawlMoving || theirs > kPassingSpeed) return false;
  const Vec3 along = motion_direction(s.velocity) + motion_direction(o.velocity);
  return d.x * along.x + d.z * along.z > 0;
}

Vec3 point_pos(const LinePoint& p) {
  return {p.x, p.y, p.z};
}

float smoothstep01(float v) {
  v = rider_clamp(v, 0, 1);
  return v * v * (3 - 2 * v);
}

}  // namespace

float pursuit_curvature(const DriveSense& s, Vec3 aim) {
  const Heading h = heading_of(s);
  const Vec3 d = aim - s.position;
  const float x = d.x * h.right.x + d.z * h.right.z;
  const float z = d.x * h.fwd.x + d.z * h.fwd.z;
  const float dd = x * x + z * z;
  constexpr float kTightest = 1.0f / 8.0f;  // full lock
  if (!(dd > 1e-6f)) return 0;
  if (z <= 0) return x >= 0 ? kTightest : -kTightest;
  return rider_clamp(2 * x / dd, -kTightest, kTightest);
}

namespace {

// g tan|lean|: what the fastest speed through a turn squares to, times its
// curvature.
float lean_reach(float lean) {
  return kLeanGravity * std::tan(std::fabs(lean));
}

float speed_for_reach(float k, float reach) {
  const float ak = std::fabs(k);
  if (!(ak > 1e-6f)) return 1e6f;
  return std::sqrt(reach / ak);
}

// The curvature of the circle through a, b and c, given the lengths of ab and bc.
float curvature_through(const LinePoint& a, const LinePoint& b, const LinePoint& c, float ab, float bc) {
  const float cr = (b.x - a.x) * (c.z - b.z) - (b.z - a.z) * (c.x - b.x);
  const float ac = std::hypot(c.x - a.x, c.z - a.z);
  const float den = ab * bc * ac;
  return den > 1e-3f ? 2 * std::fabs(cr) / den : 0;
}

}  // namespace

float speed_for_lean(float k, float lean) {
  return speed_for_reach(k, lean_reach(lean));
}

float throttle_for(float speed, float target) {
  if (speed < target - 1) return 1;
  if (speed > target) return 0;
  return target - speed;
}

float clutch_for(int gear, float rpm, float downshift_rpm) {
  if (gear != 0) return 1;
  return rider_clamp((rpm - (downshift_rpm - 1000)) / 1000, 0, 1);
}

float throttle_rate_limit(float previous, float wanted, bool just_cut) {
  constexpr float kStep = 1.0f / 32.0f;
  if (just_cut) return std::min(wanted, previous + kStep);
  return std::max(wanted, previous - kStep);
}

float line_progress(const std::vector<LinePoint>& line, float progress, Vec3 position) {
  const int n = int(line.size());
  if (n < 2) return 0;
  int i = std::clamp(int(progress), 0, n - 2);
  float t = 0;
  // A rider moves less than a point a tic; a few steps catch up after a jump in
  // the line (a new line appended, a recovery).
  for (int step = 0; step < 64; ++step) {
    const LinePoint& a = line[size_t(i)];
    const LinePoint& b = line[size_t(i) + 1];
    const float sx = b.x - a.x, sz = b.z - a.z;
    const float len2 = sx * sx + sz * sz;
    t = len2 > 1e-6f ? ((position.x - a.x) * sx + (position.z - a.z) * sz) / len2 : 1.0f;
    if (t > 1 && i + 2 < n) {
      ++i;
      continue;
    }
    break;
  }
  return std::max(progress, float(i) + rider_clamp(t, 0, 1));
}

int nearest_point(const std::vector<LinePoint>& line, int from, int to, Vec3 position) {
  from = std::max(from, 0);
  to = std::min(to, int(line.size()));
  int best = -1;
  float best_d = 0;
  for (int i = from; i < to; ++i) {
    const float d = horizontal_distance(point_pos(line[size_t(i)]), position);
    if (best < 0 || d < best_d) best = i, best_d = d;
  }
  return best;
}

float point_curvature(const std::vector<LinePoint>& line, int k) {
  const int n = int(line.size());
  if (k <= 0 || k + 1 >= n) return 0;
  const LinePoint& a = line[size_t(k) - 1];
  const LinePoint& b = line[size_t(k)];
  const LinePoint& c = line[size_t(k) + 1];
  return curvature_through(a, b, c, std::hypot(b.x - a.x, b.z - a.z), std::hypot(c.x - b.x, c.z - b.z));
}

LineLook look_along(const std::vector<LinePoint>& line, float progress, float speed, float braking,
                    float lean_limit) {
  LineLook out;
  const int n = int(line.size());
  if (n == 0) return out;
  if (n == 1) {
    out.aim = point_pos(line[0]);
    out.speed = std::fabs(line[0].speed);
    return out;
  }
  const int i = std::clamp(int(progress), 0, n - 2);
  const float f = rider_clamp(progress - float(i), 0, 1);
  const LinePoint& a = line[size_t(i)];
  const LinePoint& b = line[size_t(i) + 1];
  const Vec3 here = point_pos(a) + (point_pos(b) - point_pos(a)) * f;
  const float v_here = std::fabs(a.speed) + (std::fabs(b.speed) - std::fabs(a.speed)) * f;
  out.airborne = a.speed < 0 && b.speed < 0;

  // The aim: a moment ahead along the line, never closer than a bike length or two.
  const float want = rider_clamp(std::max(speed, v_here) * kLookAheadSeconds, 12, 70);
  float left = want;
  Vec3 at = here;
  int j = i + 1;
  bool found = false;
  while (j < n) {
    const Vec3 next = point_pos(line[size_t(j)]);
    const float d = horizontal_distance(at, next);
    if (d >= left) {
      at = at + (next - at) * (left / d);
      found = true;
      break;
    }
    left -= d;
    at = next;
    ++j;
  }
  if (!found) {
    // Past the last point: carry on along the line's last direction.
    const Vec3 dir = normalized(Vec3{line[size_t(n - 1)].x - line[size_t(n - 2)].x, 0,
                                     line[size_t(n - 1)].z - line[size_t(n - 2)].z});
    at = at + dir * left;
  }
  out.aim = at;

  // The lengths of the segments ahead, each worked out once for the
  // distances, the turns' curvatures and the take-off: segment j - i runs from
  // point j to j + 1.
  constexpr int kSpeedPoints = 20;
  float seg[kSpeedPoints + 1];
  const int seg_end = std::min(n - 1, i + kSpeedPoints + 1);
  for (int j = i; j < seg_end; ++j)
    seg[j - i] = horizontal_distance(point_pos(line[size_t(j)]), point_pos(line[size_t(j) + 1]));

  // Speed: the recorded speed here, and no faster than braking allows for any
  // slower point of the next 20.
  float target = v_here;
  float dist = horizontal_distance(here, point_pos(b));
  const float reach = lean_reach(lean_limit);
  // Up a take-off the speed to hold is the speed at the lip.
  if (a.speed >= 0 && b.speed < 0) target = std::max(target, a.speed);
  for (int k = i + 1; k < n && k <= i + kSpeedPoints; ++k) {
    if (k > i + 1) dist += seg[k - 1 - i];
    // The recorded speed, and what the turn there allows at the lean limit.
    // Points in the air say nothing about braking: the bike cannot brake there
    // and must leave the lip at the speed it had.
    if (line[size_t(k)].speed < 0) continue;
    const float curvature = k + 1 < n ? curvature_through(line[size_t(k) - 1], line[size_t(k)],
                                                          line[size_t(k) + 1], seg[k - 1 - i], seg[k - i])
                                      : 0.0f;
    const float v = std::min(line[size_t(k)].speed, speed_for_reach(curvature, reach));
    target = std::min(target, std::sqrt(v * v + 2 * braking * dist));
  }
  out.speed = target;
  // The take-off: the last point on the ground before the line leaves it.
  float along = -horizontal_distance(point_pos(a), here);
  for (int k = i; k + 1 < n && k < i + 8; ++k) {
    if (k > i) along += seg[k - 1 - i];
    if (line[size_t(k)].speed >= 0 && line[size_t(k) + 1].speed < 0) {
      out.takeoff_ahead = true;
      out.takeoff_distance = std::max(0.0f, along);
      break;
    }
  }
  return out;
}

namespace {

constexpr float kHalfWidth = 3.5f;
constexpr float kPullingAway = 0.5f;  // ft/s faster than this one
constexpr float kAlongside = 5;       // ft across
constexpr float kDropBack = 4;        // ft/s slower than a rider alongside

// How far ahead the box reaches at forward speed v.
float box_length(float v) {
  return 8 + std::max(v, 0.0f) * 0.75f;
}

}  // namespace

float watch_box_reach(const DriveSense& s) {
  const Heading h = heading_of(s);
  const float v = s.velocity.x * h.fwd.x + s.velocity.z * h.fwd.z;
  if (!std::isfinite(v)) return INFINITY;  // the box's own tests pass anything then
  // The box's far corner, the crawl gap or a rider alongside, whichever is
  // furthest, and room to spare for rounding.
  return std::max({box_length(v) + kHalfWidth, kCrawlGap, std::hypot(3.0f, kAlongside)}) + 4;
}

BoxResult watch_box(const DriveSense& s, Vec3 aim, float target_speed, const Obstacle* others, int count) {
  BoxResult out{false, target_speed, aim};
  const Heading h = heading_of(s);
  const float v = s.velocity.x * h.fwd.x + s.velocity.z * h.fwd.z;
  const float length = box_length(v);
  float nearest = length;
  float side = 0;
  float their_speed = 0;
  for (int i = 0; i < count; ++i) {
    const Vec3 d = others[i].position - s.position;
    if (std::fabs(d.y) > 6) continue;
    const float ahead = d.x * h.fwd.x + d.z * h.fwd.z;
    if (ahead <= 1 || ahead >= nearest) continue;
    const float across = d.x * h.right.x + d.z * h.right.z;
    if (std::fabs(across) > kHalfWidth) continue;
    const float theirs = others[i].velocity.x * h.fwd.x + others[i].velocity.z * h.fwd.z;
    // Pulling away. One going exactly as fast may be pushed along by this
    // one (a bike down on its side in front of the wheel): that is in the way.
    if (theirs > v + kPullingAway) continue;
    nearest = ahead;
    side = across;
    their_speed = theirs;
  }
  for (int i = 0; i < count; ++i) {
    if (!crawling_behind(s, v, others[i])) continue;
    const Vec3 d = others[i].position - s.position;
    const float across = d.x * h.right.x + d.z * h.right.z;
    out.blocked = true;
    out.aim = aim + h.right * (across > 0 ? -kCrawlGap : kCrawlGap);
    return out;
  }
  if (nearest >= length) {
    // A rider alongside, level or a little ahead, between this one under way
    // and its aim: their lines have crossed. Steering for the aim leans on
    // them and the two ride along locked together, so hold the course and
    // drop back behind them. Only under way: at a crawl the box above passes.
    const float aim_across = (aim.x - s.position.x) * h.right.x + (aim.z - s.position.z) * h.right.z;
    for (int i = 0; i < count && v > kPassingSpeed; ++i) {
      const Vec3 d = others[i].position - s.position;
      if (std::fabs(d.y) > 6) continue;
      const float ahead = d.x * h.fwd.x + d.z * h.fwd.z;
      const float across = d.x * h.right.x + d.z * h.right.z;
      if (ahead < 0 || ahead > 3 || std::fabs(across) > kAlongside) continue;
      if (across * aim_across <= 0 || std::fabs(aim_across) <= std::fabs(across)) continue;
      const float theirs = others[i].velocity.x * h.fwd.x + others[i].velocity.z * h.fwd.z;
      if (theirs <= kPassingSpeed) continue;
      out.blocked = true;
      out.aim = s.position + h.fwd * 20.0f;
      out.speed = std::min(target_speed, theirs - kDropBack);
      return out;
    }
    return out;
  }
  out.blocked = true;
  // Aim past them on the side with more room.
  const float shift = (kHalfWidth + 2.5f - std::fabs(side)) * (side > 0 ? -1.0f : 1.0f);
  out.aim = aim + h.right * shift;
  if (their_speed >= kPassingSpeed) {
    // Close the gap gently down to their speed.
    const float closeness = 1 - (nearest - 3) / (length - 3);
    const float allowed = their_speed + (v - their_speed) * (1 - smoothstep01(closeness));
    out.speed = std::min(target_speed, allowed);
  } else {
    // Down or crawling: go round them at a walking pace rather than wait.
    out.speed = std::min(target_speed, kPassingSpeed);
  }
  return out;
}

namespace {

// The shift command of a tic. Without automatic shifting the robot changes
// gear itself; with it, it still shifts up when the engine is held at the top
// of its range (the automatic waits for a rear wheel that does not spin).
float manual_shift(const DriveSense& s, float last) {
  if (s.crashed) return 0;
  float want = 0;
  const float up = s.auto_shift ? s.upshift_rpm + 600 : s.upshift_rpm;
  if (s.rpm > up && s.gear < 5 && s.rear_touch) want = 1;
  if (!s.auto_shift && s.rpm < s.downshift_rpm && s.gear > 0) want = -1;
  // Only a change of command shifts: release for a tic between shifts.
  return last != 0 ? 0 : want;
}

}  // namespace

// Braking on the way up a take-off shortens the jump: only when far too fast.
bool for_jump_or_lip(const DriveHints& h, float speed) {
  return h.takeoff_distance >= 0 && h.takeoff_distance < std::max(12.0f, speed * 0.5f);
}

float lean_limit(float grip, bool arcade) {
  const float limit = std::min(kMaxLean, std::atan(kGripUse * std::max(grip, 0.1f)));
  return arcade ? std::min(limit, kArcadeLean) : limit;
}

ControlValues drive_controls(const DriveSense& s, Vec3 aim, float target_speed, float grip, int tic,
                             DriveMemory& m, const DriveHints& hints) {
  ControlValues c;
  if (s.crashed) {
    m.throttle = 0;
    m.shift = 0;
    return c;
  }
  const float speed = length(s.velocity);
  const bool airborne = !s.front_touch && !s.rear_touch;
  const float k = pursuit_curvature(s, aim);
  float lean = lean_for(speed, k);
  float limit = lean_limit(grip, s.arcade);
  // Leave a lip upright: a bike that takes off leaning lands leaning.
  const bool lip = hints.takeoff_distance >= 0 && hints.takeoff_distance < std::max(8.0f, speed * 0.3f);
  if (lip) limit = std::min(limit, 0.12f);
  if (std::fabs(lean) > limit) {
    lean = lean > 0 ? limit : -limit;
    const float v_limit = speed_for_lean(k, limit);
    if (v_limit < target_speed) {
      target_speed = v_limit;
      m.cut_tic = tic;
    }
  }
  if (airborne) {
    // In the air: bars straight, hold the throttle, land upright.
    c.steer = 0;
    c.throttle = std::max(m.throttle, 0.5f);
    c.clutch = 0;
    return c;
  }
  if (speed < 8 && std::fabs(s.roll) > 0.5f) {
    // Down or nearly so: foot down and let the bike be picked up first.
    c.dab = 1;
    c.front_brake = c.rear_brake = 1;
    m.throttle = 0;
    return c;
  }
  // Steering: the lean the arc needs, as a roll target.
  const float roll_target = -lean;
  if (s.arcade) {
    c.steer = rider_clamp(lean / kQuarterPi, -1, 1);
  } else {
    c.steer = rider_clamp(4 * (s.roll - roll_target) + 0.5f * s.roll_rate, -1, 1);
  }
  m.steer = c.steer;

  float throttle = throttle_for(speed, target_speed);
  const bool just_cut = tic - m.cut_tic < 16;
  const bool for_jump = hints.takeoff_distance >= 0 && speed < target_speed;
  if (!for_jump) {
    throttle = throttle_rate_limit(m.throttle, throttle, just_cut);
    // A spinning rear tyre does not drive: ease off until it grips.
    if (s.rear_touch && s.rear_slip > kSpinSlip)
      throttle = std::min(throttle, rider_clamp(1 - (s.rear_slip - kSpinSlip) / 12, 0.4f, 1));
  }
  m.throttle = throttle;
  c.throttle = throttle;
  // Braking takes grip the turn needs: less of it the further over the bike
  // is, and the front least.
  const float over = rider_clamp(std::fabs(s.roll) / limit, 0, 1);
  const float brake = brake_for(speed, target_speed) * rider_clamp(1.5f * (1 - over), 0.15f, 1);
  c.rear_brake = for_jump_or_lip(hints, speed) ? 0 : brake;
  c.front_brake = c.rear_brake * (1 - over);
  // The lever: engagement e is a lever of (1 - e)·7/8.
  c.clutch = (1 - clutch_for(s.gear, s.rpm, s.downshift_rpm)) * 0.875f;
  m.shift = manual_shift(s, m.shift);
  c.shift = m.shift;
  return c;
}

ControlValues recovery_controls(const DriveSense& s, Vec3 aim, int tic, DriveMemory& m) {
  const float speed = length(s.velocity);
  const float tilt = std::fabs(s.roll);
  const float target = speed < 10 && tilt > 1.0f / 6 ? 5.0f : 15.0f;
  // Lean allowed: 1/6 rad when slow, up to 1/2 rad at 20 ft/s.
  const float allowed = 1.0f / 6 + (0.5f - 1.0f / 6) * rider_clamp((speed - 10) / 10, 0, 1);
  ControlValues c = drive_controls(s, aim, target, std::tan(allowed), tic, m);
  if (speed < 10) c.dab = 1;
  return c;
}

namespace {

// The habit's own generator (splitmix64): the race's generator is left alone.
float habit_draw(GateHabit& h, float lo, float hi) {
  uint64_t z = (h.draws += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  z ^= z >> 31;
  return lo + (hi - lo) * float(z >> 40) / float(1 << 24);
}

int tics_of(float seconds) {
  return int(seconds * float(kTicsPerSecond));
}

}  // namespace

GateHabit gate_habit(uint64_t seed, int gate_drop_tic) {
  GateHabit h;
  h.draws = seed;
  h.next_blip = tics_of(habit_draw(h, 0.2f, 2.5f));
  h.hold_from = gate_drop_tic - tics_of(habit_draw(h, 0.8f, 2.2f));
  h.hold_rpm = habit_draw(h, 5500, 8500);
  return h;
}

float gate_throttle(GateHabit& h, int tic, float rpm, float max_rpm) {
  if (tic >= h.hold_from) {
    // Held revs: a little throttle against the engine's drag, more below the mark.
    return rider_clamp(0.12f + (h.hold_rpm - rpm) / 2500, 0, 0.8f);
  }
  if (tic >= h.next_blip) {
    h.blip_until = tic + tics_of(habit_draw(h, 0.08f, 0.35f));
    h.blip = habit_draw(h, 0.35f, 1);
    h.next_blip = h.blip_until + tics_of(habit_draw(h, 0.3f, 2.2f));
  }
  return tic < h.blip_until && rpm < max_rpm ? h.blip : 0;
}

}  // namespace rv
