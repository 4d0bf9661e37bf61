#pragma once
// ODE's vectors (dReal[3] and up) as the program's vector types.
#include <ode/ode.h>

#include "common/vec.h"

namespace rv {

static_assert(sizeof(dReal) == 8, "ODE must be built in double precision");

inline Vec3d to_d(const dReal* v) {
  return {v[0], v[1], v[2]};
}
inline Vec3 to_f(const dReal* v) {
  return {float(v[0]), float(v[1]), float(v[2])};
}

}  // namespace rv
