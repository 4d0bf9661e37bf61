// The whole bike with every module in its step: engine through clutch and gears,
// suspension, rider springs, steering and aids, driven by the nine control values.
#include <gtest/gtest.h>

#include <cmath>

#include "bike/bike_modules.h"
#include "bike/rider_controls.h"
#include "support/physics_fixture.h"

namespace rv {
namespace {

TEST(WholeBike, FullThrottleAcceleratesUprightThroughTheGears) {
  test::PhysicsFixture f(test::GroundShape::Flat);
  bike_install_modules();
  Rider& r = f.add_bike("yz250f(2017)");
  ControlValues c{};
  c.throttle = 1;
  int top_gear = 0;
  float top_speed = 0;
  // Two and a half seconds from a standstill, with an upshift command each second.
  for (int t = 0; t < 320; ++t) {
    c.shift = (t % 128 == 64) ? 1.0f : 0.0f;
    f.step([&](test::PhysicsFixture&, Rider& rider) { apply_controls(rider, c); });
    top_gear = std::max(top_gear, r.gear);
    top_speed = std::max(top_speed, bike_speed_mph(r));
  }
  EXPECT_EQ(r.crash_timer, 0) << "no crash on a straight launch";
  EXPECT_GT(top_speed, 15.0f) << "the engine drives the rear wheel";
  EXPECT_GE(top_gear, 1) << "the shift command changes gear";
  EXPECT_LT(std::fabs(bike_roll_angle(r.bodies[0])), 0.35f) << "the rider keeps it upright";
  EXPECT_TRUE(std::isfinite(r.engine_speed));
}

}  // namespace
}  // namespace rv
