#pragma once
// The software mixer behind both audio outputs: 8-bit samples played by voices,
// mixed into 8-bit unsigned blocks with a table lookup and an add per frame.
//
// Every voice keeps one channel record per output channel. The records sit in
// per-level active lists so a block visits the loudest first: the channel
// budget decides how many are heard, and the rest only advance. Level changes
// wait for the sample to cross its midpoint, so volume and pan never click.
//
// The mixer itself takes no lock: the output that owns it serialises every call
// (the device output mixes on its own thread under its mutex).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace rv {

constexpr int kMixLevels = 32;  // 0 (silent) .. 31
constexpr int kMaxVolume = 32767;
// Largest sample we accept, in bytes (about 25 minutes at 176400 bytes per second).
constexpr int64_t kMaxSampleBytes = int64_t(1) << 28;
// Playback rates are kept in 0..kMaxPlaybackRate samples per second.
constexpr int kMaxPlaybackRate = 1 << 20;
// Output rates the mixer accepts.
constexpr int kMinOutputRate = 4000, kMaxOutputRate = 192000;

// The level table entry for a sample byte at a level (1..31; 0 gives 0).
int mix_table(int level, uint8_t byte);

// Channel levels of a voice: left from (32767 - pan) and right from
// (pan + 32768), each times the volume, >> 26.
int left_level(int volume, int pan);
int right_level(int volume, int pan);

// The number of output bytes a sample of count bytes at rate becomes at the
// output rate (count itself for rate 0). 0 when it cannot be played.
int64_t resampled_length(int64_t count, int rate, int output_rate);
// Nearest-sample resampling: output byte k is input byte k * count / n.
void resample_bytes(const uint8_t* in, int64_t count, uint8_t* out, int64_t n);

// Converts one mixed sum to an 8-bit unsigned output byte.
inline uint8_t mix_to_u8(int s) {
  if (s < -127) return 0;
  if (s > 126) return 255;
  return uint8_t(s ^ 128);
}

// Shared by every voice duplicated from the one that created it; freed with
// the last of them.
struct MixSample {
  std::vector<uint8_t> bytes;
};

struct Voice;

// One channel of a voice: its level, where it reads, and its place in the
// active list of its level.
struct MixChannel {
  Voice* voice = nullptr;
  int level = 0;        // from volume and pan
  int mixed_level = 0;  // the level it was last mixed at
  uint64_t pos = 0;     // read position: byte << 31 | 31-bit fraction
  bool restart = false;
  bool fresh = false;     // started from stopped: begins at its level at once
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
  // budget: how many channel records one block may make audible.
  SoftwareMixer(int output_rate, bool stereo, int budget);
  ~SoftwareMixer();
  SoftwareMixer(const SoftwareMixer&) = delete;
  SoftwareMixer& operator=(const SoftwareMixer&) = delete;

  int output_rate() const { return rate_; }
  bool stereo() const { return channels_ == 2; }
  int budget() const { return budget_; }

  // A new voice on a copy of the bytes, resampled to the output rate unless
  // rate is 0: volume 32767, pan centre, stopped, not looping. Null when the
  // sample would be empty or too long.
  Voice* create_sample(const uint8_t* bytes, int64_t count, int rate);
  Voice* duplicate_voice(const Voice* v);
  void free_voice(Voice* v);
  void play(Voice* v);
  void stop(Voice* v);
  void set_rate(Voice* v, int rate);
  void set_volume(Voice* v, int volume);
  void set_pan(Voice* v, int pan);
  void set_loop(Voice* v, bool loop);
  // Byte offset of the read position while playing, else 0.
  int64_t position(const Voice* v) const;
  // Copies bytes into the voice's sample as a ring starting at offset (taken
  // modulo the length); of more bytes than the length only the last are kept.
  bool write(Voice* v, const uint8_t* bytes, int64_t count, int64_t offset);

  // Mixes frames into out: 8-bit unsigned, left/right interleaved on stereo.
  void mix(uint8_t* out, int frames);

  int voice_count() const { return int(voices_.size()); }

 private:
  void link(MixChannel& c);
  void unlink(MixChannel& c);
  void refile(Voice& v);
  void mix_channel(MixChannel& c, int* acc, int frames, bool audible);

  int rate_;
  int channels_;
  int budget_;
  std::vector<std::unique_ptr<Voice>> voices_;
  MixChannel* lists_[2][kMixLevels] = {};
  MixChannel* tails_[2][kMixLevels] = {};
  std::vector<int> acc_[2];
  std::vector<Voice*> mixed_;
};

}  // namespace rv
