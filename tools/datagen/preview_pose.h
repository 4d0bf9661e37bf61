#pragma once
// The rider posed on a bike standing in its build pose (every body at its row
// position, unturned, at rest), with the same reach and bone frames as the
// game's bike drawing uses. The data tool's previews and the model tests use it
// to see where hands, feet and head end up.
#include "bike/bike_model.h"
#include "mesh_build.h"
#include "render/model/model.h"

namespace rv::datagen {

struct RiderPose {
  Bone bones[9];
  Xform head;  // the head model's frame (z backwards) at the eye
  Xform body;  // the drawn rider body
  Vec3 grips[2], pegs[2];
};

// The middle joint of a two-bone limb from start towards end with a pole.
Vec3 two_bone_reach(Vec3 start, Vec3 end, double a, double b, Vec3 pole);

RiderPose rider_build_pose(const BikeModel& row);

}  // namespace rv::datagen
