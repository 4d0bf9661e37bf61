#pragma once
// Running order, scoring and results: the order of the riders by timing
// position, the length of a timed moto, when the results are final, the
// penalty for cutting the course, "results.txt", and the off-course and ghost
// tests of online races.
//
// The race tic owns the riders, the clock and the slot tables; it hands them
// over as RaceFacts, a plain view filled from its own state, so everything here
// is testable without bodies or a physics world.
#include <string>
#include <vector>

#include "track/timing.h"

namespace rv {

// One slot as the results see it.
struct SlotFacts {
  RiderTiming* timing = nullptr;  // the rider's timing; null when the slot has no rider
  int kind = 0;                   // slot_kind: 0 local player, 1 driven from outside, 2 robot
  std::string number;             // the rider's number as shown
  std::string bike;               // bike name
  // Riders driven from outside: the tics of the oldest and newest state of its
  // history (-1 when it holds none) and how many tics ago its latest state came.
  int history_oldest = -1;
  int history_newest = -1;
  int latest_state_age = 0x7fffffff;
};

struct RaceFacts {
  static constexpr int kSlots = 160;
  static constexpr int kNoSlot = 160;
  // The loaded track's gates when null.
  const TimingGates* gates = nullptr;
  // The race clock. halfway_lap and finish_lap are changed by update_results;
  // the race copies them back into its clock.
  int tic = 0;
  int gate_drop_tic = 0;
  int time_limit = 0;  // tics; 0 = laps only
  int laps = 0;
  int halfway_lap = 1000000;
  int finish_lap = 1000000;
  bool online = false;
  bool player_has_race_slot = false;  // online: the local player takes part
  int watched_slot = 0;
  std::string track_key;
  SlotFacts slots[kSlots];
};

struct RunningEntry {
  int slot = 0;
  int position = 0;
  int tic = 0;
};

constexpr int kRaceLapsRunning = 1000000;  // halfway_lap / finish_lap while the time runs

// ---- Pure pieces --------------------------------------------------------------

// Higher position first, then the earlier crossing, then the lower slot.
void sort_running_order(std::vector<RunningEntry>& order);
std::vector<RunningEntry> build_running_order(const RaceFacts& race);
// Timed motos: sets halfway_lap and finish_lap from the running order.
void update_race_length(RaceFacts& race, const std::vector<RunningEntry>& order);
// Whether nobody who still counts is riding (finishing riders on the way).
bool results_are_final(RaceFacts& race, const std::vector<RunningEntry>& order);
// Average tics the riders of order took from lap position from to lap position
// to; 7680 (60 s) when nobody rode that section cleanly.
int section_average(const RaceFacts& race, const std::vector<RunningEntry>& order, int from, int to);
// The rider's penalty in tics for the sections it cut.
int cut_penalty(const RaceFacts& race, const std::vector<RunningEntry>& order, int slot);
// The order after penalties: laps taken away first, the rest added to the time.
std::vector<RunningEntry> build_final_order(RaceFacts& race, const std::vector<RunningEntry>& order);
// The bytes of "results.txt": the riders flagged finished, in final order.
std::string format_results(const RaceFacts& race, const std::vector<RunningEntry>& final_order, long date);

// ---- Module state ---------------------------------------------------------------

// Rebuilds the running order and, while the results are not final, the
// moto's length and the final order; writes "results.txt" when the winner has
// finished. Call after every crossing, at the race reset, every 512 tics
// online, on the server's results and after demo seeking.
void update_results(RaceFacts& race);
const std::vector<RunningEntry>& running_order();
const std::vector<RunningEntry>& final_order();
// The leader's slot, or RaceFacts::kNoSlot with nobody in the order.
int running_order_leader_slot();
// The leader's timing for update_timing and is_finished; null with nobody.
const RiderTiming* running_order_leader(const RaceFacts& race);
bool results_final();
// The race reset and demo seeking start the order over.
void results_clear_final();

// Online settings from the server.
void set_off_course(float bias_seconds, float scale);
// Whether the rider of slot took too long over lap position k (online
// overtaking and ghosting).
bool is_off_course(const RaceFacts& race, int slot, int k);
// Whether the rider of slot is shown and heard as a ghost.
bool is_ghosted(const RaceFacts& race, int slot);

// Start-up and tests: empty orders, not final, default online settings, no hooks.
void results_reset();

}  // namespace rv
