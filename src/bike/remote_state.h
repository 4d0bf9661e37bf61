#pragma once
// Riders whose motion this program does not compute (other players online,
// riders of a played-back demo, the practice ghost) are driven tic by tic from
// packed states (bike/packed_layout.h). Normally their bodies are placed where
// the state says, with velocities from the two states around the display
// tic, and take no part in collisions. For a short while after the local rider
// touched one, it is a physical object instead: its frame is pulled towards
// the state by a capped spring-damper that stiffens as its presence fades,
// and its inputs come from the state so the bike step moves the rest.
//
// Presence: 0 placed; touched, it jumps to 1 (free), fades by one tic's time
// per tic, is pulled back from 0.75 and placed again from 0.25 on.
#include <cstdint>

#include "bike/rider.h"
#include "common/vec.h"

namespace rv {

// A rotation as nine numbers, row-major (world = R * body).
struct Rot3 {
  double m[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
};
Rot3 body_rotation(dBodyID b);

// The angular velocity (world axes) that turns orientation a into b in one
// tic: the axis of b * a^-1 times its angle (0..pi), over the tic's length.
// Exactly zero when a == b; stable for angles near 0 and near pi.
Vec3d orientation_step(const Rot3& a, const Rot3& b);

// The range the frame position is packed over: x and z over [0, world_size],
// y over [min_height, min_height + world_size] of the track as it was loaded
// (erosion digging below its lowest point would shift the range under
// states already made).
struct PackedFrameRange {
  double world_size = 0, min_height = 0;
};
PackedFrameRange packed_frame_range();

// Puts all seven bodies into the pose of one state (version 4 or 5) and sets
// its discrete values: crash state (the rider body freed or joined again),
// gear, throttle and engine speed. Bit 0 of the swingarm and fork bytes is a
// marker, not part of their values.
void state_place_bodies(Rider& r, const uint8_t* state, int version);

// Drives a rider of kind 1 for this tic, before the world step: placed while
// presence <= 0.25, pulled and steered by its inputs above. distance is the
// tic distance between older and newer (at least 1).
void remote_state_apply(Rider& r, const uint8_t* display, const uint8_t* older, const uint8_t* newer,
                        int distance, int version);

// The gains of the pull towards the state for a presence above 0.25.
struct RemotePull {
  double kp = 0, kd = 0;
};
RemotePull remote_pull_gains(float presence);
// A force or torque limited to 2500 in length.
Vec3d remote_pull_capped(Vec3d v);

// The local rider touched this rider (report-mode collision test): 0 -> 1,
// (0, 0.25] -> 0.25, forces cleared when it was at most 0.25; bodies enabled
// above 0.25, disabled otherwise.
void remote_rider_touched(Rider& r);
// Once per tic for remote riders of an online race: presence runs down by one
// tic's time towards 0.
void remote_presence_fade(Rider& r);

}  // namespace rv
