// Race tics per second on Rabbit Hill, as a multiple of real time (128 tics
// per second): 1, 40 and 160 riders riding with scripted controls, and 40 and
// 160 robots racing on the shipped expert lines.
#include <benchmark/benchmark.h>

#include <string>

#include "bike/rider.h"
#include "files/files.h"
#include "race/race.h"
#include "race/race_driver.h"
#include "race/robot.h"
#include "track/track.h"

namespace {

void BM_RaceTic(benchmark::State& state) {
  rv::set_base_folders({std::string(RV_BINARY_DIR) + "/bench-home", std::string(RV_BINARY_DIR) + "/bin"});
  rv::RaceDriverSetup setup;
  setup.riders = int(state.range(0));
  if (!rv::race_driver_start(setup, rv::ride_from_gate)) {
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

// Robots on the auto pilot: choosing lines, following them, watching the box
// ahead, over ten seconds of racing from five seconds after the gate drop.
void BM_RaceTicRobots(benchmark::State& state) {
  rv::set_base_folders({std::string(RV_BINARY_DIR) + "/bench-home", std::string(RV_BINARY_DIR) + "/bin"});
  rv::RaceDriverSetup setup;
  setup.riders = int(state.range(0));
  setup.robot_skill = 2;
  if (!rv::race_driver_start(setup, nullptr)) {
    state.SkipWithError("no race on rabbithill");
    return;
  }
  if (rv::robot_line_store().total_lines() == 0) {
    state.SkipWithError("no robot lines: build the gamedata target");
    rv::race_driver_stop();
    return;
  }
  rv::race_driver_run(rv::race_clock().gate_drop_tic + 5 * 128);
  for (auto _ : state) rv::race_tic();
  state.counters["x_real_time"] =
      benchmark::Counter(double(state.iterations()) / 128.0, benchmark::Counter::kIsRate);
  rv::race_driver_stop();
}
BENCHMARK(BM_RaceTicRobots)->Arg(40)->Arg(160)->Iterations(1280)->Unit(benchmark::kMicrosecond);

}  // namespace
