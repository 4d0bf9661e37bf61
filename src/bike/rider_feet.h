#pragma once
// The rider's feet: where they belong each moment (on the pegs, down on the
// ground when dabbing, lifted and thrown back in a crash), and the loose
// simulation that carries them while the rider is off the bike. They are kept
// per Rider between tics for the drawing and stepped every tic by the bike
// step, drawn or not; nothing here feeds back into the physics.
//
// The arithmetic runs over plain body states (bike/body_state.h) and a ground
// height function; the Rider functions at the end copy the bodies out of the
// physics world and read the loaded ground.
#include <functional>

#include "bike/bike_model.h"
#include "bike/body_state.h"
#include "bike/rider.h"

namespace rv {

// The ground height under a point (x, z).
using GroundHeight = std::function<float(float x, float z)>;

struct FeetPose {
  Vec3 foot[2];              // left, right; world
  float weight[2] = {0, 0};  // how far each foot has left its peg for the ground or the crash
};

// Where the feet belong this moment (crash_timer, dab_pose and the simulated
// feet of the Rider; the feet matter only while crashed).
FeetPose feet_pose(const BikeModel& row, const RiderBodies& b, int crash_timer, float dab_pose,
                   const Foot feet[2], const GroundHeight& ground);

// One tic of the feet: the sit/dab pose eases off by 4 per second; riding, the
// feet take their pose and move with the rider body; crashed, each falls,
// stops dead on the ground, stays within the leg's reach of its hip and below
// the plane a foot under the hips.
void feet_step(const BikeModel& row, const RiderBodies& b, int crash_timer, float* dab_pose, Foot feet[2],
               const GroundHeight& ground);

// Late in a crash one foot walks back towards its peg (the right one when the
// bike leans right or stands upright): its velocity points at a spot above
// and behind the peg, at most 4 ft/s.
void foot_return(const BikeModel& row, const RiderBodies& b, Foot feet[2]);

// ---- on a Rider (the loaded ground, the Rider's bodies) ----

FeetPose rider_feet_pose(const Rider& r);
// The bike step's foot step, every tic, also while absent or crashed.
void rider_feet_step(Rider& r);
// Part of the crash branch while the crash timer is at most 319.
void rider_foot_return(Rider& r);

}  // namespace rv
