/*
 * Drives each race slot along Rabbit Hill's generated centre line. On each tic, drive finds the
 * rider's nearest centre-line index, picks a goal point ahead that is shifted onto a lane of the
 * slot's own, and turns heading error into steer and speed error into throttle and brakes. A
 * per-slot Seat holds the running index, the start index and the furthest index reached. A slot's
 * first call to drive seeds its index from a whole-line search, and later calls search a short
 * window around the last index. When a slot's best index stops advancing for 5*128 tics, rescue
 * moves its bike 25 points further on.
 */
#include "race/support/course_pilot.h"

#include <algorithm>
#include <cmath>

#include "bike/bike.h"
#include "bike/rider.h"
#include "race/race.h"
#include "race/support/angle.h"
#include "track/terrain.h"

namespace rv::test {

CoursePilot::CoursePilot() : course_(datagen::make_rabbithill()), seats_(kSlotCount) {}

// Scans k from from-before to from+after, reading each point through a non-negative modulo (with
// n=1000, k=-3 reads point 997). It returns the unwrapped k, so the index keeps counting on over
// laps. On a tie the earlier k wins.
long CoursePilot::nearest(double x, double z, long from, long before, long after) const {
  const long n = long(course_.centre.size());
  long best = from;
  double best_d = 1e300;
  for (long k = from - before; k <= from + after; ++k) {
    const datagen::Point2& p = course_.centre[size_t(((k % n) + n) % n)];
    const double d = (p.x - x) * (p.x - x) + (p.z - z) * (p.z - z);
    if (d < best_d) best_d = d, best = k;
  }
  return best;
}

RiderControls CoursePilot::drive(int tic, int slot, const Rider& r) {
  RiderControls c;
  Seat& seat = seats_[size_t(slot)];
  const Vec3 pos = bike_frame_position(r);
  const long n = long(course_.centre.size());
  if (!seat.started) {
    // A window of n/2 either side of n/2 covers every point of the line, so the start comes from
    // the whole course.
    seat.index = seat.start = seat.best = nearest(pos.x, pos.z, n / 2, n / 2, n / 2);
    seat.started = true;
  } else {
    // Later tics look only 10 points back and 40 ahead of the last index.
    seat.index = nearest(pos.x, pos.z, seat.index, 10, 40);
  }
  auto at = [&](long k) { return course_.centre[size_t(((k % n) + n) % n)]; };

  const bool waiting = tic < race_clock().gate_drop_tic;
  if (waiting) {
    c.throttle = 0, c.clutch = 0, c.front_brake = c.rear_brake = 1, c.dab = 1, c.steer = 0;
    // Keeping best_tic at the current tic while waiting makes the stall timer start at the gate
    // drop.
    seat.best_tic = tic;
    return c;
  }
  // Headway counts only past best+5: with best 100, index 106 resets the timer and 105 does not.
  if (seat.index > seat.best + 5) seat.best = seat.index, seat.best_tic = tic;
  // r is const, so rescue gets the slot's mutable rider from slot_rider.
  if (tic - seat.best_tic > 5 * 128) rescue(*slot_rider(slot), seat, tic);
  const Vec3 vel = bike_frame_velocity(r);
  const double speed = std::hypot(vel.x, vel.z);

  // Each rider keeps its own line across the track, up to 7 ft either side.
  const double lane = double((slot * 7) % 15 - 7);
  // The goal lies 14 points plus 0.35 per unit of speed ahead, so a speed of 40 aims 28 points on.
  const long ahead = seat.index + 14 + long(speed * 0.35);
  const datagen::Point2 a = at(ahead), b = at(ahead + 2);
  const double tx = b.x - a.x, tz = b.z - a.z, tl = std::hypot(tx, tz);
  // (-tz, tx)/tl is the unit tangent a→b turned a quarter turn, so the goal is moved sideways by
  // lane feet.
  const double gx = a.x - tz / tl * lane, gz = a.z + tx / tl * lane;

  // Bend ahead: how far the course turns over the next 60 ft.
  const datagen::Point2 c0 = at(seat.index), c1 = at(seat.index + 4), c2 = at(seat.index + 60),
                        c3 = at(seat.index + 64);
  // wrap_angle keeps a difference that crosses the ±π seam from reading as nearly 2π.
  const double bend =
      std::fabs(wrap_angle(std::atan2(c3.x - c2.x, c3.z - c2.z) - std::atan2(c1.x - c0.x, c1.z - c0.z)));
  // A bend of 0.5 rad gives 48-15 = 33, and bends of about 0.87 rad or more hit the floor of 22.
  const double target = std::clamp(48.0 - 30.0 * bend, 22.0, 48.0);

  // Heading of the bike (it faces -z in its build pose) against the goal.
  dVector3 f;
  dBodyVectorToWorld(r.bodies[kBodyFrame], 0, 0, -1, f);
  const double heading = std::atan2(f[0], f[2]);
  // Both angles use atan2(x, z), so they are measured the same way before they are subtracted.
  const double want = std::atan2(gx - pos.x, gz - pos.z);
  const double err = wrap_angle(want - heading);
  // Steer opposes the error and saturates once |err| reaches 0.625 rad.
  c.steer = float(std::clamp(-1.6 * err, -1.0, 1.0));

  const double over = speed - target;
  c.clutch = 1, c.dab = 0;
  // The throttle is 0.3 at the target speed and rises by 0.25 per unit under it: 4 under gives
  // 1.3, clamped to 1. It closes fully at 1.2 over.
  c.throttle = float(std::clamp(-over * 0.25 + 0.3, 0.0, 1.0));
  // The brakes come on only beyond 4 over the target and are capped at 0.8: 9 over gives 0.5.
  c.front_brake = c.rear_brake = float(std::clamp((over - 4.0) * 0.1, 0.0, 0.8));
  return c;
}

void CoursePilot::rescue(Rider& r, Seat& seat, int tic) {
  const long n = long(course_.centre.size());
  ++rescues_;
  // Moving index and best together, and resetting best_tic, gives the rescued rider a fresh
  // 5*128-tic allowance.
  seat.index = seat.best = seat.best + 25;
  seat.best_tic = tic;
  const datagen::Point2 p = course_.centre[size_t(seat.index % n)];
  const datagen::Point2 q = course_.centre[size_t((seat.index + 2) % n)];
  // A bike rotated by θ about y faces (-sin θ, -cos θ), so atan2(-dx, -dz) lines it up with p→q.
  const double heading = std::atan2(-(q.x - p.x), -(q.z - p.z));  // a turned bike faces (-sin, -cos)
  // After the reset, each body's pose is rotated about y by the heading and moved to p at terrain
  // height.
  bike_reset(r);
  dMatrix3 turn;
  dRFromAxisAndAngle(turn, 0, 1, 0, heading);
  const double y = terrain_height_at(terrain(), float(p.x), float(p.z));
  for (dBodyID b : r.bodies) {
    if (!b) continue;
    dVector3 q3;
    dMultiply0_331(q3, turn, dBodyGetPosition(b));
    dBodySetPosition(b, q3[0] + p.x, q3[1] + y, q3[2] + p.z);
    dMatrix3 rot;
    dMultiply0_333(rot, turn, dBodyGetRotation(b));
    dBodySetRotation(b, rot);
  }
  bike_place_on_ground(r, bike_ground());
}

double CoursePilot::progress(int slot) const {
  const Seat& seat = seats_[size_t(slot)];
  // Counted in centre-line points, and 0 before the slot's first tic.
  return seat.started ? double(seat.index - seat.start) : 0.0;
}

// Marks an R×R row-major grid (rows from z, columns from x, spacing s). Each centre point tests
// only the square of reach cells around its nearest vertex: radius 10 with s=4 gives reach 3, a
// 7×7 block.
std::vector<bool> CoursePilot::near_centre(double radius) const {
  const int R = course_.verts;
  const double s = course_.spacing;
  std::vector<bool> near(size_t(R) * size_t(R), false);
  const int reach = int(std::ceil(radius / s));
  for (const datagen::Point2& p : course_.centre) {
    const int c = int(std::lround(p.x / s)), w = int(std::lround(p.z / s));
    for (int row = std::max(0, w - reach); row <= std::min(R - 1, w + reach); ++row)
      for (int col = std::max(0, c - reach); col <= std::min(R - 1, c + reach); ++col) {
        const double dx = col * s - p.x, dz = row * s - p.z;
        if (dx * dx + dz * dz <= radius * radius) near[size_t(row) * size_t(R) + size_t(col)] = true;
      }
  }
  return near;
}

}  // namespace rv::test
