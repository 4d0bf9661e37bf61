#include "platform/audio_mixer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace rv {
namespace {

constexpr uint64_t kFraction = (uint64_t(1) << 31) - 1;
constexpr float kFractionScale = 1.0f / 2147483648.0f;
// A gain change waits at most this long for the sample to cross its midpoint
// (a sample that never does, such as a constant offset, changes anyway).
constexpr int kMaxCrossingWait = 2048;
// The limiter follows the mix's loudness over this time, takes its gain down
// with the first time constant and back up with the second.
constexpr double kFollowSeconds = 0.05, kAttackSeconds = 0.01, kReleaseSeconds = 0.3;

float gain_of(int64_t side, int volume) {
  return float(double(side) * double(volume) / (double(kMaxVolume) * double(kMaxVolume)));
}

}  // namespace

float left_gain(int volume, int pan) {
  return gain_of(int64_t(32767) - pan, volume);
}

float right_gain(int volume, int pan) {
  return gain_of(int64_t(pan) + 32768, volume);
}

int mix_level(float gain) {
  if (!(gain > 0)) return 0;
  // Two lists per halving of the gain, the loudest (gain 2) in list 31.
  const int level = 31 + int(std::floor(2 * std::log2(gain / 2)));
  return std::clamp(level, 1, kMixLevels - 1);
}

int64_t resampled_length(int64_t count, int rate, int output_rate) {
  if (count <= 0 || count > kMaxSampleBytes || rate < 0 || output_rate <= 0) return 0;
  const int64_t n = rate == 0 ? count : count * output_rate / rate;
  return n > kMaxSampleBytes ? 0 : n;
}

void resample_bytes(const uint8_t* in, int64_t count, uint8_t* out, int64_t n) {
  const int64_t step = count / n, remainder = count % n;
  int64_t index = 0, carry = 0;
  for (int64_t k = 0; k < n; ++k) {
    out[k] = in[index];
    index += step;
    carry += remainder;
    if (carry >= n) {
      carry -= n;
      ++index;
    }
  }
}

int16_t bus_to_s16(float v) {
  if (std::isnan(v)) return 0;
  if (!(v > -1)) return -32767;
  if (!(v < 1)) return 32767;
  return int16_t(std::lround(v * 32767.0f));
}

uint8_t bus_to_u8(float v) {
  if (std::isnan(v)) return 128;
  if (!(v > -1)) return 1;
  if (!(v < 1)) return 255;
  return uint8_t(128 + std::lround(v * 127.0f));
}

float bus_knee(float v) {
  const float a = std::fabs(v);
  if (a <= kBusKnee) return v;
  const float room = kBusCeiling - kBusKnee;
  return std::copysign(kBusKnee + room * std::tanh((a - kBusKnee) / room), v);
}

BusLimiter::BusLimiter(int rate)
    : follow_(1 - std::exp(-1.0 / (kFollowSeconds * rate))),
      attack_(1 - std::exp(-1.0 / (kAttackSeconds * rate))),
      release_(1 - std::exp(-1.0 / (kReleaseSeconds * rate))) {}

void BusLimiter::run(float* frames, int count, int channels) {
  constexpr double kLoudnessPower = double(kBusLoudness) * kBusLoudness;
  for (int f = 0; f < count; ++f) {
    float* x = frames + size_t(f) * size_t(channels);
    double power = 0;
    for (int ch = 0; ch < channels; ++ch) power += double(x[ch]) * x[ch];
    power /= channels;
    if (!(power <= 1e12)) {  // NaN or absurd: silence rather than a bang
      for (int ch = 0; ch < channels; ++ch) x[ch] = 0;
      continue;
    }
    power_ += follow_ * (power - power_);
    const double want = power_ > kLoudnessPower ? std::sqrt(kLoudnessPower / power_) : 1.0;
    gain_ += (want < gain_ ? attack_ : release_) * (want - gain_);
    const auto g = float(gain_);
    for (int ch = 0; ch < channels; ++ch) x[ch] = bus_knee(x[ch] * g);
  }
}

SoftwareMixer::SoftwareMixer(int output_rate, bool stereo, int budget, int bits)
    : rate_(std::clamp(output_rate, kMinOutputRate, kMaxOutputRate)),
      channels_(stereo ? 2 : 1),
      budget_(std::max(budget, 0)),
      bits_(bits == 8 ? 8 : 16),
      limiter_(rate_) {}

SoftwareMixer::~SoftwareMixer() = default;

Voice* SoftwareMixer::add_voice(std::shared_ptr<MixSample> sample) {
  auto v = std::make_unique<Voice>();
  v->sample = std::move(sample);
  v->rate = rate_;
  for (MixChannel& c : v->channel) c.voice = v.get();
  set_pan(v.get(), 0);
  voices_.push_back(std::move(v));
  return voices_.back().get();
}

Voice* SoftwareMixer::create_sample(const uint8_t* bytes, int64_t count, int rate) {
  if (!bytes) return nullptr;
  const int64_t n = resampled_length(count, rate, rate_);
  if (n <= 0) return nullptr;  // an empty looping voice would never advance
  std::vector<uint8_t> resampled;
  if (rate != 0) {
    resampled.resize(size_t(n));
    resample_bytes(bytes, count, resampled.data(), n);
    bytes = resampled.data();
  }
  auto sample = std::make_shared<MixSample>();
  sample->data.resize(size_t(n));
  for (int64_t i = 0; i < n; ++i) sample->data[size_t(i)] = u8_to_sample(bytes[i]);
  return add_voice(std::move(sample));
}

Voice* SoftwareMixer::create_sample(const float* samples, int64_t count) {
  if (!samples || count <= 0 || count > kMaxSampleBytes) return nullptr;
  auto sample = std::make_shared<MixSample>();
  sample->data.assign(samples, samples + count);
  return add_voice(std::move(sample));
}

Voice* SoftwareMixer::duplicate_voice(const Voice* from) {
  if (!from) return nullptr;
  Voice* v = add_voice(from->sample);
  v->rate = from->rate;
  v->volume = from->volume;
  v->loop = from->loop;
  set_pan(v, from->pan);
  return v;
}

void SoftwareMixer::free_voice(Voice* v) {
  auto it = std::find_if(voices_.begin(), voices_.end(), [v](const auto& p) { return p.get() == v; });
  if (it == voices_.end()) return;  // not one of ours
  for (MixChannel& c : v->channel) unlink(c);
  voices_.erase(it);
}

void SoftwareMixer::link(MixChannel& c) {
  if (c.listed_level >= 0) return;
  const int ch = int(&c - &c.voice->channel[0]);
  const int level = std::clamp(c.level, 0, kMixLevels - 1);
  c.prev = tails_[ch][level];
  c.next = nullptr;
  (c.prev ? c.prev->next : lists_[ch][level]) = &c;
  tails_[ch][level] = &c;
  c.listed_level = level;
}

void SoftwareMixer::unlink(MixChannel& c) {
  if (c.listed_level < 0) return;
  const int ch = int(&c - &c.voice->channel[0]);
  const int level = c.listed_level;
  (c.prev ? c.prev->next : lists_[ch][level]) = c.next;
  (c.next ? c.next->prev : tails_[ch][level]) = c.prev;
  c.prev = c.next = nullptr;
  c.listed_level = -1;
}

void SoftwareMixer::refile(Voice& v) {
  for (int ch = 0; ch < channels_; ++ch) {
    MixChannel& c = v.channel[ch];
    if (c.listed_level == c.level) continue;
    if (c.listed_level >= 0) {
      unlink(c);
      link(c);
    }
  }
}

void SoftwareMixer::play(Voice* v) {
  if (!v) return;
  v->stop = false;
  if (v->playing) {
    for (MixChannel& c : v->channel) c.restart = true;
    return;
  }
  v->playing = true;
  for (int ch = 0; ch < channels_; ++ch) {
    MixChannel& c = v->channel[ch];
    c.pos = 0;
    c.restart = false;
    c.fresh = true;
    c.ended = false;
    link(c);
  }
}

void SoftwareMixer::stop(Voice* v) {
  if (v && v->playing) v->stop = true;
}

void SoftwareMixer::set_rate(Voice* v, int rate) {
  if (v) v->rate = std::clamp(rate, 0, kMaxPlaybackRate);
}

void SoftwareMixer::set_volume(Voice* v, int volume) {
  if (!v) return;
  v->volume = std::clamp(volume, 0, kMaxVolume);
  set_pan(v, v->pan);
}

void SoftwareMixer::set_pan(Voice* v, int pan) {
  if (!v) return;
  // A mono output plays everything on its one channel, at up to twice the gain.
  v->pan = channels_ == 2 ? std::clamp(pan, -32768, 32767) : -32768;
  v->channel[0].gain = left_gain(v->volume, v->pan);
  v->channel[1].gain = right_gain(v->volume, v->pan);
  for (MixChannel& c : v->channel) c.level = mix_level(c.gain);
  refile(*v);
}

void SoftwareMixer::set_loop(Voice* v, bool loop) {
  if (v) v->loop = loop;
}

int64_t SoftwareMixer::position(const Voice* v) const {
  return v && v->playing ? int64_t(v->channel[0].pos >> 31) : 0;
}

template <typename T>
bool SoftwareMixer::write_ring(Voice* v, const T* in, int64_t count, int64_t offset) {
  if (!v || count < 0 || (count > 0 && !in)) return false;
  std::vector<float>& ring = v->sample->data;
  const int64_t len = int64_t(ring.size());
  if (count > len) {  // only the last length samples survive a longer write
    offset = offset % len + (count - len) % len;
    in += count - len;
    count = len;
  }
  int64_t at = offset % len;
  if (at < 0) at += len;
  // In at most two runs: up to the ring's end, then from its start.
  for (int64_t done = 0; done < count;) {
    const int64_t run = std::min(count - done, len - at);
    float* dst = ring.data() + at;
    if constexpr (sizeof(T) == 1)
      for (int64_t i = 0; i < run; ++i) dst[i] = u8_to_sample(in[done + i]);
    else
      std::memcpy(dst, in + done, size_t(run) * sizeof(float));
    done += run;
    at = 0;
  }
  return true;
}

bool SoftwareMixer::write(Voice* v, const uint8_t* bytes, int64_t count, int64_t offset) {
  return write_ring(v, bytes, count, offset);
}

bool SoftwareMixer::write(Voice* v, const float* samples, int64_t count, int64_t offset) {
  return write_ring(v, samples, count, offset);
}

void SoftwareMixer::mix_channel(MixChannel& c, float* acc, int frames, bool audible) {
  Voice& v = *c.voice;
  const float* s = v.sample->data.data();
  const uint64_t len = v.sample->data.size();
  const uint64_t end = len << 31;
  const uint64_t step = (uint64_t(v.rate) << 31) / uint64_t(rate_);
  const float new_gain = audible && !v.stop ? c.gain : 0;
  int f = 0;
  // The sample at the read position, between its two neighbours.
  auto value = [&]() {
    const uint64_t i = c.pos >> 31;
    const uint64_t j = i + 1 < len ? i + 1 : v.loop ? 0 : i;
    return s[i] + float(c.pos & kFraction) * kFractionScale * (s[j] - s[i]);
  };
  // Moves one frame on; false when a voice that does not loop ran off its end.
  auto advance = [&]() {
    c.pos += step;
    if (c.pos < end) return true;
    if (!v.loop) {
      c.ended = true;
      return false;
    }
    c.pos %= end;
    return true;
  };

  if (c.fresh) {  // a voice just started begins at its own first sample, at its gain
    c.fresh = false;
    c.mixed_gain = new_gain;
  }
  if (new_gain != c.mixed_gain || c.restart) {
    // Finish the current half-wave at the old gain so the change falls on a
    // crossing of the midpoint.
    const float old = c.mixed_gain;
    const bool upper = value() > 0;
    for (;;) {
      if (c.waited >= kMaxCrossingWait) break;
      if (f == frames) return;  // the half-wave outlasts the block: change next time
      const float x = value();
      if (x == 0 || (x > 0) != upper) break;
      acc[f++] += old * x;
      ++c.waited;
      if (!advance()) return;
    }
    if (c.restart) {
      c.pos = 0;
      c.restart = false;
    }
    c.mixed_gain = new_gain;
    c.waited = 0;
  }

  if (new_gain == 0) {  // silent: only the position moves
    c.pos += uint64_t(frames - f) * step;
    if (c.pos >= end) {
      if (v.loop)
        c.pos %= end;
      else
        c.ended = true;
    }
    return;
  }
  for (; f < frames; ++f) {
    acc[f] += new_gain * value();
    if (!advance()) return;
  }
}

void SoftwareMixer::mix(float* out, int frames) {
  if (frames <= 0) return;
  for (int ch = 0; ch < channels_; ++ch) acc_[ch].assign(size_t(frames), 0.0f);
  int budget = budget_;
  mixed_.clear();
  // Loudest first, left and right in turn, so the budget keeps what is heard most.
  for (int level = kMixLevels - 1; level >= 0; --level) {
    MixChannel* l = lists_[0][level];
    MixChannel* r = channels_ == 2 ? lists_[1][level] : nullptr;
    while (l || r) {
      for (MixChannel** c : {&l, &r}) {
        if (!*c) continue;
        const bool audible = level >= 1 && budget > 0;
        if (audible) --budget;
        const int ch = int(*c - &(*c)->voice->channel[0]);
        MixChannel* next = (*c)->next;
        mix_channel(**c, acc_[ch].data(), frames, audible);
        if (ch == 0) mixed_.push_back((*c)->voice);
        *c = next;
      }
    }
  }
  for (Voice* v : mixed_) {
    if (channels_ == 2) v->channel[1].pos = v->channel[0].pos;
    if (v->stop || v->channel[0].ended || v->channel[1].ended) {
      v->playing = false;
      v->stop = false;
      for (MixChannel& c : v->channel) {
        c.ended = false;
        c.restart = false;
        unlink(c);
      }
    }
  }
  for (int f = 0; f < frames; ++f)
    for (int ch = 0; ch < channels_; ++ch)
      out[size_t(f) * size_t(channels_) + size_t(ch)] = acc_[ch][size_t(f)];
  limiter_.run(out, frames, channels_);
}

void SoftwareMixer::mix(uint8_t* out, int frames) {
  if (frames <= 0) return;
  const size_t n = size_t(frames) * size_t(channels_);
  bus_.resize(n);
  mix(bus_.data(), frames);
  if (bits_ == 8) {
    for (size_t i = 0; i < n; ++i) out[i] = bus_to_u8(bus_[i]);
    return;
  }
  for (size_t i = 0; i < n; ++i) {
    const auto s = uint16_t(bus_to_s16(bus_[i]));
    out[2 * i] = uint8_t(s & 0xFF);
    out[2 * i + 1] = uint8_t(s >> 8);
  }
}

}  // namespace rv
