#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/audio.h"
#include "sound/engine_sound.h"
#include "sound/sound.h"
#include "support/temp_dir.h"

namespace rv {
namespace {

constexpr float c = kSpeedOfSound;

TEST(SoundMix, DistanceVolume) {
  struct Case {
    float dist;
    int volume;
  } cases[] = {{0, 32767}, {0.5f, 32767}, {1, 32767}, {49, 16383}, {97, 10922}};
  Listener l;
  for (const Case& k : cases) {
    const VoiceSettings vs = engine_voice_settings(l, {0, 0, -k.dist}, {}, 1, 1);
    EXPECT_EQ(vs.volume, k.volume) << k.dist;
  }
  EXPECT_EQ(engine_voice_settings(l, {0, 0, -49}, {}, 0.5f, 1).volume, 8191);
  EXPECT_EQ(engine_voice_settings(l, {0, 0, -1}, {}, 3, 1).volume, 32767);  // clamped
  // A source at the listener: normal pitch, centred.
  const VoiceSettings at = engine_voice_settings(l, {}, {100, 0, 0}, 1, 1);
  EXPECT_EQ(at.rate, 44100);
  EXPECT_EQ(at.pan, 0);
}

TEST(SoundMix, DopplerFactor) {
  const Vec3 p{0, 0, -100}, q{};  // source 100 ft in front, listener at the origin
  struct Case {
    const char* what;
    Vec3 v, w;
    float factor;
  } cases[] = {
      {"still", {}, {}, 1},
      {"approaching at half the speed of sound", {0, 0, c / 2}, {}, 2},
      {"receding at half the speed of sound", {0, 0, -c / 2}, {}, 1 / 1.5f},
      {"approaching at the speed of sound", {0, 0, c}, {}, kMinDoppler},
      {"approaching at twice the speed of sound", {0, 0, 2 * c}, {}, kMinDoppler},
      {"listener running from it faster than sound", {}, {0, 0, 2 * c}, kMinDoppler},
      {"listener running towards it", {}, {0, 0, -c / 2}, 1.5f},
      {"crossing in front", {c / 2, 0, 0}, {}, 1},
  };
  for (const Case& k : cases) EXPECT_NEAR(doppler_factor(p, k.v, q, k.w), k.factor, 1e-5) << k.what;
  EXPECT_EQ(doppler_factor(q, {0, 0, c}, q, {}), 1);  // at the listener
  Listener l;
  EXPECT_EQ(engine_voice_settings(l, p, {0, 0, c}, 1, 1).rate, 5513);
  EXPECT_EQ(effect_voice_settings(l, p, {0, 0, c}, 1, 400, 1).rate, 100);  // not below 100 Hz
  EXPECT_EQ(effect_voice_settings(l, p, {0, 0, c / 2}, 1, 1e6f, 1).rate, 1000000);
}

TEST(SoundMix, PanFollowsTheListenersRightAxis) {
  Listener l;
  l.position = {10, 0, 10};
  l.right = {0, 0, -1};  // looking along +x
  EXPECT_EQ(listener_pan(l, {10, 0, 0}), 32767);
  EXPECT_EQ(listener_pan(l, {10, 0, 20}), -32767);
  EXPECT_EQ(listener_pan(l, {30, 0, 10}), 0);
  EXPECT_EQ(listener_pan(l, {10, 0, 10.01f}), 0);  // too close to have a direction
}

TEST(SoundMix, EffectVolumeTakesTheCompetitorVolume) {
  Listener l;
  EXPECT_EQ(effect_voice_settings(l, {0, 0, -49}, {}, 1, 22050, 0.8f).volume, int(0.5f * 0.8f * 32767));
  EXPECT_EQ(effect_voice_settings(l, {}, {}, 3, 22050, 1).volume,
            32767);  // the effect's own volume stops at 1
  EXPECT_EQ(effect_voice_settings(l, {}, {}, -1, 22050, 1).volume, 0);
  EXPECT_EQ(effect_voice_settings(l, {}, {}, 1, 22050, 1).rate, 22050);
}

class SoundEffects : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(audio_open_readback(22050, 60)); }
  void TearDown() override {
    sound_free_all();
    audio_close();
  }
  MixerOutput& out() { return *static_cast<MixerOutput*>(audio_output()); }
  test::TempDir dir;
};

TEST_F(SoundEffects, LoadingTheSamePathSharesItsSample) {
  // 16-bit samples 0x4000 and -0x4000 (half of full scale), and a stray byte.
  const std::string path = dir.write("bang.raw", std::string("\x00\x40\x00\xC0\x11", 5));
  const int a = sound_load(path.c_str()), b = sound_load(path.c_str());
  ASSERT_EQ(a, 0);
  ASSERT_EQ(b, 1);
  EXPECT_EQ(out().voice_count(), 2);
  EXPECT_EQ(sound_play(a), 1);
  size_t size;
  const uint8_t* block = out().read_back(&size);  // effects start silent
  EXPECT_EQ(block[0] | block[1] << 8, 0);
  EXPECT_EQ(sound_set_volume(a, 1), 1);
  EXPECT_EQ(sound_set_frequency(a, 22050), 1);
  EXPECT_EQ(sound_set_position(a, {0, 0, -1}), 1);
  EXPECT_EQ(sound_set_velocity(b, {1, 2, 3}), 1);
  EXPECT_EQ(sound_set_loop(a, true), 1);
  EXPECT_EQ(sound_play(a), 1);
  sound_mix(1);
  block = out().read_back(&size);
  auto sample = [&](int frame) { return int(int16_t(block[4 * frame] | block[4 * frame + 1] << 8)); };
  const int half = int(std::lround(0.5 * left_gain(int(0.8f * 32767), 0) * 32767));  // the competitor volume
  EXPECT_NEAR(sample(0), half, 1);
  EXPECT_NEAR(sample(1), -half, 1);
  EXPECT_EQ(sample(2), sample(0));  // looping, two samples long
  EXPECT_EQ(sound_find(path.c_str()), a);
  EXPECT_EQ(sound_find("nothing.raw"), -1);
  EXPECT_EQ(sound_play_at(b, {0, 0, -49}, 0.5f), 1);  // b plays from the start, a quarter as loud
  EXPECT_EQ(sound_play_at(kMaxEffects, {}, 1), 0);
}

TEST_F(SoundEffects, RefusalsAndIndexesOutsideTheTable) {
  EXPECT_EQ(sound_load(dir.file("missing.raw").c_str()), -1);
  EXPECT_EQ(sound_load(dir.write("empty.raw", "").c_str()), -1);
  EXPECT_EQ(sound_load(dir.write("odd.raw", "x").c_str()), -1);  // one byte: no whole sample
  EXPECT_EQ(sound_load(nullptr), -1);
  for (int i : {-1, 0, 256}) {
    EXPECT_EQ(sound_play(i), 0);
    EXPECT_EQ(sound_stop(i), 0);
    EXPECT_EQ(sound_set_loop(i, true), 0);
    EXPECT_EQ(sound_set_volume(i, 1), 0);
    EXPECT_EQ(sound_set_frequency(i, 1), 0);
    EXPECT_EQ(sound_set_position(i, {}), 0);
    EXPECT_EQ(sound_set_velocity(i, {}), 0);
  }
  const std::string path = dir.write("tick.raw", std::string("\x00\x10", 2));
  for (int i = 0; i < kMaxEffects; ++i) ASSERT_EQ(sound_load(path.c_str()), i);
  EXPECT_EQ(sound_load(path.c_str()), -1);  // the 257th
  sound_free_effects();
  EXPECT_EQ(sound_effect_count(), 0);
  EXPECT_EQ(out().voice_count(), 0);
  EXPECT_EQ(sound_load(path.c_str()), 0);
}

TEST(SoundEffectsSilent, NothingLoadsWithoutAnOutput) {
  test::TempDir dir;
  EXPECT_EQ(sound_load(dir.write("a.raw", std::string("\x00\x10", 2)).c_str()), -1);
  sound_mix(1);  // nothing to do, nothing to crash
}

TEST(EngineSoundBatch, WritesAheadOfThePlayPosition) {
  struct Case {
    const char* what;
    int64_t play, voice_pos;
    bool placed;
    int64_t start;
    int count;
  } cases[] = {
      {"first batch starts at the play position", 5000, 11025, false, 5000, 4410},
      {"steady: tops up to 0.1 s ahead", 1000, 5000, true, 5000, 410},
      {"already full", 1000, 5410, true, 5410, 0},
      {"ahead across the end of the ring", 32000, 3000, true, 3000, 642},
      {"play position overtook the written sound", 1000, 900, true, 1000, 4410},
      {"implausibly far ahead", 1000, 10000, true, 1000, 4410},
      {"positions past the ring are taken modulo", 32768 + 10, 20, true, 20, 4400},
  };
  for (const auto& k : cases) {
    const SynthBatch b = engine_sound_batch(k.play, k.voice_pos, k.placed);
    EXPECT_EQ(b.start, k.start) << k.what;
    EXPECT_EQ(b.count, k.count) << k.what;
  }
}

TEST(EngineSound, FillsTheRingAheadOfTheVoice) {
  ASSERT_TRUE(audio_open_readback(88320, 128));
  EngineSound es;
  engine_sound_start(es, builtin_two_stroke());
  ASSERT_NE(es.voice, nullptr);
  AudioOutput* out = audio_output();
  for (int i = 0; i < 3; ++i) out->read_back(nullptr);  // the voice plays silence meanwhile
  const int64_t play = out->position(es.voice);
  EXPECT_NEAR(play, 3 * 690 * 44100 / 88320, 1);  // the ring plays at 44100 samples per second
  engine_sound_fill(es, 6000, 10);
  EXPECT_EQ(es.voice_pos, play + kWriteAhead);
  out->read_back(nullptr);
  engine_sound_fill(es, 6000, 10);  // tops up what one block played
  EXPECT_EQ(es.voice_pos, out->position(es.voice) + kWriteAhead);
  // The engine fires from the first batch's end on (its first firing period
  // is a tenth of a second): the top-up holds sound, nothing beyond it yet.
  const std::vector<float>& ring = es.voice->sample->data;
  int written = 0;
  for (int64_t i = play + kWriteAhead; i < es.voice_pos; ++i) written += ring[size_t(i)] != 0;
  EXPECT_GT(written, (es.voice_pos - play - kWriteAhead) / 2);
  EXPECT_EQ(ring[size_t(es.voice_pos + 1)], 0);
  engine_sound_free(es);
  EXPECT_EQ(static_cast<MixerOutput*>(out)->voice_count(), 0);
  audio_close();
}

}  // namespace
}  // namespace rv
