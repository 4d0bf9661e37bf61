#include "platform/audio_mixer.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace rv {
namespace {

using LevelTable = std::array<std::array<int8_t, 256>, kMixLevels>;

LevelTable build_level_table() {
  LevelTable t{};
  for (int level = 1; level < kMixLevels; ++level)
    for (int b = 0; b < 256; ++b) {
      // Byte 128 + j plays (j - 1) * level / 32 and 128 - j its negative, so the
      // loudest level stays inside what one voice may add to a block.
      if (b == 128) continue;
      const int j = b > 128 ? b - 128 : 128 - b;
      const int v = (j - 1) * level / 32;
      t[size_t(level)][size_t(b)] = int8_t(b > 128 ? v : -v);
    }
  return t;
}

const LevelTable& level_table() {
  static const LevelTable table = build_level_table();
  return table;
}

}  // namespace

int mix_table(int level, uint8_t byte) {
  if (level <= 0 || level >= kMixLevels) return 0;
  return level_table()[size_t(level)][byte];
}

int left_level(int volume, int pan) {
  return int(((int64_t(32767) - pan) * volume) >> 26);
}

int right_level(int volume, int pan) {
  return int((int64_t(volume) * (int64_t(pan) + 32768)) >> 26);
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

SoftwareMixer::SoftwareMixer(int output_rate, bool stereo, int budget)
    : rate_(std::clamp(output_rate, kMinOutputRate, kMaxOutputRate)),
      channels_(stereo ? 2 : 1),
      budget_(std::max(budget, 0)) {}

SoftwareMixer::~SoftwareMixer() = default;

Voice* SoftwareMixer::create_sample(const uint8_t* bytes, int64_t count, int rate) {
  if (!bytes) return nullptr;
  const int64_t n = resampled_length(count, rate, rate_);
  if (n <= 0) return nullptr;  // an empty looping voice would never advance
  auto sample = std::make_shared<MixSample>();
  sample->bytes.resize(size_t(n));
  if (rate == 0)
    std::memcpy(sample->bytes.data(), bytes, size_t(n));
  else
    resample_bytes(bytes, count, sample->bytes.data(), n);
  auto v = std::make_unique<Voice>();
  v->sample = std::move(sample);
  v->rate = rate_;
  for (MixChannel& c : v->channel) c.voice = v.get();
  set_pan(v.get(), 0);
  voices_.push_back(std::move(v));
  return voices_.back().get();
}

Voice* SoftwareMixer::duplicate_voice(const Voice* from) {
  if (!from) return nullptr;
  auto v = std::make_unique<Voice>();
  v->sample = from->sample;
  v->rate = from->rate;
  v->volume = from->volume;
  v->loop = from->loop;
  for (MixChannel& c : v->channel) c.voice = v.get();
  set_pan(v.get(), from->pan);
  voices_.push_back(std::move(v));
  return voices_.back().get();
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
  // A mono output plays everything on its one channel, at up to twice the level.
  v->pan = channels_ == 2 ? std::clamp(pan, -32768, 32767) : -32768;
  v->channel[0].level = left_level(v->volume, v->pan);
  v->channel[1].level = right_level(v->volume, v->pan);
  refile(*v);
}

void SoftwareMixer::set_loop(Voice* v, bool loop) {
  if (v) v->loop = loop;
}

int64_t SoftwareMixer::position(const Voice* v) const {
  return v && v->playing ? int64_t(v->channel[0].pos >> 31) : 0;
}

bool SoftwareMixer::write(Voice* v, const uint8_t* bytes, int64_t count, int64_t offset) {
  if (!v || count < 0 || (count > 0 && !bytes)) return false;
  std::vector<uint8_t>& ring = v->sample->bytes;
  const int64_t len = int64_t(ring.size());
  if (count > len) {  // only the last length bytes survive a longer write
    offset = offset % len + (count - len) % len;
    bytes += count - len;
    count = len;
  }
  int64_t start = offset % len;
  if (start < 0) start += len;
  const int64_t first = std::min(count, len - start);
  std::memcpy(ring.data() + start, bytes, size_t(first));
  std::memcpy(ring.data(), bytes + first, size_t(count - first));
  return true;
}

void SoftwareMixer::mix_channel(MixChannel& c, int* acc, int frames, bool audible) {
  Voice& v = *c.voice;
  const uint8_t* bytes = v.sample->bytes.data();
  const uint64_t end = uint64_t(v.sample->bytes.size()) << 31;
  const uint64_t step = (uint64_t(v.rate) << 31) / uint64_t(rate_);
  const int new_level = audible && !v.stop ? c.level : 0;
  int f = 0;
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

  if (c.fresh) {  // a voice just started begins at its own first byte, at its level
    c.fresh = false;
    c.mixed_level = new_level;
  }
  if (new_level != c.mixed_level || c.restart) {
    // Finish the current half-wave at the old level so the change falls on a
    // crossing of the midpoint.
    const auto& row = level_table()[size_t(c.mixed_level)];
    const bool upper = bytes[c.pos >> 31] >= 128;
    for (;;) {
      if (f == frames) return;  // the half-wave outlasts the block: change next time
      const uint8_t b = bytes[c.pos >> 31];
      if ((b >= 128) != upper) break;
      acc[f++] += row[b];
      if (!advance()) return;
    }
    if (c.restart) {
      c.pos = 0;
      c.restart = false;
    }
    c.mixed_level = new_level;
  }

  if (new_level == 0) {  // silent: only the position moves
    c.pos += uint64_t(frames - f) * step;
    if (c.pos >= end) {
      if (v.loop)
        c.pos %= end;
      else
        c.ended = true;
    }
    return;
  }
  const auto& row = level_table()[size_t(new_level)];
  for (; f < frames; ++f) {
    acc[f] += row[bytes[c.pos >> 31]];
    if (!advance()) return;
  }
}

void SoftwareMixer::mix(uint8_t* out, int frames) {
  if (frames <= 0) return;
  for (int ch = 0; ch < channels_; ++ch) acc_[ch].assign(size_t(frames), 0);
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
        mix_channel(**c, acc_[ch].data(), frames, audible);
        if (ch == 0) mixed_.push_back((*c)->voice);
        *c = (*c)->next;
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
      out[size_t(f) * size_t(channels_) + size_t(ch)] = mix_to_u8(acc_[ch][size_t(f)]);
}

}  // namespace rv
