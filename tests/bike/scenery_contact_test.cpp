// A bike against the track's solid scenery: statues with collision shapes stop
// it, the others are only looks.
#include <gtest/gtest.h>

#include <cmath>

#include "bike/bike.h"
#include "bike/bike_contact.h"
#include "bike/rider_controls.h"
#include "bike/setup.h"
#include "bike/support/physics_fixture.h"
#include "files/settings.h"
#include "track/scenery.h"
#include "track/terrain.h"

namespace rv {
namespace {

using test::kFixtureCentre;
using test::PhysicsFixture;

// Rear-wheel torque towards a forward speed (ft/s), as the engine would give.
void drive_to(Rider& r, float target) {
  const float speed = bike_speed_mph(r) / 0.681818f;
  const float t = std::fmax(-150.0f, std::fmin(150.0f, 40 * (target - speed)));
  dVector3 axle;
  dBodyVectorToWorld(r.bodies[kBodyRearWheel], 1, 0, 0, axle);
  dBodyAddTorque(r.bodies[kBodyRearWheel], -t * axle[0], -t * axle[1], -t * axle[2]);
  dBodyAddTorque(r.bodies[kBodySwingarm], t * axle[0], t * axle[1], t * axle[2]);
}

struct BaleRide {
  float nearest_z = 1e9f;  // how far along its path (-z) the frame got
  int last_hit_tic = 0;
  float speed_after = 0;
};

// A bike ridden at 15 ft/s towards a hay bale lying across its path 16 ft
// ahead, on the fixture's flat ground, for three seconds.
BaleRide ride_at_bale(const char* shape) {
  PhysicsFixture f;
  settings_reset();
  rider_controls_reset();
  setup_module_reset();
  Ground ground{&f.terrain, nullptr, 0};
  rider_controls_set_ground(&ground);
  Rider& r = f.add_bike();

  // The scenery stands on the loaded ground: the same flat field.
  EXPECT_EQ(terrain_create(terrain(), 6, 1.0f, [](float, float) { return 0.0f; }), 1);
  scenery_clear();
  const float bale_z = kFixtureCentre - 16;
  const int bale = add_statue(kFixtureCentre, 0, bale_z, 0, "@haybale.jm", "@haybale.png", shape);
  EXPECT_EQ(bale, 0);
  scenery_grid_build();

  BaleRide out;
  for (int i = 0; i < 3 * 128; ++i) {
    BikeClock& clock = bike_clock();
    clock.tic = f.tic;
    clock.race_start_tic = clock.first_tic = 0;
    f.collide();
    bike_scenery_collide(r, false);
    physics_world_step(f.world);
    drive_to(r, 15);
    bike_step(r);
    ++f.tic;
    out.nearest_z = std::fmin(out.nearest_z, bike_frame_position(r).z - bale_z);
  }
  out.last_hit_tic = statues()[0].last_hit_tic;
  out.speed_after = length(bike_frame_velocity(r));
  scenery_clear();
  terrain_module_reset();
  settings_reset();
  rider_controls_reset();
  setup_module_reset();
  return out;
}

TEST(SceneryContact, ASolidHayBaleStopsARider) {
  const BaleRide solid = ride_at_bale("@haybale.shp");
  EXPECT_GT(solid.last_hit_tic, 0);
  // The frame never reaches the bale's line: the bike stops short of it.
  EXPECT_GT(solid.nearest_z, 0.5f);
  EXPECT_LT(solid.speed_after, 5.0f);

  // The same bale without a shape is only a picture: the bike rides through.
  const BaleRide looks = ride_at_bale(nullptr);
  EXPECT_EQ(looks.last_hit_tic, 0);
  EXPECT_LT(looks.nearest_z, -10.0f);
}

}  // namespace
}  // namespace rv
