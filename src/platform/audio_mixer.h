#pragma once
// The software mixer behind both audio outputs: samples played by voices, mixed
// in floating point into one bus, held under full scale by the bus limiter and
// written out as 16-bit signed or 8-bit unsigned frames.
//
// Samples are floats (1.0 is full scale). They come from 8-bit unsigned bytes
// (the classic form, 128 = silence) or straight from floats (the engines' rings
// and the effects, read from 16-bit files), and play back at any rate with
// linear interpolation, so the Doppler shift and effects at their own rate
// neither click nor alias into a buzz.
//
// Every voice keeps one channel record per output channel. The records sit in
// per-level active lists so a block visits the loudest first: the channel
// budget decides how many are heard, and the rest only advance. Gain changes
// wait for the sample to cross its midpoint, so volume and pan never click.
//
// The mixer itself takes no lock: the output that owns it serialises every call
// (the device output mixes on its own thread under its mutex).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace rv {

constexpr int kMixLevels = 32;  // 0 (silent) .. 31: the active lists, loudest last
constexpr int kMaxVolume = 32767;
// Largest sample we accept, in samples (about 25 minutes at 176400 per second).
constexpr int64_t kMaxSampleBytes = int64_t(1) << 28;
// Playback rates are kept in 0..kMaxPlaybackRate samples per second.
constexpr int kMaxPlaybackRate = 1 << 20;
// Output rates the mixer accepts.
constexpr int kMinOutputRate = 4000, kMaxOutputRate = 192000;
// The bus limiter keeps every output sample within this much of full scale (-1 dBFS).
constexpr float kBusCeiling = 0.891f;
// A bus value through the limiter's soft knee: itself up to kBusKnee, then
// bent towards kBusCeiling, never reaching it.
float bus_knee(float v);

// Channel gains of a voice: left from (32767 - pan) and right from
// (pan + 32768), each times the volume. A centred voice at full volume plays
// its samples as they are (gain 1) on both channels; hard to one side, or on a
// mono output's one channel, at up to twice that.
float left_gain(int volume, int pan);
float right_gain(int volume, int pan);
// The active list of a channel gain: 0 for silence, else 1..31 in steps of
// 3 dB from the loudest (gain 2 and up: 31) down.
int mix_level(float gain);

// The number of samples a sample of count at rate becomes at the output rate
// (count itself for rate 0). 0 when it cannot be played.
int64_t resampled_length(int64_t count, int rate, int output_rate);
// Nearest-sample resampling: output k is input k * count / n.
void resample_bytes(const uint8_t* in, int64_t count, uint8_t* out, int64_t n);

// Output conversions of one bus value (1.0 full scale), clamped.
int16_t bus_to_s16(float v);
uint8_t bus_to_u8(float v);
// An 8-bit unsigned sample byte as a float sample.
inline float u8_to_sample(uint8_t b) {
  return float(int(b) - 128) / 128.0f;
}

// The bus limiter: a loudness follower that brings the mix down when its
// short-term RMS goes over kBusLoudness (quickly) and lets it back up slowly,
// then a soft knee that bends the peaks above kBusKnee smoothly under
// kBusCeiling. A mix of any number of voices never clips, and a quiet one
// passes untouched.
constexpr float kBusLoudness = 0.5f;  // -6 dBFS RMS
constexpr float kBusKnee = 0.5f;      // -6 dBFS
class BusLimiter {
 public:
  explicit BusLimiter(int rate);
  // Frames of interleaved channels in place.
  void run(float* frames, int count, int channels);
  float gain() const { return float(gain_); }

 private:
  // Doubles: the steps of a slow release are too small for a float near 1.
  double power_ = 0;  // the mix's mean square, followed
  double gain_ = 1;
  double follow_, attack_, release_;  // per frame
};

// Shared by every voice duplicated from the one that created it; freed with
// the last of them.
struct MixSample {
  std::vector<float> data;
};

struct Voice;

// One channel of a voice: its gain, where it reads, and its place in the active
// list of its level.
struct MixChannel {
  Voice* voice = nullptr;
  float gain = 0;        // from volume and pan
  float mixed_gain = 0;  // the gain it was last mixed at
  int waited = 0;        // frames a gain change has waited for a midpoint crossing
  int level = 0;         // mix_level(gain): its active list
  uint64_t pos = 0;      // read position: sample << 31 | 31-bit fraction
  bool restart = false;
  bool fresh = false;     // started from stopped: begins at its gain at once
  bool ended = false;     // a non-looping voice ran off its end in this block
  int listed_level = -1;  // the active list it is in; -1: none
  MixChannel* prev = nullptr;
  MixChannel* next = nullptr;
};

struct Voice {
  std::shared_ptr<MixSample> sample;
  int rate = 0;  // playback rate, samples per second
  int volume = kMaxVolume;
  int pan = 0;
  bool loop = false;
  bool playing = false;
  bool stop = false;  // stop at the next mixed block
  MixChannel channel[2];
};

class SoftwareMixer {
 public:
  // budget: how many channel records one block may make audible. bits: 16
  // (signed, little-endian) or 8 (unsigned) output samples.
  SoftwareMixer(int output_rate, bool stereo, int budget, int bits = 16);
  ~SoftwareMixer();
  SoftwareMixer(const SoftwareMixer&) = delete;
  SoftwareMixer& operator=(const SoftwareMixer&) = delete;

  int output_rate() const { return rate_; }
  bool stereo() const { return channels_ == 2; }
  int budget() const { return budget_; }
  int bits() const { return bits_; }
  // Bytes of one output frame.
  int frame_bytes() const { return channels_ * bits_ / 8; }

  // A new voice on a copy of 8-bit unsigned bytes, resampled to the output
  // rate unless rate is 0: volume 32767, pan centre, stopped, not looping.
  // Null when the sample would be empty or too long.
  Voice* create_sample(const uint8_t* bytes, int64_t count, int rate);
  // The same from float samples, kept as they are (the voice plays them at the
  // output rate until told otherwise).
  Voice* create_sample(const float* samples, int64_t count);
  Voice* duplicate_voice(const Voice* v);
  void free_voice(Voice* v);
  void play(Voice* v);
  void stop(Voice* v);
  void set_rate(Voice* v, int rate);
  void set_volume(Voice* v, int volume);
  void set_pan(Voice* v, int pan);
  void set_loop(Voice* v, bool loop);
  // Sample offset of the read position while playing, else 0.
  int64_t position(const Voice* v) const;
  bool playing(const Voice* v) const { return v && v->playing; }
  // Copies samples into the voice's sample as a ring starting at offset (taken
  // modulo the length); of more than the length only the last are kept.
  bool write(Voice* v, const uint8_t* bytes, int64_t count, int64_t offset);
  bool write(Voice* v, const float* samples, int64_t count, int64_t offset);

  // Mixes frames into out: the bus after the limiter, channels interleaved,
  // 1.0 full scale.
  void mix(float* out, int frames);
  // Mixes frames into out in the output format (frame_bytes() each).
  void mix(uint8_t* out, int frames);

  int voice_count() const { return int(voices_.size()); }

 private:
  Voice* add_voice(std::shared_ptr<MixSample> sample);
  template <typename T>
  bool write_ring(Voice* v, const T* in, int64_t count, int64_t offset);
  void link(MixChannel& c);
  void unlink(MixChannel& c);
  void refile(Voice& v);
  void mix_channel(MixChannel& c, float* acc, int frames, bool audible);

  int rate_;
  int channels_;
  int budget_;
  int bits_;
  BusLimiter limiter_;
  std::vector<std::unique_ptr<Voice>> voices_;
  MixChannel* lists_[2][kMixLevels] = {};
  MixChannel* tails_[2][kMixLevels] = {};
  std::vector<float> acc_[2];
  std::vector<float> bus_;
  std::vector<Voice*> mixed_;
};

}  // namespace rv
