#include "physics_fixture.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bike/bike_model.h"
#include "bike/setup.h"
#include "bike/suspension.h"
#include "files/files.h"

namespace rv::test {

namespace {

// The build's generated data folder behind a home folder that does not exist
// (the fixture only reads), with its file index: archive members are found
// through the index only. Benchmarks include this file too, so no test library.
void use_generated_data() {
  const std::string want[2] = {std::string(RV_BINARY_DIR) + "/bike-fixture-home/",
                               std::string(RV_BINARY_DIR) + "/bin/"};
  if (base_folder_count() != 2 || want[0] != base_folder(0) || want[1] != base_folder(1))
    set_base_folders({want[0], want[1]});
  file_index();
}

}  // namespace

float fixture_ground_height(GroundShape shape, float x, float z) {
  (void)x;
  switch (shape) {
    case GroundShape::Flat:
      return 0;
    case GroundShape::Ramp:
      return z < 48 ? (48 - z) * 0.25f : 0;
    case GroundShape::Bumps:
      return 0.25f - 0.25f * std::cos(z * (2 * 3.14159265f / 12));
    case GroundShape::Hill:
      return (128 - z) * 0.57735027f;  // tan 30°
  }
  return 0;
}

PhysicsFixture::PhysicsFixture(GroundShape g) : ground(g) {
  bike_module_reset();
  if (!physics_world_create(world)) std::abort();
  if (!terrain_create(terrain, 6, 1.0f, [g](float x, float z) { return fixture_ground_height(g, x, z); }))
    std::abort();
}

PhysicsFixture::~PhysicsFixture() {
  for (auto& r : riders) bike_destroy(*r);
  riders.clear();
  physics_world_destroy(world);
}

Rider& PhysicsFixture::add_bike(const char* model, float lift, float x, float z) {
  riders.push_back(std::make_unique<Rider>());
  Rider& r = *riders.back();
  int index = bike_model_find(model);
  if (index < 0 || !bike_build(r, world, index, int(riders.size() - 1), 1)) std::abort();
  use_generated_data();
  bike_load_shapes(r);
  for (int i = 0; i < kBikeBodyCount; ++i) {
    if (!r.shapes[i]) {
      std::fprintf(stderr,
                   "physics fixture: no generated shape for body %d in %s/bin (build the gamedata target)\n",
                   i, RV_BINARY_DIR);
      std::abort();
    }
  }
  const BikeModel& row = *bike_model_row(index);
  bike_translate(r, x - row.frame_pos.x, fixture_ground_height(ground, x, z), z - row.frame_pos.z);
  bike_place_on_ground(r, ground_view());
  bike_translate(r, 0, lift, 0);
  return r;
}

Ground PhysicsFixture::ground_view() const {
  return {&terrain, types.empty() ? nullptr : types.data(), int(types.size())};
}

bool PhysicsFixture::touches_ground(const Rider& r) const {
  return bike_touches_ground(r, ground_view());
}

void PhysicsFixture::collide() {
  const Ground g = ground_view();
  for (auto& r : riders) bike_terrain_collide(*r, g);
  if (!riders_touch) return;
  for (size_t a = 0; a < riders.size(); ++a)
    for (size_t b = a + 1; b < riders.size(); ++b) riders_collide(*riders[a], *riders[b], false);
}

void PhysicsFixture::step(const Controls& controls) {
  BikeClock& clock = bike_clock();
  clock.tic = tic;
  clock.race_start_tic = 0;
  clock.first_tic = 0;
  collide();
  physics_world_step(world);
  for (auto& r : riders) {
    if (controls) controls(*this, *r);
    bike_step(*r);
  }
  ++tic;
}

void PhysicsFixture::run_tics(int n, const Controls& controls) {
  for (int i = 0; i < n; ++i) step(controls);
}

Vec3 PhysicsFixture::wheel_load(const Rider& r) const {
  Vec3 sum;
  for (const WheelContact* c : {&r.front_contact, &r.rear_contact}) {
    if (c->depth > 0)
      sum = sum + Vec3{float(c->feedback.f1[0]), float(c->feedback.f1[1]), float(c->feedback.f1[2])};
  }
  return sum;
}

}  // namespace rv::test
