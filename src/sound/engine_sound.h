#pragma once
// A rider's engine sound: its synthesiser and the looping voice it feeds.
//
// The voice plays a 32768-sample ring at the synthesis rate (the mixer bends
// its rate for the Doppler shift). Every frame the synthesiser writes the ring
// up to 0.1 s ahead of where the voice is playing, so the voice always plays
// sound made from the engine's state of a moment ago.
#include <cstdint>

#include "sound/engine_synth.h"

namespace rv {

class AudioOutput;
struct Rider;
struct Voice;

constexpr int kWriteAhead = 4410;     // samples kept written ahead of the play position
constexpr int kMaxWriteAhead = 8820;  // more than this ahead means the ring lost its place

struct EngineSound {
  Voice* voice = nullptr;  // null: no audio output, nothing is generated
  EngineSynth synth;
  float volume_factor = 1;
  int64_t voice_pos = 0;  // where the next synthesised sample goes in the voice's ring
  bool placed = false;    // voice_pos follows the play position since the voice started
};

// Where the next batch goes and how long it is, for a voice playing at play
// (ring position) whose written sound ends at voice_pos. The first batch after
// the voice starts, and any batch after the play position overtook the written
// sound (a stall) or found it implausibly far ahead, starts at the play
// position: no stale block plays as a click.
struct SynthBatch {
  int64_t start = 0;
  int count = 0;
};
SynthBatch engine_sound_batch(int64_t play, int64_t voice_pos, bool placed);

// Starts an engine's sound with a definition on the open output (none: no voice).
void engine_sound_start(EngineSound& es, const EngineSoundDef& def);
// The definition of the rider's bike (its class, and the ".braap" files named
// after bike_graphics, the bike's texture name) and a voice for it.
void engine_sound_create(EngineSound& es, const Rider& r, const char* bike_graphics);
// Tops up the voice from the engine at rpm with crank torque.
void engine_sound_fill(EngineSound& es, float rpm, float torque);
// Tops up the voice from the rider's engine.
void engine_sound_generate(EngineSound& es, const Rider& r);
// Stops and frees the voice.
void engine_sound_free(EngineSound& es);

}  // namespace rv
