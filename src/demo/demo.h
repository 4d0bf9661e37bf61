#pragma once
// Demos: a race recorded into a demo file (demo/demo_format.h), played back
// through the rider history with seeking, and the practice ghost of the
// fastest lap.
//
// The recorder does not sample riders of its own: every 4th tic it adds the
// program's own riders' packed states to the rider history and every 16th
// writes out what the history gathered since. Playback reads ahead of the race
// clock into the same history, so its riders move like remote riders shown
// without delay. The race reaches this module through its hooks
// (demo_race_hooks); the program installs them.
//
// One recording and one playback at a time; module state with a reset.
#include <cstddef>
#include <cstdint>
#include <string>

#include "demo/demo_format.h"
#include "race/race.h"

namespace rv {

struct Stream;

constexpr const char* kDefaultDemo = "@demos/default.rvdemo";
constexpr int kMaxDemoBackups = 100;

// ---- recording ----

// Starts recording the race as it stands (the race reset, and practice after
// each lap): in practice the track's "lastlap.rvdemo", otherwise
// "@demos/default.rvdemo" once the backups have moved up (demo_backups of
// them, at most 100). Nothing is recorded when the file cannot be made.
void demo_record_start();
// After every tic: the program's own riders into the history every 4th tic,
// the history's new states into a record every 16th; force does both now
// (a recording about to begin or end).
void demo_record_tic(bool force);
// Ends the recording (a last forced step while the race stands), then gives
// the default demo the name set meanwhile.
void demo_record_stop();
bool demo_recording();
// A record of the current tic (chat 2, erosion level 3, erosion packets 5 from
// the network client); nothing when not recording.
void demo_write_record(int type, const void* bytes, size_t length);
// The console's "namedemo": the demo being recorded is given this name when
// its recording ends. Says on a message line what happened; true when taken.
bool demo_set_name(const char* text);

// ---- playback ----

// Opens a demo for the next race reset with playback: name is a game-file
// name or a path; null picks the default one (in practice the track's
// "fastlap.rvdemo", else "@demos/default.rvdemo"). Refused with a message
// line: a file that does not open or whose header is bad, and a demo of a
// track the track list does not hold (or, in practice, of another track).
bool demo_open_playback(const char* name);
// Plays from an open stream (taken over) without asking the track list
// (tests, fuzzing). what names it in messages.
bool demo_play_stream(Stream* s, const char* what);
void demo_close_playback();
bool demo_playing();
const DemoHeader& demo_header();
// The code-0 slots of a lineup take the demo's riders in order (bike, looks,
// number, name), each ordinal remembering its slot; the played demo's gate
// drop goes with them.
void demo_fill_lineup(RaceLineup* lineup);
// What the race reset needs to play a demo (the Playback Race page, the demo
// named on the command line): the demo opened (name as for
// demo_open_playback), its track chosen for the reset, the lineup from codes
// (160 rider codes) with the demo's riders in its code-0 slots, and the
// moto's length and laps, which decide when its results are final. False
// when the demo cannot be played (said on a message line).
struct DemoRace {
  RaceLineup lineup;
  int time_limit = 0, laps = 0;
};
bool demo_prepare_race(const char* name, const int* codes, DemoRace* race);
// The slot of a demo ordinal, -1 when it has none.
int demo_slot_of(int ordinal);
// Keeps the history filled ahead of the race clock (every tic, and at the
// reset's end).
void demo_read_ahead();
// The rewind (-1) and skip (+1) keys: seconds back or forward, only while a
// demo plays, nothing records and every rider comes from outside.
void demo_seek(int seconds);
// --accurate-skip: skipping forward in a version 4 or 5 demo runs every tic.
void demo_set_accurate_skip(bool on);
// Versions 4 and 5: whether a slot's frames ran out (its engine falls silent).
bool demo_slot_ended(int slot);

// ---- the race's hooks ----

// Fills the demo's entries of hooks (the others are left as they are).
void demo_race_hooks(RaceHooks* hooks);

// The practice files of a track.
std::string demo_lastlap_name(const std::string& track_key);
std::string demo_fastlap_name(const std::string& track_key);

// Closes everything and forgets the state (shutdown, tests).
void demo_module_reset();

}  // namespace rv
