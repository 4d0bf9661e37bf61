#pragma once
// The rider in his gear: the skinned body (nine bones in the order of the bike
// rows' skeleton points: forearms, upper arms, shins, thighs, torso), what a
// rider sees of himself, the number on his back and the helmet.
#include "bike/bike_model.h"
#include "render/model/jm_writer.h"

namespace rv::datagen {

constexpr int kRiderBones = 9;

// The "_lod" models are the simpler ones used from 32 ft on.
struct RiderParts {
  JmModel body, body_fp, back_plate, head;
  JmModel body_lod, head_lod;
};

// Built round the row's skeleton points, which every row shares: the body
// stands in the rest pose those points describe (arms out to the sides,
// legs straight down), facing -z.
RiderParts build_rider(const BikeModel& row);

}  // namespace rv::datagen
