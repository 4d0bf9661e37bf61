// The sound stage's work per frame in a race under way on Rabbit Hill with 1,
// 20 and 40 riders, and with 40 riders and 16 effects playing besides the
// race's own sounds: every engine synthesised up to 0.1 s ahead and its voice
// placed (the mix), plus mixing one frame of output (1/60 s at the device's
// default 44100 Hz, 16-bit stereo), which the audio thread does meanwhile. The
// race moves on two tics between frames, outside the timing. "core" is the
// share of one core the sound takes at 60 frames a second.
#include <benchmark/benchmark.h>

#include <string>

#include "bike/bike.h"
#include "bike/rider.h"
#include "files/files.h"
#include "platform/audio.h"
#include "race/race.h"
#include "race/race_driver.h"
#include "sound/sound.h"

namespace {

constexpr int kDeviceRate = 44100;
constexpr int kFramesPerSecond = 60;
// Effects a track script might keep going: loops and one-shots of the data's sounds.
constexpr const char* kEffectFiles[] = {"@sounds/crowd.raw", "@sounds/landing.raw",   "@sounds/crash.raw",
                                        "@sounds/roost.raw", "@sounds/gate_drop.raw", "@sounds/air_horn.raw"};

void BM_SoundFrame(benchmark::State& state) {
  rv::set_base_folders({RV_BINARY_DIR "/bench-home", RV_BINARY_DIR "/bin"});
  rv::file_index();
  if (!rv::audio_open_readback(kDeviceRate, kFramesPerSecond)) {
    state.SkipWithError("no audio output");
    return;
  }
  rv::RaceDriverSetup setup;
  setup.riders = int(state.range(0));
  if (!rv::race_driver_start(setup, rv::ride_from_gate)) {
    state.SkipWithError("no race on rabbithill");
    rv::audio_close();
    return;
  }
  rv::race_driver_run(rv::race_clock().gate_drop_tic + 128);
  const rv::Vec3 near = rv::bike_frame_position(*rv::slot_rider(0));
  for (int e = 0; e < state.range(1); ++e) {
    const int i = rv::sound_load(kEffectFiles[size_t(e) % std::size(kEffectFiles)]);
    rv::sound_set_loop(i, true);
    rv::sound_set_frequency(i, float(kDeviceRate));
    rv::sound_play_at(i, near + rv::Vec3{float(e * 7 % 40) - 20, 3, float(e * 13 % 40) - 20}, 1);
  }
  rv::sound_mix(1);  // the engines' sounds are made at the first mix
  for (auto _ : state) {
    state.PauseTiming();
    rv::race_driver_run(2);
    const rv::Rider* watched = rv::slot_rider(0);
    rv::Listener l;
    l.position = rv::bike_frame_position(*watched) + rv::Vec3{0, 5, 0};
    l.velocity = rv::bike_frame_velocity(*watched);
    rv::sound_set_listener(l);
    state.ResumeTiming();
    rv::sound_mix(1);
    benchmark::DoNotOptimize(rv::audio_output()->read_back(nullptr));
  }
  state.counters["core"] = benchmark::Counter(
      1.0 / kFramesPerSecond, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  rv::race_driver_stop();
  rv::sound_free_all();
  rv::audio_close();
}
BENCHMARK(BM_SoundFrame)
    ->Args({1, 0})
    ->Args({20, 0})
    ->Args({40, 0})
    ->Args({40, 16})
    ->ArgNames({"riders", "effects"})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
