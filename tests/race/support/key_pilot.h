#pragma once
// A newcomer on a keyboard: the player's controls as on/off keys only (Left,
// Right or neither; throttle or brakes), decided from the course ahead as a
// person looks at it and pressed some reaction time later. It steers for a
// point on the course's centre line ahead, holding a key while the point lies
// well off to one side, and lets off the throttle (braking when much too fast)
// when it sees a bend coming. It rides the local player's slot through the
// same control values the keyboard gives (Left +kKeySteer, Right -kKeySteer
// on steer, each other key 0 or 1).
//
// It also keeps the book on where it rode: the time its frame spent beyond the
// course's edge (half the course's width from the centre line), in episodes.
#include <deque>
#include <string>
#include <vector>

#include "bike/rider_model.h"
#include "course.h"

namespace rv {
struct Rider;
}

namespace rv::test {

class KeyPilot {
 public:
  struct Keys {
    bool left = false, right = false, throttle = false, brake = false;
  };
  // One ride beyond the course's edge.
  struct Excursion {
    double along = 0;     // feet along the lap where it left the course
    double seconds = 0;   // how long it stayed off
    double mph = 0;       // its speed as it left
    double farthest = 0;  // feet beyond the edge at most
    std::string feature;  // the course feature there ("berm", ...) or ""
  };

  // reaction_tics: how long after seeing a thing the pilot's keys change.
  explicit KeyPilot(int reaction_tics);
  // Decides this tic's keys from what the rider sees now and returns the
  // control values of the keys decided reaction_tics ago.
  ControlValues drive(int tic, const Rider& r);
  // Whether the rider has made no headway for 4 s: a player presses the
  // reset key then. Call after drive; it forgets the wait once it says yes.
  bool wants_reset(int tic);
  // Counts the tic on or off the course (call once per race tic, riding).
  void observe(const Rider& r);

  const datagen::Course& course() const { return course_; }
  double seconds_off() const;
  const std::vector<Excursion>& excursions() const { return excursions_; }
  // Feet along the centre line covered since the first tic (over laps).
  double progress() const { return double(index_ - start_); }
  double top_mph() const { return top_mph_; }

 private:
  long nearest(double x, double z, long from, long before, long after) const;
  const datagen::Point2& at(long k) const;
  double edge_distance(double x, double z) const;  // > 0 beyond the edge
  std::string feature_at(double along) const;

  datagen::Course course_;
  int reaction_tics_;
  std::deque<Keys> pending_;
  Keys held_;  // the keys the pilot has decided on (hysteresis)
  bool started_ = false;
  long index_ = 0, start_ = 0;
  int off_tics_ = 0;
  bool off_ = false;
  std::vector<Excursion> excursions_;
  double top_mph_ = 0;
  long best_ = 0;
  int best_tic_ = 0;
};

}  // namespace rv::test
