#pragma once
// The audio output: sound samples played through voices.
//
// The sound modules create samples (effects loaded from files, and one looping
// ring per engine that they keep refilling), start voices on them and set each
// voice's volume, pan and rate every frame. Exactly one output is open at a
// time, or none and the program runs silent:
//   - the device output: the software mixer on its own audio thread, queueing
//     blocks of 1/64 s to the SDL audio device (audio_sdl.cpp), 16-bit unless
//     the device takes nothing better than 8-bit;
//   - the read-back output for recording: the caller asks for one mixed block
//     per race tic, in the format the device would play.
// Both mix with the software mixer (audio_mixer.h); every voice operation and
// the mixing of a block exclude each other under the output's mutex.
#include <array>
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

  // The read-back output mixes one block and returns it (*size bytes of
  // stereo frames, interleaved, 16-bit signed little-endian or 8-bit
  // unsigned); the device output returns null.
  virtual const uint8_t* read_back(size_t* size) = 0;

  // A new voice on a copy of count bytes of 8-bit unsigned mono, resampled to
  // the output rate unless rate is 0: volume 32767, pan centre, stopped, not
  // looping. Null when the bytes cannot make a sample (none, or too many).
  virtual Voice* create_sample(const uint8_t* bytes, int64_t count, int rate) = 0;
  // The same from float samples (1.0 full scale), kept at their own rate: the
  // voice plays them at the output rate until set_rate says otherwise.
  virtual Voice* create_sample(const float* samples, int64_t count) = 0;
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
  // Sample offset of the read position while playing, else 0.
  virtual int64_t position(Voice* v) = 0;
  // Whether the voice plays (a voice that is not looping stops at its end).
  virtual bool playing(Voice* v) = 0;
  // Copies samples into the voice's sample treated as a ring, from offset
  // (taken modulo its length) on; of more than the length only the last are kept.
  virtual bool write(Voice* v, const uint8_t* bytes, int64_t count, int64_t offset) = 0;
  virtual bool write(Voice* v, const float* samples, int64_t count, int64_t offset) = 0;
};

// The software-mixing outputs: every operation takes the mutex the mixing
// holds, so a voice never changes in the middle of a block.
class MixerOutput : public AudioOutput {
 public:
  MixerOutput(int rate, bool stereo, int budget, int bits) : mixer_(rate, stereo, budget, bits) {}

  Voice* create_sample(const uint8_t* bytes, int64_t count, int rate) override;
  Voice* create_sample(const float* samples, int64_t count) override;
  Voice* duplicate_voice(Voice* v) override;
  void free_voice(Voice* v) override;
  bool play(Voice* v) override;
  bool stop(Voice* v) override;
  bool set_rate(Voice* v, int samples_per_second) override;
  bool set_volume(Voice* v, int volume) override;
  bool set_pan(Voice* v, int pan) override;
  bool set_loop(Voice* v, bool loop) override;
  int64_t position(Voice* v) override;
  bool playing(Voice* v) override;
  bool write(Voice* v, const uint8_t* bytes, int64_t count, int64_t offset) override;
  bool write(Voice* v, const float* samples, int64_t count, int64_t offset) override;

  int output_rate() const { return mixer_.output_rate(); }
  int output_bits() const { return mixer_.bits(); }
  int frame_bytes() const { return mixer_.frame_bytes(); }
  int voice_count();

 protected:
  // Mixes frames into out (frame_bytes() each) under the mutex.
  void mix_block(uint8_t* out, int frames);

 private:
  std::mutex mutex_;
  SoftwareMixer mixer_;
};

// Recording: stereo blocks mixed on request, on the calling thread,
// blocks_per_second of them to each second of sound at rate. When the rate is
// not a multiple of the blocks, the blocks are a frame longer now and then, so
// that every second holds exactly rate frames.
class ReadbackOutput : public MixerOutput {
 public:
  ReadbackOutput(int rate, int blocks_per_second, int budget, int bits);
  const uint8_t* read_back(size_t* size) override;

 private:
  int blocks_per_second_;
  int64_t block_ = 0;  // blocks mixed so far
  std::vector<uint8_t> buffer_;
};
// Frames of block k when rate frames are cut into blocks_per_second blocks.
int readback_block_frames(int64_t k, int rate, int blocks_per_second);

// The device output queues fragments of 1/64 s; mixahead_ms of sound ahead of
// the device is that many fragments, 1 to 32.
constexpr int kFragmentsPerSecond = 64;
int mixahead_fragments(int mixahead_ms);

// The device's default rate and sample size, and the channel budget (voices
// mixed audibly each block count one per channel); the platform options
// "sound-rate", "sound-bits" and "sound-channels" change them.
constexpr int kDefaultSoundRate = 44100;
constexpr int kDefaultSoundBits = 16;
constexpr int kDefaultChannelBudget = 128;
// The sample size the options ask for: 8 when "sound-bits" is 8, else 16.
int sound_bits_option();

// The 44-byte header of a RIFF WAVE file of PCM frames: rate, channels, bits
// (8: unsigned, 16: signed little-endian) and the bytes of frames that follow.
// A recording still being written says 0xFFFFFFFF bytes, as streams do.
std::array<uint8_t, 44> wav_header(int rate, int channels, int bits, uint32_t data_bytes);

// The open output, or null: no sound.
AudioOutput* audio_output();
// The device output through SDL, with the log lines of the attempt. False: none
// could be opened (already open, no device, refused settings); the program
// runs silent.
bool audio_open_device();
// The read-back output at rate, blocks_per_second blocks to a second, with
// samples of bits (recording).
bool audio_open_readback(int rate, int blocks_per_second, int bits = kDefaultSoundBits);
// Makes out the open output (the openers above; tests install their own).
// False when one is open already.
bool audio_install(std::unique_ptr<AudioOutput> out);
// Closes the open output. Every voice should be freed first.
void audio_close();

}  // namespace rv
