#include "race/support/key_pilot.h"

#include <algorithm>
#include <cmath>

#include "bike/bike.h"
#include "bike/rider.h"
#include "race/race.h"
#include "race/support/angle.h"

namespace rv::test {

KeyPilot::KeyPilot(int reaction_tics) : course_(datagen::make_rabbithill()), reaction_tics_(reaction_tics) {}

const datagen::Point2& KeyPilot::at(long k) const {
  const long n = long(course_.centre.size());
  return course_.centre[size_t(((k % n) + n) % n)];
}

long KeyPilot::nearest(double x, double z, long from, long before, long after) const {
  long best = from;
  double best_d = 1e300;
  for (long k = from - before; k <= from + after; ++k) {
    const datagen::Point2& p = at(k);
    const double d = (p.x - x) * (p.x - x) + (p.z - z) * (p.z - z);
    if (d < best_d) best_d = d, best = k;
  }
  return best;
}

double KeyPilot::edge_distance(double x, double z) const {
  const long n = long(course_.centre.size());
  const long k = nearest(x, z, index_, 15, 15);
  const datagen::Point2& p = at(k);
  return std::hypot(p.x - x, p.z - z) - 0.5 * course_.width[size_t(((k % n) + n) % n)];
}

std::string KeyPilot::feature_at(double along) const {
  const double lap = double(course_.centre.size());
  const double s = std::fmod(std::fmod(along, lap) + lap, lap);
  for (const datagen::Feature& f : course_.features)
    if (s >= f.s0 - 30 && s <= f.s1 + 30) return datagen::feature_name(f.kind);
  return "";
}

ControlValues KeyPilot::drive(int tic, const Rider& r) {
  const Vec3 pos = bike_frame_position(r);
  const long n = long(course_.centre.size());
  if (!started_) {
    index_ = start_ = nearest(pos.x, pos.z, n / 2, n / 2, n / 2);
    started_ = true;
  } else {
    // A small window: where the course doubles back, a point of the other leg
    // may lie nearer.
    index_ = nearest(pos.x, pos.z, index_, 4, 8);
  }
  const Vec3 vel = bike_frame_velocity(r);
  const double speed = std::hypot(vel.x, vel.z);
  top_mph_ = std::max(top_mph_, speed / 1.4666666666666666);

  Keys want;
  if (tic >= race_clock().gate_drop_tic) {
    // Where to go: a point on the centre line about a second ahead.
    const datagen::Point2& g = at(index_ + 25 + long(0.7 * speed));
    dVector3 f;
    dBodyVectorToWorld(r.bodies[kBodyFrame], 0, 0, -1, f);
    const double fx = f[0], fz = f[2];
    const double dx = g.x - pos.x, dz = g.z - pos.z;
    // Positive: the point lies to the rider's left.
    const double bearing = std::atan2(fz * dx - fx * dz, fx * dx + fz * dz);
    // Where the bike will point a moment from now at the rate the view swings
    // round (turning left is a positive rate about the world's up axis).
    const double yaw_rate = dBodyGetAngularVel(r.bodies[kBodyFrame])[1];
    const double err = bearing - 0.2 * yaw_rate;
    // Press a key once the point is clearly off to a side; let go once it is
    // nearly straight ahead again.
    want.left = held_.left ? err > 0.03 : err > 0.1;
    want.right = held_.right ? err < -0.03 : err < -0.1;

    // How fast to take what is coming: the sharpest 30 ft of the course in the
    // next two seconds or so sets a speed the rider trusts there (half a g).
    double sharpest = 0;
    const long look = 20 + long(2 * speed);
    for (long k = index_; k < index_ + look; k += 5) {
      const datagen::Point2 &a0 = at(k), &a1 = at(k + 2), &b0 = at(k + 30), &b1 = at(k + 32);
      const double turn =
          std::fabs(wrap_angle(std::atan2(b1.x - b0.x, b1.z - b0.z) - std::atan2(a1.x - a0.x, a1.z - a0.z)));
      sharpest = std::max(sharpest, turn);
    }
    double trusted = std::sqrt(16 * 30 / std::max(sharpest, 1e-3));
    const double here = double(((index_ % n) + n) % n);
    for (const datagen::Feature& f : course_.features) {
      // Jumps want speed: from a little before the take-off the rider stays
      // on the gas unless a bend says otherwise.
      const bool jump = f.kind == datagen::FeatureKind::kTabletop ||
                        f.kind == datagen::FeatureKind::kDouble || f.kind == datagen::FeatureKind::kStepUp;
      if (jump && here >= f.s0 - 120 && here <= f.s0 + 20) trusted = std::max(trusted, 66.0);
      // Bumps in a row: steady does it.
      const bool bumps = f.kind == datagen::FeatureKind::kWhoops || f.kind == datagen::FeatureKind::kRhythm;
      if (bumps && here >= f.s0 - 2 * speed && here <= f.s1) trusted = std::min(trusted, 45.0);
    }
    // Running wide (the way on lies well off to a side): off the gas and on the
    // brakes until it comes round.
    const bool wide = std::fabs(bearing) > 0.5 && speed > 25;
    want.throttle = speed < trusted && !wide;
    want.brake = speed > trusted + 5 || wide;
  }
  held_ = want;

  // The hands follow the eyes reaction_tics later.
  pending_.push_back(want);
  Keys keys;
  if (int(pending_.size()) > reaction_tics_) {
    keys = pending_.front();
    pending_.pop_front();
  }
  // The values the keyboard gives: each held key its full value, a steering
  // key the steer of a key.
  ControlValues c;
  c.steer = kKeySteer * ((keys.left ? 1.0f : 0.0f) - (keys.right ? 1.0f : 0.0f));
  c.throttle = keys.throttle ? 1 : 0;
  c.front_brake = c.rear_brake = keys.brake ? 1 : 0;
  return c;
}

bool KeyPilot::wants_reset(int tic) {
  if (tic <= race_clock().gate_drop_tic || index_ > best_ + 5) {
    best_ = std::max(best_, index_);
    best_tic_ = tic;
    return false;
  }
  if (tic - best_tic_ < 4 * kRaceTicsPerSecond) return false;
  best_tic_ = tic + kResetPenaltyTics;
  return true;
}

void KeyPilot::observe(const Rider& r) {
  const Vec3 pos = bike_frame_position(r);
  const double beyond = edge_distance(pos.x, pos.z);
  if (beyond > 0) {
    if (!off_) {
      Excursion e;
      e.along = double(((index_ % long(course_.centre.size())) + long(course_.centre.size())) %
                       long(course_.centre.size()));
      e.mph = bike_speed_mph(r);
      e.feature = feature_at(double(index_));
      excursions_.push_back(e);
      off_ = true;
    }
    Excursion& e = excursions_.back();
    e.seconds += 1.0 / kRaceTicsPerSecond;
    e.farthest = std::max(e.farthest, beyond);
  } else {
    off_ = false;
  }
}

double KeyPilot::seconds_off() const {
  double s = 0;
  for (const Excursion& e : excursions_) s += e.seconds;
  return s;
}

}  // namespace rv::test
