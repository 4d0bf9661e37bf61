#include "bike/support/drive_fixture.h"

#include "bike/bike_model.h"
#include "bike/engine.h"
#include "bike/suspension.h"

namespace rv::test {

void drive_defaults(Rider& r, float spring_t, float preload_t) {
  const BikeModel& row = *bike_model_row(r.model);
  auto lerp = [](float a, float b, float t) { return a + (b - a) * t; };
  r.fork_hs_comp = row.fork_hs_compression;
  r.fork_hs_reb = row.fork_hs_rebound;
  r.fork_ls_comp = 0;
  r.fork_ls_reb = 0;
  r.fork_spring = lerp(row.fork_spring_min, row.fork_spring_max, spring_t);
  r.fork_preload = lerp(row.fork_preload_min, row.fork_preload_max, preload_t);
  r.fork_air_gap = row.fork_air_gap_min;
  r.shock_hs_comp = 2 * row.shock_hs_compression;
  r.shock_hs_reb = 2 * row.shock_hs_rebound;
  r.shock_ls_comp = 0;
  r.shock_ls_reb = row.shock_ls_rebound;
  r.shock_spring = lerp(row.shock_spring_min, row.shock_spring_max, spring_t);
  r.shock_preload = lerp(row.shock_preload_min, row.shock_preload_max, preload_t);
  r.auto_clutch_rpms = 5000;
  r.front_brake_torque = 250;
  r.rear_brake_torque = 250;
  r.flags = kFlagsDefault;
  r.clutch = 0;
}

DriveFixture::DriveFixture() = default;

Rider& DriveFixture::bike(float spring_t, float preload_t) {
  Rider& r = add_bike("cr125");
  drive_defaults(r, spring_t, preload_t);
  return r;
}

}  // namespace rv::test
