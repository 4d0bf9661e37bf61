#include "sound/race_sounds.h"

#include <ode/ode.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <optional>
#include <string>

#include "bike/bike.h"
#include "bike/rider.h"
#include "common/tic.h"
#include "files/files.h"
#include "platform/audio.h"
#include "race/race.h"
#include "sound/engine_sound_def.h"
#include "sound/sound.h"
#include "sys/log.h"
#include "track/roost.h"
#include "track/scenery.h"
#include "track/terrain.h"
#include "track/timing.h"
#include "track/track.h"

namespace rv {
namespace {

constexpr float kFallAcceleration = 32;  // ft/s²
// The starter shows his board this long into the race: the horn goes with it.
constexpr double kHornSeconds = 5.1;
// Landings softer than this (ft/s) are the small hops of riding over bumps;
// from a fall of about six feet (20 ft/s) on a landing is at full volume.
constexpr float kQuietestLanding = 7, kFullLanding = 20;
// Roost heard on a rider: the dirt coming at it inside this sphere round the
// rider's body, faster than this relative to it, and a patter no more often
// than this. Only the riders nearest the listener are looked at, and a frame
// starts no more than a couple of patters: in a pack the dirt flies at
// everyone at once, and what is heard is the nearest of it.
constexpr float kRoostReach = 3, kRoostSpeed = 10;
constexpr double kRoostRepeatSeconds = 0.25;
constexpr float kRoostHearing = 150;
constexpr int kMaxRoostTargets = 8, kRoostPerFrame = 2;
constexpr int kRoostFewestHits = 3;
// The crowd: spectators grouped by cells this wide, this many groups at most.
constexpr float kCrowdCell = 160;
constexpr int kCrowdGroups = 6;

struct SoundFile {
  const char* path;
  int voices;  // how many may play at once
};
constexpr SoundFile kFiles[kRaceSoundCount] = {
    {"@sounds/gate_drop.raw", 3}, {"@sounds/air_horn.raw", 1}, {"@sounds/landing.raw", 6},
    {"@sounds/crash.raw", 4},     {"@sounds/roost.raw", 6},    {"@sounds/crowd.raw", kCrowdGroups},
};

struct Instance {
  Voice* voice = nullptr;
  Vec3 position;
  float volume = 0;
  float rate = 1;
  int slot = -1;
  uint64_t started = 0;  // the order it was started in, to give up the oldest first
  int tic = 0;           // the race tic it started at
  float heard = 0;       // this frame's volume before the gain (0..1)
};

struct RiderWatch {
  uint64_t serial = 0;
  int landing_tic = 0;
  bool crashed = false;
  int roost_tic = -1000000;  // the race tic of its last roost patter
};

struct State {
  AudioOutput* output = nullptr;  // the output the voices were made on
  std::array<std::vector<Instance>, kRaceSoundCount> voices;
  std::array<int, kRaceSoundCount> counts{};
  uint64_t started = 0;
  std::array<RiderWatch, kSlotCount> riders;
  int prev_tic = -1;  // the race tic at the last frame; -1: a new race
  int duck_tic = -1;  // the race tic of the watched rider's last impact; -1: none
  float duck_volume = 0;
  std::string track;
  std::vector<CrowdGroup> crowd;
  bool crowd_playing = false;
};

State& g() {
  static State state;
  return state;
}

// Small deterministic variations (pitch, which gate) from what happened where.
float jitter(uint64_t a, uint64_t b) {
  uint64_t x = a * 0x9E3779B97F4A7C15ull ^ (b + 0x632BE59BD9B4E019ull);
  x ^= x >> 31;
  x *= 0xBF58476D1CE4E5B9ull;
  x ^= x >> 29;
  return float(x >> 40) / float(1 << 24) * 2 - 1;
}

void load_voices() {
  AudioOutput* out = audio_output();
  if (g().output == out) return;
  race_sounds_free();
  g().output = out;
  if (!out) return;
  for (int s = 0; s < kRaceSoundCount; ++s) {
    std::optional<std::string> raw = file_to_string(kFiles[s].path);
    if (!raw) continue;
    const SampleData samples = samples_from_raw16(*raw);
    Voice* first = out->create_sample(samples.data(), int64_t(samples.size()));
    if (!first) continue;
    auto& pool = g().voices[size_t(s)];
    for (int k = 0; k < kFiles[s].voices; ++k) {
      Instance i;
      i.voice = k == 0 ? first : out->duplicate_voice(first);
      pool.push_back(i);
    }
    for (Instance& i : pool) {
      out->set_volume(i.voice, 0);
      out->set_loop(i.voice, s == kSoundCrowd);
    }
  }
}

Vec3 body_position(const Rider& r, int body) {
  const dReal* p = dBodyGetPosition(r.bodies[body]);
  return {float(p[0]), float(p[1]), float(p[2])};
}

Vec3 on_ground(Vec3 p) {
  const Terrain& t = terrain();
  if (t.loaded()) p.y += terrain_height_at(t, p.x, p.z);
  return p;
}

void stop_all() {
  if (AudioOutput* out = g().output)
    for (auto& pool : g().voices)
      for (Instance& i : pool) out->stop(i.voice);
  g().crowd_playing = false;
}

// A new race (or none): forget the riders and the moments, gather the crowd.
void new_race() {
  stop_all();
  g().riders = {};
  g().prev_tic = -1;
  g().duck_tic = -1;
  g().track = current_track_key();
  std::vector<Vec3> spectators;
  for (const Billboard& b : billboards())
    if (b.texture.find("spectators") != std::string::npos) spectators.push_back(b.position);
  g().crowd = crowd_groups(spectators, kCrowdCell, kCrowdGroups);
}

void gate_drop(const Listener& l) {
  const std::vector<StartGate>& gates = timing_gates().start_gates;
  if (gates.empty()) return;
  // The whole row falls at once: heard loudest from the gate nearest the
  // listener, and from both ends of the row.
  size_t nearest = 0;
  for (size_t i = 1; i < gates.size(); ++i)
    if (length(gates[i].position - l.position) < length(gates[nearest].position - l.position)) nearest = i;
  race_sound_play(kSoundGateDrop, gates[nearest].position, 1, 1, -1);
  if (gates.size() > 2) {
    race_sound_play(kSoundGateDrop, gates.front().position, 0.85f, 0.97f, -1);
    race_sound_play(kSoundGateDrop, gates.back().position, 0.85f, 1.03f, -1);
  }
}

void horn() {
  const GateBoard& board = gate_board();
  const std::vector<StartGate>& gates = timing_gates().start_gates;
  if (board.billboard >= 0)
    race_sound_play(kSoundHorn, on_ground(board.start), 1, 1, -1);
  else if (!gates.empty())
    race_sound_play(kSoundHorn, gates.front().position + Vec3{0, 6, 0}, 1, 1, -1);
}

// The engines give way to an impact of the watched rider's (a harder one
// replaces a softer one still heard).
void duck(int tic, float volume) {
  const int since = g().duck_tic >= 0 ? tic - g().duck_tic : -1;
  if (since >= 0 && engine_duck(since * kTic, g().duck_volume) < engine_duck(0, volume)) return;
  g().duck_tic = tic;
  g().duck_volume = volume;
}

// The riders' landings, crashes and the roost they take.
void rider_events(const Listener& l, int tic) {
  const int watched = watched_slot();
  std::pair<float, int> near[kSlotCount];  // distance from the listener, slot
  int near_count = 0;
  for (int s = 0; s < kSlotCount; ++s) {
    RiderWatch& w = g().riders[size_t(s)];
    const Rider* r = slot_rider(s);
    if (!r || !r->bodies[kBodyFrame]) {
      w = RiderWatch();
      continue;
    }
    if (w.serial != r->serial) {  // a new rider: what it did before is not news
      w = RiderWatch();
      w.serial = r->serial;
      w.landing_tic = r->landing_tic;
      w.crashed = r->crash_timer > 0;
      continue;
    }
    const Vec3 frame = bike_frame_position(*r);
    if (r->landing_tic != w.landing_tic) {
      w.landing_tic = r->landing_tic;
      const float impact = landing_impact(r->descent_tic, r->landing_tic);
      const float volume = landing_volume(impact);
      if (volume > 0) {
        race_sound_play(kSoundLanding, frame, volume,
                        1.04f - 0.004f * std::min(impact, 30.0f) + 0.03f * jitter(r->serial, uint64_t(tic)),
                        s);
        if (s == watched) duck(tic, volume);
      }
    }
    const bool crashed = r->crash_timer > 0;
    if (crashed && !w.crashed) {
      const float volume = crash_volume(length(bike_frame_velocity(*r)));
      race_sound_play(kSoundCrash, frame, volume, 1 + 0.05f * jitter(r->serial, uint64_t(tic) + 7), s);
      if (s == watched) duck(tic, volume);
    }
    w.crashed = crashed;
    const float dist = length(frame - l.position);
    if (r->bodies[kBodyRider] && dist < kRoostHearing && (tic - w.roost_tic) * kTic >= kRoostRepeatSeconds)
      near[near_count++] = {dist, s};
  }
  if (near_count == 0 || roost_live_count() == 0) return;
  const int count = std::min(near_count, kMaxRoostTargets);
  std::partial_sort(near, near + count, near + near_count);
  RoostTarget targets[kMaxRoostTargets];
  for (int k = 0; k < count; ++k) {
    const Rider& r = *slot_rider(near[k].second);
    targets[k].centre = body_position(r, kBodyRider);
    targets[k].velocity = bike_frame_velocity(r);
    targets[k].radius = kRoostReach;
  }
  roost_hits(targets, count, kRoostSpeed);
  int started = 0;
  for (int k = 0; k < count && started < kRoostPerFrame; ++k) {
    const float volume = roost_volume(targets[k].hits);
    if (volume <= 0) continue;
    const int s = near[k].second;
    g().riders[size_t(s)].roost_tic = tic;
    race_sound_play(kSoundRoost, targets[k].centre, volume, 1 + 0.08f * jitter(uint64_t(s), uint64_t(tic)),
                    s);
    ++started;
  }
}

// The crowd loops from the first frame of a race on, a little louder for a
// few seconds after the gate drops.
void crowd(double seconds_since_drop) {
  if (!g().crowd_playing) {
    g().crowd_playing = true;
    auto& pool = g().voices[kSoundCrowd];
    for (size_t k = 0; k < g().crowd.size() && k < pool.size(); ++k) {
      Instance& i = pool[k];
      i.position = g().crowd[k].centre + Vec3{0, 4, 0};
      // Each group at its own pitch, so the copies of one loop do not sound as one.
      i.rate = 1 + 0.05f * jitter(k, 99);
      i.slot = -1;
      g().output->set_loop(i.voice, true);
      g().output->play(i.voice);
      ++g().counts[kSoundCrowd];
    }
  }
  const float cheer = seconds_since_drop >= 0 ? 1 + 0.8f * float(std::exp(-seconds_since_drop / 2.5)) : 1.0f;
  auto& pool = g().voices[kSoundCrowd];
  for (size_t k = 0; k < g().crowd.size() && k < pool.size(); ++k)
    pool[k].volume = std::min(1.0f, (0.15f + 0.01f * float(g().crowd[k].billboards)) * cheer);
}

}  // namespace

const char* race_sound_file(RaceSound s) {
  return s >= 0 && s < kRaceSoundCount ? kFiles[s].path : "";
}

float landing_impact(int descent_tic, int landing_tic) {
  if (landing_tic <= descent_tic) return 0;
  return kFallAcceleration * float(int64_t(landing_tic) - descent_tic) * float(kTic);
}

float landing_volume(float impact) {
  if (!(impact >= kQuietestLanding)) return 0;
  return std::min(1.0f, kSoftestLandingVolume + (1 - kSoftestLandingVolume) * (impact - kQuietestLanding) /
                                                    (kFullLanding - kQuietestLanding));
}

float crash_volume(float speed) {
  if (!std::isfinite(speed)) return 1;
  return std::clamp(0.45f + speed / 60, 0.45f, 1.0f);
}

float roost_volume(int hits) {
  if (hits < kRoostFewestHits) return 0;
  return std::min(0.75f, 0.4f + 0.05f * float(hits - kRoostFewestHits));
}

float engine_duck(double seconds, float volume) {
  if (!(seconds >= 0) || !(volume > 0)) return 1;
  const double depth = kDuckDb * std::min(volume / kFullDuckVolume, 1.0f);
  const double fade = std::clamp((seconds - kDuckHoldSeconds) / kDuckReleaseSeconds, 0.0, 1.0);
  return float(std::pow(10.0, -depth * (1 - fade) / 20));
}

float race_sounds_engine_gain() {
  if (g().duck_tic < 0 || !race_exists()) return 1;
  return engine_duck((race_clock().tic - g().duck_tic) * kTic, g().duck_volume);
}

float impact_falloff(float distance) {
  if (std::isnan(distance)) return 0;
  return distance > kImpactNearFeet ? kImpactNearFeet / distance : 1.0f;
}

bool moment_passed(int prev, int now, double at) {
  const double t = at / kTic;
  return prev >= 0 && prev < t && now >= t && (now - t) * kTic <= 0.5;
}

std::vector<CrowdGroup> crowd_groups(const std::vector<Vec3>& spectators, float cell_size, int max_groups) {
  std::map<std::pair<int64_t, int64_t>, std::pair<Vec3, int>> cells;
  for (const Vec3& p : spectators) {
    if (!std::isfinite(p.x) || !std::isfinite(p.z)) continue;
    const auto key =
        std::make_pair(int64_t(std::floor(p.x / cell_size)), int64_t(std::floor(p.z / cell_size)));
    auto& [sum, n] = cells[key];
    sum = sum + p;
    ++n;
  }
  std::vector<CrowdGroup> groups;
  for (const auto& [key, cell] : cells)
    groups.push_back({cell.first * (1.0f / float(cell.second)), cell.second});
  std::stable_sort(groups.begin(), groups.end(),
                   [](const CrowdGroup& a, const CrowdGroup& b) { return a.billboards > b.billboards; });
  if (int(groups.size()) > max_groups) groups.resize(size_t(std::max(max_groups, 0)));
  return groups;
}

bool race_sound_play(RaceSound s, Vec3 position, float volume, float rate, int slot) {
  if (s < 0 || s >= kRaceSoundCount || !g().output) return false;
  auto& pool = g().voices[size_t(s)];
  if (pool.empty()) return false;
  // A free voice, else the one started longest ago.
  Instance* pick = nullptr;
  for (Instance& i : pool) {
    if (!g().output->playing(i.voice)) {
      pick = &i;
      break;
    }
    if (!pick || i.started < pick->started) pick = &i;
  }
  if (log_verbosity() >= 1) {
    const RaceClock& c = race_clock();
    log("Sound '%s' at tic %d, %.0f ft away, volume %.2f%s\n", kFiles[s].path + 8, c.tic,
        double(length(position - sound_listener().position)), double(volume),
        slot >= 0 && slot == watched_slot() ? ", the watched rider's" : "");
  }
  pick->position = position;
  pick->volume = volume;
  pick->rate = rate;
  pick->slot = slot;
  pick->started = ++g().started;
  pick->tic = race_exists() ? race_clock().tic : 0;
  g().output->set_volume(pick->voice, 0);  // placed by the next mix, from its first sample
  g().output->play(pick->voice);
  ++g().counts[size_t(s)];
  return true;
}

int race_sound_count(RaceSound s) {
  return s >= 0 && s < kRaceSoundCount ? g().counts[size_t(s)] : 0;
}

void race_sounds_mix(const Listener& l, float gain, float others) {
  load_voices();
  AudioOutput* out = g().output;
  if (!out) return;
  if (!race_exists()) {
    if (g().prev_tic != -1 || g().crowd_playing) new_race();
    return;
  }
  const RaceClock& clock = race_clock();
  if (clock.tic < g().prev_tic || g().track != current_track_key()) new_race();
  const int tic = clock.tic, prev = g().prev_tic;
  const double drop = clock.gate_drop_tic * kTic;
  if (!race_practice() && clock.start_gates > 0) {
    if (moment_passed(prev, tic, kHornSeconds) && kHornSeconds < drop) horn();
    if (moment_passed(prev, tic, drop)) gate_drop(l);
  }
  rider_events(l, tic);
  crowd(tic * kTic - drop);
  g().prev_tic = tic;

  const int watched = watched_slot();
  const float duck = race_sounds_engine_gain();
  // How loud each voice is heard, before the gain; the other riders' recent
  // impacts as a pack.
  static std::vector<float> pack;
  pack.clear();
  for (int s = 0; s < kRaceSoundCount; ++s)
    for (Instance& i : g().voices[size_t(s)]) {
      if (!out->playing(i.voice)) continue;
      const bool own = i.slot >= 0 && i.slot == watched;
      i.heard = i.volume;
      // Everything but the watched rider's own impact gives way to it.
      if (!own || s == kSoundRoost) i.heard *= duck;
      // Another rider's impact falls off by its own law, in place of the
      // engines' that effect_voice_settings applies.
      if (i.slot >= 0 && !own) {
        const float dist = length(i.position - l.position);
        i.heard *= impact_falloff(dist) * distance_divisor(dist);
        if ((tic - i.tic) * kTic < kImpactPackSeconds) pack.push_back(i.heard);
      }
    }
  const float pack_factor = pack_gain(pack.data(), int(pack.size()), kImpactPackPower);
  for (int s = 0; s < kRaceSoundCount; ++s)
    for (Instance& i : g().voices[size_t(s)]) {
      if (!out->playing(i.voice)) continue;
      const bool own = i.slot >= 0 && i.slot == watched;
      const float volume = i.slot >= 0 && !own ? i.heard * pack_factor : i.heard;
      const VoiceSettings vs =
          effect_voice_settings(l, i.position, {}, volume, i.rate * kRaceSoundRate, own ? gain : others);
      out->set_rate(i.voice, vs.rate);
      out->set_volume(i.voice, vs.volume);
      out->set_pan(i.voice, vs.pan);
    }
}

void race_sounds_free() {
  if (AudioOutput* out = audio_output())
    if (out == g().output)
      for (auto& pool : g().voices)
        for (Instance& i : pool) out->free_voice(i.voice);
  for (auto& pool : g().voices) pool.clear();
  g().output = nullptr;
  g().counts = {};
  g().riders = {};
  g().prev_tic = -1;
  g().duck_tic = -1;
  g().crowd_playing = false;
  g().track.clear();
}

}  // namespace rv
