// One tic of one bike (ground collision, world step, bike step) against the
// floor it cannot beat: a bare dWorldStep of the same seven bodies and six
// joints with two wheel contacts made afresh each step, and the world step
// alone of the bike's own tics with every joint they make (wheel and shape
// contacts, motors, rider springs): the like-for-like floor.
//
// The collision is the bike tests' ground stand-in, compiled in from the test
// fixture until the wheel-contact module replaces it there.
#include <benchmark/benchmark.h>

#include <chrono>

#include "../tests/bike/support/physics_fixture.cpp"

namespace {

using rv::test::PhysicsFixture;

void settle(PhysicsFixture& f) {
  f.add_bike("cr125", 0.25f);
  f.run_tics(512);
}

// A rolling bike crossing bumps: contacts come and go, the step does its work.
void BM_BikeTic(benchmark::State& state) {
  PhysicsFixture f(rv::test::GroundShape::Bumps);
  settle(f);
  rv::Rider& r = *f.riders[0];
  const PhysicsFixture::Controls push = [](PhysicsFixture&, rv::Rider& rr) {
    rv::body_push_horizontal(rr.bodies[rv::kBodyFrame], 300, {0, 0, -8});
  };
  int n = 0;
  for (auto _ : state) {
    f.step(push);
    if (++n == 512) {  // keep the bike on the ground patch
      state.PauseTiming();
      rv::bike_reset(r);
      rv::bike_translate(r, rv::test::kFixtureCentre - 3.6f, 0, rv::test::kFixtureCentre);
      rv::bike_place_on_ground(r, [&](const rv::Rider& rr) { return f.touches_ground(rr); });
      n = 0;
      state.ResumeTiming();
    }
  }
}
BENCHMARK(BM_BikeTic);

// BM_BikeTic's tics, timing only their world step: the same bodies with the
// full set of joints each step solves.
void BM_BikeWorldStep(benchmark::State& state) {
  PhysicsFixture f(rv::test::GroundShape::Bumps);
  settle(f);
  rv::Rider& r = *f.riders[0];
  int n = 0;
  for (auto _ : state) {
    rv::BikeClock& clock = rv::bike_clock();
    clock.tic = f.tic;
    clock.race_start_tic = 0;
    clock.first_tic = 0;
    f.collide();
    const auto t0 = std::chrono::steady_clock::now();
    rv::physics_world_step(f.world);
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    rv::body_push_horizontal(r.bodies[rv::kBodyFrame], 300, {0, 0, -8});
    rv::bike_step(r);
    ++f.tic;
    if (++n == 512) {
      rv::bike_reset(r);
      rv::bike_translate(r, rv::test::kFixtureCentre - 3.6f, 0, rv::test::kFixtureCentre);
      rv::bike_place_on_ground(r, [&](const rv::Rider& rr) { return f.touches_ground(rr); });
      n = 0;
    }
  }
}
BENCHMARK(BM_BikeWorldStep)->UseManualTime();

// The same bodies and joints, two wheel contacts, nothing else.
void BM_BareWorldStep(benchmark::State& state) {
  PhysicsFixture f;
  settle(f);
  rv::Rider& r = *f.riders[0];
  for (auto _ : state) {
    for (rv::WheelContact* c : {&r.front_contact, &r.rear_contact}) {
      dContact k{};
      k.surface.mode = rv::kModeSoftPyramid;
      k.surface.mu = 1;
      k.surface.soft_erp = rv::soft_erp(2000, 300);
      k.surface.soft_cfm = rv::soft_cfm(2000, 300);
      const dReal* p = dBodyGetPosition(c->body);
      k.geom.pos[0] = p[0];
      k.geom.pos[1] = p[1] - c->ring_radius - c->tube_radius;
      k.geom.pos[2] = p[2];
      k.geom.normal[1] = 1;
      k.geom.depth = 0.1;
      dJointID j = dJointCreateContact(f.world.world, f.world.temporary, &k);
      dJointAttach(j, c->body, nullptr);
      dJointSetFeedback(j, &c->feedback);
    }
    rv::physics_world_step(f.world);
  }
}
BENCHMARK(BM_BareWorldStep);

}  // namespace
