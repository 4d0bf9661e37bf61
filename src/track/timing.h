#pragma once
// Timing gates and laps: the track's starting gates and checkpoints with the
// lists of checkpoints a rider passes on the first and on every later lap, and
// each rider's timing position with the tic of every crossing.
//
// A lap position k is one step along the lap lists: k < F is entry k of the
// first lap, later ones cycle through the normal lap (F = first_lap_length,
// N = normal_lap_length). The lap line of lap L is the lap position whose
// crossing completes it.
//
// The lap arithmetic is plain functions over TimingGates and RiderTiming; the
// loaded track's gates are this module's state (timing_gates()).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/tic.h"
#include "common/vec.h"

namespace rv {

constexpr int kMaxStartGates = 160;
constexpr int kMaxCheckpoints = 256;
constexpr int kMaxLapListEntries = 256;  // per list
// A lap-list entry of kNotLineDivider + n is checkpoint n, timed but not
// dividing the robot lines.
constexpr int kNotLineDivider = 100000;
constexpr double kSecondsPerTic = 1.0 / kTicsPerSecond;

struct StartGate {
  Vec3 position;
  float heading = 0;  // in [-pi, pi]; a bike turned by it faces (-sin, -cos)
  int statue = -1;    // the gate statue's index, -1 when none was made
  // File names for the gate statue; empty = none ("null" in the file).
  std::string model, texture, shape;
};

struct Checkpoint {
  Vec3 centre;
  Vec3 direction;
  float radius = 0;
  uint32_t render_state = 0;  // the scene frame's own word
};

struct TimingGates {
  std::vector<StartGate> start_gates;
  // Empty when the track has no timing.
  std::vector<Checkpoint> checkpoints;
  // The first lap's entries, then the normal lap's.
  std::vector<int> sequence;
  int first_lap_length = 0;   // F
  int normal_lap_length = 0;  // N
  int first_lap_real = 0;     // entries of each list below kNotLineDivider
  int normal_lap_real = 0;

  int checkpoint_count() const { return static_cast<int>(checkpoints.size()); }
  bool timing_on() const { return !checkpoints.empty(); }
};

// Per rider; the race keeps one per slot and resets it with the race.
struct RiderTiming {
  int position = 0;            // lap positions passed = the next one to cross
  std::vector<int> crossings;  // tic per lap position; -1 = missed
  bool finished = false;
};

// ---- Reading and writing --------------------------------------------------

// Parses a timing_gates file's content into gates. Gate statues are not made
// here (no program state is touched).
TimingGates parse_timing_gates(const std::string& text);
// The file's bytes for gates.
std::string format_timing_gates(const TimingGates& gates);
// Wraps a heading into [-pi, pi].
float wrap_heading(float heading);
// A gate statue stands 3 ft ahead of its gate, where the riders line up facing.
Vec3 gate_statue_position(const StartGate& gate);
// The heading to give the gate statue so that it faces the way a bike turned by
// the gate's heading faces. Statues turn the other way round from bikes.
float gate_statue_heading(float gate_heading);

// Replaces the loaded track's gates with the file's content (null: no file) and
// logs the counts. file is the game-file name the text came from: the gate
// statues' names are resolved on its behalf, and a file that gives no timing
// (empty or junk) is warned about naming it.
void read_timing_gates(const std::string* text, std::string_view file);
// Counts for ".trackinfo": F, N and the starting-gate count.
void timing_gate_counts(int* first_lap, int* normal_lap, int* total);
// The editor's save: "@" + track_key + "/timing_gates". 1 on success; 0 with
// "Can't open 'timing_gates'" shown.
int write_timing_gates(const std::string& track_key);

const TimingGates& timing_gates();
// Forgets the loaded gates (start-up, unloading and tests).
void timing_reset();

// ---- Lap arithmetic -------------------------------------------------------

// The lap-list index of lap position p (p >= 0).
int sequence_index(const TimingGates& g, int64_t p);
// The checkpoint of lap position p.
int checkpoint_at(const TimingGates& g, int64_t p);
bool is_lap_line(const TimingGates& g, int64_t p);
int laps_completed(const TimingGates& g, int p);
// The lap position whose crossing completes lap L (0 for lap 0).
int64_t lap_line(const TimingGates& g, int64_t lap);
int gate_in_lap(const TimingGates& g, int p);
// Tic of the crossing of lap position p, or -1.
int crossing_tic(const RiderTiming& r, int64_t p);
// Lap L's time in tics; 0 when a crossing is missing or L is not completed.
// L < 0: the last completed lap.
int lap_time_tics(const TimingGates& g, const RiderTiming& r, int lap, int gate_drop_tic);
double lap_time(const TimingGates& g, const RiderTiming& r, int lap, int gate_drop_tic);
// The fastest of laps 2 .. laps completed (the earlier on a tie), 0 when none.
int best_lap(const TimingGates& g, const RiderTiming& r, int gate_drop_tic);

// Sets the position and drops the crossings from p on; a rider moved back is
// no longer finished.
void set_timing_position(RiderTiming& r, int p);
// A crossing reported from elsewhere (the race server, a rider's own program):
// lap position index was crossed at tic (-1: missed), and the list ends there
// (positions before it not yet known count as missed).
void set_crossing(RiderTiming& r, int index, int tic);

// ---- Advancing and finishing ----------------------------------------------

// The race facts the advance needs, filled by the race tic.
struct TimingClock {
  int tic = 0;
  int finish_lap = 0;  // the race clock's finish_lap
};

// The lap position whose crossing ends the race (0 when finish_lap is 0).
int64_t finish_line(const TimingGates& g, int finish_lap);

struct TimingStep {
  int crossed = -1;           // the lap position crossed this tic, -1 for none
  bool finished_now = false;  // the crossing finished the rider
};

// One tic of a rider's timing from the centre of its front wheel. leader is
// the running order's first rider (may be r itself); null when there is none.
// After a crossing the race updates the running order; a robot finished now
// slows down.
TimingStep update_timing(const TimingGates& g, RiderTiming& r, Vec3 front_wheel, const TimingClock& clock,
                         const RiderTiming* leader);

// A crossing of lap position p at clock.tic that the wheel test did not make
// (a played-back demo's recorded crossing): the same bookkeeping and finish as
// update_timing's. Nothing for a finished rider or without timing.
TimingStep apply_crossing(const TimingGates& g, RiderTiming& r, int p, const TimingClock& clock,
                          const RiderTiming* leader);
// Whether r has finished; flags it when it has. Nobody finishes without timing.
bool is_finished(const TimingGates& g, RiderTiming& r, const RiderTiming* leader, int finish_lap);

}  // namespace rv
