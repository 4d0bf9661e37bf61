#include "race/support/pilot.h"

#include <algorithm>
#include <cmath>

#include "bike/bike.h"
#include "bike/rider.h"
#include "course.h"
#include "race/race.h"

namespace rv {
namespace {

const datagen::Course& course() {
  static const datagen::Course c = datagen::make_rabbithill();
  return c;
}

struct Pilot {
  size_t index[kSlotCount] = {};
  int stuck[kSlotCount] = {};
  // The racing pilot's own state.
  float lane[kSlotCount] = {};   // offset from the centre line, ft (+ right)
  float home[kSlotCount] = {};   // the lane it returns to
  int passing[kSlotCount] = {};  // tics before it drifts back home
  int backing[kSlotCount] = {};  // tics of backing up left
  float away[kSlotCount] = {};   // the side it leaves for after backing up
  bool placed[kSlotCount] = {};
};
Pilot g_pilot;

// Index of the centre-line point nearest p, searched forward from the last one
// (the whole line on the first call).
size_t follow_line(size_t& at, bool first, Vec3 p) {
  const auto& line = course().centre;
  const size_t n = line.size();
  const size_t span = first ? n : 60;
  double best = 1e30;
  size_t best_i = at;
  for (size_t k = 0; k < span; ++k) {
    const size_t i = (at + k) % n;
    const double d = std::hypot(line[i].x - p.x, line[i].z - p.z);
    if (d < best) best = d, best_i = i;
  }
  at = best_i;
  return at;
}

// The frame's heading in the ground plane.
void heading_of(const Rider& r, double* fx, double* fz) {
  const dReal* rot = dBodyGetRotation(r.bodies[kBodyFrame]);
  const double x = -rot[2], z = -rot[10];
  const double len = std::hypot(x, z);
  *fx = len > 0 ? x / len : 0;
  *fz = len > 0 ? z / len : -1;
}

}  // namespace

void pilot_reset() {
  g_pilot = Pilot();
}

RiderControls pilot_race(int tic, int slot, const Rider& r) {
  RiderControls c;
  if (tic < race_clock().gate_drop_tic) {
    c.front_brake = c.rear_brake = 1;
    c.clutch = 0;
    c.dab = 1;
    return c;
  }
  if (r.crash_timer > 0) return c;  // lying in the dirt: hands off
  const auto& line = course().centre;
  const size_t n = line.size();
  const Vec3 p = bike_frame_position(r);
  size_t& at = g_pilot.index[slot];
  const bool first = !g_pilot.placed[slot];
  follow_line(at, first, p);
  const auto& next = line[(at + 1) % n];
  double tx = next.x - line[at].x, tz = next.z - line[at].z;
  const double tl = std::hypot(tx, tz);
  if (tl > 0) tx /= tl, tz /= tl;
  float& lane = g_pilot.lane[slot];
  if (first) {
    // From where it stands, drifting over to a lane of its own.
    g_pilot.placed[slot] = true;
    lane = float(std::clamp((p.z - line[at].z) * tx - (p.x - line[at].x) * tz, -40.0, 40.0));
    g_pilot.home[slot] = float((slot % 5) - 2) * 5.5f;
  }
  double fx, fz;
  heading_of(r, &fx, &fz);
  const double speed = bike_speed_mph(r) / 0.681818;

  // Pace: each slot its own share of the line's speed.
  const auto& target0 = line[(at + 30) % n];
  const auto& far = line[(at + 60) % n];
  const double bend = std::fabs(
      std::atan2((far.z - target0.z) * (target0.x - p.x) - (far.x - target0.x) * (target0.z - p.z),
                 (far.x - target0.x) * (target0.x - p.x) + (far.z - target0.z) * (target0.z - p.z)));
  const double pace = 0.7 + 0.3 * double((slot * 37) % 40) / 39.0;
  double want = std::clamp(40.0 - 30.0 * bend, 18.0, 40.0) * pace;

  // The nearest rider in a box ahead: slow down behind it and pass on the side
  // it leaves free.
  double nearest = 1e30, nearest_side = 0, nearest_speed = 0;
  for (int s = 0; s < kSlotCount; ++s) {
    const Rider* o = slot_rider(s);
    if (!o || o == &r || !o->bodies[kBodyFrame]) continue;
    const Vec3 q = bike_frame_position(*o);
    const double dx = q.x - p.x, dz = q.z - p.z;
    const double along = dx * fx + dz * fz;
    const double side = fx * dz - fz * dx;  // positive: to the right
    if (along > 0 && along < 15 && std::fabs(side) < 3.5 && along < nearest) {
      nearest = along;
      nearest_side = side;
      nearest_speed = bike_speed_mph(*o) / 0.681818;
    }
  }
  int& passing = g_pilot.passing[slot];
  const bool blocked = nearest < 15;
  if (blocked && nearest_speed < want) {
    // Pass on the side it leaves free; a standing rider at a crawl.
    lane = std::clamp(lane + (nearest_side > 0 ? -0.08f : 0.08f), -40.0f, 40.0f);
    passing = 128;
    if (nearest_speed < 3)
      want = std::min(want, 6.0);
    else if (nearest < 7)
      want = std::min(want, nearest_speed - 2);
  } else if (passing > 0) {
    --passing;
  } else {
    lane += std::clamp(g_pilot.home[slot] - lane, -0.03f, 0.03f);
  }

  // Steer for the lane's point 30 ft on, gently while slow.
  const double aim_x = target0.x - tz * lane, aim_z = target0.z + tx * lane;
  const double ax = aim_x - p.x, az = aim_z - p.z;
  const double angle = std::atan2(fx * az - fz * ax, fx * ax + fz * az);
  const double reach = 0.3 + 0.7 * std::clamp(speed / 20.0, 0.0, 1.0);
  c.steer = float(std::clamp(1.5 * angle, -reach, reach));

  // Backing up: two seconds, walking the bike round away from the aim, then a
  // lane 4 ft over, away from whoever was in the way.
  int& backing = g_pilot.backing[slot];
  int& stuck = g_pilot.stuck[slot];
  float& away = g_pilot.away[slot];
  if (backing > 0) {
    --backing;
    c.throttle = 0;
    c.back_up = 1;
    c.steer = -c.steer;
    if (backing == 0) {
      lane = std::clamp(lane + 4 * away, -40.0f, 40.0f);
      passing = 256;
    }
    return c;
  }
  // Stuck: barely moving, or tangled with another rider well below its pace.
  const bool tangled = r.rider_collision_tic >= tic - 1 && speed < want / 2;
  stuck = std::fabs(speed) < 2.0 || tangled ? stuck + 1 : 0;
  if (stuck > 192) {
    stuck = 0;
    backing = 256;
    away = blocked ? (nearest_side > 0 ? -1.0f : 1.0f) : (lane > g_pilot.home[slot] ? -1.0f : 1.0f);
  }
  const double err = want - speed;
  c.throttle = float(std::clamp(err / 8.0, 0.0, 1.0));
  c.front_brake = c.rear_brake = float(std::clamp(-err / 10.0, 0.0, 1.0));
  return c;
}

RiderControls pilot_pursue(int tic, int slot, const Rider& r) {
  RiderControls c;
  if (tic < race_clock().gate_drop_tic) {
    c.front_brake = c.rear_brake = 1;
    c.clutch = 0;
    c.throttle = 0;
    c.dab = 1;
    return c;
  }
  const auto& line = course().centre;
  const size_t n = line.size();
  const Vec3 p = bike_frame_position(r);
  size_t& at = g_pilot.index[slot];
  if (at == 0 && tic == race_clock().gate_drop_tic) {
    double best = 1e30;
    for (size_t i = 0; i < n; ++i) {
      const double d = std::hypot(line[i].x - p.x, line[i].z - p.z);
      if (d < best) best = d, at = i;
    }
  }
  // Search forward a little from the last place: the line is walked, not jumped.
  double best = 1e30;
  size_t best_i = at;
  for (size_t k = 0; k < 60; ++k) {
    const size_t i = (at + k) % n;
    const double d = std::hypot(line[i].x - p.x, line[i].z - p.z);
    if (d < best) best = d, best_i = i;
  }
  at = best_i;
  const auto& target = line[(at + 30) % n];
  const auto& far = line[(at + 60) % n];
  const dReal* rot = dBodyGetRotation(r.bodies[kBodyFrame]);
  const double fx = -rot[2], fz = -rot[10];
  const double tx = target.x - p.x, tz = target.z - p.z;
  // Positive when the target lies to the rider's right.
  const double cross = fx * tz - fz * tx;
  const double along = fx * tx + fz * tz;
  const double angle = std::atan2(cross, along);
  const double bend =
      std::fabs(std::atan2((far.z - target.z) * (target.x - p.x) - (far.x - target.x) * (target.z - p.z),
                           (far.x - target.x) * (target.x - p.x) + (far.z - target.z) * (target.z - p.z)));
  const double want = std::clamp(40.0 - 30.0 * bend, 18.0, 40.0);
  const double speed = bike_speed_mph(r) / 0.681818;
  c.dab = 0;
  c.clutch = 1;
  c.steer = float(std::clamp(1.5 * angle, -1.0, 1.0));
  const double err = want - speed;
  c.throttle = float(std::clamp(err / 8.0, 0.0, 1.0));
  c.front_brake = c.rear_brake = float(std::clamp(-err / 10.0, 0.0, 1.0));
  // Stuck: back up for a second.
  int& s = g_pilot.stuck[slot];
  s = speed < 2.0 && r.crash_timer == 0 ? s + 1 : std::max(0, s - 4);
  c.back_up = s > 384 ? 1.0f : 0.0f;
  if (s > 512) s = 0;
  return c;
}

}  // namespace rv
