#include "sound/engine_sound.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "bike/bike.h"
#include "bike/bike_model.h"
#include "bike/engine.h"
#include "platform/audio.h"

namespace rv {

SynthBatch engine_sound_batch(int64_t play, int64_t voice_pos, bool placed) {
  play &= kRingSamples - 1;
  const int64_t ahead = (voice_pos - play) & (kRingSamples - 1);
  if (!placed || ahead > kMaxWriteAhead) return {play, kWriteAhead};
  return {voice_pos & (kRingSamples - 1), int(std::max<int64_t>(kWriteAhead - ahead, 0))};
}

void engine_sound_start(EngineSound& es, const EngineSoundDef& def) {
  engine_sound_free(es);
  engine_synth_init(es.synth, def);
  es.volume_factor = 1;
  es.placed = false;
  AudioOutput* out = audio_output();
  if (!out) return;
  const std::vector<float> silence(kRingSamples, 0.0f);
  es.voice = out->create_sample(silence.data(), kRingSamples);
  out->set_loop(es.voice, true);
  out->set_rate(es.voice, kSynthRate);
  out->set_volume(es.voice, 0);
  out->play(es.voice);
}

void engine_sound_create(EngineSound& es, const Rider& r, const char* bike_graphics) {
  engine_sound_free(es);
  if (!audio_output()) return;
  engine_sound_start(es, engine_sound_choose(bike_model_engine_class(r.model), bike_graphics));
}

void engine_sound_fill(EngineSound& es, float rpm, float torque) {
  AudioOutput* out = audio_output();
  if (!es.voice || !out) return;
  const SynthBatch batch = engine_sound_batch(out->position(es.voice), es.voice_pos, es.placed);
  es.placed = true;
  if (batch.count <= 0) return;
  // The main thread is the only writer: one scratch buffer serves every engine.
  static std::vector<float> samples(kMaxWriteAhead);
  const int n = std::min(batch.count, kMaxWriteAhead);
  engine_synth_run(es.synth, rpm, torque, samples.data(), n);
  out->write(es.voice, samples.data(), n, batch.start);
  es.voice_pos = (batch.start + n) & (kRingSamples - 1);
}

void engine_sound_generate(EngineSound& es, const Rider& r) {
  if (!es.voice) return;
  engine_sound_fill(es, engine_rpm(r), engine_torque(r));
}

void engine_sound_free(EngineSound& es) {
  if (es.voice) {
    if (AudioOutput* out = audio_output()) out->free_voice(es.voice);
  }
  es.voice = nullptr;
  es.placed = false;
}

}  // namespace rv
