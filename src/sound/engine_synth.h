#pragma once
// The firing-event synthesiser of one engine.
//
// A 24-bit phase accumulator runs at the firing rate. At each firing four
// grains restart on the table cells around the engine's speed and load, each
// on the next recorded cycle and stepping so that it lasts one firing period;
// they are mixed by the distances to the cells' rpm and load. Every output
// sample also takes the delayed taps of the synthesis history, the exhaust
// pipe's reflections, so the sum is a feedback comb filter.
#include <cstdint>
#include <vector>

#include "sound/engine_sound_def.h"

namespace rv {

constexpr int kRingSamples = 32768;  // synthesis history and the engine voice's ring
constexpr int kGrains = 4;
constexpr int kPhaseOne = 1 << 24;  // one firing period of the phase accumulator
constexpr int kGrainFractionBits = 10;
constexpr float kMinFiringRate = 5;  // firings per second
// Above one firing per sample the phase accumulator would skip firings.
constexpr float kMaxFiringRate = float(kSynthRate);

struct Grain {
  const SampleData* data = nullptr;
  float amplitude = 0;
  int64_t position = 0;  // samples << 10
  int64_t step = 0;      // per output sample, same fixed point
};

struct EngineSynth {
  EngineSoundDef def;
  std::vector<PipeTap> active_taps;  // taps with a gain, from def
  std::vector<float> ring;           // kRingSamples once started
  int write_pos = 11025;
  uint32_t fire_phase = 0;
  float fire_rate = 10;  // firings per second
  uint64_t fire_count = 0;
  float prev_rpm = 1000;
  Grain grains[kGrains];
};

// A synthesiser in its starting state for def.
void engine_synth_init(EngineSynth& s, const EngineSoundDef& def);
// Takes the taps of def that have a gain (after the pipe changed).
void engine_synth_set_taps(EngineSynth& s);

// Load fraction 0..1 of a crank torque between the definition's no-load and
// full-load torques; with the two equal it is 1 from that torque up, else 0.
float engine_load_fraction(const EngineSoundDef& def, float torque);
// The effective engine speed of firing k at speed rpm: bias and scale applied,
// at least min_rpm.
float firing_rpm(const EngineSoundDef& def, float rpm, uint64_t k);
// Firings per second at an effective engine speed, 5 .. 44100.
float firing_rate(const EngineSoundDef& def, float effective_rpm);
// The phase step per sample of a firing rate.
uint32_t firing_phase_step(float rate);

// Synthesises n samples (into out, and the history) for an engine that went
// from the previous call's rpm to rpm, at crank torque now.
void engine_synth_run(EngineSynth& s, float rpm, float torque, float* out, int n);

}  // namespace rv
