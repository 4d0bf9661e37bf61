#pragma once
// The starting gate and the trackside objects the track's scenery places.
// Statues are turned so that their +z side faces the track: the banner's
// print and the marshal look that way.
#include "render/model/jm_writer.h"

namespace rv::datagen {

// One lane's gate as it lies once dropped, like its collision shape: a plate
// hinged across the lane at the origin, reaching 2.5 ft back towards the
// riders (+z) along the ground. The race stands it up by swinging its back edge
// up about x.
JmModel startgate_model();
JmModel haybale_model();  // 4 ft long along x, 2 ft deep and high, like its shape
JmModel tent_model();     // a 10 x 10 ft pop-up canopy
JmModel banner_model();   // a 10 ft banner between two posts
JmModel flagger_model();  // a flag marshal in a vest, his flag is a billboard beside him

}  // namespace rv::datagen
