#pragma once
// The race's own sounds besides the engines: the starting gates' clank at the
// drop, the starter's horn as he shows his board, every landing by how hard it
// hits, crashes, roost pelting a rider, and the crowd by the stands.
//
// The mix calls race_sounds_mix once a frame: it notices what happened since
// the last frame from the race's state (the clock, each rider's landing and
// crash fields, the flying roost), starts one-shot voices for it and places
// every voice like a track script's effect (distance, Doppler, pan). The sounds
// are the data's "sounds/*.raw" files, 16-bit mono at kRaceSoundRate; a missing
// one is simply not heard.
#include <cstdint>
#include <vector>

#include "common/vec.h"

namespace rv {

struct Listener;

constexpr int kRaceSoundRate = 44100;  // the files' sample rate

enum RaceSound : int {
  kSoundGateDrop,
  kSoundHorn,
  kSoundLanding,
  kSoundCrash,
  kSoundRoost,
  kSoundCrowd,
  kRaceSoundCount
};

// The game file of each sound.
const char* race_sound_file(RaceSound s);

// ---- pure rules

// The speed (ft/s) a bike hits the ground with after falling from descent_tic
// to landing_tic: the free fall's, 0 when the two do not make a fall.
float landing_impact(int descent_tic, int landing_tic);
// How loud a landing at that speed is (0..1); 0 for the small hops riding
// makes all the time. The softest landing heard is at kSoftestLandingVolume,
// a drop of a few feet already near full: what tells landings apart is how
// far they stand out of the rider's own engine, and the bus has no more room
// than that above it.
constexpr float kSoftestLandingVolume = 0.55f;
float landing_volume(float impact);
// How loud a crash at the frame's speed (ft/s) is.
float crash_volume(float speed);
// How loud roost is that hits a rider with this many particles in a frame:
// nothing for a clod or two.
float roost_volume(int hits);
// The engines (and every other sound of the race) give way to the watched
// rider's own landings and crashes, so that the impact stands out of a
// flat-out engine and the pack: their gain `seconds` after an impact of this
// volume (0..1), down at once by kDuckDb for an impact of kFullDuckVolume or
// louder (less for softer ones), held, then back up over the release (1
// before the impact and after the release).
constexpr double kDuckDb = 12, kDuckHoldSeconds = 0.2, kDuckReleaseSeconds = 0.4;
constexpr float kFullDuckVolume = 0.7f;
float engine_duck(double seconds, float volume);
// The other riders' landings, crashes and roost are short sounds from one
// spot: heard at their volume up to kImpactNearFeet away (as far as the
// watched rider's own bike is from its ears), beyond it falling with the
// distance (half as loud at twice as far), much steeper than the engines'
// law, so that the pack's landings do not bury the watched rider's.
constexpr float kImpactNearFeet = 3;
float impact_falloff(float distance);
// And heard together, those the others started within kImpactPackSeconds are
// never louder than kImpactPackPower of the watched rider's own landing at
// full volume (-10 dB): a pack landing round it is heard, its own over them.
constexpr double kImpactPackPower = 0.1, kImpactPackSeconds = 0.3;
// Whether a moment at race time `at` seconds passed between two frames whose
// race tics were prev (-1: no earlier frame in this race) and now. Moments
// longer ago than half a second are let go, not played late.
bool moment_passed(int prev, int now, double at);

// The crowd by the stands: spectator billboards gathered into groups, each
// heard from the middle of its billboards.
struct CrowdGroup {
  Vec3 centre;
  int billboards = 0;
};
// Groups of the positions in cells of cell_size feet, the biggest first, at
// most max_groups of them.
std::vector<CrowdGroup> crowd_groups(const std::vector<Vec3>& spectators, float cell_size, int max_groups);

// ---- the sounds

// Once a frame from the mix: gain is the master factor with the player's
// volume (for what the watched rider does), others the same with the
// competitors' volume.
void race_sounds_mix(const Listener& l, float gain, float others);

// The gain the engines are heard with this frame (engine_duck after the
// watched rider's last impact); race_sounds_mix notices the impacts first.
float race_sounds_engine_gain();

// Starts one of the sounds at a place (volume 0..1, rate a factor of its own
// rate). slot is the rider it belongs to (its gain follows the watched rider's
// or the others'), or -1 for the track's own sounds. False when it has no voice.
bool race_sound_play(RaceSound s, Vec3 position, float volume, float rate, int slot);

// How many times each sound was started since the last free (tests, figures).
int race_sound_count(RaceSound s);

// Frees every voice of the race's sounds (before the output closes).
void race_sounds_free();

}  // namespace rv
