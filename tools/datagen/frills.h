#pragma once
// Rabbit Hill's track script ("frills.js") and what it shows and plays: a big
// screen by the start straight with the leader's number, the laps to go and
// the race's news (painted frame by frame from its pictures), the marshals'
// yellow flags that wave harder when a rider is down near them, the crowd that
// jumps and cheers louder as riders pass, and a horn at the gate drop.
#include <string>
#include <utility>
#include <vector>

#include "course.h"
#include "dressing.h"

namespace rv::datagen {

struct TrackFrills {
  // Billboards the script moves, to go after the dressing's own in the
  // track's "billboards" file (the script numbers them from there).
  std::vector<PlacedBillboard> billboards;
  // Files of the track folder: (name, bytes), the script included.
  std::vector<std::pair<std::string, std::string>> files;
};

// The frills of a dressed course (its billboards keep their numbers). False
// with a reason when a picture cannot be painted.
bool rabbithill_frills(const Course& c, const Dressing& d, TrackFrills* out, std::string* error);

// A course's dressing as its track folder holds it: the dressing, then the
// billboards of its frills, if it has any (Rabbit Hill). False with a reason
// when the frills cannot be made.
bool dress_track(const Course& c, Dressing* d, TrackFrills* frills, std::string* error);

}  // namespace rv::datagen
