#include "platform/audio_mixer.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <vector>

#include "platform/audio.h"
#include "sys/log.h"

namespace rv {
namespace {

constexpr int kRate = 22050;

std::vector<uint8_t> bytes_of(std::initializer_list<int> v) {
  return std::vector<uint8_t>(v.begin(), v.end());
}

// Mixes frames of a mono or stereo mixer and returns the bus.
std::vector<float> mix(SoftwareMixer& m, int frames) {
  std::vector<float> out(size_t(frames) * (m.stereo() ? 2 : 1));
  m.mix(out.data(), frames);
  return out;
}

TEST(ChannelGains, VolumeAndPanSplitAcrossTheChannels) {
  EXPECT_FLOAT_EQ(left_gain(32767, 0), 1);  // centred at full volume: the samples as they are
  EXPECT_NEAR(right_gain(32767, 0), 1, 1e-4);
  EXPECT_NEAR(left_gain(32767, -32768), 2, 1e-4);  // a mono output's one channel
  EXPECT_FLOAT_EQ(right_gain(32767, -32768), 0);
  EXPECT_FLOAT_EQ(left_gain(32767, 32767), 0);
  EXPECT_FLOAT_EQ(left_gain(0, 0), 0);
  EXPECT_NEAR(left_gain(16384, 0), 0.5f, 1e-4);

  struct Case {
    float gain;
    int level;
  } cases[] = {{0, 0}, {-1, 0}, {2, 31}, {5, 31}, {1, 29}, {0.5f, 27}, {0.71f, 28}, {1e-9f, 1}};
  for (const Case& c : cases) EXPECT_EQ(mix_level(c.gain), c.level) << c.gain;

  SoftwareMixer stereo(kRate, true, 16), mono(kRate, false, 16);
  const auto b = bytes_of({255});
  Voice* s = stereo.create_sample(b.data(), 1, 0);
  Voice* m = mono.create_sample(b.data(), 1, 0);
  EXPECT_EQ(s->channel[0].level, 29);
  EXPECT_EQ(m->channel[0].level, 31);
  mono.set_pan(m, 32767);  // a mono output keeps everything on its channel
  EXPECT_NEAR(m->channel[0].gain, 2, 1e-4);
}

TEST(Mixer, BudgetKeepsTheLoudestAndAdvancesTheRest) {
  // Twenty voices, each 3 dB louder than the last, each with one loud sample
  // at its own frame, so each output frame shows whether that voice was heard.
  SoftwareMixer mixer(kRate, false, 16);
  std::vector<Voice*> voices;
  for (int k = 0; k < 20; ++k) {
    std::vector<float> sample(40, 0.0f);
    sample[size_t(k)] = 0.01f;
    Voice* v = mixer.create_sample(sample.data(), 40);
    mixer.set_volume(v, int(16383 * std::pow(2.0, (k - 19) / 2.0 - 0.25)));
    mixer.play(v);
    voices.push_back(v);
  }
  const std::vector<float> out = mix(mixer, 20);
  for (int k = 0; k < 20; ++k) {
    const float expected =
        k >= 4 ? 0.01f * voices[size_t(k)]->channel[0].gain : 0;  // the four quietest advance only
    EXPECT_NEAR(out[size_t(k)], expected, 1e-7) << "voice " << k;
  }
  for (Voice* v : voices) EXPECT_EQ(mixer.position(v), 20);
}

TEST(Mixer, GainChangeWaitsForTheMidpointCrossing) {
  // A square wave: eight samples above the midpoint, eight below.
  std::vector<float> wave;
  for (int i = 0; i < 16; ++i) wave.push_back(i < 8 ? 0.2f : -0.2f);
  SoftwareMixer mixer(kRate, false, 16);
  Voice* v = mixer.create_sample(wave.data(), 16);
  mixer.set_loop(v, true);
  mixer.play(v);
  mix(mixer, 4);  // four samples into the upper half-wave at gain 2
  mixer.set_volume(v, 8192);
  const std::vector<float> out = mix(mixer, 12);
  for (int f = 0; f < 4; ++f) EXPECT_NEAR(out[size_t(f)], 0.4f, 1e-4) << f;
  for (int f = 4; f < 12; ++f) EXPECT_NEAR(out[size_t(f)], -0.1f, 1e-4) << f;

  // A sample that never crosses (a constant offset) changes all the same, a
  // moment later.
  const std::vector<float> offset(4096, 0.1f);
  Voice* d = mixer.create_sample(offset.data(), 4096);
  mixer.stop(v);
  mixer.set_loop(d, true);
  mixer.play(d);
  mix(mixer, 8);
  mixer.set_volume(d, 0);
  const std::vector<float> later = mix(mixer, 4000);
  EXPECT_GT(later[100], 0);
  EXPECT_EQ(later[3999], 0);
}

TEST(Mixer, VoiceThatRunsOutStopsWithinTheBlock) {
  SoftwareMixer mixer(kRate, true, 16);
  const auto b = bytes_of({192, 192, 192});
  Voice* v = mixer.create_sample(b.data(), 3, 0);
  mixer.play(v);
  EXPECT_TRUE(mixer.playing(v));
  std::vector<float> out = mix(mixer, 8);
  for (int f = 0; f < 8; ++f) {
    const float expected = f < 3 ? 0.5f : 0;
    EXPECT_NEAR(out[size_t(2 * f)], expected, 1e-4) << f;
    EXPECT_NEAR(out[size_t(2 * f + 1)], expected, 1e-4) << f;
  }
  EXPECT_FALSE(mixer.playing(v));
  EXPECT_EQ(mixer.position(v), 0);
  // Played again, it starts from its beginning.
  mixer.play(v);
  out = mix(mixer, 1);
  EXPECT_NEAR(out[0], 0.5f, 1e-4);
}

TEST(Mixer, PlaybackRateInterpolatesBetweenSamples) {
  SoftwareMixer mixer(kRate, false, 16);
  std::vector<float> ramp(64);
  for (int i = 0; i < 64; ++i) ramp[size_t(i)] = float(i) / 128;
  Voice* v = mixer.create_sample(ramp.data(), 64);
  mixer.set_volume(v, 16384);  // gain 1 on the mono channel
  mixer.set_loop(v, true);
  mixer.play(v);
  mixer.set_rate(v, 2 * kRate);
  std::vector<float> out = mix(mixer, 40);  // 80 samples: wraps once
  EXPECT_EQ(mixer.position(v), 16);
  EXPECT_NEAR(out[3], ramp[6], 1e-4);
  mixer.set_rate(v, kRate / 2);  // half speed: halfway between neighbours
  out = mix(mixer, 3);
  EXPECT_NEAR(out[1], (ramp[16] + ramp[17]) / 2, 1e-4);
  // Silent voices move by the same amount without being mixed.
  Voice* silent = mixer.duplicate_voice(v);
  mixer.set_volume(silent, 0);
  mixer.set_rate(silent, 2 * kRate);
  mixer.play(silent);
  mix(mixer, 40);
  EXPECT_EQ(mixer.position(silent), 16);
}

TEST(Mixer, RingWritesWrapAndKeepTheLast) {
  SoftwareMixer mixer(kRate, false, 16);
  const std::vector<float> silence(32768, 0.0f);
  Voice* v = mixer.create_sample(silence.data(), 32768);
  const std::vector<float>& ring = v->sample->data;

  std::vector<float> data(40000);
  for (size_t i = 0; i < data.size(); ++i) data[i] = float(i);
  ASSERT_TRUE(mixer.write(v, data.data(), 40000, 1000));
  const size_t start = (1000 + 40000 - 32768) % 32768;
  for (size_t k = 0; k < 32768; k += 997) EXPECT_EQ(ring[(start + k) % 32768], data[40000 - 32768 + k]) << k;

  const auto a = bytes_of({0, 64, 128, 192});
  ASSERT_TRUE(mixer.write(v, a.data(), 4, 32766));  // across the end, from bytes
  EXPECT_EQ(ring[32766], -1);
  EXPECT_EQ(ring[32767], -0.5f);
  EXPECT_EQ(ring[0], 0);
  EXPECT_EQ(ring[1], 0.5f);
  ASSERT_TRUE(mixer.write(v, data.data() + 7, 1, -1));  // offsets below zero count from the end
  EXPECT_EQ(ring[32767], 7);
  EXPECT_FALSE(mixer.write(v, data.data(), -1, 0));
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
  mix(mixer, 2);  // the sample outlives the voice that made it
  EXPECT_EQ(mixer.position(d), 2);
  EXPECT_EQ(mixer.voice_count(), 1);
  mixer.free_voice(a);  // a handle already freed is ignored
  EXPECT_EQ(mixer.voice_count(), 1);
}

TEST(Mixer, BusLimiterKeepsManyLoudVoicesUnderFullScale) {
  SoftwareMixer mixer(kRate, true, 128);
  std::vector<float> tone(kRate);
  for (size_t i = 0; i < tone.size(); ++i) tone[i] = 0.9f * std::sin(float(i) * 0.05f);
  std::vector<Voice*> voices;
  for (int k = 0; k < 40; ++k) {  // forty in step: forty times full scale unlimited
    Voice* v = mixer.create_sample(tone.data(), int64_t(tone.size()));
    mixer.play(v);
    voices.push_back(v);
  }
  std::vector<float> out = mix(mixer, 4000);
  float peak = 0;
  for (float s : out) peak = std::max(peak, std::fabs(s));
  EXPECT_LE(peak, kBusCeiling + 1e-6f);
  EXPECT_GT(peak, 0.8f * kBusCeiling);  // limited, not silenced

  // Once they stop, a quiet voice comes back untouched after the release.
  for (Voice* v : voices) mixer.stop(v);
  const auto quiet = bytes_of({144});
  Voice* q = mixer.create_sample(quiet.data(), 1, 0);
  mixer.set_loop(q, true);
  mixer.play(q);
  mix(mixer, 5 * kRate);
  out = mix(mixer, 10);
  EXPECT_NEAR(out[0], 0.125f, 1e-6);

  // The knee: untouched up to it, bent smoothly above, never at the ceiling.
  EXPECT_EQ(bus_knee(0.4f), 0.4f);
  EXPECT_EQ(bus_knee(-kBusKnee), -kBusKnee);
  EXPECT_GT(bus_knee(0.6f), bus_knee(0.55f));
  EXPECT_LT(bus_knee(0.6f), 0.6f);
  EXPECT_LE(bus_knee(1000), kBusCeiling);
  EXPECT_EQ(bus_knee(-0.7f), -bus_knee(0.7f));

  std::vector<uint8_t> bytes(4 * 4);
  mixer.mix(bytes.data(), 4);  // 16-bit little-endian by default
  EXPECT_EQ(bytes[0] | bytes[1] << 8, 4096);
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

  SoftwareMixer mixer(kRate, false, 16);
  EXPECT_EQ(mixer.create_sample(in.data(), 1, 44100), nullptr);  // would be an empty looping voice
  EXPECT_EQ(mixer.create_sample(in.data(), 0, 0), nullptr);
  EXPECT_EQ(mixer.create_sample(static_cast<const float*>(nullptr), 4), nullptr);
  Voice* v = mixer.create_sample(in.data(), 4, 11025);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->sample->data.size(), 8u);
  EXPECT_EQ(v->rate, kRate);
}

TEST(Output, ConversionsAndMixahead) {
  struct Case {
    float v;
    int s16, u8;
  } cases[] = {{0, 0, 128},     {1, 32767, 255},    {-1, -32767, 1},     {2, 32767, 255},
               {-5, -32767, 1}, {0.5f, 16384, 192}, {-0.5f, -16384, 64}, {std::nanf(""), 0, 128}};
  for (const Case& c : cases) {
    EXPECT_EQ(bus_to_s16(c.v), c.s16) << c.v;
    EXPECT_EQ(bus_to_u8(c.v), c.u8) << c.v;
  }
  EXPECT_EQ(mixahead_fragments(0), 1);
  EXPECT_EQ(mixahead_fragments(125), 8);
  EXPECT_EQ(mixahead_fragments(1000), 32);
  EXPECT_EQ(mixahead_fragments(-50), 1);
  EXPECT_EQ(mixahead_fragments(2000000000), 32);

  const auto h = wav_header(44100, 2, 16, 1000);
  EXPECT_EQ(std::string(h.begin(), h.begin() + 4), "RIFF");
  EXPECT_EQ(h[4] | h[5] << 8, 1036);
  EXPECT_EQ(std::string(h.begin() + 8, h.begin() + 16), "WAVEfmt ");
  EXPECT_EQ(h[22], 2);  // channels
  EXPECT_EQ(h[24] | h[25] << 8 | h[26] << 16, 44100);
  EXPECT_EQ(h[28] | h[29] << 8 | h[30] << 16, 176400);  // bytes a second
  EXPECT_EQ(h[32], 4);                                  // bytes a frame
  EXPECT_EQ(h[34], 16);
  EXPECT_EQ(std::string(h.begin() + 36, h.begin() + 40), "data");
  EXPECT_EQ(h[40] | h[41] << 8, 1000);
  EXPECT_EQ(wav_header(44100, 2, 16, 0xFFFFFFFFu)[4], 0xFF);  // still being written
}

TEST(Readback, BlocksAddUpToTheRateEverySecond) {
  setenv("VEXO_OPTIONS", "[sound-channels:4]", 1);
  log_reset_for_tests();
  ASSERT_TRUE(audio_open_readback(44100, 128));
  EXPECT_FALSE(audio_open_readback(44100, 128));  // one output at a time
  AudioOutput* out = audio_output();
  EXPECT_EQ(static_cast<MixerOutput*>(out)->output_rate(), 44100);
  const std::vector<float> loud(100000, 0.25f);
  Voice* v = out->create_sample(loud.data(), int64_t(loud.size()));
  out->set_pan(v, 32767);  // hard right
  out->play(v);
  size_t size = 0, total = 0;
  const uint8_t* block = out->read_back(&size);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(size, 344u * 4);                            // 44100 / 128 = 344.5 frames: 344 and 345 by turns
  EXPECT_EQ(block[0] | block[1] << 8, 0);               // left
  EXPECT_EQ(int16_t(block[2] | block[3] << 8), 16384);  // 0.25 at twice the centre's gain
  total += size;
  for (int k = 1; k < 128; ++k) {
    out->read_back(&size);
    total += size;
  }
  EXPECT_EQ(total, 44100u * 4);
  EXPECT_EQ(out->position(v), 44100);
  out->free_voice(v);
  audio_close();
  for (int k : {0, 1, 2, 127}) EXPECT_EQ(readback_block_frames(k, 88320, 128), 690);
  unsetenv("VEXO_OPTIONS");
  log_reset_for_tests();
}

}  // namespace
}  // namespace rv
