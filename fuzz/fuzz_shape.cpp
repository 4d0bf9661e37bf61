// ".shp" collision shapes from untrusted text: an accepted shape is finite,
// within its size limits, and its bounding radius really bounds it.
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "track/collision_shape.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  rv::Shape shape;
  const char* why = nullptr;
  if (!rv::shape_parse(reinterpret_cast<const char*>(data), size, &shape, &why)) {
    if (!why) abort();
    return 0;
  }
  if (int64_t(shape.spheres.size()) > rv::kShapeMaxSpheres ||
      shape.world_centres.size() != shape.spheres.size())
    abort();
  if (!std::isfinite(shape.bounding_radius) || shape.bounding_radius > 4 * rv::kShapeMaxExtent) abort();
  for (const rv::ShapeSphere& s : shape.spheres) {
    if (!(s.radius > 0) || s.radius > rv::kShapeMaxExtent) abort();
    const double reach = std::sqrt(double(s.centre.x) * s.centre.x + double(s.centre.y) * s.centre.y +
                                   double(s.centre.z) * s.centre.z) +
                         s.radius;
    if (reach > double(shape.bounding_radius) * (1 + 1e-6)) abort();
  }
  return 0;
}
