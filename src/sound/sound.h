#pragma once
// The per-frame sound mix: every rider's engine, every effect a track script
// loaded and the race's own sounds (race_sounds.h), placed relative to the
// listener (the camera) with distance attenuation, the Doppler shift and
// stereo pan, at the player's volumes.
//
// The other riders' engines are heard as a pack whose loudness follows how
// many are near: together they are never louder than kPackPower engines at full
// volume beside the listener, so one engine and forty sound about as loud, and
// the watched rider's own engine carries over them. The output's bus limiter
// catches what is left (platform/audio_mixer.h).
//
// The engine sounds follow the race's riders: a rider new in its slot gets a
// fresh engine sound at the next mix, and the sound of a rider that is gone is
// freed, so race resets, ghosts and remote riders need no calls from the race.
// The audio output plays and mixes the voices (platform/audio.h).
#include "common/vec.h"

namespace rv {

struct EngineSound;

constexpr int kMaxEffects = 256;
constexpr float kAttenuationFeet = 48;                         // an engine 49 ft away plays at half volume
constexpr float kMinFrequency = 100, kMaxFrequency = 1000000;  // Hz
constexpr float kMinDoppler = 0.125f;
// The summed power (volume², full volume 1) the other riders' engines may reach.
constexpr double kPackPower = 0.5;

struct Listener {
  Vec3 position;
  Vec3 velocity;
  Vec3 right{1, 0, 0};  // the listener's right axis (first column of its rotation)
};

// What one voice is set to for a frame.
struct VoiceSettings {
  int rate = 0;    // samples per second
  int volume = 0;  // 0..32767
  int pan = 0;     // -32767..32767
};

// ---- pure rules

// Frequency factor for a source at p moving with v heard at q moving with w:
// 1 at the listener; 0.125 when the source outruns its own sound towards the
// listener (or the listener outruns it away), never below that.
float doppler_factor(Vec3 p, Vec3 v, Vec3 q, Vec3 w);
// Distance attenuation divisor: 1 up to 1 ft, then 1 + (dist - 1) / 48.
float distance_divisor(float dist);
// Pan of a source for the listener: its direction along the right axis.
int listener_pan(const Listener& l, Vec3 p);
// An engine at p with velocity v: its rate from 44100 samples per second, its
// volume from gain and the synthesiser's volume factor.
VoiceSettings engine_voice_settings(const Listener& l, Vec3 p, Vec3 v, float gain, float volume_factor);
// An effect with volume 0..1 and frequency (Hz) at p with velocity v; gain
// is the master factor times the player's competitor volume.
VoiceSettings effect_voice_settings(const Listener& l, Vec3 p, Vec3 v, float volume, float frequency,
                                    float gain);

// The gain for the other riders' engines at these volumes (0..1): 1 while
// their summed power stays within `power` (kPackPower), else what brings it
// down to it.
float pack_gain(const float* volumes, int count, double power = kPackPower);

// ---- the mix

// The listener for the frames that follow (the scene's camera each frame).
void sound_set_listener(const Listener& l);
const Listener& sound_listener();

// Once per frame: master is 0 when paused or editing, 1 riding with the menus
// closed, 0.25 with menus open while not riding (the main loop's rule).
void sound_mix(float master);
// Tops up every engine sound without changing the voices' settings: a recording
// reads the output once per tic, which can outrun the frames' top-ups.
void sound_top_up();

// The engine sound of a slot's rider; null when there is none.
EngineSound* sound_engine(int slot);

// Effects for track scripts. sound_load gives the new effect's index, or -1
// when 256 are loaded, there is no audio output or the file gives no sound
// (raw 16-bit little-endian signed mono). Loading a path again shares its
// sample. The others return 0 for an index outside the table, else 1 (play,
// stop and loop: what the output returns). A name a script gives must come
// through resolve_named_file (files/named_file.h) first.
int sound_load(const char* path);
// The index of the first effect loaded from path, or -1.
int sound_find(const char* path);
// Plays effect index from its start at a place (standing still) with a volume
// 0..1: what the script natives for sounds play a one-shot through. 0 for an
// index outside the table.
int sound_play_at(int index, Vec3 position, float volume);
int sound_play(int index);
int sound_stop(int index);
int sound_set_loop(int index, bool loop);
int sound_set_volume(int index, float volume);
int sound_set_frequency(int index, float hz);
int sound_set_position(int index, Vec3 p);
int sound_set_velocity(int index, Vec3 v);
int sound_effect_count();

// Frees every effect: the track script calls this at each race reset before it
// loads the new track's script and its sounds.
void sound_free_effects();
// Frees every engine sound and effect (shutdown, before the output closes).
void sound_free_all();

}  // namespace rv
