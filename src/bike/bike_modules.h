#pragma once
// Puts the whole bike together: every module that works inside bike_step
// (suspension, drivetrain, rider controls and setup) installs its part into the
// body's hooks. The race and the tests call this once after bike_module_reset.
namespace rv {

void bike_install_modules();

}  // namespace rv
