/*
 * Mixes every rider's engine, each script-loaded effect and the race's own sounds once a frame
 * around one shared listener, all held in a single lazily made state. sound_mix keeps one engine
 * sound per slot in step with that slot's rider, lets race_sounds_mix run first so its duck is
 * known, and works out every engine's settings before it sets any voice so the pack gain can scale
 * the other riders together. Script effects live in a growing table whose indices stay valid until
 * sound_free_effects clears it; the setters only store values, and the next sound_mix places them.
 */
#include "sound/sound.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "bike/bike.h"
#include "bike/bike_model.h"
#include "bike/rider.h"
#include "files/files.h"
#include "files/settings.h"
#include "platform/audio.h"
#include "race/race.h"
#include "sound/engine_sound.h"
#include "sound/race_sounds.h"

namespace rv {
namespace {

// The square of 1/32 ft: a source nearer than that has no usable direction, so Doppler stays 1 and
// pan stays centred.
constexpr float kNearSquared = 1.0f / 1024;

struct EngineSlot {
  EngineSound sound;
  // Compared with the slot's rider serial each frame; a differing serial means the engine sound
  // belongs to a rider no longer there.
  uint64_t serial = 0;  // the rider it was made for; 0: none
};

struct SoundEffect {
  Voice* voice = nullptr;
  std::string name;
  Vec3 position, velocity;
  float volume = 0;
  // Left at 0, the voice's rate clamps up to kMinFrequency (100 Hz) until a script sets a
  // frequency.
  float frequency = 0;
};

struct SoundState {
  Listener listener;
  std::array<EngineSlot, kSlotCount> engines;
  std::vector<SoundEffect> effects;
};

// A function-local static, built on first call, so every function here shares one listener, engine
// table and effect table.
SoundState& g() {
  static SoundState state;
  return state;
}

int clamp_to_int(float v, float lo, float hi) {
  // NaN maps to lo; other values are clamped and then truncated toward zero, so 32766.9 becomes
  // 32766.
  return std::isnan(v) ? int(lo) : int(std::clamp(v, lo, hi));
}

// Whether the race hides this rider: a remote rider whose states stopped
// arriving. Only the network client hides riders, and it is not built yet, so
// no rider is hidden today; the client's test goes here.
bool rider_hidden(int) {
  return false;
}

// The bike's texture name, after which its ".braap" files are named: a robot's
// or a remote rider's own looks, else its model's.
const char* bike_graphics(int slot, const Rider& r) {
  // The returned pointer refers to a string owned by the slot entry or model row, and
  // follow_riders hands it straight to engine_sound_create.
  if (slot_kind(slot) == kSlotRobot || slot_kind(slot) == kSlotOutside) {
    const std::string& t = slot_entry(slot).bike_texture;
    if (!t.empty()) return t.c_str();
  }
  const BikeModel* row = bike_model_row(r.model);
  return row ? row->bike_texture : nullptr;
}

// Keeps one engine sound per rider of the race.
void follow_riders() {
  for (int s = 0; s < kSlotCount; ++s) {
    EngineSlot& e = g().engines[size_t(s)];
    const Rider* r = slot_rider(s);
    const uint64_t serial = r ? r->serial : 0;
    // A slot that stays empty keeps serial 0 on both sides and is skipped; a rider swapped for a
    // new one frees the old sound before the new one is made.
    if (serial == e.serial) continue;
    engine_sound_free(e.sound);
    if (r) engine_sound_create(e.sound, *r, bike_graphics(s, *r));
    e.serial = serial;
  }
}

SoundEffect* effect(int index) {
  auto& fx = g().effects;
  // Negative or too-large indices give null, which is why every script setter returns 0 for them.
  return index >= 0 && size_t(index) < fx.size() ? &fx[size_t(index)] : nullptr;
}

}  // namespace

float doppler_factor(Vec3 p, Vec3 v, Vec3 q, Vec3 w) {
  const Vec3 d = q - p;
  const float dd = dot(d, d);
  if (!(dd > kNearSquared)) return 1;
  // e points from the source to the listener, so a positive dot with v means the source is closing
  // in and lowers s, raising the pitch.
  const Vec3 e = d * (1.0f / std::sqrt(dd));
  const float n = 1 - dot(w, e) / kSpeedOfSound;
  const float s = 1 - dot(v, e) / kSpeedOfSound;
  // A source at or beyond the speed of sound towards the listener leaves its
  // sound behind: the floor, never a division by zero or a negative number.
  if (!(s > 0) || n > 8 * s) return kMinDoppler;
  return std::max(n / s, kMinDoppler);
}

float distance_divisor(float dist) {
  return std::max(1.0f, 1 + (dist - 1) / kAttenuationFeet);
}

int listener_pan(const Listener& l, Vec3 p) {
  const Vec3 d = p - l.position;
  const float dd = dot(d, d);
  if (!(dd >= kNearSquared)) return 0;
  // The cosine of the angle to the right axis scaled to the pan range: a source straight to the
  // right gives 32767, and one dead ahead or behind gives 0.
  return clamp_to_int(dot(d, l.right) / std::sqrt(dd) * 32767, -32767, 32767);
}

VoiceSettings engine_voice_settings(const Listener& l, Vec3 p, Vec3 v, float gain, float volume_factor) {
  VoiceSettings out;
  const float dist = length(p - l.position);
  out.rate = clamp_to_int(std::round(doppler_factor(p, v, l.position, l.velocity) * kSynthRate),
                          kMinFrequency, kMaxFrequency);
  // With gain 1 and volume factor 1, an engine 97 ft away has divisor 3 and gets volume 10922.
  out.volume = clamp_to_int(volume_factor * gain / distance_divisor(dist) * 32767, 0, 32767);
  out.pan = listener_pan(l, p);
  return out;
}

VoiceSettings effect_voice_settings(const Listener& l, Vec3 p, Vec3 v, float volume, float frequency,
                                    float gain) {
  VoiceSettings out;
  const float dist = length(p - l.position);
  // Clamped to 1 before gain, so a script volume above 1 cannot lift an effect past the player's
  // competitor volume.
  float o = std::clamp(volume / distance_divisor(dist), 0.0f, 1.0f);
  if (std::isnan(o)) o = 0;
  out.volume = clamp_to_int(o * gain * 32767, 0, 32767);
  out.rate = clamp_to_int(std::round(doppler_factor(p, v, l.position, l.velocity) * frequency), kMinFrequency,
                          kMaxFrequency);
  out.pan = listener_pan(l, p);
  return out;
}

void sound_set_listener(const Listener& l) {
  g().listener = l;
}

const Listener& sound_listener() {
  return g().listener;
}

float pack_gain(const float* volumes, int count, double limit) {
  double power = 0;
  for (int i = 0; i < count; ++i) power += double(volumes[i]) * double(volumes[i]);
  // For three volumes of 0.5 the power is 0.75, above 0.5, so the gain is sqrt(0.5/0.75) ≈ 0.816;
  // because power grows with the square of volume, that brings the sum back to exactly 0.5.
  return power > limit ? float(std::sqrt(limit / power)) : 1.0f;
}

void sound_mix(float master) {
  AudioOutput* out = audio_output();
  if (!out) return;
  follow_riders();
  const Settings& st = settings();
  // Settings run 0..10, so a setting of 10 passes master through unchanged and 5 halves it.
  const float gain = master * float(st.volume.value) * 0.1f;
  const float others = gain * float(st.comp_volume.value) * 0.1f;
  const int watched = watched_slot();
  const Listener& l = g().listener;
  // The race's own sounds first: an impact heard this frame takes the engines
  // down with it.
  race_sounds_mix(l, gain, others);
  const float duck = race_sounds_engine_gain();
  // Every engine's settings first: the other riders' volumes, heard together,
  // decide the pack's gain before any voice is set.
  struct Placed {
    EngineSound* es;
    VoiceSettings vs;
    bool other;
  };
  // Static so their storage is reused across frames; clear() empties them without releasing
  // memory.
  static std::vector<Placed> placed;
  static std::vector<float> pack;
  placed.clear();
  pack.clear();
  for (int s = 0; s < kSlotCount; ++s) {
    EngineSound& es = g().engines[size_t(s)].sound;
    const Rider* r = slot_rider(s);
    if (!r || !es.voice) continue;
    const float g_rider = rider_hidden(s) ? 0 : s == watched ? gain : others;
    engine_sound_generate(es, *r);
    const VoiceSettings vs =
        engine_voice_settings(l, bike_frame_position(*r), bike_frame_velocity(*r), g_rider, es.volume_factor);
    placed.push_back({&es, vs, s != watched});
    // Only the other riders' volumes feed the pack, so the watched rider's engine is never scaled
    // down by it.
    if (s != watched) pack.push_back(float(vs.volume) / 32767.0f);
  }
  const float pack_factor = pack_gain(pack.data(), int(pack.size()));
  for (const Placed& p : placed) {
    out->set_rate(p.es->voice, p.vs.rate);
    // The duck applies to the watched engine too, while the pack factor applies only to the
    // others.
    out->set_volume(p.es->voice, int(float(p.vs.volume) * duck * (p.other ? pack_factor : 1)));
    out->set_pan(p.es->voice, p.vs.pan);
  }
  // Effects use the competitors' gain and are set without the duck or pack factor.
  for (SoundEffect& e : g().effects) {
    const VoiceSettings vs = effect_voice_settings(l, e.position, e.velocity, e.volume, e.frequency, others);
    out->set_rate(e.voice, vs.rate);
    out->set_volume(e.voice, vs.volume);
    out->set_pan(e.voice, vs.pan);
  }
}

void sound_top_up() {
  if (!audio_output()) return;
  for (int s = 0; s < kSlotCount; ++s) {
    EngineSlot& e = g().engines[size_t(s)];
    const Rider* r = slot_rider(s);
    // The serial check leaves alone any slot whose new rider has not yet been given an engine
    // sound by the next sound_mix.
    if (r && r->serial == e.serial) engine_sound_generate(e.sound, *r);
  }
}

EngineSound* sound_engine(int slot) {
  if (slot < 0 || slot >= kSlotCount) return nullptr;
  EngineSound& es = g().engines[size_t(slot)].sound;
  return es.voice ? &es : nullptr;
}

int sound_load(const char* path) {
  auto& fx = g().effects;
  AudioOutput* out = audio_output();
  if (!path || !out || fx.size() >= size_t(kMaxEffects)) return -1;
  Voice* v = nullptr;
  auto same = std::find_if(fx.begin(), fx.end(), [path](const SoundEffect& e) { return e.name == path; });
  if (same != fx.end()) {
    // A second load of the same path shares the first one's sample through a duplicate voice, so
    // the file is not read again.
    v = out->duplicate_voice(same->voice);
  } else if (std::optional<std::string> raw = file_to_string(path)) {
    // All 16 bits of every sample are kept: the mix is 16-bit.
    const SampleData samples = samples_from_raw16(*raw);
    v = out->create_sample(samples.data(), int64_t(samples.size()));
  }
  if (!v) return -1;
  out->set_loop(v, false);
  // Starts silent and not looping; sound_mix gives it its real volume once it has been placed.
  out->set_volume(v, 0);
  SoundEffect e;
  e.voice = v;
  e.name = path;
  fx.push_back(std::move(e));
  return int(fx.size()) - 1;
}

int sound_find(const char* path) {
  if (!path) return -1;
  const auto& fx = g().effects;
  for (size_t i = 0; i < fx.size(); ++i)
    if (fx[i].name == path) return int(i);
  return -1;
}

int sound_play_at(int index, Vec3 position, float volume) {
  SoundEffect* e = effect(index);
  if (!e) return 0;
  sound_set_position(index, position);
  // Zero velocity means a one-shot has no Doppler shift of its own, only the listener's.
  sound_set_velocity(index, {});
  sound_set_volume(index, volume);
  return sound_play(index);
}

int sound_play(int index) {
  SoundEffect* e = effect(index);
  AudioOutput* out = audio_output();
  return e && out ? int(out->play(e->voice)) : 0;
}

int sound_stop(int index) {
  SoundEffect* e = effect(index);
  AudioOutput* out = audio_output();
  return e && out ? int(out->stop(e->voice)) : 0;
}

int sound_set_loop(int index, bool loop) {
  SoundEffect* e = effect(index);
  AudioOutput* out = audio_output();
  return e && out ? int(out->set_loop(e->voice, loop)) : 0;
}

// Values from scripts that are not numbers leave the effect as it was.
int sound_set_volume(int index, float volume) {
  SoundEffect* e = effect(index);
  if (!e) return 0;
  if (std::isfinite(volume)) e->volume = volume;
  return 1;
}

int sound_set_frequency(int index, float hz) {
  SoundEffect* e = effect(index);
  if (!e) return 0;
  if (std::isfinite(hz)) e->frequency = hz;
  return 1;
}

int sound_set_position(int index, Vec3 p) {
  SoundEffect* e = effect(index);
  if (!e) return 0;
  if (std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z)) e->position = p;
  return 1;
}

int sound_set_velocity(int index, Vec3 v) {
  SoundEffect* e = effect(index);
  if (!e) return 0;
  if (std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z)) e->velocity = v;
  return 1;
}

int sound_effect_count() {
  return int(g().effects.size());
}

void sound_free_effects() {
  AudioOutput* out = audio_output();
  for (SoundEffect& e : g().effects)
    if (out) out->free_voice(e.voice);
  // The table is cleared even with no audio output, so indices start again from 0 after a reset.
  g().effects.clear();
}

void sound_free_all() {
  for (EngineSlot& e : g().engines) {
    engine_sound_free(e.sound);
    // Resetting the serial to 0 makes the next follow_riders build a fresh sound for every rider
    // still present.
    e.serial = 0;
  }
  sound_free_effects();
  race_sounds_free();
}

}  // namespace rv
