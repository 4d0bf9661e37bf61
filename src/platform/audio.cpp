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

bool MixerOutput::write(Voice* v, const uint8_t* bytes, int64_t count, int64_t offset) {
  std::lock_guard lock(mutex_);
  return mixer_.write(v, bytes, count, offset);
}

int MixerOutput::voice_count() {
  std::lock_guard lock(mutex_);
  return mixer_.voice_count();
}

void MixerOutput::mix_block(uint8_t* out, int frames) {
  std::lock_guard lock(mutex_);
  mixer_.mix(out, frames);
}

ReadbackOutput::ReadbackOutput(int rate, int frames_per_block, int budget)
    : MixerOutput(rate, true, budget), frames_(frames_per_block), block_(size_t(frames_per_block) * 2) {}

const uint8_t* ReadbackOutput::read_back(size_t* size) {
  mix_block(block_.data(), frames_);
  if (size) *size = block_.size();
  return block_.data();
}

int mixahead_fragments(int mixahead_ms) {
  return int(std::clamp<int64_t>(int64_t(mixahead_ms) * kFragmentsPerSecond / 1000, 1, 32));
}

AudioOutput* audio_output() {
  return g_output.get();
}

bool audio_install(std::unique_ptr<AudioOutput> out) {
  if (g_output) return false;
  g_output = std::move(out);
  return true;
}

bool audio_open_readback(int rate, int frames_per_block) {
  log("Opening readback audio...\n");
  if (g_output) {
    log("Audio already open\n");
    return false;
  }
  if (rate < kMinOutputRate || rate > kMaxOutputRate || frames_per_block <= 0 ||
      frames_per_block > kMaxReadbackFrames) {
    log("Readback audio: can't mix %d frames at %d Hz\n", frames_per_block, rate);
    return false;
  }
  const int budget = vexo_option_int("sound-channels", 16);
  audio_install(std::make_unique<ReadbackOutput>(rate, frames_per_block, budget));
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
