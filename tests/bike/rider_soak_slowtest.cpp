// Ten simulated minutes of random controls over bumps: nothing may go non-finite.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "bike/bike.h"
#include "bike/contact.h"
#include "bike/rider_controls.h"
#include "bike/setup.h"
#include "bike/support/physics_fixture.h"

namespace rv {
namespace {

// Returns false at the first non-finite of the n values; with n of zero it returns true.
bool finite(const dReal* v, int n) {
  for (int i = 0; i < n; ++i)
    if (!std::isfinite(v[i])) return false;
  return true;
}

TEST(RiderSoak, RandomControlsOverBumpsStayFinite) {
  test::PhysicsFixture f(test::GroundShape::Bumps);
  rider_controls_reset();
  setup_module_reset();
  Ground ground{&f.terrain, nullptr, 0};
  rider_controls_set_ground(&ground);
  Rider& r = f.add_bike();
  // A fixed seed makes every run the same, so a failing tic can be reproduced.
  std::mt19937 rng(12);
  std::uniform_real_distribution<float> u(-1.5f, 1.5f);
  ControlValues c;
  int bad_tic = -1;
  // Ten minutes at 128 tics a second is 76800 tics.
  const int kTics = 10 * 60 * 128;
  // The loop ends at the first bad tic, so bad_tic holds the earliest one.
  for (int i = 0; i < kTics && bad_tic < 0; ++i) {
    f.step([&](test::PhysicsFixture& ff, Rider& rr) {
      // New controls every quarter second, and now and then a new setup.
      if ((ff.tic & 31) == 0) {
        c = ControlValues{u(rng), u(rng), u(rng), u(rng), u(rng), u(rng), u(rng), u(rng), u(rng)};
        // Bit 5 flips every 32 tics, so auto-dab alternates with each new control set; bits 10, 11
        // and 12 switch lock, direct steering and arcade every 8, 16 and 32 seconds.
        set_auto_dab(rr, (ff.tic >> 5) & 1);
        rr.arcade = ((ff.tic >> 12) & 1);
        set_restricted_lock(rr, (ff.tic >> 10) & 1 ? 0.0f : 0.1f);
        set_direct_steering(rr, (ff.tic >> 11) & 1 ? 0.0f : 1.0f);
      }
      apply_controls(rr, c);
      // Keep the bike on the small ground: whole bump periods in z.
      Vec3 p = bike_frame_position(rr);
      float dx = p.x < 28 ? 72.0f : p.x > 100 ? -72.0f : 0;
      float dz = p.z < 28 ? 72.0f : p.z > 100 ? -72.0f : 0;
      if (dx != 0 || dz != 0) bike_translate(rr, dx, 0, dz);
      if (std::fabs(p.y) > 200) bike_reset(rr);
      // A crashed bike is reset only on multiples of 1024 tics, so a crash can last up to eight
      // seconds.
      if (rr.crash_timer > 0 && (ff.tic & 1023) == 0) bike_reset(rr);
    });
    for (dBodyID b : r.bodies)
      if (!finite(dBodyGetPosition(b), 3) || !finite(dBodyGetLinearVel(b), 3) ||
          !finite(dBodyGetAngularVel(b), 3))
        bad_tic = i;
    if (!std::isfinite(r.front_slide) || !std::isfinite(r.land_damping) || !std::isfinite(r.dab_pose))
      bad_tic = i;
  }
  EXPECT_EQ(bad_tic, -1);
  // Clears the module state so that later tests start fresh.
  rider_controls_reset();
  setup_module_reset();
}

}  // namespace
}  // namespace rv
