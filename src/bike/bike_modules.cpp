#include "bike/bike_modules.h"

#include "bike/bike.h"
#include "bike/engine.h"
#include "bike/rider_controls.h"
#include "bike/suspension.h"

namespace rv {

void bike_install_modules() {
  suspension_install_hooks(bike_hooks());
  drivetrain_install_hooks(bike_hooks());
  rider_controls_install();
  rider_control_hooks().shift = [](Rider& r, int direction) { shift(r, direction); };
}

}  // namespace rv
