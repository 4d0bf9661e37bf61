// The sound stage's work per frame in a race under way on Rabbit Hill with 1,
// 20 and 40 riders: every engine synthesised up to 0.1 s ahead and its voice
// placed (the mix), plus mixing one frame of output (1/60 s at the device's
// default 22050 Hz, stereo), which the audio thread does meanwhile. The race
// moves on two tics between frames, outside the timing.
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

constexpr int kDeviceRate = 22050;
constexpr int kFrameOutput = kDeviceRate / 60;

void BM_SoundFrame(benchmark::State& state) {
  rv::set_base_folders({RV_BINARY_DIR "/bench-home", RV_BINARY_DIR "/bin"});
  rv::file_index();
  if (!rv::audio_open_readback(kDeviceRate, 60)) {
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
  rv::race_driver_stop();
  rv::sound_free_all();
  rv::audio_close();
}
BENCHMARK(BM_SoundFrame)->Arg(1)->Arg(20)->Arg(40)->Unit(benchmark::kMicrosecond);

}  // namespace
