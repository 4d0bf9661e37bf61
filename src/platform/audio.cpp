#include "platform/audio.h"

#include <algorithm>

#include "sys/log.h"

namespace rv {
namespace {

std::unique_ptr<AudioOutput> g_output;

}  // namespace

Voice* MixerOutput::create_sample(const uint8_t* bytes, int64_t count, int rate) {
  std::lock_guard lock(mutex_);
  return mixer_.create_sample(bytes, count, rate);
}

Voice* MixerOutput::create_sample(const float* samples, int64_t count) {
  std::lock_guard lock(mutex_);
  return mixer_.create_sample(samples, count);
}

Voice* MixerOutput::duplicate_voice(Voice* v) {
  std::lock_guard lock(mutex_);
  return mixer_.duplicate_voice(v);
}

void MixerOutput::free_voice(Voice* v) {
  std::lock_guard lock(mutex_);
  mixer_.free_voice(v);
}

bool MixerOutput::play(Voice* v) {
  std::lock_guard lock(mutex_);
  mixer_.play(v);
  return v != nullptr;
}

bool MixerOutput::stop(Voice* v) {
  std::lock_guard lock(mutex_);
  mixer_.stop(v);
  return v != nullptr;
}

bool MixerOutput::set_rate(Voice* v, int samples_per_second) {
  std::lock_guard lock(mutex_);
  mixer_.set_rate(v, samples_per_second);
  return v != nullptr;
}

bool MixerOutput::set_volume(Voice* v, int volume) {
  std::lock_guard lock(mutex_);
  mixer_.set_volume(v, volume);
  return v != nullptr;
}

bool MixerOutput::set_pan(Voice* v, int pan) {
  std::lock_guard lock(mutex_);
  mixer_.set_pan(v, pan);
  return v != nullptr;
}

bool MixerOutput::set_loop(Voice* v, bool loop) {
  std::lock_guard lock(mutex_);
  mixer_.set_loop(v, loop);
  return v != nullptr;
}

int64_t MixerOutput::position(Voice* v) {
  std::lock_guard lock(mutex_);
  return mixer_.position(v);
}

bool MixerOutput::playing(Voice* v) {
  std::lock_guard lock(mutex_);
  return mixer_.playing(v);
}

bool MixerOutput::write(Voice* v, const uint8_t* bytes, int64_t count, int64_t offset) {
  std::lock_guard lock(mutex_);
  return mixer_.write(v, bytes, count, offset);
}

bool MixerOutput::write(Voice* v, const float* samples, int64_t count, int64_t offset) {
  std::lock_guard lock(mutex_);
  return mixer_.write(v, samples, count, offset);
}

int MixerOutput::voice_count() {
  std::lock_guard lock(mutex_);
  return mixer_.voice_count();
}

void MixerOutput::mix_block(uint8_t* out, int frames) {
  std::lock_guard lock(mutex_);
  mixer_.mix(out, frames);
}

int readback_block_frames(int64_t k, int rate, int blocks_per_second) {
  if (k < 0 || blocks_per_second <= 0) return 0;
  return int((k + 1) * rate / blocks_per_second - k * rate / blocks_per_second);
}

ReadbackOutput::ReadbackOutput(int rate, int blocks_per_second, int budget, int bits)
    : MixerOutput(rate, true, budget, bits), blocks_per_second_(blocks_per_second) {}

const uint8_t* ReadbackOutput::read_back(size_t* size) {
  const int frames = readback_block_frames(block_++, output_rate(), blocks_per_second_);
  buffer_.resize(size_t(frames) * size_t(frame_bytes()));
  mix_block(buffer_.data(), frames);
  if (size) *size = buffer_.size();
  return buffer_.data();
}

int sound_bits_option() {
  return vexo_option_int("sound-bits", kDefaultSoundBits) == 8 ? 8 : 16;
}

int mixahead_fragments(int mixahead_ms) {
  return int(std::clamp<int64_t>(int64_t(mixahead_ms) * kFragmentsPerSecond / 1000, 1, 32));
}

std::array<uint8_t, 44> wav_header(int rate, int channels, int bits, uint32_t data_bytes) {
  std::array<uint8_t, 44> h{};
  size_t at = 0;
  auto text = [&](const char* s) {
    for (int i = 0; i < 4; ++i) h[at++] = uint8_t(s[i]);
  };
  auto u32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) h[at++] = uint8_t(v >> (8 * i));
  };
  auto u16 = [&](uint32_t v) {
    h[at++] = uint8_t(v);
    h[at++] = uint8_t(v >> 8);
  };
  const uint32_t block = uint32_t(channels * bits / 8);
  text("RIFF");
  u32(data_bytes == 0xFFFFFFFFu ? data_bytes : data_bytes + 36);
  text("WAVE");
  text("fmt ");
  u32(16);
  u16(1);  // PCM
  u16(uint32_t(channels));
  u32(uint32_t(rate));
  u32(uint32_t(rate) * block);
  u16(block);
  u16(uint32_t(bits));
  text("data");
  u32(data_bytes);
  return h;
}

AudioOutput* audio_output() {
  return g_output.get();
}

bool audio_install(std::unique_ptr<AudioOutput> out) {
  if (g_output) return false;
  g_output = std::move(out);
  return true;
}

bool audio_open_readback(int rate, int blocks_per_second, int bits) {
  log("Opening readback audio...\n");
  if (g_output) {
    log("Audio already open\n");
    return false;
  }
  if (rate < kMinOutputRate || rate > kMaxOutputRate || blocks_per_second <= 0 || blocks_per_second > rate) {
    log("Readback audio: can't mix %d blocks a second at %d Hz\n", blocks_per_second, rate);
    return false;
  }
  const int budget = vexo_option_int("sound-channels", kDefaultChannelBudget);
  audio_install(std::make_unique<ReadbackOutput>(rate, blocks_per_second, budget, bits == 8 ? 8 : 16));
  log("Audio opened!\n");
  return true;
}

void audio_close() {
  if (!g_output) {
    log("Can't close audio, not open\n");
    return;
  }
  log("Closing audio\n");
  g_output.reset();
}

}  // namespace rv
