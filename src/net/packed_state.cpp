#include "net/packed_state.h"

#include <ode/ode.h>

#include "bike/bike_model.h"
#include "bike/rider.h"

namespace rv {
namespace {

void write_body_quat(uint8_t* at, dBodyID b) {
  const dReal* q = dBodyGetQuaternion(b);
  packed_write_quat(at, {q[0], q[1], q[2], q[3]});
}

}  // namespace

PackedState pack_rider_state(const Rider& r, const PackedFrameRange& range) {
  PackedState s{};
  const BikeModel* row = bike_model_row(r.model);
  if (!row || !r.bodies[kBodyFrame]) return s;
  uint8_t* b = s.data();
  const dReal* frame = dBodyGetPosition(r.bodies[kBodyFrame]);
  const double ws = range.world_size, mh = range.min_height;
  packed_write(b + packed::kPosX, frame[0], 0, ws, 3);
  packed_write(b + packed::kPosY, frame[1], mh, mh + ws, 3);
  packed_write(b + packed::kPosZ, frame[2], 0, ws, 3);
  write_body_quat(b + packed::kFrameQuat, r.bodies[kBodyFrame]);

  packed_write(b + packed::kSteer, dJointGetHingeAngle(r.joints[kJointSteering]), -packed::kSteerRange,
               packed::kSteerRange, 1);
  packed_write(b + packed::kSwingarm, dJointGetHingeAngle(r.joints[kJointSwingarm]),
               -double(row->swingarm_travel), 0, 1);
  b[packed::kSwingarm] |= 1;
  packed_write(b + packed::kFork, dJointGetSliderPosition(r.joints[kJointForkSlider]),
               -double(row->fork_travel), 0, 1);
  b[packed::kFork] &= uint8_t(~1u);

  const dReal* rider = dBodyGetPosition(r.bodies[kBodyRider]);
  for (int i = 0; i < 3; ++i)
    packed_write(b + packed::kRiderOffset + 2 * i, rider[i] - frame[i], -packed::kRiderOffsetRange,
                 packed::kRiderOffsetRange, 2);
  write_body_quat(b + packed::kRiderQuat, r.bodies[kBodyRider]);

  packed_write(b + packed::kFrontAxle, dJointGetHingeAngle(r.joints[kJointFrontAxle]), -packed::kPi,
               packed::kPi, 1);
  packed_write(b + packed::kRearAxle, dJointGetHingeAngle(r.joints[kJointRearAxle]), -packed::kPi,
               packed::kPi, 1);
  b[packed::kFlags] = packed_flags(r.crash_timer, r.gear, r.dab_pose > 0, r.throttle);
  packed_write(b + packed::kEngine, double(r.engine_speed) * 60 / (2 * packed::kPi), 0, packed::kMaxRpm, 2);
  return s;
}

PackedState pack_rider_state(const Rider& r) {
  return pack_rider_state(r, packed_frame_range());
}

}  // namespace rv
