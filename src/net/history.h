#pragma once
// The rider history: per slot, the last 128 packed states with the tic each
// belongs to, kept in tic order whatever order they arrive in (network
// packets come late, twice or out of order; demos are read ahead). Every tic
// the race asks it to drive the riders of kind 1: each is shown the state of
// the display tic (the current tic less remote_delay), blended from the two
// stored states around it, or held at the newest state for up to half a
// second beyond it. The demo recorder also reads the program's own riders'
// states back from here.
//
// Fixed arrays (160 x 128 x 39 bytes), no allocation; insertion and lookup
// walk at most 128 entries.
#include <cstdint>

#include "bike/packed_layout.h"

namespace rv {

constexpr int kHistoryLength = 128;
// Extrapolation beyond the newest state stops this many tics after it.
constexpr int kHistoryMaxLead = 64;

// Adds a state (the version in use: 39 bytes, or 26 while a version-4 demo
// plays) for tic. Ignored: a slot outside 0..159 (logged), a negative tic, a
// tic already stored (the first state wins), and a state older than every
// entry of a full ring. 1 when stored.
int add_state_to_history(int slot, const uint8_t* state, int tic);
// Every slot emptied (a race reset, a new track online, a demo starting).
void history_clear();

// The packed-state layout in use: 5, or 4 while a version-4 demo plays.
void history_set_version(int version);
int history_version();

// Field-wise blend of two states (a the older) by t (positions extrapolate
// beyond 1, everything else stops at b). A copy of a for t = 0 or version 4.
void interpolate_packed_state(uint8_t* out, const uint8_t* a, const uint8_t* b, double t);

// What the history shows of a slot at display tic h.
struct HistoryPick {
  bool found = false;  // false: nothing stored, the rider is left alone
  PackedState display{}, older{}, newer{};
  int distance = 1;
};
HistoryPick history_pick(int slot, int display_tic);

// For every slot whose rider is under remote control (kind 1): the pick for
// the display tic max(tic - remote_delay, 0) handed to remote_state_apply.
// The race calls it first in each tic, before the collisions.
void history_drive_remote_riders();

// ---- read-outs (the demo recorder, tests) ----

// Entries added since the demo recorder last took this slot's (0..128).
int history_pending(int slot);
void history_take_pending(int slot);
// The newest stored tic of a slot, -1 when empty or outside 0..159.
int history_newest_tic(int slot);
// The entry for exactly tic, or null.
const uint8_t* history_state_at(int slot, int tic);
// The k-th newest entry of a slot (0 the newest) and its tic, or null.
const uint8_t* history_recent(int slot, int k, int* tic);
// The oldest stored tic of a slot, -1 when empty or outside 0..159.
int history_oldest_tic(int slot);
// The stored tics of a slot from the oldest to the newest (at most 128).
int history_tics(int slot, int out[kHistoryLength]);

}  // namespace rv
