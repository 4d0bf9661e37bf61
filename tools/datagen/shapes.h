#pragma once
// The collision shapes of the bike bodies and the starting gate, as ".shp" text:
// a count, then per sphere the centre (body coordinates), radius, friction mu,
// spring kp and damping kd.
#include <string>
#include <utility>
#include <vector>

namespace rv::datagen {

// (file name without "@", contents), in the order the program digests them
// ("generic_frame.shp" ... "generic_rider.shp"), then "startgate.shp".
std::vector<std::pair<std::string, std::string>> shape_files();

// The names digested by the program's shape check, in its order.
extern const char* const kGenericShapeNames[7];

}  // namespace rv::datagen
