// Demos as a player meets them on Rabbit Hill. The rewind key in a 20-minute
// demo of 40 riders (version 6, states of every rider each 4 tics, records
// each 16): one second back from ten minutes in, the walk back over the
// records, the history emptied and read again, and the tic that follows. And
// recording a race of 40 robots: the race tic with the recorder on and off
// over the same window of racing, and the recorder's own work per tic.
//
// The race runs on one thread, so its work is timed on that thread's CPU
// clock: on the shared machine wall time counts other people's work too.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "bike/rider.h"
#include "demo/demo.h"
#include "files/files.h"
#include "net/history.h"
#include "net/packed_state.h"
#include "race/race.h"
#include "race/race_driver.h"
#include "race/robot.h"

namespace {

constexpr int kRiders = 40;
constexpr int kDemoTics = 20 * 60 * 128;  // 20 minutes
constexpr int kWindowTics = 10 * 128;     // 10 s of racing from the gate drop

double thread_seconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return double(ts.tv_sec) + 1e-9 * double(ts.tv_nsec);
}

std::string home() {
  return std::string(RV_BINARY_DIR) + "/bench-home";
}

void use_hooks() {
  rv::RaceHooks hooks;
  hooks.drive_outside = rv::history_drive_remote_riders;
  hooks.reset_done = rv::history_clear;
  rv::demo_race_hooks(&hooks);
  rv::race_set_hooks(hooks);
}

bool start(benchmark::State& state, bool record) {
  rv::set_base_folders({home(), std::string(RV_BINARY_DIR) + "/bin"});
  rv::race_set_threads(1);
  use_hooks();
  rv::RaceDriverSetup setup;
  setup.riders = kRiders;
  setup.record_demo = record;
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

// Writes "@demos/bench.rvdemo": 40 riders of the race standing at the gate,
// their states over 20 minutes (each rider's states shifted along as it
// goes, so that no two states are the same).
bool write_long_demo(benchmark::State& state) {
  if (!start(state, false)) return false;
  rv::DemoHeader h;
  h.track = "rabbithill";
  h.laps = 1000;
  h.gate_drop_tic = rv::race_clock().gate_drop_tic;
  std::vector<rv::PackedState> states;
  for (int s = 0; s < kRiders; ++s) {
    rv::DemoRider d;
    d.bike = rv::slot_entry(s).bike;
    d.number = rv::slot_entry(s).number;
    h.riders.push_back(d);
    states.push_back(rv::pack_rider_state(*rv::slot_rider(s)));
  }
  rv::race_driver_stop();
  FILE* f = std::fopen((home() + "/demos/bench.rvdemo").c_str(), "wb");
  if (!f) {
    state.SkipWithError("can't write the demo");
    return false;
  }
  const std::string text = rv::format_demo_header(h);
  std::fwrite(text.data(), 1, text.size(), f);
  std::vector<uint8_t> payload;
  uint32_t previous = 0;
  for (int t = 0; t <= kDemoTics; t += 16) {
    payload.clear();
    for (int s = 0; s < kRiders; ++s)
      for (int k = t - 12; k <= t; k += 4) {
        if (k < 0) continue;
        rv::PackedState st = states[size_t(s)];
        st[rv::packed::kPosX] = uint8_t(k);  // a hair along x every state
        const size_t at = payload.size();
        payload.resize(at + rv::kDemoStateEntrySize);
        payload[at] = uint8_t(s);
        rv::demo_put_u32(&payload[at + 1], uint32_t(k));
        std::copy(st.begin(), st.end(), payload.begin() + std::ptrdiff_t(at + 5));
      }
    uint8_t head[rv::kDemoRecordHeadSize];
    rv::demo_record_head(head, uint32_t(payload.size()), previous, uint32_t(t), rv::kDemoRiderStates);
    std::fwrite(head, 1, sizeof head, f);
    std::fwrite(payload.data(), 1, payload.size(), f);
    previous = uint32_t(payload.size());
  }
  return std::fclose(f) == 0;
}

void BM_RewindOneSecond(benchmark::State& state) {
  rv::make_parent_folders((home() + "/demos/").c_str());
  if (!write_long_demo(state)) return;
  const std::vector<int> codes(rv::kSlotCount, rv::kCodeDemoRider);
  rv::DemoRace race;
  if (!rv::demo_prepare_race("@demos/bench.rvdemo", codes.data(), &race) ||
      !rv::reset_race(&race.lineup, true, false, race.time_limit, race.laps, 2)) {
    state.SkipWithError("can't play the demo");
    return;
  }
  // Ten minutes in: read up to there as the clock would have.
  rv::RaceClock& c = rv::race_clock();
  c.tic = kDemoTics / 2;
  for (int k = 0; k < 1000; ++k) rv::demo_read_ahead();
  rv::race_tic();
  for (auto _ : state) rv::demo_seek(-1);
  state.counters["minutes_in"] = c.tic / 128.0 / 60.0;
  rv::demo_close_playback();
  rv::race_driver_stop();
  std::remove((home() + "/demos/bench.rvdemo").c_str());
}
BENCHMARK(BM_RewindOneSecond)->Iterations(200)->Unit(benchmark::kMillisecond);

// 40 robots racing from the gate drop, recorded (1) or not (0).
void BM_RaceTicRecording(benchmark::State& state) {
  const bool record = state.range(0) != 0;
  for (auto _ : state) {
    if (!start(state, record)) return;
    rv::race_driver_run(rv::race_clock().gate_drop_tic - rv::race_clock().tic);
    const double t0 = thread_seconds();
    rv::race_driver_run(kWindowTics);
    const double seconds = thread_seconds() - t0;
    state.SetIterationTime(seconds);
    state.counters["ms_per_tic"] = 1000 * seconds / kWindowTics;
    rv::demo_record_stop();
    rv::race_driver_stop();
  }
}
BENCHMARK(BM_RaceTicRecording)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("recording")
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The recorder's own share of each tic of the same race: packing the 40
// riders into the history every 4th tic and writing them out every 16th.
void BM_RecorderTic(benchmark::State& state) {
  if (!start(state, true)) return;
  rv::race_driver_run(rv::race_clock().gate_drop_tic - rv::race_clock().tic);
  rv::RaceHooks hooks = rv::race_hooks();
  hooks.after_tic = nullptr;  // the recorder is timed on its own below
  rv::race_set_hooks(hooks);
  double spent = 0;
  int tics = 0;
  for (auto _ : state) {
    rv::race_tic();
    const double t0 = thread_seconds();
    rv::demo_record_tic(false);
    const double seconds = thread_seconds() - t0;
    spent += seconds;
    state.SetIterationTime(seconds);
    ++tics;
  }
  state.counters["us_per_tic"] = 1e6 * spent / std::max(tics, 1);
  rv::demo_record_stop();
  rv::race_driver_stop();
}
BENCHMARK(BM_RecorderTic)->Iterations(kWindowTics)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
