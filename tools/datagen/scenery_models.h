#pragma once
// The starting gate and the trackside objects the track's scenery places.
#include "render/model/jm_writer.h"

namespace rv::datagen {

// One lane's gate, upright as it stands before the drop: the steel plate
// across the lane at z = 0, its hinge on the ground, the riders behind it at +z
// (the gate's collision shape holds the same plate).
JmModel startgate_model();
JmModel haybale_model();  // a small square bale, 3 ft long, lying along x
JmModel tent_model();     // a 10 x 10 ft pop-up canopy
JmModel banner_model();   // a 10 ft banner between two posts, facing -z
JmModel tree_model();     // a broad-leaved tree about 20 ft tall

}  // namespace rv::datagen
