#pragma once
// A pure-pursuit pilot on Rabbit Hill's centre line for headless races (tests
// and benchmarks): steers towards a point 30 ft ahead of the nearest one, keeps
// a speed that drops before sharp bends, and backs up after being stuck. Each
// slot remembers where on the line it was; pilot_reset forgets it.
#include "bike/rider_model.h"

namespace rv {

struct Rider;

RiderControls pilot_pursue(int tic, int slot, const Rider& r);
void pilot_reset();

}  // namespace rv

namespace rv {

// A racing pilot for races of many riders on Rabbit Hill, with the controls a
// player has: each slot keeps a lane of its own across the track and a pace of
// its own; a slower rider close ahead is passed on the freer side and not rammed;
// a rider stuck (or tangled with another well below its pace) for a second and a
// half lets go of the throttle and backs up for two seconds, walking the bike
// away from where it aims, then tries another lane.
RiderControls pilot_race(int tic, int slot, const Rider& r);

}  // namespace rv
