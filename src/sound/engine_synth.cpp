#include "sound/engine_synth.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace rv {
namespace {

constexpr float kSampleClamp = 16;

// The table index pair around v in the ascending values at, and the weight of
// the upper one.
void bracket(const SoundTable& t, bool rows, float v, int* lo, int* hi, float* weight) {
  const int n = rows ? t.rows : t.cols;
  auto value = [&](int i) { return rows ? t.cell(i, 0).row_rpm : t.cell(0, i).col_load; };
  int i = 0;
  while (i < n && !(value(i) > v)) ++i;
  *lo = std::clamp(i - 1, 0, n - 1);
  *hi = std::clamp(i, 0, n - 1);
  const float span = value(*hi) - value(*lo);
  // Equal neighbours (a repeated row, or the ends of the table) play the one cell.
  *weight = *lo == *hi || !(span > 0) ? 1.0f : std::clamp((v - value(*lo)) / span, 0.0f, 1.0f);
}

void restart_grain(Grain& g, const SoundCell& cell, float amplitude, uint64_t count,
                   float firings_per_sample) {
  uint64_t c = count;
  if (!cell.remap.empty()) c = uint64_t(cell.remap[size_t(c % cell.remap.size())]);
  const double per_cycle = double(cell.samples->size()) / cell.cycles;
  const auto start = int64_t(per_cycle * double(c % uint64_t(cell.cycles)));
  g.data = cell.samples.get();
  g.amplitude = amplitude;
  g.position = start << kGrainFractionBits;
  g.step = int64_t(double(firings_per_sample) * per_cycle * (1 << kGrainFractionBits));
}

// dst[k] += gain * src[k] for k < n, four at a time (each sum as a single
// one would be: a product, then the add).
void add_scaled(float* __restrict dst, const float* __restrict src, float gain, int n) {
  using Four = float __attribute__((vector_size(16)));
  const Four g = {gain, gain, gain, gain};
  int k = 0;
  for (; k + 4 <= n; k += 4) {
    Four a, b;
    std::memcpy(&a, dst + k, sizeof a);
    std::memcpy(&b, src + k, sizeof b);
    a += g * b;
    std::memcpy(dst + k, &a, sizeof a);
  }
  for (; k < n; ++k) dst[k] += gain * src[k];
}

// A grain's next m samples added into dst; it moves on by m steps either way.
void add_grain(Grain& g, float* dst, int m) {
  if (!g.data) return;
  const float* data = g.data->data();
  const int64_t end = int64_t(g.data->size()) << kGrainFractionBits;
  int64_t pos = g.position;
  int inside = 0;  // the samples before it runs past its data
  if (pos < end) inside = g.step > 0 ? int(std::min<int64_t>((end - pos + g.step - 1) / g.step, m)) : m;
  for (int k = 0; k < inside; ++k) {
    dst[k] += g.amplitude * data[pos >> kGrainFractionBits];
    pos += g.step;
  }
  g.position += int64_t(m) * g.step;
}

// One firing at sample j of a batch of n that takes the engine from prev_rpm to rpm.
void fire(EngineSynth& s, int j, int n, float rpm, float load, uint32_t* phase_step) {
  const EngineSoundDef& d = s.def;
  const float r = s.prev_rpm + float(j) / float(n) * (rpm - s.prev_rpm);
  const float effective = firing_rpm(d, r, s.fire_count);
  ++s.fire_count;
  s.fire_rate = firing_rate(d, effective);
  *phase_step = firing_phase_step(s.fire_rate);
  if (!d.table) return;
  const SoundTable& t = *d.table;
  int row_lo, row_hi, col_lo, col_hi;
  float a, b;
  bracket(t, true, effective, &row_lo, &row_hi, &a);
  bracket(t, false, load, &col_lo, &col_hi, &b);
  const float per_sample = s.fire_rate / float(kSynthRate);
  restart_grain(s.grains[0], t.cell(row_lo, col_lo), (1 - a) * (1 - b), s.fire_count, per_sample);
  restart_grain(s.grains[1], t.cell(row_hi, col_lo), a * (1 - b), s.fire_count, per_sample);
  restart_grain(s.grains[2], t.cell(row_lo, col_hi), (1 - a) * b, s.fire_count, per_sample);
  restart_grain(s.grains[3], t.cell(row_hi, col_hi), a * b, s.fire_count, per_sample);
}

}  // namespace

void engine_synth_set_taps(EngineSynth& s) {
  s.active_taps.clear();
  for (const PipeTap& t : s.def.taps)
    if (t.gain != 0) s.active_taps.push_back({std::clamp(t.delay, 1, kMaxPipeDelay), t.gain});
}

void engine_synth_init(EngineSynth& s, const EngineSoundDef& def) {
  s = EngineSynth();
  s.ring.assign(kRingSamples, 0.0f);
  s.def = def;
  if (s.def.bias.empty()) s.def.bias = {0.0f};
  if (s.def.scale.empty()) s.def.scale = {1.0f};
  engine_synth_set_taps(s);
  if (s.def.table && !s.def.table->cells.empty()) {
    for (Grain& g : s.grains) g.data = s.def.table->cells[0].samples.get();
  }
}

float engine_load_fraction(const EngineSoundDef& def, float torque) {
  const float span = def.high_torque - def.low_torque;
  if (span == 0) return torque >= def.low_torque ? 1.0f : 0.0f;
  const float u = (torque - def.low_torque) / span;
  return std::isnan(u) ? 0.0f : std::clamp(u, 0.0f, 1.0f);
}

float firing_rpm(const EngineSoundDef& def, float rpm, uint64_t k) {
  const float bias = def.bias.empty() ? 0.0f : def.bias[size_t(k % def.bias.size())];
  const float scale = def.scale.empty() ? 1.0f : def.scale[size_t(k % def.scale.size())];
  const float effective = (rpm + bias) * scale;
  return std::isnan(effective) ? def.min_rpm : std::max(effective, def.min_rpm);
}

float firing_rate(const EngineSoundDef& def, float effective_rpm) {
  const float rate = effective_rpm * def.firings_per_rev / 60.0f;
  if (std::isnan(rate)) return kMinFiringRate;
  return std::clamp(rate, kMinFiringRate, kMaxFiringRate);
}

uint32_t firing_phase_step(float rate) {
  return uint32_t(std::lround(double(rate) / kSynthRate * kPhaseOne));
}

void engine_synth_run(EngineSynth& s, float rpm, float torque, float* out, int n) {
  if (n <= 0 || s.ring.size() != size_t(kRingSamples)) return;
  const float load = engine_load_fraction(s.def, torque);
  uint32_t phase_step = firing_phase_step(s.fire_rate);
  float* ring = s.ring.data();
  // The pipe's taps reach at least min_delay samples back, so a stretch that
  // long reads only what was written before it: the taps are summed over the
  // stretch first, tap by tap along the ring, then the grains grain by grain
  // from one firing to the next. Every sample adds the same values in the same
  // order as one made alone would.
  int min_delay = kRingSamples;
  for (const PipeTap& t : s.active_taps) min_delay = std::min(min_delay, t.delay);
  for (int j0 = 0; j0 < n;) {
    const int len = std::min(n - j0, min_delay);
    float* v = out + j0;
    std::fill(v, v + len, 0.0f);
    for (const PipeTap& t : s.active_taps) {
      int from = (s.write_pos - t.delay) & (kRingSamples - 1);
      for (int j = 0; j < len;) {
        const int run = std::min(len - j, kRingSamples - from);
        add_scaled(v + j, ring + from, t.gain, run);
        j += run;
        from = 0;
      }
    }
    for (int j = j0; j < j0 + len;) {
      // Up to and including the sample after which the next firing falls.
      const uint32_t left = uint32_t(kPhaseOne) - s.fire_phase;
      const int m = phase_step > 0 ? int(std::min<uint64_t>((uint64_t(left) + phase_step - 1) / phase_step,
                                                            uint64_t(j0 + len - j)))
                                   : j0 + len - j;
      for (Grain& g : s.grains) add_grain(g, out + j, m);
      for (int k = j; k < j + m; ++k) {
        const float x = std::clamp(out[k], -kSampleClamp, kSampleClamp);
        ring[s.write_pos] = x;
        out[k] = x;
        s.write_pos = (s.write_pos + 1) & (kRingSamples - 1);
      }
      s.fire_phase += uint32_t(m) * phase_step;
      j += m;
      if (s.fire_phase >= uint32_t(kPhaseOne)) {
        fire(s, j - 1, n, rpm, load, &phase_step);
        s.fire_phase -= kPhaseOne;
      }
    }
    j0 += len;
  }
  s.prev_rpm = rpm;
}

}  // namespace rv
