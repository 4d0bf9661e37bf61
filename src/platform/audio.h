#pragma once
// The audio output: 8-bit sound samples played through voices.
//
// The sound modules create samples (effects loaded from files, and one looping
// ring per engine that they keep refilling), start voices on them and set each
// voice's volume, pan and rate every frame. Exactly one output is open at a
// time, or none and the program runs silent:
//   - the device output: the software mixer on its own audio thread, queueing
//     blocks of 1/64 s to the SDL audio device (audio_sdl.cpp);
//   - the read-back output for recording: the caller asks for one mixed block
//     per race tic.
// Both mix with the software mixer (audio_mixer.h); every voice operation and
// the mixing of a block exclude each other under the output's mutex.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/audio_mixer.h"

namespace rv {

// What the sound modules use of an output. Voice handles belong to the output
// that made them; every operation accepts null and then does nothing.
class AudioOutput {
 public:
  virtual ~AudioOutput() = default;

  // The read-back output mixes one block and returns it (*size bytes: 8-bit
  // unsigned stereo, interleaved); the device output returns null.
  virtual const uint8_t* read_back(size_t* size) = 0;

  // A new voice on a copy of count bytes of 8-bit unsigned mono, resampled to
  // the output rate unless rate is 0: volume 32767, pan centre, stopped, not
  // looping. Null when the bytes cannot make a sample (none, or too many).
  virtual Voice* create_sample(const uint8_t* bytes, int64_t count, int rate) = 0;
  // A new stopped voice with the same settings on the same sample.
  virtual Voice* duplicate_voice(Voice* v) = 0;
  // Stops and frees the voice; the sample goes with its last voice.
  virtual void free_voice(Voice* v) = 0;
  // Starts the voice, or restarts it from the beginning. False for null.
  virtual bool play(Voice* v) = 0;
  // Stops it at the next mixed block.
  virtual bool stop(Voice* v) = 0;
  virtual bool set_rate(Voice* v, int samples_per_second) = 0;
  virtual bool set_volume(Voice* v, int volume) = 0;  // 0..32767, clamped
  virtual bool set_pan(Voice* v, int pan) = 0;        // -32768 left .. 32767 right, clamped
  virtual bool set_loop(Voice* v, bool loop) = 0;
  // Byte offset of the read position while playing, else 0.
  virtual int64_t position(Voice* v) = 0;
  // Copies bytes into the voice's sample treated as a ring, from offset (taken
  // modulo its length) on; of more bytes than the length only the last are kept.
  virtual bool write(Voice* v, const uint8_t* bytes, int64_t count, int64_t offset) = 0;
};

// The software-mixing outputs: every operation takes the mutex the mixing
// holds, so a voice never changes in the middle of a block.
class MixerOutput : public AudioOutput {
 public:
  MixerOutput(int rate, bool stereo, int budget) : mixer_(rate, stereo, budget) {}

  Voice* create_sample(const uint8_t* bytes, int64_t count, int rate) override;
  Voice* duplicate_voice(Voice* v) override;
  void free_voice(Voice* v) override;
  bool play(Voice* v) override;
  bool stop(Voice* v) override;
  bool set_rate(Voice* v, int samples_per_second) override;
  bool set_volume(Voice* v, int volume) override;
  bool set_pan(Voice* v, int pan) override;
  bool set_loop(Voice* v, bool loop) override;
  int64_t position(Voice* v) override;
  bool write(Voice* v, const uint8_t* bytes, int64_t count, int64_t offset) override;

  int output_rate() const { return mixer_.output_rate(); }
  int voice_count();

 protected:
  // Mixes frames into out under the mutex.
  void mix_block(uint8_t* out, int frames);

 private:
  std::mutex mutex_;
  SoftwareMixer mixer_;
};

// Recording: one block of frames_per_block stereo frames mixed on request, on
// the calling thread.
class ReadbackOutput : public MixerOutput {
 public:
  ReadbackOutput(int rate, int frames_per_block, int budget);
  const uint8_t* read_back(size_t* size) override;

 private:
  int frames_;
  std::vector<uint8_t> block_;
};

// The device output queues fragments of 1/64 s; mixahead_ms of sound ahead of
// the device is that many fragments, 1 to 32.
constexpr int kFragmentsPerSecond = 64;
int mixahead_fragments(int mixahead_ms);

// Largest read-back block, in frames.
constexpr int kMaxReadbackFrames = 1 << 20;

// The open output, or null: no sound.
AudioOutput* audio_output();
// The device output through SDL, with the log lines of the attempt. False: none
// could be opened (already open, no device, refused settings); the program
// runs silent.
bool audio_open_device();
// The read-back output at rate with frames per block (recording).
bool audio_open_readback(int rate, int frames_per_block);
// Makes out the open output (the openers above; tests install their own).
// False when one is open already.
bool audio_install(std::unique_ptr<AudioOutput> out);
// Closes the open output. Every voice should be freed first.
void audio_close();

}  // namespace rv
