// The device output: the software mixer runs on an audio thread of its own and
// queues fragments of 1/64 s of 16-bit sound (8-bit where the device takes
// nothing better) to the SDL audio device, keeping a few fragments ahead of
// what the device is playing.
#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>

#include "platform/audio.h"
#include "sys/clock.h"
#include "sys/log.h"

namespace rv {
namespace {

constexpr int kWaitStepMs = 15;
constexpr int kTimeoutMs = 1000;

class SdlOutput : public MixerOutput {
 public:
  SdlOutput(SDL_AudioDeviceID device, int rate, bool stereo, int budget, int bits, int ahead)
      : MixerOutput(rate, stereo, budget, bits),
        device_(device),
        fragment_frames_(rate / kFragmentsPerSecond),
        ahead_(ahead),
        fragment_(size_t(fragment_frames_) * size_t(frame_bytes())) {}

  ~SdlOutput() override {
    if (thread_.joinable()) {
      stop_ = true;
      thread_.join();
    }
    SDL_CloseAudioDevice(device_);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }

  bool start() {
    try {
      thread_ = std::thread([this] { run(); });
    } catch (const std::system_error&) {
      log("Can't create thread\n");
      return false;
    }
    SDL_PauseAudioDevice(device_, 0);
    return true;
  }

  const uint8_t* read_back(size_t*) override { return nullptr; }

 private:
  void run() {
    log("Audio thread begin\n");
    const Uint32 fragment_bytes = Uint32(fragment_.size());
    int written = 0;
    while (!stop_) {
      mix_block(fragment_.data(), fragment_frames_);
      if (SDL_QueueAudio(device_, fragment_.data(), fragment_bytes) != 0) log("Audio thread: Write error\n");
      ++written;
      // Once the queue holds the fragments asked to be ahead, wait for the
      // oldest to finish playing.
      int waited = 0;
      while (!stop_ && SDL_GetQueuedAudioSize(device_) > Uint32(ahead_ - 1) * fragment_bytes) {
        sleep_for(0, kWaitStepMs * 1000);
        waited += kWaitStepMs;
        if (waited >= kTimeoutMs) {
          SDL_ClearQueuedAudio(device_);
          log("Audio thread: Timeout on fragment %d\n", written);
          waited = 0;
        }
      }
    }
    log("Audio thread end\n");
  }

  SDL_AudioDeviceID device_;
  int fragment_frames_;
  int ahead_;  // fragments queued ahead of the one playing
  std::vector<uint8_t> fragment_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// Opens the default device for bits-bit samples (16 signed little-endian, or
// 8 unsigned), letting SDL convert to whatever the device plays. Asked first
// whether it would rather have another format, a device that only takes 8-bit
// gets 8-bit from us. 0 when it cannot be opened.
SDL_AudioDeviceID open_device(int rate, bool stereo, int* bits) {
  SDL_AudioSpec want{};
  want.freq = rate;
  want.format = *bits == 8 ? AUDIO_U8 : AUDIO_S16LSB;
  want.channels = Uint8(stereo ? 2 : 1);
  want.samples = 512;
  SDL_AudioSpec have{};
  SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FORMAT_CHANGE);
  if (device == 0) return 0;
  if (have.format == want.format) return device;
  SDL_CloseAudioDevice(device);
  if (SDL_AUDIO_BITSIZE(have.format) == 8) {
    *bits = 8;
    want.format = AUDIO_U8;
  }
  return SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
}

}  // namespace

bool audio_open_device() {
  // The per-voice system mixer some platforms offer has no counterpart here: the
  // software mixer always does the work.
  if (vexo_option_flag("dsnd", 1)) log("No DirectSound output on this system; using waveOut\n");
  if (!vexo_option_flag("waveout", 1)) {
    log("waveOut switched off: no sound\n");
    return false;
  }
  log("Opening waveOut audio...\n");
  if (audio_output()) {
    log("Audio already open\n");
    return false;
  }
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    log("No audio device\n");
    log("SDL audio: %s\n", SDL_GetError());
    return false;
  }
  bool stereo = true;
  char* name = nullptr;
  SDL_AudioSpec device_spec;
  if (SDL_GetDefaultAudioInfo(&name, &device_spec, 0) == 0) {
    log("Found a %s\n", name ? name : "sound device");
    stereo = device_spec.channels >= 2;
    SDL_free(name);
  } else {
    const char* driver = SDL_GetCurrentAudioDriver();
    log("Found a %s\n", driver ? driver : "sound device");
  }
  const int budget = vexo_option_int("sound-channels", kDefaultChannelBudget);
  const int rate = vexo_option_int("sound-rate", kDefaultSoundRate);
  int bits = sound_bits_option();
  const int ahead = mixahead_fragments(vexo_option_int("sound-mixahead", 125));
  log("Waveout rate: %d\n", rate);
  log("Waveout channels: %d\n", budget);
  log("Waveout mixahead: %d\n", ahead * 1000 / kFragmentsPerSecond);
  if (rate < kMinOutputRate || rate > kMaxOutputRate) {
    log("Can't open waveOut at %d Hz\n", rate);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  }
  const SDL_AudioDeviceID device = open_device(rate, stereo, &bits);
  if (device == 0) {
    log("Can't open waveOut\n");
    log("SDL audio: %s\n", SDL_GetError());
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  }
  log("Waveout bits: %d\n", bits);
  auto out = std::make_unique<SdlOutput>(device, rate, stereo, budget, bits, ahead);
  if (!out->start()) return false;
  audio_install(std::move(out));
  log("Audio opened!\n");
  return true;
}

}  // namespace rv
