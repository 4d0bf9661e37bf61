// Race tics on Rabbit Hill as a player meets them: robots racing on the
// shipped expert lines over a fixed window of racing from the gate drop, and a
// full gate of 160 riders waiting for the drop, each case with one and with
// two threads; the figures are the time per tic and the multiple of real time
// (128 tics per second). One iteration is the whole window, so run with
// --benchmark_repetitions=5 for the median. Also 40 and 160 robots timed tic by
// tic over ten seconds from five seconds after the drop, and 160 riders driven
// from recorded states over the same window.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "bike/bike_model.h"
#include "bike/packed_layout.h"
#include "bike/rider.h"
#include "files/files.h"
#include "net/history.h"
#include "net/packed_state.h"
#include "race/race.h"
#include "race/race_driver.h"
#include "race/robot.h"
#include "track/track.h"

namespace {

constexpr int kWindowTics = 20 * 128;  // 20 s of racing from the gate drop
constexpr int kGateTics = 2 * 128;     // 2 s of waiting, ending before the drop

bool start(benchmark::State& state, int riders) {
  rv::set_base_folders({std::string(RV_BINARY_DIR) + "/bench-home", std::string(RV_BINARY_DIR) + "/bin"});
  rv::race_set_threads(int(state.range(1)));
  rv::RaceDriverSetup setup;
  setup.riders = riders;
  setup.robot_skill = 2;
  if (!rv::race_driver_start(setup, nullptr)) {
    state.SkipWithError("no race on rabbithill");
    return false;
  }
  if (rv::robot_line_store().total_lines() == 0) {
    state.SkipWithError("no robot lines: build the gamedata target");
    rv::race_driver_stop();
    return false;
  }
  return true;
}

// Runs tics race tics, timed by hand (the set-up before is not counted), and
// reports the figures.
void timed_tics(benchmark::State& state, int tics) {
  const auto t0 = std::chrono::steady_clock::now();
  rv::race_driver_run(tics);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  state.SetIterationTime(seconds);
  state.counters["ms_per_tic"] = 1000 * seconds / tics;
  state.counters["x_real_time"] = tics / 128.0 / seconds;
}

// Racing: riders (first argument) on threads (second) from the gate drop on.
void BM_RaceTic(benchmark::State& state) {
  for (auto _ : state) {
    if (!start(state, int(state.range(0)))) return;
    rv::race_driver_run(rv::race_clock().gate_drop_tic - rv::race_clock().tic);
    timed_tics(state, kWindowTics);
    rv::race_driver_stop();
  }
}
BENCHMARK(BM_RaceTic)
    ->ArgsProduct({{1, 40, 160}, {1, 2}})
    ->ArgNames({"riders", "threads"})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// 160 riders at the gate, braked, waiting for the drop.
void BM_RaceTicAtTheGate(benchmark::State& state) {
  for (auto _ : state) {
    if (!start(state, int(state.range(0)))) return;
    const int before_drop = rv::race_clock().gate_drop_tic - rv::race_clock().tic;
    const int settle = std::max(0, before_drop - kGateTics);
    rv::race_driver_run(settle);
    timed_tics(state, std::max(1, std::min(kGateTics, before_drop - settle)));
    rv::race_driver_stop();
  }
}
BENCHMARK(BM_RaceTicAtTheGate)
    ->ArgsProduct({{160}, {1, 2}})
    ->ArgNames({"riders", "threads"})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Robots on the auto pilot: choosing lines, following them, watching the box
// ahead, over ten seconds of racing from five seconds after the gate drop, on
// one thread.
void BM_RaceTicRobots(benchmark::State& state) {
  rv::set_base_folders({std::string(RV_BINARY_DIR) + "/bench-home", std::string(RV_BINARY_DIR) + "/bin"});
  rv::race_set_threads(1);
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

// 160 riders of kind 1 (online riders, a demo's riders) driven from the rider
// history over ten seconds of racing, on one thread: the states were packed
// every 4th tic from a 160-robot race and reach the history one tic ahead, as
// a demo's read-ahead or the network hands them over (that intake is timed
// too). Compare with BM_RaceTicRobots/160.
void BM_RaceTicOutside(benchmark::State& state) {
  constexpr int kRiders = 160, kTics = 10 * 128;
  rv::set_base_folders({std::string(RV_BINARY_DIR) + "/bench-home", std::string(RV_BINARY_DIR) + "/bin"});
  rv::race_set_threads(1);
  rv::RaceHooks hooks;
  hooks.drive_outside = rv::history_drive_remote_riders;
  hooks.reset_done = rv::history_clear;
  rv::race_set_hooks(hooks);
  rv::RaceDriverSetup setup;
  setup.riders = kRiders;
  if (!rv::race_driver_start(setup, nullptr)) {
    state.SkipWithError("no race on rabbithill");
    return;
  }
  // The recorded race: from five seconds after the drop.
  rv::race_driver_run(rv::race_clock().gate_drop_tic + 5 * 128);
  struct Recorded {
    int tic, slot;
    rv::PackedState state;
  };
  std::vector<Recorded> states;
  rv::RaceLineup lineup;
  for (int s = 0; s < kRiders; ++s) {
    lineup.slots[size_t(s)].code = rv::kCodeDemoRider;
    lineup.slots[size_t(s)].bike = rv::bike_model_row(rv::slot_rider(s)->model)->name;
  }
  for (int t = 0; t <= kTics + 8; ++t) {
    if (t % 4 == 0)
      for (int s = 0; s < kRiders; ++s) states.push_back({t, s, rv::pack_rider_state(*rv::slot_rider(s))});
    rv::race_tic();
  }
  // The replay.
  if (!rv::reset_race(&lineup, true, false, 0, 1000, 2)) {
    state.SkipWithError("no replay");
    return;
  }
  size_t next = 0;
  for (auto _ : state) {
    const int t = rv::race_clock().tic;
    while (next < states.size() && states[next].tic <= t + 4) {
      rv::add_state_to_history(states[next].slot, states[next].state.data(), states[next].tic);
      ++next;
    }
    rv::race_tic();
  }
  state.counters["x_real_time"] =
      benchmark::Counter(double(state.iterations()) / 128.0, benchmark::Counter::kIsRate);
  rv::race_driver_stop();
  rv::race_set_hooks({});
}
BENCHMARK(BM_RaceTicOutside)->Iterations(1280)->Unit(benchmark::kMicrosecond);

}  // namespace
