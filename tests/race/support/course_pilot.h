#pragma once
// A pursuit pilot for headless races on Rabbit Hill: each rider steers for a
// point ahead on the generated course's centre line, shifted to a line of its
// own across the track, and holds a speed that suits the bend ahead. It
// stands in for the robot riders' learnt lines in tests that need riders
// going round the course. A rider that makes no headway for 5 s is put back
// on the course further on.
#include <cstdint>
#include <vector>

#include "bike/rider_model.h"
#include "course.h"

namespace rv {
struct Rider;
}

namespace rv::test {

class CoursePilot {
 public:
  CoursePilot();
  // The race driver's scripted controls for one rider and tic.
  RiderControls drive(int tic, int slot, const Rider& r);
  // Feet along the centre line the slot has covered since its first tic.
  double progress(int slot) const;
  const datagen::Course& course() const { return course_; }
  int rescues() const { return rescues_; }
  // Per vertex of the course's height field: whether it lies within radius
  // feet of the centre line.
  std::vector<bool> near_centre(double radius) const;

 private:
  struct Seat {
    bool started = false;
    long index = 0;  // nearest centre-line point, counted on over laps
    long start = 0;
    long best = 0;     // furthest index reached
    int best_tic = 0;  // when it was reached
  };
  // Puts a rider that has made no headway for a while back on the course a
  // little further on (a rider stuck in a jump's gap or against a berm).
  void rescue(Rider& r, Seat& seat, int tic);
  long nearest(double x, double z, long from, long before, long after) const;
  datagen::Course course_;
  std::vector<Seat> seats_;
  int rescues_ = 0;
};

}  // namespace rv::test
