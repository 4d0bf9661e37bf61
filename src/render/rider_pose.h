#pragma once
// The drawn rider's pose from the bike's bodies: the rider body tilted back
// when its shoulders crowd the bars, the nine bones of the skinned rider model
// (arms reaching for the grips, legs for the feet, the pelvis under the
// torso) and the head looking where the rider goes. Plain arithmetic over
// body states (bike/body_state.h): nothing here touches GL or the physics.
#include "bike/bike_model.h"
#include "bike/body_state.h"
#include "bike/rider_feet.h"
#include "render/model/model.h"

namespace rv {

// The rider model's bones, in the order of the row's skeleton points.
enum RiderBone {
  kBoneLeftForearm,
  kBoneRightForearm,
  kBoneLeftUpperArm,
  kBoneRightUpperArm,
  kBoneLeftShin,
  kBoneRightShin,
  kBoneLeftThigh,
  kBoneRightThigh,
  kBonePelvis,
  kRiderBoneCount
};

// The middle joint of a two-bone limb (lengths a and b) from start towards
// end, bent towards the pole. A target beyond 95 % of the reach leaves the
// limb short of it; one closer than |a - b| (or at the start) folds the limb
// back on itself; a pole on the limb's line bends it in a fixed direction.
// Never NaN for finite input.
Vec3 two_bone_ik(Vec3 start, Vec3 end, float a, float b, Vec3 pole);

// The rider body as it is drawn: as simulated, or tilted back (about its hip
// H0, which stays put) when the shoulders' midpoint comes within 1.25 ft of
// the grips' midpoint. The velocities are the simulated body's.
BodyState drawn_rider_body(const BikeModel& row, const BodyState& rider, const BodyState& fork);

// Bones 0..3: the arms from the drawn body's shoulders to the grips of the
// bars (fork), the right elbow lower with more throttle.
void rider_arm_pose(const BikeModel& row, const BodyState& body, const BodyState& fork, float throttle,
                    Bone bones[kRiderBoneCount]);
// Bones 4..7: the legs from the hips to the feet; a foot that left its peg
// turns its shin out of the leg's plane by its weight.
void rider_leg_pose(const BikeModel& row, const BodyState& body, const FeetPose& feet,
                    Bone bones[kRiderBoneCount]);
// Bone 8: the torso from the hips' midline up to the shoulders'.
void rider_pelvis_pose(const BikeModel& row, const BodyState& body, Bone bones[kRiderBoneCount]);

// The head model's place: at the eye point, turned to look where the rider is
// going, never past what a neck allows. The rotation's columns are the head
// model's axes (its z points backwards).
struct HeadPose {
  Vec3 position;
  float rotation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
};
// Fills head; when the look is degenerate (the up direction along it) the
// previous rotation in *head is kept and false returned.
bool rider_head_pose(const BikeModel& row, const BodyState& body, HeadPose* head);

// Everything the drawing needs, from the bodies, the throttle and the feet.
struct RiderPose {
  BodyState body;  // the drawn rider body
  Bone bones[kRiderBoneCount];
  HeadPose head;
};
void rider_pose(const BikeModel& row, const RiderBodies& b, float throttle, const FeetPose& feet,
                RiderPose* pose);

}  // namespace rv
