#pragma once
// The race a start button describes, built from the settings the New Race and
// Time Trial pages edit, and the lineup rotation after a race started from the
// menus.
#include <array>

#include "common/tic.h"
#include "files/settings.h"

namespace rv {

struct RaceRequest {
  bool practice = false;                // no rider set: the player rides alone
  std::array<int, kSlotCount> codes{};  // the rider codes of the 160 slots
  bool record = false;
  int time_limit = 0;  // tics; 0: laps only
  int laps = 0;
  int skill = 0;  // robot skill 0..2
};

// New Race: gates 0..39 take the index of their Gate choice ("Empty" 0,
// "Human" 1, "Robot" 2, "Robot (2 stroke)" 3, "Robot (4 stroke)" 4), the other
// slots 0; Record Demo, Minutes as tics, Laps and Robot Skill.
RaceRequest new_race_request(const Settings& s);
// Time Trial: practice without recording or time limit, 1000 laps.
RaceRequest time_trial_request(const Settings& s);
// Playback Race: every slot takes the demo's next rider; in "Race Against"
// mode the first gate whose Gate choice is "Human" (gate 0 when none is)
// rides as the player, and the race is recorded as Record Demo says unless
// the demo played is the default demo itself (then *record_refused is set).
RaceRequest playback_request(const Settings& s, bool playing_default_demo, bool* record_refused);
// After a race started from the menus the Gate choices turn by count places:
// gate i moves to gate (i + count) mod 40, a negative count turning the other
// way. The turn stays within the gates the page shows, so no rider turns out of
// sight and is lost from the lineup.
void gates_rotate(Settings& s, long long count);

// The most robots the Robots choice fills in: every gate but the player's.
constexpr int kMaxRobotsChoice = kGateCount - 1;
// The gates whose choice is a robot of any kind.
int gates_robot_count(const Settings& s);
// The Robots choice: n robots (0..39) at the gates. Human gates stay as they
// are; the other gates, in order, hold the first n robots (a gate that already
// holds a robot keeps its kind, an empty one gets "Robot") and the rest are
// emptied. With no Human gate at all, gate 1 stays the player's.
void gates_fill_robots(Settings& s, int n);

}  // namespace rv
