#include <ode/ode.h>

#include <cmath>

#include "bike/bike.h"
#include "bike/rider.h"
#include "bike/setup.h"
#include "files/settings.h"

namespace rv {

void set_mass_distribution(Rider& r, float d) {
  bike_set_rider_mass_share(r, mass_distribution_clamp(d));
}

void bike_setup_defaults(Rider& r) {
  setup_defaults(r);
}

void bike_setup_remote(Rider& r) {
  setup_remote(r);
}

int bike_setup_apply(Rider& r) {
  dBodyID frame = r.bodies[kBodyFrame];
  if (!frame) return 0;
  const dReal* v = dBodyGetLinearVel(frame);
  float speed = float(std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]));
  if (!(speed <= kSetupMaxSpeed)) {
    setup_refused();
    return 0;
  }
  BikeSetupValues& values = bike_setup_values();
  setup_values_from(settings().setup, values);
  setup_apply_values(r, values, setup_no_arcade());
  setup_changes_mark();
  return 1;
}

}  // namespace rv
