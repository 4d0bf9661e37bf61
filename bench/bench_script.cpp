// Rabbit Hill's own script as a player meets it: 40 robots racing from a
// second before the gate drop for 20 s, a frame drawn after every second tic
// (64 frames a second). Timed are the frame handler of each frame and the tic
// handler of each tic (the race's own work is not); the figures are the time
// per call and the share of a 60 Hz frame (16.7 ms) that one frame's handler
// and the tic handlers of its tics take, in processor time of the thread (the
// race runs on it alone). Without GL the big screen's pictures
// do not load, so the screen is not painted here. The load is timed on its own:
// reading, compiling and running the script's top level, which the race reset
// does once a race.
#include <benchmark/benchmark.h>

#include <ctime>
#include <string>

#include "files/files.h"
#include "race/race.h"
#include "race/race_driver.h"
#include "render/scene.h"
#include "script/script.h"

namespace {

constexpr int kWindowTics = 20 * 128;

double g_tic_seconds = 0;

// The calling thread's processor time: the figures stay those of the script's
// own work when other programs share the machine.
double thread_seconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

void timed_tic_handler() {
  const double t0 = thread_seconds();
  rv::script_tic();
  g_tic_seconds += thread_seconds() - t0;
}

void load_script(const char* key) {
  if (key)
    rv::script_load(("@" + std::string(key) + "/frills.js").c_str());
  else
    rv::script_unload();
}

void BM_RabbitHillScript(benchmark::State& state) {
  rv::set_base_folders({std::string(RV_BINARY_DIR) + "/bench-home", std::string(RV_BINARY_DIR) + "/bin"});
  rv::race_set_threads(1);
  rv::RaceHooks hooks;
  hooks.tic_begin = timed_tic_handler;
  hooks.track_script = load_script;
  rv::race_set_hooks(hooks);
  for (auto _ : state) {
    rv::RaceDriverSetup setup;
    setup.riders = int(state.range(0));
    setup.robot_skill = 2;
    if (!rv::race_driver_start(setup, nullptr) || !rv::script_current()) {
      state.SkipWithError("no race with a script on rabbithill: build the gamedata target");
      break;
    }
    rv::race_driver_run(rv::race_clock().gate_drop_tic - 128 - rv::race_clock().tic);
    g_tic_seconds = 0;
    double frame_seconds = 0;
    int frames = 0;
    for (int t = 0; t < kWindowTics; t += 2) {
      rv::race_driver_run(2);
      rv::SceneCamera cam;
      cam.position = {0, 40, 0};
      const double t0 = thread_seconds();
      rv::scene_frame_begin(cam);
      rv::script_frame();
      frame_seconds += thread_seconds() - t0;
      ++frames;
    }
    state.SetIterationTime(frame_seconds + g_tic_seconds);
    const double frame_us = 1e6 * frame_seconds / frames, tic_us = 1e6 * g_tic_seconds / kWindowTics;
    state.counters["frame_handler_us"] = frame_us;
    state.counters["tic_handler_us"] = tic_us;
    state.counters["percent_of_60hz_frame"] = 100 * (frame_us + tic_us * 128 / 60) / (1e6 / 60);
    rv::race_driver_stop();
  }
  rv::script_unload();
  rv::race_set_hooks({});
}
BENCHMARK(BM_RabbitHillScript)
    ->Arg(1)
    ->Arg(40)
    ->ArgName("riders")
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_RabbitHillScriptLoad(benchmark::State& state) {
  rv::set_base_folders({std::string(RV_BINARY_DIR) + "/bench-home", std::string(RV_BINARY_DIR) + "/bin"});
  rv::race_set_threads(1);
  rv::RaceHooks hooks;
  hooks.track_script = load_script;
  rv::race_set_hooks(hooks);
  rv::RaceDriverSetup setup;
  setup.riders = 1;
  if (!rv::race_driver_start(setup, nullptr) || !rv::script_current()) {
    state.SkipWithError("no race with a script on rabbithill: build the gamedata target");
  } else {
    for (auto _ : state) {
      rv::script_unload();
      if (!rv::script_load("@rabbithill/frills.js")) {
        state.SkipWithError("rabbithill's script did not load");
        break;
      }
    }
  }
  rv::race_driver_stop();
  rv::script_unload();
  rv::race_set_hooks({});
}
BENCHMARK(BM_RabbitHillScriptLoad)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

}  // namespace
