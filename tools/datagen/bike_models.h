#pragma once
// The bike's models, built where the physics has its bodies: each model in the
// coordinates of its body (origin at the body's build-pose position, unturned).
#include "bike/bike_model.h"
#include "render/model/jm_writer.h"

namespace rv::datagen {

// What the look of a bike follows from its engine.
struct BikeLook {
  bool two_stroke = false;
  bool mini = false;
};
BikeLook bike_look(const BikeModel& row);

// The "_lod" models are the simpler ones used from 32 ft on.
struct BikeParts {
  JmModel frame, fork_upper, fork_lower, swingarm, side_plates, front_plate;
  JmModel frame_lod, fork_upper_lod, fork_lower_lod, swingarm_lod;
};
BikeParts build_bike(const BikeModel& row, const BikeLook& look);

struct WheelParts {
  JmModel front, rear, front_lod, rear_lod;
};
WheelParts build_wheels(const BikeModel& row);

// Outer tyre radius of a wheel model as built: ring plus tube of the row.
double front_tyre_radius(const BikeModel& row);
double rear_tyre_radius(const BikeModel& row);

}  // namespace rv::datagen
