#include "platform/audio_mixer.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <vector>

#include "platform/audio.h"
#include "sys/log.h"

namespace rv {
namespace {

constexpr int kRate = 22050;

std::vector<uint8_t> bytes_of(std::initializer_list<int> v) {
  return std::vector<uint8_t>(v.begin(), v.end());
}

// The volume that gives a mono voice the level (the level is volume * 65535 >> 26).
int volume_for_mono_level(int level) {
  return int(((int64_t(level) << 26) + 65534) / 65535);
}

TEST(LevelTable, EntriesFollowTheSampleByteAndLevel) {
  struct Case {
    int level, byte, value;
  } cases[] = {
      {31, 255, 126 * 31 / 32},  // the loudest positive byte
      {31, 1, -(126 * 31 / 32)},
      {31, 0, -(127 * 31 / 32)},  // byte 0 reaches one step further down
      {15, 128, 0},               // the midpoint is silence at every level
      {1, 129, 0},
      {16, 200, 71 * 16 / 32},
      {16, 56, -(71 * 16 / 32)},
      {0, 255, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(mix_table(c.level, uint8_t(c.byte)), c.value) << c.level << " " << c.byte;
}

TEST(ChannelLevels, VolumeAndPanSplitAcrossTheChannels) {
  EXPECT_EQ(left_level(32767, 0), 15);
  EXPECT_EQ(right_level(32767, 0), 15);
  EXPECT_EQ(left_level(32767, -32768), 31);  // a mono output's one channel
  EXPECT_EQ(right_level(32767, -32768), 0);
  EXPECT_EQ(left_level(32767, 32767), 0);
  EXPECT_EQ(right_level(32767, 32767), 31);
  EXPECT_EQ(left_level(0, 0), 0);
  EXPECT_EQ(left_level(16384, 0), 7);

  SoftwareMixer stereo(kRate, true, 16), mono(kRate, false, 16);
  const auto b = bytes_of({255});
  Voice* s = stereo.create_sample(b.data(), 1, 0);
  Voice* m = mono.create_sample(b.data(), 1, 0);
  EXPECT_EQ(s->channel[0].level, 15);
  EXPECT_EQ(s->channel[1].level, 15);
  EXPECT_EQ(m->channel[0].level, 31);
  mono.set_pan(m, 32767);  // a mono output keeps everything on its channel
  EXPECT_EQ(m->channel[0].level, 31);
}

TEST(Mixer, BudgetKeepsTheLoudestAndAdvancesTheRest) {
  // Twenty voices at levels 12..31, each with one loud byte at its own frame,
  // so each output frame shows whether that voice was heard.
  SoftwareMixer mixer(kRate, false, 16);
  std::vector<Voice*> voices;
  for (int k = 0; k < 20; ++k) {
    std::vector<uint8_t> sample(20, 128);
    sample[size_t(k)] = 160;
    Voice* v = mixer.create_sample(sample.data(), 20, 0);
    mixer.set_volume(v, volume_for_mono_level(12 + k));
    ASSERT_EQ(v->channel[0].level, 12 + k);
    mixer.play(v);
    voices.push_back(v);
  }
  std::vector<uint8_t> out(10);
  mixer.mix(out.data(), 10);
  for (int k = 0; k < 10; ++k) {
    const int level = 12 + k;
    const int expected = level >= 16 ? mix_table(level, 160) : 0;  // the four quietest are only advanced
    EXPECT_EQ(out[size_t(k)], mix_to_u8(expected)) << "voice " << k;
  }
  for (Voice* v : voices) EXPECT_EQ(mixer.position(v), 10);
}

TEST(Mixer, VolumeChangeWaitsForTheMidpointCrossing) {
  // A square wave: eight bytes above the midpoint, eight below.
  std::vector<uint8_t> wave;
  for (int i = 0; i < 16; ++i) wave.push_back(i < 8 ? 228 : 28);
  SoftwareMixer mixer(kRate, false, 16);
  Voice* v = mixer.create_sample(wave.data(), 16, 0);
  mixer.set_loop(v, true);
  mixer.play(v);
  std::vector<uint8_t> out(12);
  mixer.mix(out.data(), 4);  // four bytes into the upper half-wave at level 31
  mixer.set_volume(v, volume_for_mono_level(10));
  mixer.mix(out.data(), 12);
  for (int f = 0; f < 4; ++f) EXPECT_EQ(out[size_t(f)], mix_to_u8(mix_table(31, 228))) << f;
  for (int f = 4; f < 12; ++f) EXPECT_EQ(out[size_t(f)], mix_to_u8(mix_table(10, 28))) << f;
}

TEST(Mixer, VoiceThatRunsOutStopsWithinTheBlock) {
  SoftwareMixer mixer(kRate, true, 16);
  const auto b = bytes_of({255, 255, 255});
  Voice* v = mixer.create_sample(b.data(), 3, 0);
  mixer.play(v);
  std::vector<uint8_t> out(16);
  mixer.mix(out.data(), 8);
  for (int f = 0; f < 8; ++f) {
    const int expected = f < 3 ? mix_table(15, 255) : 0;
    EXPECT_EQ(out[size_t(2 * f)], mix_to_u8(expected)) << f;
    EXPECT_EQ(out[size_t(2 * f + 1)], mix_to_u8(expected)) << f;
  }
  EXPECT_FALSE(v->playing);
  EXPECT_EQ(mixer.position(v), 0);
  // Played again, it starts from its beginning.
  mixer.play(v);
  mixer.mix(out.data(), 1);
  EXPECT_EQ(out[0], mix_to_u8(mix_table(15, 255)));
}

TEST(Mixer, PlaybackRateStepsThroughTheSample) {
  SoftwareMixer mixer(kRate, false, 16);
  std::vector<uint8_t> ramp(64);
  for (int i = 0; i < 64; ++i) ramp[size_t(i)] = uint8_t(128 + 2 * i);
  Voice* v = mixer.create_sample(ramp.data(), 64, 0);
  mixer.set_rate(v, 2 * kRate);
  mixer.set_loop(v, true);
  mixer.play(v);
  std::vector<uint8_t> out(40);
  mixer.mix(out.data(), 40);  // 80 bytes: wraps once
  EXPECT_EQ(mixer.position(v), 16);
  EXPECT_EQ(out[3], mix_to_u8(mix_table(31, ramp[6])));
  // Silent voices move by the same amount without being mixed.
  mixer.set_volume(v, 0);
  mixer.mix(out.data(), 40);
  EXPECT_EQ(mixer.position(v), 32);
}

TEST(Mixer, RingWritesWrapAndKeepTheLastBytes) {
  SoftwareMixer mixer(kRate, false, 16);
  const std::vector<uint8_t> silence(32768, 128);
  Voice* v = mixer.create_sample(silence.data(), 32768, 0);
  const std::vector<uint8_t>& ring = v->sample->bytes;

  std::vector<uint8_t> data(40000);
  for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 7 + 3);
  ASSERT_TRUE(mixer.write(v, data.data(), 40000, 1000));
  const size_t start = (1000 + 40000 - 32768) % 32768;
  for (size_t k = 0; k < 32768; k += 997) EXPECT_EQ(ring[(start + k) % 32768], data[40000 - 32768 + k]) << k;

  const auto a = bytes_of({1, 2, 3, 4});
  ASSERT_TRUE(mixer.write(v, a.data(), 4, 32766));  // across the end
  EXPECT_EQ(ring[32766], 1);
  EXPECT_EQ(ring[32767], 2);
  EXPECT_EQ(ring[0], 3);
  EXPECT_EQ(ring[1], 4);
  ASSERT_TRUE(mixer.write(v, a.data(), 1, -1));  // offsets below zero count from the end
  EXPECT_EQ(ring[32767], 1);
  EXPECT_FALSE(mixer.write(v, a.data(), -1, 0));
}

TEST(Mixer, DuplicatesShareTheSampleAndPlayOnTheirOwn) {
  SoftwareMixer mixer(kRate, false, 16);
  const auto b = bytes_of({200, 200, 200, 200});
  Voice* a = mixer.create_sample(b.data(), 4, 0);
  mixer.set_volume(a, 1000);
  Voice* d = mixer.duplicate_voice(a);
  EXPECT_EQ(d->sample, a->sample);
  EXPECT_EQ(d->volume, 1000);
  EXPECT_FALSE(d->playing);
  mixer.play(d);
  EXPECT_FALSE(a->playing);
  mixer.free_voice(a);
  std::vector<uint8_t> out(2);
  mixer.mix(out.data(), 2);  // the sample outlives the voice that made it
  EXPECT_EQ(mixer.position(d), 2);
  EXPECT_EQ(mixer.voice_count(), 1);
  mixer.free_voice(a);  // a handle already freed is ignored
  EXPECT_EQ(mixer.voice_count(), 1);
}

TEST(Resampling, CountsAndRefusals) {
  struct Case {
    int64_t count;
    int rate, output, expected;
  } cases[] = {
      {1000, 11025, 22050, 2000},
      {1000, 44100, 22050, 500},
      {3, 44100, 22050, 1},
      {1, 44100, 22050, 0},  // nothing left: refused
      {0, 22050, 22050, 0},
      {500, 0, 22050, 500},             // rate 0 keeps the bytes as they are
      {int64_t(1) << 27, 1, 22050, 0},  // far too long, computed without overflow
      {100, -5, 22050, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(resampled_length(c.count, c.rate, c.output), c.expected) << c.count << " at " << c.rate;

  const auto in = bytes_of({10, 20, 30, 40});
  std::vector<uint8_t> out(8);
  resample_bytes(in.data(), 4, out.data(), 8);
  EXPECT_EQ(out, bytes_of({10, 10, 20, 20, 30, 30, 40, 40}));
  std::vector<uint8_t> down(3);
  resample_bytes(in.data(), 4, down.data(), 3);
  EXPECT_EQ(down, bytes_of({10, 20, 30}));

  SoftwareMixer mixer(kRate, false, 16);
  EXPECT_EQ(mixer.create_sample(in.data(), 1, 44100), nullptr);  // would be an empty looping voice
  EXPECT_EQ(mixer.create_sample(in.data(), 0, 0), nullptr);
  Voice* v = mixer.create_sample(in.data(), 4, 11025);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->sample->bytes.size(), 8u);
  EXPECT_EQ(v->rate, kRate);
}

TEST(Output, EightBitConversionAndMixahead) {
  EXPECT_EQ(mix_to_u8(-200), 0);
  EXPECT_EQ(mix_to_u8(-127), 1);
  EXPECT_EQ(mix_to_u8(0), 128);
  EXPECT_EQ(mix_to_u8(126), 254);
  EXPECT_EQ(mix_to_u8(127), 255);
  EXPECT_EQ(mixahead_fragments(0), 1);
  EXPECT_EQ(mixahead_fragments(125), 8);
  EXPECT_EQ(mixahead_fragments(1000), 32);
  EXPECT_EQ(mixahead_fragments(-50), 1);
  EXPECT_EQ(mixahead_fragments(2000000000), 32);
}

TEST(Readback, MixesOneStereoBlockPerCall) {
  setenv("VEXO_OPTIONS", "[sound-channels:4]", 1);
  log_reset_for_tests();
  ASSERT_TRUE(audio_open_readback(88320, 690));
  EXPECT_FALSE(audio_open_readback(88320, 690));  // one output at a time
  AudioOutput* out = audio_output();
  EXPECT_EQ(static_cast<MixerOutput*>(out)->output_rate(), 88320);
  const std::vector<uint8_t> loud(1000, 255);
  Voice* v = out->create_sample(loud.data(), 1000, 0);
  out->set_pan(v, 32767);  // hard right
  out->play(v);
  size_t size = 0;
  const uint8_t* block = out->read_back(&size);
  ASSERT_NE(block, nullptr);
  ASSERT_EQ(size, 1380u);
  EXPECT_EQ(block[0], 128);  // left
  EXPECT_EQ(block[1], mix_to_u8(mix_table(31, 255)));
  EXPECT_EQ(out->position(v), 690);
  out->free_voice(v);
  audio_close();
  unsetenv("VEXO_OPTIONS");
  log_reset_for_tests();
}

}  // namespace
}  // namespace rv
