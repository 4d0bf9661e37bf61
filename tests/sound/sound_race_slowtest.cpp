// Engines in a race on the game data: eight riders wait at the gate and ride
// off at its drop while the mix is recorded one block per tic, as
// --record-audio does.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "bike/bike.h"
#include "bike/rider.h"
#include "files/files.h"
#include "platform/audio.h"
#include "race/race.h"
#include "race/race_driver.h"
#include "sound/sound.h"
#include "support/temp_dir.h"

namespace rv {
namespace {

constexpr int kRiders = 8;

RiderControls ride(int tic, int slot, const Rider&) {
  const bool waiting = tic < race_clock().gate_drop_tic;
  RiderControls c;
  c.front_brake = c.rear_brake = waiting ? 1.0f : 0.0f;
  c.clutch = waiting ? 0.0f : 1.0f;
  c.throttle = waiting ? 0.3f * float(tic / 64 % 2) : 1.0f;  // blipping at the gate, then flat out
  c.dab = waiting ? 1.0f : 0.0f;
  c.steer = waiting ? 0.0f : 0.1f * std::sin(float(tic + 31 * slot) / 128.0f);
  return c;
}

struct Window {
  double rms = 0;
  double crossings_per_second = 0;
  double clipped = 0;  // fraction of bytes at either end
};

Window measure(const std::vector<uint8_t>& left, size_t from, size_t to, double rate) {
  Window w;
  int crossings = 0, clipped = 0;
  double sum = 0;
  for (size_t i = from; i < to; ++i) {
    const double v = (left[i] - 128) / 128.0;
    sum += v * v;
    if (i > from && (left[i] >= 128) != (left[i - 1] >= 128)) ++crossings;
    clipped += left[i] == 0 || left[i] == 255;
  }
  const double n = double(to - from);
  w.rms = std::sqrt(sum / n);
  w.crossings_per_second = crossings / (n / rate);
  w.clipped = clipped / n;
  return w;
}

TEST(SoundRace, EnginesAreHeardAtTheGateAndLouderRidingOff) {
  test::TempDir home;
  set_base_folders({home.path(), RV_BINARY_DIR "/bin"});
  file_index();
  ASSERT_TRUE(audio_open_readback(88320, 690));
  RaceDriverSetup setup;
  setup.riders = kRiders;
  ASSERT_TRUE(race_driver_start(setup, ride));
  const int drop = race_clock().gate_drop_tic;

  std::vector<uint8_t> left;
  const int tics = drop + 3 * 128;
  for (int t = 0; t < tics; ++t) {
    race_driver_run(1);
    if (t % 2 == 0) {  // a frame every other tic
      const Rider* watched = slot_rider(0);
      Listener l;
      l.position = bike_frame_position(*watched) + Vec3{0, 5, 0};
      l.velocity = bike_frame_velocity(*watched);
      sound_set_listener(l);
      sound_mix(1);
    }
    sound_top_up();
    size_t size = 0;
    const uint8_t* block = audio_output()->read_back(&size);
    ASSERT_EQ(size, 1380u);
    for (size_t i = 0; i < size; i += 2) left.push_back(block[i]);
  }
  for (int s = 0; s < kSlotCount; ++s) EXPECT_EQ(sound_engine(s) != nullptr, s < kRiders) << s;

  const double rate = 88320;
  const size_t per_tic = 690;
  const Window gate = measure(left, size_t(drop - 3 * 128) * per_tic, size_t(drop) * per_tic, rate);
  const Window riding = measure(left, size_t(drop + 2 * 128) * per_tic, size_t(tics) * per_tic, rate);
  const Window all = measure(left, 0, left.size(), rate);
  EXPECT_GT(gate.rms, 0.01) << "engines at the gate should be heard";
  EXPECT_GT(riding.rms, gate.rms * 1.5);
  EXPECT_GT(riding.crossings_per_second, gate.crossings_per_second);  // revving higher
  EXPECT_LT(all.clipped, 0.01);

  // The riders are gone at the next mix: their voices with them.
  race_driver_stop();
  sound_mix(1);
  for (int s = 0; s < kSlotCount; ++s) EXPECT_EQ(sound_engine(s), nullptr);
  EXPECT_EQ(static_cast<MixerOutput*>(audio_output())->voice_count(), 0);
  sound_free_all();
  audio_close();
}

}  // namespace
}  // namespace rv
