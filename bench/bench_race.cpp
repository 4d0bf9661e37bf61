// Race tics per second on Rabbit Hill with 1, 40 and 160 riders riding with
// scripted controls, as a multiple of real time (128 tics per second).
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>

#include "bike/rider.h"
#include "files/files.h"
#include "race/race.h"
#include "race/race_driver.h"
#include "track/track.h"

namespace {

// Held at the gate, then full throttle in a gentle weave.
rv::RiderControls ride(int tic, int slot, const rv::Rider&) {
  const bool waiting = tic < rv::race_clock().gate_drop_tic;
  rv::RiderControls c;
  c.front_brake = c.rear_brake = waiting ? 1.0f : 0.0f;
  c.clutch = waiting ? 0.0f : 1.0f;
  c.throttle = waiting ? 0.0f : 0.8f;
  c.dab = waiting ? 1.0f : 0.0f;
  c.steer = waiting ? 0.0f : 0.2f * std::sin(float(tic + 17 * slot) / 128.0f);
  return c;
}

void BM_RaceTic(benchmark::State& state) {
  rv::set_base_folders({std::string(RV_BINARY_DIR) + "/bench-home", std::string(RV_BINARY_DIR) + "/bin"});
  rv::RaceDriverSetup setup;
  setup.riders = int(state.range(0));
  if (!rv::race_driver_start(setup, ride)) {
    state.SkipWithError("no race on rabbithill");
    return;
  }
  // Past the gate drop, so the riders are under way.
  rv::race_driver_run(rv::race_clock().gate_drop_tic + 128);
  for (auto _ : state) rv::race_tic();
  state.counters["x_real_time"] =
      benchmark::Counter(double(state.iterations()) / 128.0, benchmark::Counter::kIsRate);
  rv::race_driver_stop();
}
BENCHMARK(BM_RaceTic)->Arg(1)->Arg(40)->Arg(160)->Unit(benchmark::kMicrosecond);

}  // namespace
