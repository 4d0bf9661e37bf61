// The whole bike with every module in its step: engine through clutch and gears,
// suspension, rider springs, steering and aids, driven by the nine control values.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "bike/rider_controls.h"
#include "bike/setup.h"
#include "files/settings.h"
#include "support/physics_fixture.h"

namespace rv {
namespace {

TEST(WholeBike, FullThrottleAcceleratesUprightThroughTheGears) {
  test::PhysicsFixture f(test::GroundShape::Flat);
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

namespace rv {
namespace {

// Normal physics (no arcade), an unsteered bike at 30 ft/s after a sideways
// shove, watched for 30 s. A perfectly symmetric bike on flat ground never leans
// at all, so only a disturbance shows what the aids do with it.
//
// At the top stability (100) the aids hold it: the lean settles at about 3°
// (a wide circle) and stays there. At stability 40 they only slow the capsize:
// the lean grows e-fold about every 3.7 s (0.8° 5 s after the shove, 2.3° after
// 9 s, 0.05 rad after about 10 s) and the bike is down some 22 s after the
// shove. That is the bike's own slow capsize, which a rider steers out of; the
// aids are not meant to ride for it.
TEST(WholeBike, ConfiguredAidsAfterASidewaysShove) {
  struct Case {
    double stability;
    bool holds;
  } const cases[] = {{40, false}, {100, true}};
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "stability " << k.stability);
    test::PhysicsFixture f(test::GroundShape::Flat);
    settings_reset();
    Ground ground{&f.terrain, nullptr, 0};
    rider_controls_set_ground(&ground);
    Rider& r = f.add_bike("yz250f(2017)");
    apply_stability(k.stability);
    choice_set_text(settings().setup.bike, "yz250f(2017)");
    ASSERT_EQ(bike_setup_apply(r), 1);
    r.arcade = 0;
    constexpr int kShove = 256;
    float roll_after_shove = 0, roll_slow = 0, roll_late = 0;
    for (int t = 0; t < kShove + 30 * 128; ++t) {
      f.step([&](test::PhysicsFixture&, Rider& rr) {
        // The fixture ground is small: carry the bike back along its path.
        if (bike_frame_position(rr).z < 28) bike_translate(rr, 0, 0, 72);
        if (t == kShove) {
          dVector3 fw;
          dBodyVectorToWorld(rr.bodies[kBodyFrame], 0, 0, -1, fw);
          dBodyAddTorque(rr.bodies[kBodyFrame], fw[0] * 200, fw[1] * 200, fw[2] * 200);
        }
        ControlValues c{};
        c.throttle = std::clamp((30.0f - bike_speed_mph(rr) / 0.681818f) / 10.0f, 0.0f, 1.0f);
        apply_controls(rr, c);
      });
      const float roll = std::fabs(bike_roll_angle(r.bodies[kBodyFrame]));
      if (t > kShove && t < kShove + 128) roll_after_shove = std::max(roll_after_shove, roll);
      if (t < kShove + 5 * 128) roll_slow = std::max(roll_slow, roll);
      if (t > kShove + 8 * 128) roll_late = std::max(roll_late, roll);
    }
    EXPECT_GT(roll_after_shove, 0.002f) << "the shove leans the bike";
    EXPECT_LT(roll_slow, 0.02f) << "for five seconds the lean stays small";
    if (k.holds) {
      EXPECT_LT(roll_late, 0.06f) << "the aids hold the bike up for 30 s";
      EXPECT_EQ(r.crash_count, 0);
    } else {
      EXPECT_GT(roll_late, 0.5f) << "the slow capsize described above";
    }
    settings_reset();
  }
}

}  // namespace
}  // namespace rv
