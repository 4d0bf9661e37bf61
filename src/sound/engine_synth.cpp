#include "sound/engine_synth.h"

#include <algorithm>
#include <cmath>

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
  for (int j = 0; j < n; ++j) {
    float v = 0;
    for (const PipeTap& t : s.active_taps) v += t.gain * ring[(s.write_pos - t.delay) & (kRingSamples - 1)];
    for (Grain& g : s.grains) {
      if (!g.data) continue;
      const int64_t i = g.position >> kGrainFractionBits;
      if (i < int64_t(g.data->size())) v += g.amplitude * (*g.data)[size_t(i)];
      g.position += g.step;
    }
    v = std::clamp(v, -kSampleClamp, kSampleClamp);
    ring[s.write_pos] = v;
    out[j] = v;
    s.fire_phase += phase_step;
    if (s.fire_phase >= uint32_t(kPhaseOne)) {
      fire(s, j, n, rpm, load, &phase_step);
      s.fire_phase -= kPhaseOne;
    }
    s.write_pos = (s.write_pos + 1) & (kRingSamples - 1);
  }
  s.prev_rpm = rpm;
}

}  // namespace rv
